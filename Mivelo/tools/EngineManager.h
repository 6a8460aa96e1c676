#pragma once

#include "base/CancellationToken.h"
#include "base/SharedTask.h"
#include "platform/UserDefaults.h"
#include "tools/ManagedComponent.h"
#include "tools/ReleaseService.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QMetaType>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

// The folders every tool search looks in, in this order: the Homebrew
// prefixes first (Apple's and Linux's), then the system's.
QStringList toolSearchDirectories();

// The application's record of its external tools: where the download engine
// (yt-dlp), FFmpeg with ffprobe and the engine's JavaScript runtime are, the
// versions they report, whether the application's own managed copies (in the
// "Engine" folder of the support folder) or copies installed elsewhere are in
// use, and which installations run. Every engine run takes its tool paths and
// its first arguments from it.
//
// Lives on the main thread and is only read and changed there. Nothing of its
// state is stored: a detection pass (refresh) fills it on every launch and
// after every installation. Each property notifies only when its value really
// changes, except jsRuntime, which notifies on every assignment.
class EngineManager final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(EngineManager::Status ytdlpStatus READ ytdlpStatus WRITE setYtdlpStatus NOTIFY ytdlpStatusChanged)
    Q_PROPERTY(std::optional<QUrl> ytdlpURL READ ytdlpURL WRITE setYtdlpURL NOTIFY ytdlpURLChanged)
    Q_PROPERTY(std::optional<QUrl> ffmpegURL READ ffmpegURL WRITE setFfmpegURL NOTIFY ffmpegURLChanged)
    Q_PROPERTY(std::optional<QString> ffmpegVersion READ ffmpegVersion WRITE setFfmpegVersion NOTIFY ffmpegVersionChanged)
    Q_PROPERTY(std::optional<EngineManager::JSRuntime> jsRuntime READ jsRuntime WRITE setJsRuntime NOTIFY jsRuntimeChanged)
    Q_PROPERTY(std::optional<QString> latestAvailableVersion READ latestAvailableVersion WRITE setLatestAvailableVersion
                   NOTIFY latestAvailableVersionChanged)
    Q_PROPERTY(std::optional<QString> jsRuntimeVersion READ jsRuntimeVersion WRITE setJsRuntimeVersion
                   NOTIFY jsRuntimeVersionChanged)
    Q_PROPERTY(QSet<ManagedComponent> installingComponents READ installingComponents WRITE setInstallingComponents
                   NOTIFY installingComponentsChanged)
    Q_PROPERTY(bool autoUpdating READ autoUpdating WRITE setAutoUpdating NOTIFY autoUpdatingChanged)
    Q_PROPERTY(EngineManager::ComponentTexts componentErrors READ componentErrors WRITE setComponentErrors NOTIFY componentErrorsChanged)
    Q_PROPERTY(EngineManager::ComponentTexts componentLatest READ componentLatest WRITE setComponentLatest NOTIFY componentLatestChanged)
    Q_PROPERTY(EngineManager::ComponentURLs systemCopies READ systemCopies WRITE setSystemCopies NOTIFY systemCopiesChanged)
    Q_PROPERTY(std::optional<QString> ytdlpUpdateError READ ytdlpUpdateError WRITE setYtdlpUpdateError
                   NOTIFY ytdlpUpdateErrorChanged)
    Q_PROPERTY(SharedTask ytdlpInstallTask READ ytdlpInstallTask WRITE setYtdlpInstallTask NOTIFY ytdlpInstallTaskChanged)
    Q_PROPERTY(EngineManager::Transfers transfers READ transfers NOTIFY transfersChanged)

