#pragma once

#include "platform/Notifications.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>

class ApplicationActivity;
class DownloadItem;
class DownloadManager;
class FileManager;
class UserDefaults;

// The notices of finished downloads and the showing of downloaded files:
// the sound and the desktop notice of a download that completed or failed,
// the answer to a click on a notice, and the files shown in their folder.
// A part of the download queue, which owns it; without notifications no
// notice is posted or sound played, without a file manager no file is
// shown, without an activity the application counts as inactive.
class DownloadNotices final : public QObject
{
    Q_OBJECT

public:
    // The category of completion notices and its action, which shows the file.
    static constexpr auto completedCategory = "downloadCompleted";
    static constexpr auto revealAction = "revealInFinder";
    // A notice posted while the application is active leaves the desktop's
    // list this long after it was posted.
    static constexpr std::chrono::milliseconds defaultNoticeRemovalDelay{6000};
    // After a click on a notice while the application is inactive, the file
    // is shown once the application is active (looked at this often), or
    // after the wait at the latest.
    static constexpr std::chrono::milliseconds defaultActivationPollInterval{50};
    static constexpr std::chrono::milliseconds defaultActivationWait{500};

    // The queue's items are looked up in `queue`; the other objects must
    // outlive this one.
    DownloadNotices(DownloadManager &queue, UserDefaults &defaults, Notifications *notifications,
                    FileManager *fileManager, ApplicationActivity *activity, QObject *parent = nullptr);

    // Gives the desktop the one category of notices, "downloadCompleted",
    // with its action "revealInFinder". Called once at launch.
    void registerCategories();
    // The notices of a download that completed or failed (not of an analysis
    // that found nothing, nor of a pause or cancel): the sound when
    // "playSound" is on, the notice when "notifyOnCompletion" is on. A notice
    // posted while the application is active is removed again later.
    void notifyCompleted(DownloadItem &item);
    void notifyFailed(DownloadItem &item);
    // Posts one notice, with the user part of any address in its texts
    // written as "***"; with removeLater it is taken away
    // noticeRemovalDelay() later. Never fails.
    QCoro::Task<void> postNotification(Notifications::Request request, bool removeLater);
    // A click on the notice with this identifier (its body or its action):
    // the notice goes, and the completed item it names has its file shown,
    // once the application is active.
    void handleResponse(const QString &identifier);
    // Shows the files of the items that still exist, selected in their
    // folder, in one request, and refreshes every item's fileMissing.
    void revealInFinder(const QList<DownloadItem *> &items);

    bool isApplicationActive() const;

    std::chrono::milliseconds noticeRemovalDelay() const { return m_noticeRemovalDelay; }
    void setNoticeRemovalDelay(std::chrono::milliseconds delay) { m_noticeRemovalDelay = delay; }
    void setActivationWait(std::chrono::milliseconds pollInterval, std::chrono::milliseconds wait);

private:
    void announce(DownloadItem &item, Notifications::Sound sound, const QString &title, const QString &category);
    QCoro::Task<void> revealWhenActive(QPointer<DownloadItem> item);

    DownloadManager &m_queue;
    UserDefaults &m_defaults;
    Notifications *m_notifications;
    FileManager *m_fileManager;
    ApplicationActivity *m_activity;
    std::chrono::milliseconds m_noticeRemovalDelay = defaultNoticeRemovalDelay;
    std::chrono::milliseconds m_activationPollInterval = defaultActivationPollInterval;
    std::chrono::milliseconds m_activationWait = defaultActivationWait;
};
