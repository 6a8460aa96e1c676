#pragma once

#include "base/CancellationToken.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Notifications;
class NetworkAccess;
class QTimer;
class UserDefaults;

// The application's own updates: a small reader of a signed update feed.
//
// The feed is an appcast (RSS with one <item> per release: "sparkle:version"
// the build number, "sparkle:shortVersionString" the version people see, a
// description with the notes, an <enclosure> with the artefact's https
// address, its length and its "sparkle:edSignature"). The feed itself is
// signed too: its detached Ed25519 signature, base64, lies at the feed's
// address with ".sig" appended. The feed and every artefact are checked
// against the public key of the build before anything of them is shown,
// opened or run; one flipped byte refuses them with a message.
//
// There is a `controller` only when the build names an https feed and a
// public key; without one every operation does nothing and the update
// commands are hidden. The controller keeps the two automatic settings
// (check, download and install) and the date of the last check.
//
// A build that the package manager installed never replaces its own files:
// for a new version it tells the user and opens the release page (https
// only). A build installed as one self-contained file (an AppImage, named
// by `installedFile`) downloads the artefact, checks it and puts it in place
// of that file atomically; the new version runs from the next start.
//
// Lives on the main thread. Views follow the signals (updateFound,
// upToDate, checkFailed) and answer with install() or nothing.
class Updater : public QObject
{
    Q_OBJECT

public:
    // One release of the feed.
    struct Item
    {
        QString version;       // "sparkle:shortVersionString" (the build when absent)
        qint64 build = 0;      // "sparkle:version"
        QString title;
        QString notes;         // plain text
        QUrl artefact;         // https
        qint64 length = 0;     // announced size, 0 when unknown
        QByteArray signature;  // raw 64 bytes
        std::optional<QUrl> releasePage; // "link" when https

        bool operator==(const Item &) const = default;
        // "1.2 (34)", or "1.2.34" when the version already ends with the build.
        QString versionText() const;
    };

    // The feed's readable items (an item without an https enclosure, a
    // number build or a valid signature is left out). Nothing when the
    // text is not an appcast.
    static std::optional<QList<Item>> parseFeed(const QByteArray &feed);

    // The automatic settings and the last check, kept in the user-defaults
    // store under the names the update framework of the original design
    // used.
    class Controller
    {
    public:
        explicit Controller(UserDefaults &defaults) : m_defaults(defaults) {}
        bool automaticallyChecksForUpdates() const;
        void setAutomaticallyChecksForUpdates(bool on);
        bool automaticallyDownloadsUpdates() const;
        void setAutomaticallyDownloadsUpdates(bool on);
        std::optional<QDateTime> lastUpdateCheckDate() const;
        void setLastUpdateCheckDate(const QDateTime &date);

    private:
        UserDefaults &m_defaults;
    };

    struct Configuration
    {
        QString feedAddress;
        QString publicKey; // base64 of the raw 32 bytes
        qint64 build = 0;
        // The single file this build runs from when it replaces itself;
        // empty: installed by the package manager.
        QString installedFile;
        // Opened for a new version by a package-managed build (https only);
        // an item's own "link" wins.
        QString releasePage;
        UserDefaults *defaults = nullptr;        // none: the standard store
        Notifications *notifications = nullptr;  // none: no reminders
        NetworkAccess *network = nullptr;         // none: one of the updater's own, through the proxy of `defaults`
        // Opens an address in the user's browser; tests record it.
        std::function<void(const QUrl &)> openURL;
        // Whether the application is in front of the user.
        std::function<bool()> isActive;
        // How often the scheduled check runs, and the network limits.
        std::chrono::milliseconds scheduleInterval{defaultScheduleInterval};
        std::chrono::milliseconds requestTimeout{defaultRequestTimeout};
    };
    static constexpr std::chrono::milliseconds defaultScheduleInterval{86'400'000};
    static constexpr std::chrono::milliseconds defaultRequestTimeout{60'000};
    static constexpr qint64 maximumFeedBytes = 1024 * 1024;
    static constexpr qint64 maximumArtefactBytes = 1024LL * 1024 * 1024;
    // The reminder's identifier among the notifications.
    static constexpr auto reminderIdentifier = "mivelo-update-available";

    explicit Updater(QObject *parent = nullptr);
    ~Updater() override;

    static Updater &shared();

    // Replaces the configuration; makes the controller when the feed is
    // https and the key is a valid one.
    void configure(Configuration configuration);
    const Configuration &configuration() const { return m_configuration; }
    Controller *controller() const { return m_controller.get(); }

    bool isStarted() const { return m_started; }
    bool hasPendingReminder() const { return m_pendingReminder; }
    bool hasPendingCheck() const { return m_pendingCheck; }
    // The application became active: a pending reminder becomes a check the
    // user asked for (the update window comes to the front).
    void applicationBecameActive();
    // The question about an update has ended, whatever the answer (install,
    // later, the window closed, up to date, a failed check the user asked
    // for): the reminder goes, as it stands for the question.
    void updateQuestionEnded();

    // Starts once: the scheduled checks begin, and a background check asked
    // for earlier runs.
    void start();
    // A check the user asked for: the answer is always shown.
    void checkNow();
    // A silent check: only when automatic checks are on and no update is
    // under way; before the start it is remembered.
    void checkInBackground();
    // Whether a check, download or installation is running.
    bool isBusy() const { return m_busy; }

    // One check: the feed and its signature are fetched and verified; the
    // newest item above our build, or none. Throws UpdateError.
    QCoro::Task<std::optional<Item>> findUpdate();
    // Puts an item in place: opens the release page of a package-managed
    // build; else downloads the artefact, verifies it and replaces the
    // installed file. Throws UpdateError.
    QCoro::Task<void> install(Item item);

    // The errors of a check or installation, in Italian.
    class UpdateError : public std::exception
    {
    public:
        explicit UpdateError(QString description) : m_description(std::move(description)) {}
        const QString &description() const { return m_description; }
        const char *what() const noexcept override { return "update failed"; }

    private:
        QString m_description;
    };

signals:
    // A newer version: shown by the update window.
    void updateFound(const Updater::Item &item, bool userInitiated);
    // Only for checks the user asked for.
    void upToDate();
    void checkFailed(const QString &message, bool userInitiated);
    // An installation ended: the new version runs from the next start.
    void installed(const Updater::Item &item);
    void installFailed(const QString &message);

private:
    QCoro::Task<void> runCheck(bool userInitiated);
    QCoro::Task<QByteArray> fetch(QUrl url, qint64 limit);
    NetworkAccess *network();
    void postReminder(const Item &item);
    void removeReminder();

    Configuration m_configuration;
    std::unique_ptr<Controller> m_controller;
    QByteArray m_publicKey;
    NetworkAccess *m_ownNetwork = nullptr;
    QTimer *m_schedule = nullptr;
    bool m_started = false;
    bool m_pendingReminder = false;
    bool m_pendingCheck = false;
    bool m_busy = false;
};

Q_DECLARE_METATYPE(Updater::Item)
