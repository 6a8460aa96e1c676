#pragma once

#include <QLoggingCategory>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QWebEnginePage>

#include <optional>

class QWebEngineProfile;

// A web page of the application: the built-in browser's pages and the
// invisible pages of the page analysis all are one. What a page writes on
// its console is the page's own text, and a page may write anything there:
// escape sequences that retitle or recolour the terminal Mivelo was started
// from, or lines that look like Mivelo's own. So its console lines never go
// to the error stream by themselves: they go to the log under the category
// "js" (the one Qt WebEngine names for them), which is off unless the
// user's logging rules turn it on (QT_LOGGING_RULES="js=true", or
// "js.warning=true" for warnings and errors only), and then with every
// control character written as a visible escape (\x1b, \n), one line each,
// after the address and line of the script that wrote it.
//
// A page's renderer process ends with the page, at once: the engine would
// keep it for a while (up to half a minute while the page has requests kept
// alive), and a script that never yields, as one that calls alert() in a
// loop once nobody answers, would run on unseen meanwhile, using a core and
// sending requests. Neither stopping nor freezing nor discarding the page
// reaches a script that never yields.
//
// Only a renderer process of this program's own engine ends so
// (ProcessTree): under the engine's flag for one process
// ("--single-process", which the user may set) the engine names this
// program itself as every page's renderer, and the program goes on. And
// only one that no other page of the application may still use: another
// page that it shows (one that the closing page opened), or a frame of
// another page. The engine names the process of a page's top frame alone.
// Where it gives the frames of each site processes of their own
// ("--site-per-process"), a frame of another page may be put in the process
// of a page of the frame's site; so the process also stays while another
// page holds, or has held, a frame of a site that the closing page's top
// frame went to (processSite: that site, or a wider one).
class WebPage : public QWebEnginePage
{
    Q_OBJECT

public:
    explicit WebPage(QWebEngineProfile *profile, QObject *parent = nullptr);
    ~WebPage() override;

    // The category of the pages' console lines.
    static const QLoggingCategory &console();
    // A console line as the log writes it.
    static QString logLine(const QString &message, int lineNumber, const QString &sourceID);

    // The site by which frames of `address` share renderer processes, or
    // a wider one: the host's last two labels (the registrable domain or
    // more, without asking the public-suffix list), the whole host for an IP
    // address; the scheme for an address without a host ("file:" for local
    // files); that of the origin inside a blob: or filesystem: address. None
    // for an address whose document takes the process of the frame that
    // opened it (about:, data:, javascript:), or that names no origin.
    static std::optional<QString> processSite(const QUrl &address);
    // How many sites a page remembers; past them it counts as holding
    // frames of every site.
    static constexpr qsizetype rememberedSites = 4096;

protected:
    // Remembers the site of every address a frame of the page goes to, and
    // lets the navigation go on.
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) final;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber,
                                  const QString &sourceID) final;

private:
    // Sites a page's frames went to.
    struct Sites
    {
        QSet<QString> sites;
        // More than rememberedSites: every site counts.
        bool everySite = false;

        void add(const QUrl &address);
        bool meets(const Sites &other) const;
    };

    // Ends the renderer process unless it is not one of ours or another
    // page may still use it.
    void endRenderer();

    // The sites of the top frame's addresses, and those of the other frames'.
    Sites m_topSites;
    Sites m_frameSites;
};
