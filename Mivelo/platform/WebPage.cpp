#include "platform/WebPage.h"

#include "base/TextHelpers.h"

// Off at every level until the user's rules say otherwise.
Q_LOGGING_CATEGORY(lcPageConsole, "js", QtFatalMsg)

WebPage::WebPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent)
{
}

const QLoggingCategory &WebPage::console()
{
    return lcPageConsole();
}

QString WebPage::logLine(const QString &message, int lineNumber, const QString &sourceID)
{
    return QStringLiteral("%1:%2: %3").arg(withVisibleControls(sourceID)).arg(lineNumber).arg(withVisibleControls(message));
}

void WebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber,
                                       const QString &sourceID)
{
    switch (level) {
    case InfoMessageLevel:
        qCInfo(lcPageConsole).noquote() << logLine(message, lineNumber, sourceID);
        break;
    case WarningMessageLevel:
        qCWarning(lcPageConsole).noquote() << logLine(message, lineNumber, sourceID);
        break;
    case ErrorMessageLevel:
        qCCritical(lcPageConsole).noquote() << logLine(message, lineNumber, sourceID);
        break;
    }
}
