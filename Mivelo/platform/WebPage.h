#pragma once

#include <QLoggingCategory>
#include <QWebEnginePage>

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
// A page's renderer process ends with the page, at once, unless another
// page of the application is shown by it: the engine would keep it for a
// while (up to half a minute while the page has requests kept alive), and
// a script that never yields, as one that calls alert() in a loop once
// nobody answers, would run on unseen meanwhile, using a core and sending
// requests. Neither stopping nor freezing nor discarding the page reaches
// a script that never yields.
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

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber,
                                  const QString &sourceID) final;
};
