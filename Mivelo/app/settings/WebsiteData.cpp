/*
 * Deletes what the built-in browser has stored, after asking when its windows are in view.
 * clearAllWaiting() closes the windows and polls until no page uses the profile, then closes the
 * profile and removes its folders. If a page outlasts the limit, the profile stays open and only
 * what it can clear itself is removed. confirmRemoval() is a separate step: clearAll() asks
 * nothing, so the caller has to ask first.
 */
#include "app/settings/WebsiteData.h"

#include "analysis/WebMediaSniffer.h"
#include "analysis/WebProfile.h"
#include "base/AsyncTask.h"
#include "base/ChoiceDialog.h"
#include "browser/BrowserModel.h"
#include "browser/BrowserPage.h"
#include "browser/BrowserWindows.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWindow>

#include <algorithm>

namespace {

// The pages of the profile: the browser's and the deep scan's.
int livePages()
{
    // Both kinds count because a web engine profile must outlive its pages, so neither may be left
    // when it closes.
    return BrowserPage::liveCount() + WebMediaSniffer::liveWebViews();
}

void closeBrowserWindows()
{
    // The loop runs on its own copy of the list, so a window that leaves the registry while
    // closing does not disturb it.
    const QList<QWindow *> windows = BrowserWindows::windows();
    for (QWindow *window : windows)
        window->close();
}

// Removes the folders; the ones that stay (in part).
QStringList removeSiteDataFolders(const QStringList &folders)
{
    QStringList stayed;
    for (const QString &folder : folders) {
        QDir dir(folder);
        // A folder that does not exist counts as removed. removeRecursively() goes on past a file
        // it cannot delete, so a folder listed here may be partly emptied.
        if (dir.exists() && !dir.removeRecursively())
            stayed.append(folder);
    }
    return stayed;
}

void reportStayed(const QStringList &folders)
{
    for (const QString &folder : folders) {
        if (QFileInfo::exists(folder))
            qWarning("Some of the browser's site data in %s could not be removed.", qPrintable(folder));
    }
}

} // namespace

int WebsiteData::openBrowserWindows()
{
    const QList<QWindow *> windows = BrowserWindows::windows();
    // Hidden windows are not counted, so they raise no question, yet closeBrowserWindows() closes
    // them as well.
    return int(std::count_if(windows.begin(), windows.end(), [](const QWindow *window) { return window->isVisible(); }));
}

bool WebsiteData::confirmRemoval(ChoiceDialog &dialog)
{
    if (openBrowserWindows() == 0)
        return true;
    const int choice = dialog.run(
        QCoreApplication::translate("WebsiteData", "Chiudere le finestre del browser?"),
        QCoreApplication::translate("WebsiteData",
                                    "Per eliminare cookie e cache, Mivelo chiude tutte le finestre del browser "
                                    "integrato con le loro pagine."),
        {{QCoreApplication::translate("WebsiteData", "Chiudi ed elimina"), ChoiceDialog::Choice::Style::destructive},
         {QCoreApplication::translate("WebsiteData", "Annulla"), ChoiceDialog::Choice::Style::secondary}});
    // 0 is the position of "Chiudi ed elimina" in the list above, so the order of the choices
    // matters; any other answer cancels.
    return choice == 0;
}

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
        // The wait hands control back so that closed windows can finish destroying their pages.
        co_await Async::sleep(pagePollInterval);
        closeBrowserWindows();
    }

    if (livePages() > 0) {
        qWarning("A page of the browser outlived the wait: only its cookies, cache and visited links are removed.");
        // shared() is asked only while the profile is open; with none open there is nothing to
        // clear this way.
        if (QWebEngineProfile *profile = WebProfile::isOpen() ? WebProfile::shared() : nullptr) {
            profile->cookieStore()->deleteAllCookies();
            profile->clearHttpCache();
            profile->clearAllVisitedLinks();
        }
        co_return;
    }

    // The folders and the open state are taken before close(), since afterwards the profile would
    // no longer count as open and the second removal would be skipped.
    const QStringList folders = WebProfile::dataFolders();
    const bool wasOpen = WebProfile::isOpen();
    WebProfile::close();
    QStringList stayed = removeSiteDataFolders(folders);
    if (wasOpen) {
        // The closed profile's storage may still be writing out; unless a
        // new profile has opened the folders meanwhile, what it wrote goes
        // too, and only what stays after that is reported.
        co_await Async::sleep(closeGrace);
        if (!WebProfile::isOpen())
            stayed = removeSiteDataFolders(folders);
    }
    reportStayed(stayed);
}
