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
class WebPage : public QWebEnginePage
{
    Q_OBJECT

public:
    explicit WebPage(QWebEngineProfile *profile, QObject *parent = nullptr);

    // The category of the pages' console lines.
    static const QLoggingCategory &console();
    // A console line as the log writes it.
    static QString logLine(const QString &message, int lineNumber, const QString &sourceID);

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber,
                                  const QString &sourceID) final;
};
