#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWebEngineScript>

#include <chrono>

class QWebEnginePage;

// The scripts a browser window puts into its pages, besides the page sniffer
// of page analysis.
//
// The window's web channel lives in a script world of the application's own
// (privateWorld), which the page's scripts cannot reach. Its relay script
// connects to the channel in the top frame, queues messages until the channel
// is ready, tells the window each time a new document starts in the top frame
// (the document message: the navigation has committed), and delivers the
// window messages that the scripts in the page's own world (the sniffer, the
// passkey watcher) post for the handlers "mivelo" and "miveloStatus", and the
// reports of the login script of its own world for "miveloLogin". Every
// message it delivers, but for the login reports, carries the document's own
// random name under "document" (also kept in that world as
// window.__miveloWorld), so that the window knows which document each report
// comes from. The page can post such window messages too: every message is
// checked again on arrival (see WeakHandler), and nothing that only the
// application's world may send can be posted that way; the relay sets the
// document's name over any the page put in.
class BrowserScripts
{
public:
    BrowserScripts() = delete;

    // The application's own script world of a browser page.
    static constexpr quint32 privateWorld = QWebEngineScript::ApplicationWorld;

    // The handler names.
    static constexpr const char *mediaHandler = "mivelo";
    static constexpr const char *statusHandler = "miveloStatus";
    static constexpr const char *documentHandler = "miveloDocument";
    // The key of a message that names the document it comes from.
    static constexpr const char *documentKey = "document";

    // The relay, in privateWorld, at document creation, in the top frame.
    static QWebEngineScript relayScript();
    // The passkey watcher, in the page's world, at document creation, in all
    // frames: a failed passkey request of the page is posted to
    // "miveloStatus" as {"passkey": "get" or "create", "error": name}; the
    // relay adds "from": "" from the top document, else the sending
    // frame's origin.
    static QWebEngineScript passkeyScript();
    static QString passkeySource();
    // The expression that gives the page's declared icon addresses, the
    // largest first, at most four (evaluated in privateWorld).
    static QString iconLinksExpression();

    // The result of a script in the page's main world; an invalid value for
    // an error, no result, a page that went away or no answer in `timeout`.
    static QCoro::Task<QVariant> evaluate(QPointer<QWebEnginePage> page, QString script,
                                          std::chrono::milliseconds timeout);
};
