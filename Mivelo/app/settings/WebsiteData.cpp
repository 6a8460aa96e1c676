#include "app/settings/WebsiteData.h"

#include "analysis/WebMediaSniffer.h"
#include "analysis/WebProfile.h"
#include "base/AsyncTask.h"
#include "browser/BrowserModel.h"
#include "browser/BrowserPage.h"
#include "browser/BrowserWindows.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWindow>

namespace {

// The pages of the profile: the browser's and the deep scan's.
int livePages()
{
    return BrowserPage::liveCount() + WebMediaSniffer::liveWebViews();
}

void closeBrowserWindows()
{
    const QList<QWindow *> windows = BrowserWindows::windows();
    for (QWindow *window : windows)
        window->close();
}

void removeFolders(const QStringList &folders)
{
    for (const QString &folder : folders) {
        QDir dir(folder);
        if (dir.exists() && !dir.removeRecursively())
            qWarning("Some of the browser's site data in %s could not be removed.", qPrintable(folder));
    }
}

} // namespace

QCoro::Task<void> WebsiteData::clearAll()
{
    return clearAllWaiting(pageWaitLimit);
}

QCoro::Task<void> WebsiteData::clearAllWaiting(std::chrono::milliseconds limit)
{
    // A window the user opens meanwhile closes too.
    const QDeadlineTimer deadline(limit);
    closeBrowserWindows();
    while (livePages() > 0 && !deadline.hasExpired()) {
        co_await Async::sleep(pagePollInterval);
        closeBrowserWindows();
    }

    if (livePages() > 0) {
        qWarning("A page of the browser outlived the wait: only its cookies, cache and visited links are removed.");
        if (QWebEngineProfile *profile = WebProfile::isOpen() ? WebProfile::shared() : nullptr) {
            profile->cookieStore()->deleteAllCookies();
            profile->clearHttpCache();
            profile->clearAllVisitedLinks();
        }
        co_return;
    }

    const QStringList folders = WebProfile::dataFolders();
    const bool wasOpen = WebProfile::isOpen();
    WebProfile::close();
    removeFolders(folders);
    if (!wasOpen)
        co_return;
    // The closed profile's storage may still be writing out; unless a new
    // profile has opened the folders meanwhile, what it wrote goes too.
    co_await Async::sleep(closeGrace);
    if (!WebProfile::isOpen())
        removeFolders(folders);
}
