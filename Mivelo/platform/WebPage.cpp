/*
 * Tracks which sites each page has asked for, so that a closing page can end its renderer process
 * without taking down another page's content. acceptNavigationRequest() fills the two site sets,
 * the destructor takes the page off the list of live pages, and endRenderer() compares the rest
 * with it before killing anything. Console messages of pages go to a logging category of their
 * own.
 */
#include "platform/WebPage.h"

#include "base/TextHelpers.h"
#include "platform/ProcessTree.h"

#include <QHostAddress>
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
    // Must come first: endRenderer() would otherwise find this page in the list, match its own
    // process and always spare it.
    applicationPages().removeOne(this);
    endRenderer();
}

void WebPage::endRenderer()
{
    // No process gives no positive number, and kill() with 0 or less would reach whole process
    // groups.
    const qint64 renderer = renderProcessPid();
    if (renderer <= 0)
        return;
    Sites top = m_topSites;
    top.add(url());
    top.add(requestedUrl());
    // Shared means that another page runs in this process, or that its frames asked for a site
    // this page showed, as such a frame may live here. When in doubt the process stays.
    const bool shared = std::any_of(applicationPages().cbegin(), applicationPages().cend(), [&](const WebPage *page) {
        return page->renderProcessPid() == renderer || page->m_frameSites.meets(top);
    });
    if (shared)
        return;
    // The engine still holds the process here, so the number names it, if
    // it names one of ours at all.
    if (ProcessTree().isOwnWebEngineRenderer(renderer))
        ::kill(pid_t(renderer), SIGKILL);
}

// Gives the key under which addresses may share a renderer, or nothing for those without a site of
// their own.
std::optional<QString> WebPage::processSite(const QUrl &address)
{
    const auto isWrapper = [](const QString &scheme) {
        return scheme == QLatin1String("blob") || scheme == QLatin1String("filesystem");
    };
    // A blob: or filesystem: address holds the address of its origin, and
    // no further one.
    QString scheme = address.scheme().toLower();
    const QUrl origin = isWrapper(scheme) ? QUrl(address.path(QUrl::FullyEncoded)) : address;
    if (origin != address) {
        scheme = origin.scheme().toLower();
        if (isWrapper(scheme))
            return std::nullopt;
    }
    if (scheme.isEmpty() || scheme == QLatin1String("about") || scheme == QLatin1String("data")
        || scheme == QLatin1String("javascript"))
        return std::nullopt;
    // "example.com." and "example.com" name the same host.
    QString host = origin.host(QUrl::FullyEncoded).toLower();
    if (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    // Addresses without a host share one key per scheme, such as "file:".
    if (host.isEmpty())
        return scheme + QLatin1Char(':');
    if (!QHostAddress(host).isNull())
        return host;
    const qsizetype last = host.lastIndexOf(QLatin1Char('.'));
    if (last <= 0)
        return host;
    const qsizetype secondLast = host.lastIndexOf(QLatin1Char('.'), last - 1);
    return secondLast < 0 ? host : host.mid(secondLast + 1);
}

void WebPage::Sites::add(const QUrl &address)
{
    if (everySite)
        return;
    const std::optional<QString> site = processSite(address);
    if (!site)
        return;
    // The set's size is bounded. Once full it stands for every site, which can only make more
    // pages count as sharing.
    if (sites.size() >= rememberedSites && !sites.contains(*site)) {
        everySite = true;
        sites.clear();
        return;
    }
    sites.insert(*site);
}

bool WebPage::Sites::meets(const Sites &other) const
{
    // A set emptied by everySite is not "none"; a page that asked for nothing meets nobody.
    const bool none = sites.isEmpty() && !everySite;
    const bool otherNone = other.sites.isEmpty() && !other.everySite;
    if (none || otherNone)
        return false;
    return everySite || other.everySite || sites.intersects(other.sites);
}

// Recorded before the base class decides, so refused addresses count too.
bool WebPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    (isMainFrame ? m_topSites : m_frameSites).add(url);
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

const QLoggingCategory &WebPage::console()
{
    return lcPageConsole();
}

QString WebPage::logLine(const QString &message, int lineNumber, const QString &sourceID)
{
    return QStringLiteral("%1:%2: %3").arg(withVisibleControls(sourceID)).arg(lineNumber).arg(withVisibleControls(message));
}

// The logging macros build the line only when the category lets that level through, so muted
// messages cost little.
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
