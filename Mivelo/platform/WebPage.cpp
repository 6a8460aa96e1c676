#include "platform/WebPage.h"

#include "base/TextHelpers.h"

#include <QList>

#include <csignal>
#include <sys/types.h>

#include <algorithm>

// Off at every level until the user's rules say otherwise.
Q_LOGGING_CATEGORY(lcPageConsole, "js", QtFatalMsg)

namespace {

// The application's pages alive now (main thread).
QList<const WebPage *> &applicationPages()
{
    static QList<const WebPage *> pages;
    return pages;
}

} // namespace

WebPage::WebPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent)
{
    applicationPages().append(this);
}

WebPage::~WebPage()
{
    applicationPages().removeOne(this);
    const qint64 renderer = renderProcessPid();
    if (renderer <= 0)
        return;
    const bool shared = std::any_of(applicationPages().cbegin(), applicationPages().cend(),
                                    [renderer](const WebPage *page) { return page->renderProcessPid() == renderer; });
    // The engine still holds the process here, so the number names it.
    if (!shared)
        ::kill(pid_t(renderer), SIGKILL);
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