public:
    using ComponentTexts = QHash<ManagedComponent, QString>;
    using ComponentURLs = QHash<ManagedComponent, QUrl>;

    // The state of the download engine. Two states are equal when they are
    // the same case and carry the same text.
    class Status
    {
    public:
        enum Case {
            ready,      // the engine ran and printed its version
            failed,     // found but it cannot start, failed or printed no version; or an installation failed
            unknown,    // not detected yet, or an installation has just ended
            missing,    // no engine executable was found
            installing, // the engine installer is fetching or replacing the engine
        };

        Status(Case kind = unknown) : m_case(kind) {}
        static Status readyWith(QString version);
        static Status failure(QString message);

        Case kind() const { return m_case; }
        bool is(Case kind) const { return m_case == kind; }
        // The version of a ready engine; empty for every other case.
        QString version() const { return m_case == ready ? m_text : QString(); }
        // The message of a failed engine; empty for every other case.
        QString failureMessage() const { return m_case == failed ? m_text : QString(); }

        bool operator==(const Status &other) const = default;

    private:
        Case m_case;
        QString m_text;
    };

    // The JavaScript runtime handed to the engine: "deno", "node" or "bun",
    // and its executable.
    struct JSRuntime
    {
        QString name;
        QUrl url;
        bool operator==(const JSRuntime &other) const = default;
    };

    // A download of an installation that runs: the file, the bytes
    // received and the size announced (-1 while unknown).
    struct Transfer
    {
        QString file;
        qint64 received = 0;
        qint64 total = -1;
        bool operator==(const Transfer &other) const = default;
    };
    // By tool: "yt-dlp", "ffmpeg" (its two archives one after the other),
    // "deno".
    using Transfers = QHash<QString, Transfer>;

    // What tests and other platforms may replace.
    struct Configuration
    {
        // The folders tools are searched in (toolSearchDirectories()).
        QStringList searchDirectories;
        // The code-hosting service that publishes the engine: its web host
        // (release pages) and its API host, as scheme and host.
        QUrl releaseWebHost;
        QUrl releaseAPIHost;
        // waitUntilIdle looks at the installations this often and gives up
        // after idleGiveUp.
        std::chrono::milliseconds idlePollInterval;
        std::chrono::milliseconds idleGiveUp;
        // The FFmpeg build server (scheme and host): static Linux builds,
        // each archive with its checksum file beside it.
        QUrl ffmpegBuildHost = ReleaseService::Hosts::standard().ffmpegBuilds;
        // Time-outs and size limits of the downloads.
        ReleaseService::Limits downloadLimits = {};
        // An archive that expands past this is refused.
        qint64 maximumUnpackedBytes = defaultMaximumUnpackedBytes;
        // The current time (the daily update compares it with the last check).
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };

        // The application's configuration.
        static Configuration standard();
    };

    static constexpr std::chrono::milliseconds defaultIdlePollInterval{500};
    static constexpr std::chrono::milliseconds defaultIdleGiveUp{180'000};
    // The daily update is due this long after the last successful check.
    static constexpr std::chrono::seconds updateCheckPeriod{86'400};
    static constexpr qint64 defaultMaximumUnpackedBytes = 2LL * 1024 * 1024 * 1024;

    // The first engine release that knows "--js-runtimes".
    static constexpr const char *firstVersionWithJSRuntimes = "2025.11.12";

    // Reads its settings from the application's store.
    explicit EngineManager(QObject *parent = nullptr);
    EngineManager(UserDefaults &defaults, Configuration configuration, QObject *parent = nullptr);
    ~EngineManager() override;

    // --- State -------------------------------------------------------------

    const Status &ytdlpStatus() const { return m_ytdlpStatus; }
    // The engine in use; present exactly when the last detection pass ran
    // it successfully. Reading it never starts a detection.
    const std::optional<QUrl> &ytdlpURL() const { return m_ytdlpURL; }
    const std::optional<QUrl> &ffmpegURL() const { return m_ffmpegURL; }
    const std::optional<QString> &ffmpegVersion() const { return m_ffmpegVersion; }
    const std::optional<JSRuntime> &jsRuntime() const { return m_jsRuntime; }
    // The tag of the engine's latest release, once looked up.
    const std::optional<QString> &latestAvailableVersion() const { return m_latestAvailableVersion; }
    const std::optional<QString> &jsRuntimeVersion() const { return m_jsRuntimeVersion; }
    // The components whose installation runs.
    const QSet<ManagedComponent> &installingComponents() const { return m_installingComponents; }
    // The daily update runs.
    bool autoUpdating() const { return m_autoUpdating; }
    // The message of the last failed installation of each component.
    const ComponentTexts &componentErrors() const { return m_componentErrors; }
    // The latest available version of each component, when known.
    const ComponentTexts &componentLatest() const { return m_componentLatest; }
    // A working copy of each component found outside the application (a node
    // or bun counts for deno).
    const ComponentURLs &systemCopies() const { return m_systemCopies; }
    // The message of the last failed engine installation or update.
    const std::optional<QString> &ytdlpUpdateError() const { return m_ytdlpUpdateError; }
    // The engine installation that runs, or no task.
    const SharedTask &ytdlpInstallTask() const { return m_ytdlpInstallTask; }
    // The detection pass that runs, or no task. Not observable.
    const SharedTask &refreshTask() const { return m_refreshTask; }
    // The downloads of the installations that run, with their progress.
    const Transfers &transfers() const { return m_transfers; }

    void setYtdlpStatus(const Status &value);
    void setYtdlpURL(const std::optional<QUrl> &value);
    void setFfmpegURL(const std::optional<QUrl> &value);
    void setFfmpegVersion(const std::optional<QString> &value);
    // Notifies on every assignment, also of an equal value.
    void setJsRuntime(const std::optional<JSRuntime> &value);
    void setLatestAvailableVersion(const std::optional<QString> &value);
    void setJsRuntimeVersion(const std::optional<QString> &value);
    void setInstallingComponents(const QSet<ManagedComponent> &value);
    void setAutoUpdating(bool value);
    void setComponentErrors(const ComponentTexts &value);
    void setComponentLatest(const ComponentTexts &value);
    void setSystemCopies(const ComponentURLs &value);
    void setYtdlpUpdateError(const std::optional<QString> &value);
    // The message of the last engine installation that failed and left no
    // working engine (none: no such failure). While there is one, a
    // detection pass that finds no working engine reports the engine as
    // failed with it rather than as missing, so the failure stays in view
    // through the detections other installations run; the next installation
    // clears it, and so does a detection that finds a working engine. Not
    // observable.
    void setEngineInstallFailure(const std::optional<QString> &message) { m_engineInstallFailure = message; }
    // Notifies when the handle stands for another task.
    void setYtdlpInstallTask(const SharedTask &value);
    // Sets or (with none) ends the transfer of a tool.
    void setTransfer(const QString &tool, const std::optional<Transfer> &transfer);

    // --- Detection ---------------------------------------------------------

    // Makes sure a detection pass has run. Without force a running pass is
    // joined and none is started when one runs; with force the call returns
    // only after a pass that started after it was made has ended. At most one
    // pass runs at a time; a pass is never cancelled.
    QCoro::Task<void> refresh(bool force = false);

    // Returns when neither the engine nor a component is being installed,
    // after the give-up time, or when `token` is cancelled; never fails.
    // Detects the tools first while the engine's state is unknown, and again
    // when an installation has just ended.
    QCoro::Task<void> waitUntilIdle(CancellationToken token = CancellationToken::none());

    // Whether the component in use is the application's managed copy.
    bool usesManagedCopy(ManagedComponent component) const;
    // Whether some copy of the component is in use (for deno: any runtime).
    bool isAvailable(ManagedComponent component) const;
    // Whether the latest release is known and differs from the ready engine's
    // version (a newer local version counts too).
    bool updateAvailable() const;

    // Deletes the managed copy of a component and detects again, so that the
    // copy found elsewhere is used. Does nothing when there is none.
    QCoro::Task<void> useSystemCopy(ManagedComponent component);

    // --- Installing and updating -------------------------------------------
    // None of these fails: what goes wrong ends in the state above.

    // With "autoUpdateEngine" on: installs the engine when it is missing (or
    // its managed copy is broken), then FFmpeg and the JavaScript runtime
    // when none is found at all, one after the other.
    QCoro::Task<void> prepareAtLaunch();
    // With "autoUpdateEngine" on and updateCheckPeriod passed since
    // "lastEngineUpdateCheck" (or a stored time in the future): looks up the
    // newest engine, stores the time, updates the managed engine when it
    // differs, then the managed components.
    QCoro::Task<void> autoUpdateIfDue();
    // Whether the daily update is due now.
    bool isUpdateDue() const;
    // Reads the newest engine release's tag into latestAvailableVersion;
    // false when it cannot be read (the field keeps its value).
    QCoro::Task<bool> fetchLatestVersion();
    // Looks up the newest version of every component into componentLatest
    // (removing those that cannot be read).
    QCoro::Task<void> checkComponentUpdates();
    // The daily update's step over the managed copies present.
    QCoro::Task<void> updateManagedComponents();
    // Installs the engine, or joins the installation that runs; returns when
    // it has ended with its detection pass.
    QCoro::Task<void> installYTDLP();
    // Installs a component and detects again; returns at once when that
    // component is being installed already.
    QCoro::Task<void> install(ManagedComponent component);

    // The publishers of the tools with this manager's hosts and limits.
    ReleaseService releaseService() const;
    QDateTime now() const { return m_configuration.now(); }

    // --- Engine command lines and tool paths ------------------------------

    // The arguments every engine run begins with: colour and configuration
    // files off, FFmpeg, the JavaScript runtime, the speed limit and the
    // proxy (NetworkSettings::current(), as the other ways of downloading
    // get them) and the user's extra arguments. Computed on each call.
    QStringList commonArguments() const;

    // Cuts a text into arguments at white space; single or double quotes
    // group (and are dropped), there is no escape character.
    static QStringList splitArguments(const QString &text);

    // The ffprobe that goes with the FFmpeg in use: beside it, else the
    // managed one, else one in the search folders. Looked up on each call;
    // nothing is run.
    std::optional<QUrl> ffprobeURL() const;

    // Whether the engine in use knows "--js-runtimes": the managed copy, or
    // an engine whose version is firstVersionWithJSRuntimes or later.
    bool engineAcceptsJSRuntimes() const;

    // The numbers of a dotted version ("2025.11.12" gives 2025, 11, 12), or
    // none when a piece is not a number.
    static std::optional<QList<qulonglong>> dottedVersion(const QString &version);
    // Compares two dotted versions number by number (missing numbers count
    // as 0): negative, 0 or positive; none when either is not dotted.
    static std::optional<int> compareDottedVersions(const QString &a, const QString &b);

    // --- Folders and addresses --------------------------------------------

    // The application's support folder (shared by the whole application).
    static QUrl supportDirectory();
    // Its "Engine" folder, which holds the managed tools.
    static QString engineDirectory();
    // The managed engine, "Engine/yt-dlp".
    static QUrl managedYTDLPURL();
    // Whether the path is a regular file (after links) that the user may run.
    static bool isExecutableFile(const QString &path);

    // The web page of the engine's latest release (its address redirects to
    // the release's tag) and the REST address of the latest release.
    QUrl latestReleasePage() const;
    QUrl latestReleaseAPI() const;
    const Configuration &configuration() const { return m_configuration; }
    UserDefaults &defaults() const { return m_defaults; }

signals:
    void ytdlpStatusChanged();
    void ytdlpURLChanged();
    void ffmpegURLChanged();
    void ffmpegVersionChanged();
    void jsRuntimeChanged();
    void latestAvailableVersionChanged();
    void jsRuntimeVersionChanged();
    void installingComponentsChanged();
    void autoUpdatingChanged();
    void componentErrorsChanged();
    void componentLatestChanged();
    void systemCopiesChanged();
    void ytdlpUpdateErrorChanged();
    void ytdlpInstallTaskChanged();
    void transfersChanged();

private:
    QCoro::Task<void> performRefresh();
    // Plain functions that return the search task: nothing of the object is
    // touched once it runs.
    QCoro::Task<std::optional<QUrl>> locateFFmpeg();
    std::optional<JSRuntime> locateJSRuntime(bool passOverManaged = false) const;
    QCoro::Task<std::optional<QUrl>> systemCopy(ManagedComponent component);
    std::optional<QUrl> locateYTDLP() const;
    QCoro::Task<void> detectEngine(std::optional<QUrl> engine);
    // Sets the status a detection pass found, keeping a failed
    // installation's message while no engine works.
    void setDetectedStatus(const Status &found);
    // The executables named `name` in the search folders, in their order.
    QStringList candidatesNamed(const QString &name) const;
    bool isInstalling() const;

    template<typename T>
    void update(T &field, const T &value, void (EngineManager::*signal)());
    void updateURL(std::optional<QUrl> &field, const std::optional<QUrl> &value, void (EngineManager::*signal)());

    UserDefaults &m_defaults;
    Configuration m_configuration;

    Status m_ytdlpStatus;
    std::optional<QUrl> m_ytdlpURL;
    std::optional<QUrl> m_ffmpegURL;
    std::optional<QString> m_ffmpegVersion;
    std::optional<JSRuntime> m_jsRuntime;
    std::optional<QString> m_latestAvailableVersion;
    std::optional<QString> m_jsRuntimeVersion;
    QSet<ManagedComponent> m_installingComponents;
    bool m_autoUpdating = false;
    ComponentTexts m_componentErrors;
    ComponentTexts m_componentLatest;
    ComponentURLs m_systemCopies;
    std::optional<QString> m_ytdlpUpdateError;
    std::optional<QString> m_engineInstallFailure;
    SharedTask m_refreshTask;
    SharedTask m_ytdlpInstallTask;
    Transfers m_transfers;
    // Interrupted installations are finished once, by the first detection.
    bool m_recovered = false;
};

Q_DECLARE_METATYPE(EngineManager::Status)
Q_DECLARE_METATYPE(EngineManager::JSRuntime)
Q_DECLARE_METATYPE(EngineManager::Transfer)
