/*
 * Announces how a download ended and leads a click on that notice back to the downloaded file. An
 * announcement first passes the user's sound and notice settings, then goes to a detached
 * coroutine that posts it and may take it away later. The item's id, written as text, is the
 * notice's identifier, and a click brings it back to be looked up among the queue's items. Both
 * coroutines can outlast the objects they use, so they hold QPointers and test them after each
 * sleep.
 */
#include "queue/DownloadNotices.h"

#include "base/AsyncTask.h"
#include "base/StoredJson.h"
#include "base/TextHelpers.h"
#include "model/DownloadItem.h"
#include "model/Settings.h"
#include "platform/ApplicationActivity.h"
#include "platform/FileManager.h"
#include "platform/UserDefaults.h"
#include "queue/DownloadManager.h"

#include <algorithm>

DownloadNotices::DownloadNotices(DownloadManager &queue, UserDefaults &defaults, Notifications *notifications,
                                 FileManager *fileManager, ApplicationActivity *activity, QObject *parent)
    : QObject(parent)
    , m_queue(queue)
    , m_defaults(defaults)
    , m_notifications(notifications)
    , m_fileManager(fileManager)
    , m_activity(activity)
{
    if (m_notifications) {
        connect(m_notifications, &Notifications::activated, this,
                [this](const QString &identifier, const QString &action) {
                    // Any other action is ignored here, and its notice is not removed by this
                    // class.
                    if (action == QLatin1String(Notifications::defaultAction) || action == QLatin1String(revealAction))
                        handleResponse(identifier);
                });
    }
}

void DownloadNotices::registerCategories()
{
    if (!m_notifications)
        return;
    const Notifications::Action reveal{QString::fromLatin1(revealAction), tr("Mostra nella cartella")};
    m_notifications->setCategories(
        {{QString::fromLatin1(completedCategory), {reveal}, QStringLiteral("transfer.complete")}});
}

void DownloadNotices::notifyCompleted(DownloadItem &item)
{
    // The category ties this notice to the reveal action set up in registerCategories.
    announce(item, Notifications::Sound::completed, tr("Download completato"), QString::fromLatin1(completedCategory));
}

void DownloadNotices::notifyFailed(DownloadItem &item)
{
    announce(item, Notifications::Sound::failed, tr("Download non riuscito"), QString());
}

void DownloadNotices::announce(DownloadItem &item, Notifications::Sound sound, const QString &title,
                               const QString &category)
{
    if (!m_notifications)
        return;
    // Replaced before the next test, so this setting silences both the sound inside a notice and
    // the sound played alone.
    if (!m_defaults.boolean(SettingsKey::playSound))
        sound = Notifications::Sound::none;
    if (!m_defaults.boolean(SettingsKey::notifyOnCompletion)) {
        m_notifications->playSound(sound);
        return;
    }
    // The sound goes with the notice, so the desktop plays it as it shows it.
    // The title is the notice's body, which the notification layer shows as
    // plain text whatever it holds.
    Notifications::Request request{StoredJson::uuidText(item.id()), title, item.title(), category, sound};
    Async::detach(postNotification(std::move(request), isApplicationActive()), "posting a download notice");
}

QCoro::Task<void> DownloadNotices::postNotification(Notifications::Request request, bool removeLater)
{
    QPointer<Notifications> centre(m_notifications);
    // Copied before the sleep: after it the coroutine touches only its own locals, so this object
    // may be gone by then, and a delay set meanwhile counts only for later notices.
    const std::chrono::milliseconds delay = m_noticeRemovalDelay;
    if (!centre)
        co_return;
    // A notice names no address's user part (an item's title may be an
    // address).
    request.title = withoutUserInfo(request.title);
    request.body = withoutUserInfo(request.body);
    centre->post(request);
    if (!removeLater)
        co_return;
    co_await Async::sleep(delay);
    if (centre)
        centre->remove(request.identifier);
}

bool DownloadNotices::isApplicationActive() const
{
    return m_activity && m_activity->isActive();
}

void DownloadNotices::setActivationWait(std::chrono::milliseconds pollInterval, std::chrono::milliseconds wait)
{
    m_activationPollInterval = pollInterval;
    // A wait already running keeps the deadline it computed at its start, but takes a new poll
    // interval at its next round.
    m_activationWait = wait;
}

void DownloadNotices::handleResponse(const QString &identifier)
{
    if (m_notifications)
        m_notifications->remove(identifier);
    const QList<DownloadItem *> &items = m_queue.items();
    const auto found = std::find_if(items.cbegin(), items.cend(), [&identifier](const DownloadItem *item) {
        return StoredJson::uuidText(item->id()) == identifier;
    });
    // A failed download's notice carries the same kind of identifier, so clicking it ends here
    // with the notice removed and no file shown. So does a click for an item that has left the
    // queue.
    if (found == items.cend() || !(*found)->state().is(DownloadState::completed))
        return;
    if (isApplicationActive()) {
        revealInFinder({*found});
        return;
    }
    // A click on a notice brings the application to the front, then the
    // file is shown in front of it.
    if (m_activity)
        m_activity->activate();
    // The item travels as a QPointer because it may be deleted during the wait.
    Async::detach(revealWhenActive(*found), "showing a notice's file");
}

QCoro::Task<void> DownloadNotices::revealWhenActive(QPointer<DownloadItem> item)
{
    QPointer<DownloadNotices> self(this);
    const auto deadline = std::chrono::steady_clock::now() + m_activationWait;
    // self is tested first, since the other conditions and the interval read members. With the
    // defaults of 50 and 500 milliseconds this makes about ten rounds at most.
    while (self && !isApplicationActive() && std::chrono::steady_clock::now() < deadline)
        co_await Async::sleep(m_activationPollInterval);
    if (self && item)
        revealInFinder({item.data()});
}

void DownloadNotices::revealInFinder(const QList<DownloadItem *> &items)
{
    QList<QUrl> files;
    for (DownloadItem *item : items) {
        // The file URL is dereferenced only after checkFile accepts the item.
        if (DownloadManager::checkFile(item))
            files.append(*item->fileURL());
    }
    if (!files.isEmpty() && m_fileManager)
        m_fileManager->reveal(files);
}
