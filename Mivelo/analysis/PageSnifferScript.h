#pragma once

#include <QString>
#include <QWebEngineScript>

// The page sniffer script that Mivelo's web views inject into every frame of
// every page: the deep scan's invisible page and, later, the built-in
// browser's pages. The script itself is the text file PageSniffer.js (kept as
// a resource); what is injected is that text together with the client side of
// Qt's web channel, through which the script's messages reach the channel
// objects "mivelo" and "miveloStatus" (see WeakHandler). Frames other than
// the top one hand their messages to the top window, which delivers them.
class PageSnifferScript
{
public:
    PageSnifferScript() = delete;

    // The name the injected script carries in a page's script collection.
    static constexpr const char *scriptName = "mivelo-sniffer";

    // The sniffer's own text, as kept in PageSniffer.js.
    static QString snifferText();

    // What is injected: the sniffer in the frame of ChannelScript (the web
    // channel's client and the delivery through it), so that nothing leaves
    // a name in the page but the sniffer's own globals.
    static QString source();

    // The script ready for a page's script collection: injected at document
    // creation, in the page's own (main) world, into every frame.
    static QWebEngineScript script();

    // The guarded page-function calls the deep scan evaluates in the top frame.
    static QString pokeCall();  // "window.__miveloPoke && window.__miveloPoke()"
    static QString scanCall();  // "window.__miveloScan ? window.__miveloScan() : null"
};
