/*
 * Finds yt-dlp, FFmpeg and a JavaScript runtime, keeps what it found as observable state, and
 * installs or updates the managed copies. A detection pass builds candidate paths, tests them and
 * publishes the results through setters that emit change signals; a component installation ends
 * with another pass, so the state follows the disk. The command-line and path helpers read the
 * state the last pass left, so they say little before one has run. Callers that overlap meet at
 * the shared handles for detection and engine installation. Coroutines that touch the object after
 * a co_await first check a QPointer, because the manager may be destroyed while they wait.
 */
#include "tools/EngineManager.h"

#include "base/AsyncTask.h"
#include "base/Errors.h"
#include "base/OptionalURL.h"
#include "base/ProcessRunner.h"
#include "model/Settings.h"
#include "model/NetworkSettings.h"
#include "base/SupportFolders.h"
#include "tools/ComponentInstaller.h"
#include "tools/EngineInstaller.h"
#include "tools/InstallWorkFolder.h"
#include "tools/StagedInstall.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QPointer>
#include <QThread>

namespace {

// Part of the path of every managed engine already on disk: under another name, locateYTDLP would
// no longer find it.
const QString engineFolderName = QStringLiteral("Engine");

// The names a JavaScript runtime may have, in the order they are preferred.
const QStringList jsRuntimeNames = {QStringLiteral("deno"), QStringLiteral("node"), QStringLiteral("bun")};

// The first candidate that is an executable file and exits with status 0 when
// run with the argument; those that cannot be started are passed over.
QCoro::Task<std::optional<QUrl>> firstThatRuns(QStringList candidates, QString argument)
{
    // The list and the argument are taken by value, so they live in the coroutine frame. Callers
    // build them as locals and return the task without awaiting it; a reference would dangle after
    // the first suspension.
    const QStringList arguments{argument};
    for (const QString &path : std::as_const(candidates)) {
        // Keeps a process from being started for each path that does not exist, since the
        // candidates are built without looking at the disk.
        if (!EngineManager::isExecutableFile(path))
            continue;
        try {
            QCoro::Task<ProcessRunner::Output> running = ProcessRunner::run(path, arguments, true);
            const ProcessRunner::Output output = co_await std::move(running);
            // A non-zero exit moves on to the next path like a failed start does. With two
            // executables where the first exits with 1 and the second with 0, the second is
            // returned.
            if (output.status == 0)
                co_return QUrl::fromLocalFile(path);
        } catch (const MiveloError &) {
            // Cannot be started: the next candidate.
        }
    }
    co_return std::nullopt;
}

} // namespace

QStringList toolSearchDirectories()
{
    // The order is a preference: a tool in /opt/homebrew/bin is tried before its namesake in
    // /usr/bin. The list is fixed and does not consult PATH.
    return {
        QStringLiteral("/opt/homebrew/bin"),
        QStringLiteral("/home/linuxbrew/.linuxbrew/bin"),
        QStringLiteral("/usr/local/bin"),
        QStringLiteral("/usr/bin"),
        QStringLiteral("/bin"),
        QStringLiteral("/usr/sbin"),
        QStringLiteral("/sbin"),
    };
}

// --- Status -----------------------------------------------------------------

EngineManager::Status EngineManager::Status::readyWith(QString version)
{
    // One text field serves both as version and as failure message; the case decides which
    // accessor returns it, so the two must be set together.
    Status status(ready);
    status.m_text = std::move(version);
    return status;
}

EngineManager::Status EngineManager::Status::failure(QString message)
{
    Status status(failed);
    status.m_text = std::move(message);
    return status;
}

// --- Construction -----------------------------------------------------------

EngineManager::Configuration EngineManager::Configuration::standard()
{
    // The values are matched to the fields by position, so their order must follow the declaration
    // of Configuration. The fields after idleGiveUp keep their default initialisers.
    return Configuration{
        toolSearchDirectories(),
        QUrl(QStringLiteral("https://github.com")),
        QUrl(QStringLiteral("https://api.github.com")),
        defaultIdlePollInterval,
        defaultIdleGiveUp,
    };
}

EngineManager::EngineManager(QObject *parent)
    : EngineManager(UserDefaults::standard(), Configuration::standard(), parent)
{
}

// The settings store is kept by reference, so it must outlive the manager.
EngineManager::EngineManager(UserDefaults &defaults, Configuration configuration, QObject *parent)
    : QObject(parent), m_defaults(defaults), m_configuration(std::move(configuration))
{
}

EngineManager::~EngineManager() = default;

// --- Setters ----------------------------------------------------------------

template<typename T>
void EngineManager::update(T &field, const T &value, void (EngineManager::*signal)())
{
    // Compared before the assignment, which would make both sides equal. The signal goes out after
    // it, so a slot that reads the property gets the new value.
    const bool differs = !(field == value);
    field = value;
    if (differs)
        emit(this->*signal)();
}

void EngineManager::setYtdlpStatus(const Status &value)
{
    update(m_ytdlpStatus, value, &EngineManager::ytdlpStatusChanged);
}

void EngineManager::updateURL(std::optional<QUrl> &field, const std::optional<QUrl> &value,
                              void (EngineManager::*signal)())
{
    const bool differs = optionalURLDiffers(field, value);
    field = value;
    if (differs)
        emit(this->*signal)();
}

void EngineManager::setYtdlpURL(const std::optional<QUrl> &value)
{
    updateURL(m_ytdlpURL, value, &EngineManager::ytdlpURLChanged);
}

void EngineManager::setFfmpegURL(const std::optional<QUrl> &value)
{
    updateURL(m_ffmpegURL, value, &EngineManager::ffmpegURLChanged);
}

void EngineManager::setFfmpegVersion(const std::optional<QString> &value)
{
    update(m_ffmpegVersion, value, &EngineManager::ffmpegVersionChanged);
}

void EngineManager::setJsRuntime(const std::optional<JSRuntime> &value)
{
    m_jsRuntime = value;
    emit jsRuntimeChanged();
}

void EngineManager::setLatestAvailableVersion(const std::optional<QString> &value)
{
    update(m_latestAvailableVersion, value, &EngineManager::latestAvailableVersionChanged);
}

void EngineManager::setJsRuntimeVersion(const std::optional<QString> &value)
{
    update(m_jsRuntimeVersion, value, &EngineManager::jsRuntimeVersionChanged);
}

void EngineManager::setInstallingComponents(const QSet<ManagedComponent> &value)
{
    update(m_installingComponents, value, &EngineManager::installingComponentsChanged);
}

void EngineManager::setAutoUpdating(bool value)
{
    update(m_autoUpdating, value, &EngineManager::autoUpdatingChanged);
}

void EngineManager::setComponentErrors(const ComponentTexts &value)
{
    update(m_componentErrors, value, &EngineManager::componentErrorsChanged);
}

void EngineManager::setComponentLatest(const ComponentTexts &value)
{
    update(m_componentLatest, value, &EngineManager::componentLatestChanged);
}

void EngineManager::setSystemCopies(const ComponentURLs &value)
{
    update(m_systemCopies, value, &EngineManager::systemCopiesChanged);
}

void EngineManager::setYtdlpUpdateError(const std::optional<QString> &value)
{
    update(m_ytdlpUpdateError, value, &EngineManager::ytdlpUpdateErrorChanged);
}

void EngineManager::setYtdlpInstallTask(const SharedTask &value)
{
    update(m_ytdlpInstallTask, value, &EngineManager::ytdlpInstallTaskChanged);
}

void EngineManager::setTransfer(const QString &tool, const std::optional<Transfer> &transfer)
{
    // Changes are made to a copy so that update can compare old with new; editing m_transfers in
    // place would leave no difference to notify. Removing a tool that has no transfer changes
    // nothing and stays silent.
    Transfers transfers = m_transfers;
    if (transfer)
        transfers.insert(tool, *transfer);
    else
        transfers.remove(tool);
    update(m_transfers, transfers, &EngineManager::transfersChanged);
}

// --- Detection --------------------------------------------------------------

QCoro::Task<void> EngineManager::refresh(bool force)
{
    // The join below is safe only because every caller runs on one thread.
    Q_ASSERT(QThread::currentThread() == thread());
    QPointer<EngineManager> self(this);
    if (m_refreshTask) {
        // A copy of the handle, because m_refreshTask may be cleared or replaced during the wait
        // and the test below needs to know which pass was waited for.
        const SharedTask found = m_refreshTask;
        QCoro::Task<void> waitingForFound = found.wait();
        co_await std::move(waitingForFound);
        // An unforced caller is content with whichever pass has just ended. A forced one is not:
        // that pass may have looked at the disk before the change the caller wants to see.
        if (!self || !force)
            co_return;
        // Another caller may have started a pass after the one found ended;
        // it began after this call, so it is the one to wait for.
        if (m_refreshTask && !(m_refreshTask == found)) {
            const SharedTask later = m_refreshTask;
            QCoro::Task<void> waitingForLater = later.wait();
            co_await std::move(waitingForLater);
            co_return;
        }
    }
    // The handle is stored before performRefresh is called, because a QCoro task runs at once up
    // to its first suspension. A refresh requested during that stretch must find this pass instead
    // of starting a second one.
    const SharedTask pass = SharedTask::pending();
    m_refreshTask = pass;
    pass.run(performRefresh(), "Tool detection");
    QCoro::Task<void> waitingForPass = pass.wait();
    co_await std::move(waitingForPass);
    // A forced caller that resumed earlier may have put its own pass here already; clearing that
    // one would hide a running pass from later callers.
    if (self && m_refreshTask == pass)
        m_refreshTask = SharedTask();
}

// Publishes its results step by step, with the engine status last. On the first pass an unknown
// status therefore means that the rest may be incomplete, and observers can see new and old values
// side by side until the end.
QCoro::Task<void> EngineManager::performRefresh()
{
    QPointer<EngineManager> self(this);

    // An installation that a crash interrupted is finished (or dropped)
    // before anything is looked at; later passes may run beside an
    // installation, so only the first one does it.
    if (!m_recovered) {
        m_recovered = true;
        StagedInstall::recover(engineDirectory());
    }

    // Tasks are made in statements of their own: temporaries inside a
    // co_await expression are not safe with every compiler.
    QCoro::Task<std::optional<QUrl>> locating = locateFFmpeg();
    const std::optional<QUrl> ffmpeg = co_await std::move(locating);
    if (!self)
        co_return;
    setFfmpegURL(ffmpeg);

    // Only tests that the file is executable. The managed copy is then actually run: if it fails
    // and /usr/bin/node is the first other match, the runtime becomes "node" with that path.
    std::optional<JSRuntime> runtime = locateJSRuntime();
    if (runtime && runtime->url == ComponentInstaller::managedURL(ManagedComponent::deno)) {
        // A broken managed copy is passed over like a missing one, so the
        // runtime of the system is used, or a new copy is installed.
        QCoro::Task<std::optional<QUrl>> checking =
            firstThatRuns({runtime->url.toLocalFile()}, QStringLiteral("--version"));
        const std::optional<QUrl> works = co_await std::move(checking);
        if (!self)
            co_return;
        if (!works)
            runtime = locateJSRuntime(true);
    }
    setJsRuntime(runtime);

    // Stays empty when there is no runtime, so that the setter below also clears the version of
    // one that has disappeared.
    std::optional<QString> runtimeVersion;
    if (runtime) {
        QCoro::Task<std::optional<QString>> reading = ComponentInstaller::installedVersion(runtime->url);
        runtimeVersion = co_await std::move(reading);
        if (!self)
            co_return;
    }
    setJsRuntimeVersion(runtimeVersion);

    std::optional<QString> ffmpegVersion;
    if (ffmpeg) {
        QCoro::Task<std::optional<QString>> reading = ComponentInstaller::installedVersion(*ffmpeg);
        ffmpegVersion = co_await std::move(reading);
        if (!self)
            co_return;
    }
    setFfmpegVersion(ffmpegVersion);

    // Gathered locally and set once, so observers get at most one notification and never a
    // half-filled table.
    ComponentURLs copies;
    for (ManagedComponent component : allCases<ManagedComponent>()) {
        QCoro::Task<std::optional<QUrl>> searching = systemCopy(component);
        const std::optional<QUrl> copy = co_await std::move(searching);
        if (!self)
            co_return;
        if (copy)
            copies.insert(component, *copy);
    }
    setSystemCopies(copies);

    const std::optional<QUrl> engine = locateYTDLP();
    if (!engine) {
        setYtdlpURL(std::nullopt);
        setDetectedStatus(Status::missing);
        co_return;
    }

    const QStringList arguments{QStringLiteral("--version")};
    ProcessRunner::Output output;
    // The error is carried out of the handler so that both outcomes pass the same check of the
    // manager's lifetime before any setter is called.
    std::optional<QString> startError;
    try {
        QCoro::Task<ProcessRunner::Output> running = ProcessRunner::run(engine->toLocalFile(), arguments, true);
        output = co_await std::move(running);
    } catch (const MiveloError &error) {
        startError = error.description();
    }
    if (!self)
        co_return;
    // Engines end their output with a line break. Left in, "2025.11.12\n" would not parse as a
    // dotted version; and output of nothing but white space must count as no version, which ends
    // as failed below.
    const QString version = output.stdoutText().trimmed();
    if (startError) {
        setYtdlpURL(std::nullopt);
        setDetectedStatus(Status::failure(*startError));
    } else if (output.status == 0 && !version.isEmpty()) {
        // In each branch the URL is set before the status, so a slot that reacts to the status
        // already reads the URL that belongs to it.
        setYtdlpURL(engine);
        setDetectedStatus(Status::readyWith(version));
    } else {
        setYtdlpURL(std::nullopt);
        setDetectedStatus(Status::failure(output.errorMessage()));
    }
}

void EngineManager::setDetectedStatus(const Status &found)
{
    // Cleared before the choice below, so a ready result passes through unchanged. With a message
    // still stored, a result of missing turns into failed with that message.
    if (found.is(Status::ready))
        m_engineInstallFailure.reset();
    setYtdlpStatus(m_engineInstallFailure ? Status::failure(*m_engineInstallFailure) : found);
}

QCoro::Task<std::optional<QUrl>> EngineManager::locateFFmpeg()
{
    // Preference order: the path from the settings, the managed copy, the search folders. A custom
    // path that does not run is passed over without an error, and the next candidate is used.
    QStringList candidates;
    const QString custom = m_defaults.string(SettingsKey::ffmpegPath).value_or(QString());
    if (!custom.isEmpty())
        candidates << custom;
    candidates << engineDirectory() + QStringLiteral("/ffmpeg");
    candidates << candidatesNamed(QStringLiteral("ffmpeg"));

    return firstThatRuns(candidates, QStringLiteral("-version"));
}

std::optional<EngineManager::JSRuntime> EngineManager::locateJSRuntime(bool passOverManaged) const
{
    const QUrl managed = ComponentInstaller::managedURL(ManagedComponent::deno);
    if (!passOverManaged && isExecutableFile(managed.toLocalFile()))
        return JSRuntime{QStringLiteral("deno"), managed};
    // The name outranks the folder: deno in /bin is chosen before node in /opt/homebrew/bin,
    // because all folders are tried for one name before the next name.
    for (const QString &name : jsRuntimeNames) {
        for (const QString &path : candidatesNamed(name)) {
            if (isExecutableFile(path))
                return JSRuntime{name, QUrl::fromLocalFile(path)};
        }
    }
    return std::nullopt;
}

QCoro::Task<std::optional<QUrl>> EngineManager::systemCopy(ManagedComponent component)
{
    // Only the search folders are used here, neither the managed copy nor the custom FFmpeg path,
    // so the result is a copy that remains when the managed one is deleted.
    QStringList candidates;
    QString argument;
    switch (component) {
    case ManagedComponent::ffmpeg:
        candidates = candidatesNamed(QStringLiteral("ffmpeg"));
        // FFmpeg takes its version option with a single dash, the JavaScript runtimes with two.
        argument = QStringLiteral("-version");
        break;
    case ManagedComponent::deno:
        for (const QString &name : jsRuntimeNames)
            candidates << candidatesNamed(name);
        argument = QStringLiteral("--version");
        break;
    }

    return firstThatRuns(candidates, argument);
}

std::optional<QUrl> EngineManager::locateYTDLP() const
{
    // The managed engine comes first and nothing is run here. A managed copy that is executable
    // but broken therefore still wins over a system one; the pass reports it as failed, and the
    // launch and daily update steps use that to repair it.
    QStringList candidates{managedYTDLPURL().toLocalFile()};
    candidates << candidatesNamed(QStringLiteral("yt-dlp"));
    for (const QString &path : std::as_const(candidates)) {
        if (isExecutableFile(path))
            return QUrl::fromLocalFile(path);
    }
    return std::nullopt;
}

QStringList EngineManager::candidatesNamed(const QString &name) const
{
    // Paths are composed without checking that they exist, such as "/usr/bin/yt-dlp" for "yt-dlp";
    // callers do the testing.
    QStringList paths;
    for (const QString &folder : m_configuration.searchDirectories)
        paths << folder + QLatin1Char('/') + name;
    return paths;
}

bool EngineManager::isInstalling() const
{
    return m_ytdlpStatus.is(Status::installing) || !m_installingComponents.isEmpty();
}

QCoro::Task<void> EngineManager::waitUntilIdle(CancellationToken token)
{
    QPointer<EngineManager> self(this);
    if (m_ytdlpStatus.is(Status::unknown)) {
        QCoro::Task<void> detecting = refresh(false);
        co_await std::move(detecting);
        if (!self)
            co_return;
    }
    // Started after the first detection, so the time that takes is not counted. With the default
    // values the state is tested every 500 ms for 180 s, some 360 times. Returning is no proof of
    // idleness: after the give-up time or a cancellation an installation may still run.
    const QDeadlineTimer deadline(m_configuration.idleGiveUp);
    while (isInstalling() && !deadline.hasExpired() && !token.isCancelled()) {
        try {
            QCoro::Task<void> sleeping = Async::sleep(m_configuration.idlePollInterval, token);
            co_await std::move(sleeping);
        } catch (const CancellationError &) {
            // The loop ends at its next test.
        }
        if (!self)
            co_return;
    }
    // An installation that has just ended leaves the state unknown.
    if (m_ytdlpStatus.is(Status::unknown)) {
        QCoro::Task<void> detecting = refresh(false);
        co_await std::move(detecting);
    }
}

bool EngineManager::usesManagedCopy(ManagedComponent component) const
{
    const QUrl managed = ComponentInstaller::managedURL(component);
    switch (component) {
    case ManagedComponent::ffmpeg:
        return m_ffmpegURL && *m_ffmpegURL == managed;
    case ManagedComponent::deno:
        return m_jsRuntime && m_jsRuntime->url == managed;
    }
    return false;
}

bool EngineManager::isAvailable(ManagedComponent component) const
{
    switch (component) {
    case ManagedComponent::ffmpeg:
        return m_ffmpegURL.has_value();
    case ManagedComponent::deno:
        return m_jsRuntime.has_value();
    }
    return false;
}

bool EngineManager::updateAvailable() const
{
    // A comparison of texts, not of order: "2025.11.12" and "2025.11.12.0" count as different
    // here, although compareDottedVersions calls them equal. While the engine is being installed
    // the status is not ready and the answer is false.
    return m_latestAvailableVersion && m_ytdlpStatus.is(Status::ready)
        && m_ytdlpStatus.version() != *m_latestAvailableVersion;
}

QCoro::Task<void> EngineManager::useSystemCopy(ManagedComponent component)
{
    // Without a known copy elsewhere, deleting the managed one would leave the component with
    // none.
    if (!m_systemCopies.contains(component))
        co_return;
    ComponentInstaller::remove(component);
    // Forced, because a pass already running may have looked at the managed copy before it was
    // deleted.
    QCoro::Task<void> detecting = refresh(true);
    co_await std::move(detecting);
}

// --- Installing and updating ------------------------------------------------

ReleaseService EngineManager::releaseService() const
{
    return ReleaseService({m_configuration.releaseWebHost, m_configuration.releaseAPIHost, m_configuration.ffmpegBuildHost},
                          m_configuration.downloadLimits);
}

QCoro::Task<void> EngineManager::prepareAtLaunch()
{
    // Working folders of installations cut off by a crash or a kill.
    if (const int swept = InstallWorkFolder::sweepAbandoned())
        qInfo("Removed %d working folders left by interrupted installations", swept);
    // Tested after the sweep, so leftover folders are removed even when automatic updates are off.
    if (!m_defaults.boolean(SettingsKey::autoUpdateEngine))
        co_return;
    QPointer<EngineManager> self(this);
    // Gives the status a chance to leave unknown and lets an installation started elsewhere
    // finish, so that the tests for a missing tool below look at a settled state.
    QCoro::Task<void> waiting = waitUntilIdle();
    co_await std::move(waiting);
    if (!self)
        co_return;
    // A managed engine that does not start is repaired like a missing one.
    const bool brokenManagedCopy = m_ytdlpStatus.is(Status::failed) && isExecutableFile(managedYTDLPURL().toLocalFile());
    if (m_ytdlpStatus.is(Status::missing) || brokenManagedCopy) {
        QCoro::Task<void> installing = installYTDLP();
        co_await std::move(installing);
        if (!self)
            co_return;
    }
    for (ManagedComponent component : allCases<ManagedComponent>()) {
        // Read afresh on each round, since the detection after the previous installation may have
        // changed it. A failed installation is recorded in the state and does not keep the next
        // component from being tried.
        if (isAvailable(component))
            continue;
        QCoro::Task<void> installing = install(component);
        co_await std::move(installing);
        if (!self)
            co_return;
    }
}

bool EngineManager::isUpdateDue() const
{
    const std::optional<QDateTime> last = Settings::lastEngineUpdateCheckDate(m_defaults);
    if (!last || !last->isValid())
        return true;
    // Read once, so that both tests below use the same moment.
    const QDateTime current = now();
    // A time in the future (a clock set back, a stored value from elsewhere)
    // would put the update off for as long: it counts as due.
    if (*last > current)
        return true;
    // Reaching the period is enough: after 86,399 seconds the update is not due, after 86,400 it
    // is.
    return last->secsTo(current) >= updateCheckPeriod.count();
}

QCoro::Task<void> EngineManager::autoUpdateIfDue()
{
    // The running flag is set before the first suspension, so a second call made while the first
    // one waits returns here.
    if (!m_defaults.boolean(SettingsKey::autoUpdateEngine) || m_autoUpdating || !isUpdateDue())
        co_return;
    QPointer<EngineManager> self(this);
    setAutoUpdating(true);
    QCoro::Task<bool> looking = fetchLatestVersion();
    const bool found = co_await std::move(looking);
    if (!self)
        co_return;
    if (found) {
        // Stored only when the lookup succeeded, so a failed lookup is tried again on the next
        // call. It is stored before the installations, so one that fails waits for the next
        // period, unless something else starts it.
        m_defaults.setDate(SettingsKey::lastEngineUpdateCheck, now());
        // An engine found in the search folders is never replaced; only the managed copy is
        // updated. A broken copy needs its own test, because updateAvailable demands a ready
        // status.
        const bool managedInUse = m_ytdlpURL && *m_ytdlpURL == managedYTDLPURL();
        const bool brokenManagedCopy =
            m_ytdlpStatus.is(Status::failed) && isExecutableFile(managedYTDLPURL().toLocalFile());
        if ((managedInUse && updateAvailable()) || brokenManagedCopy) {
            QCoro::Task<void> installing = installYTDLP();
            co_await std::move(installing);
            if (!self)
                co_return;
        }
        QCoro::Task<void> updating = updateManagedComponents();
        co_await std::move(updating);
        if (!self)
            co_return;
    }
    // Reached whether or not the lookup succeeded. A new early return above has to reset the flag
    // as well, or every later call would be turned away.
    setAutoUpdating(false);
}

QCoro::Task<bool> EngineManager::fetchLatestVersion()
{
    QPointer<EngineManager> self(this);
    // A named local lives in the coroutine frame for as long as the lookup started from it is
    // awaited.
    const ReleaseService service = releaseService();
    QCoro::Task<std::optional<QString>> looking = service.latestTag(latestReleaseAPI());
    const std::optional<QString> tag = co_await std::move(looking);
    if (!self || !tag)
        co_return false;
    setLatestAvailableVersion(tag);
    co_return true;
}

QCoro::Task<void> EngineManager::checkComponentUpdates()
{
    QPointer<EngineManager> self(this);
    for (ManagedComponent component : allCases<ManagedComponent>()) {
        QCoro::Task<std::optional<QString>> looking = ComponentInstaller::latestVersion(component, releaseService());
        const std::optional<QString> latest = co_await std::move(looking);
        if (!self)
            co_return;
        // Copied after the wait, not before: another coroutine may have changed the table
        // meanwhile, and writing back an older copy would undo that.
        ComponentTexts known = m_componentLatest;
        if (latest)
            known.insert(component, *latest);
        else
            known.remove(component);
        setComponentLatest(known);
    }
}

QCoro::Task<void> EngineManager::updateManagedComponents()
{
    QPointer<EngineManager> self(this);
    for (ManagedComponent component : allCases<ManagedComponent>()) {
        const QUrl managed = ComponentInstaller::managedURL(component);
        // A component without a managed copy is left alone here; installing missing ones is the
        // work of prepareAtLaunch.
        if (!isExecutableFile(managed.toLocalFile()))
            continue;
        QCoro::Task<std::optional<QString>> looking = ComponentInstaller::latestVersion(component, releaseService());
        const std::optional<QString> latest = co_await std::move(looking);
        if (!self)
            co_return;
        // The version known so far is kept, whereas checkComponentUpdates removes it when the
        // lookup fails.
        if (!latest)
            continue;
        ComponentTexts known = m_componentLatest;
        known.insert(component, *latest);
        setComponentLatest(known);

        // The managed file itself is asked, because the versions held in the state belong to the
        // copy in use, which may be another one.
        QCoro::Task<ComponentInstaller::VersionReport> asking = ComponentInstaller::queryVersion(managed);
        const ComponentInstaller::VersionReport installed = co_await std::move(asking);
        if (!self)
            co_return;
        // With a latest version of "8.0", an installed "7.1" is due and "8.0" is not; a copy that
        // does not run is due whatever the latest version is.
        bool due;
        if (!installed.runs)
            due = true; // broken: repaired
        else if (installed.version)
            due = *installed.version != *latest;
        else
            // It runs but its version text cannot be read: the release it
            // was installed from decides, so an unchanged release is not
            // downloaded again every day.
            due = ComponentInstaller::installedRelease(component) != latest;
        if (!due)
            continue;
        QCoro::Task<void> installing = install(component);
        co_await std::move(installing);
        if (!self)
            co_return;
    }
}

QCoro::Task<void> EngineManager::installYTDLP()
{
    QPointer<EngineManager> self(this);
    // A second caller waits for the running installation and then returns without starting its
    // own, so two installers never replace the engine at the same time.
    if (m_ytdlpInstallTask) {
        const SharedTask running = m_ytdlpInstallTask;
        QCoro::Task<void> joining = running.wait();
        co_await std::move(joining);
        co_return;
    }
    // Published before the installer is called, since its task runs at once up to its first
    // suspension and a call arriving in that stretch must be able to join.
    const SharedTask installation = SharedTask::pending();
    setYtdlpInstallTask(installation);
    installation.run(EngineInstaller::run(*this), "engine installation");
    QCoro::Task<void> waiting = installation.wait();
    co_await std::move(waiting);
    if (self && m_ytdlpInstallTask == installation)
        setYtdlpInstallTask(SharedTask());
}

QCoro::Task<void> EngineManager::install(ManagedComponent component)
{
    // Unlike installYTDLP this does not wait: the caller gets control back while the other
    // installation still runs.
    if (m_installingComponents.contains(component))
        co_return;
    QPointer<EngineManager> self(this);
    // Marked before the first suspension, which is what turns a second call for the same component
    // away. The old error goes too, so a message from an earlier attempt is not shown during this
    // one.
    QSet<ManagedComponent> installing = m_installingComponents;
    installing.insert(component);
    setInstallingComponents(installing);
    ComponentTexts errors = m_componentErrors;
    errors.remove(component);
    setComponentErrors(errors);

    const QString key = rawValue(component);
    // Holds a QPointer instead of the bare object, so progress that arrives after the manager is
    // destroyed is dropped.
    ComponentInstaller::Progress progress = [self, key](const QString &file, qint64 received, qint64 total) {
        if (self)
            self->setTransfer(key, Transfer{file, received, total});
    };
    std::optional<QString> message;
    try {
        QCoro::Task<std::optional<QString>> installation = ComponentInstaller::install(
            component, releaseService(), progress, m_configuration.maximumUnpackedBytes);
        co_await std::move(installation);
    } catch (...) {
        // Only the message is taken inside the handler, because C++ does not allow co_await there;
        // the detection that follows has to run after success and failure alike.
        message = ComponentInstaller::installerMessage(std::current_exception());
    }
    if (!self)
        co_return;
    setTransfer(key, std::nullopt);
    if (message) {
        ComponentTexts failed = m_componentErrors;
        failed.insert(component, *message);
        setComponentErrors(failed);
    }
    // The component stays marked as installing until this pass has ended, so waitUntilIdle does
    // not take the manager for idle before the new paths and versions are known.
    QCoro::Task<void> detecting = refresh(true);
    co_await std::move(detecting);
    if (!self)
        co_return;
    // Taken from the member again, not from the set built at the start. If deno began installing
    // while FFmpeg was under way, writing back the earlier set would lose deno's mark.
    QSet<ManagedComponent> remaining = m_installingComponents;
    remaining.remove(component);
    setInstallingComponents(remaining);
}

// --- Engine command lines and tool paths -----------------------------------

QStringList EngineManager::commonArguments() const
{
    QStringList arguments{QStringLiteral("--no-color"), QStringLiteral("--ignore-config")};
    if (m_ffmpegURL)
        arguments << QStringLiteral("--ffmpeg-location") << m_ffmpegURL->toLocalFile();
    // Older engines stop at an option they do not know, which would fail
    // every analysis and download.
    if (m_jsRuntime && engineAcceptsJSRuntimes())
        arguments << QStringLiteral("--js-runtimes") << m_jsRuntime->name + QLatin1Char(':') + m_jsRuntime->url.toLocalFile();
    const NetworkSettings network = NetworkSettings::current(m_defaults);
    // The number is in kilobytes and gets the engine's suffix for them: 500 becomes "500K".
    // Without a limit the option is left out altogether.
    if (network.speedLimitKilobytes)
        arguments << QStringLiteral("--limit-rate") << QString::number(*network.speedLimitKilobytes) + u'K';
    if (!network.proxy.isEmpty())
        arguments << QStringLiteral("--proxy") << network.proxy;
    // Placed last, so that for options taking a single value the user's choice overrides the one
    // given above.
    arguments << splitArguments(m_defaults.string(SettingsKey::extraYTDLPArguments).value_or(QString()));
    return arguments;
}

QStringList EngineManager::splitArguments(const QString &text)
{
    QStringList arguments;
    QString current;
    std::optional<QChar> openQuote;
    // Remembers that the current argument contained quotes, so that an empty pair still yields an
    // argument. The text -o "a b"c '' gives three: -o, then a bc, then an empty one.
    bool quoted = false;
    for (const QChar c : text) {
        if (openQuote) {
            if (c == *openQuote)
                openQuote.reset();
            else
                current += c;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            // Inside one kind of quote the other is an ordinary character, so "it's" gives it's.
            // An opening quote directly after text continues the same argument.
            openQuote = c;
            quoted = true;
        } else if (c.isSpace()) {
            if (quoted || !current.isEmpty())
                arguments << current;
            current.clear();
            quoted = false;
        } else {
            current += c;
        }
    }
    // Adds the last argument, which no white space follows. A quote that is never closed runs to
    // the end of the text, and its content is kept.
    if (quoted || !current.isEmpty())
        arguments << current;
    return arguments;
}

std::optional<QUrl> EngineManager::ffprobeURL() const
{
    QStringList candidates;
    // The neighbour of the FFmpeg in use comes first so that both programs stem from the same
    // installation where possible.
    if (m_ffmpegURL)
        candidates << QFileInfo(m_ffmpegURL->toLocalFile()).path() + QStringLiteral("/ffprobe");
    candidates << engineDirectory() + QStringLiteral("/ffprobe");
    candidates << candidatesNamed(QStringLiteral("ffprobe"));
    for (const QString &path : std::as_const(candidates)) {
        if (isExecutableFile(path))
            return QUrl::fromLocalFile(path);
    }
    return std::nullopt;
}

bool EngineManager::engineAcceptsJSRuntimes() const
{
    if (!m_ytdlpURL)
        return false;
    // The managed copy is accepted whatever its version text says; the comparison below is for
    // engines installed elsewhere.
    if (*m_ytdlpURL == managedYTDLPURL())
        return true;
    if (!m_ytdlpStatus.is(Status::ready))
        return false;
    // "2025.11.12" compares as 0 and is accepted, "2025.10.22" as -1 and is not. A version that is
    // not purely dotted numbers gives no order and counts as too old, which merely leaves the
    // option out.
    const std::optional<int> order =
        compareDottedVersions(m_ytdlpStatus.version(), QString::fromLatin1(firstVersionWithJSRuntimes));
    return order && *order >= 0;
}

std::optional<QList<qulonglong>> EngineManager::dottedVersion(const QString &version)
{
    if (version.isEmpty())
        return std::nullopt;
    QList<qulonglong> numbers;
    for (const QString &piece : version.split(QLatin1Char('.'))) {
        // At most 18 digits, so the largest piece, 999,999,999,999,999,999, fits in 64 bits and
        // the conversion cannot overflow. A leading, trailing or doubled dot produces an empty
        // piece and rejects the whole text.
        if (piece.isEmpty() || piece.size() > 18)
            return std::nullopt;
        for (const QChar c : piece) {
            // Limited to ASCII digits, as QChar::isDigit also accepts those of other scripts. A
            // suffix as in "2025.11.12-dev" makes the version unreadable.
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        }
        numbers << piece.toULongLong();
    }
    return numbers;
}

std::optional<int> EngineManager::compareDottedVersions(const QString &a, const QString &b)
{
    const std::optional<QList<qulonglong>> left = dottedVersion(a);
    const std::optional<QList<qulonglong>> right = dottedVersion(b);
    if (!left || !right)
        return std::nullopt;
    // The shorter version is padded with zeros: "2025.11" equals "2025.11.0". Pieces compare as
    // numbers, so "2025.9" comes before "2025.11", which a text comparison would reverse.
    const qsizetype count = std::max(left->size(), right->size());
    for (qsizetype i = 0; i < count; ++i) {
        const qulonglong x = i < left->size() ? left->at(i) : 0;
        const qulonglong y = i < right->size() ? right->at(i) : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

// --- Folders and addresses -------------------------------------------------

QUrl EngineManager::supportDirectory()
{
    // The leading :: picks the free function; inside the class the plain name means this method,
    // which would call itself.
    return QUrl::fromLocalFile(::supportDirectory());
}

QString EngineManager::engineDirectory()
{
    return ::supportDirectory() + QLatin1Char('/') + engineFolderName;
}

QUrl EngineManager::managedYTDLPURL()
{
    return QUrl::fromLocalFile(engineDirectory() + QStringLiteral("/yt-dlp"));
}

bool EngineManager::isExecutableFile(const QString &path)
{
    // The file test is needed as well, because directories usually carry the execute permission
    // too. A new QFileInfo on each call sees the disk as it is now, not a cached answer.
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

QUrl EngineManager::latestReleasePage() const
{
    // Works on a copy of the configured host, so a replaced host keeps its scheme and port and
    // gets only this path.
    QUrl url = m_configuration.releaseWebHost;
    url.setPath(QStringLiteral("/yt-dlp/yt-dlp/releases/latest"));
    return url;
}

QUrl EngineManager::latestReleaseAPI() const
{
    QUrl url = m_configuration.releaseAPIHost;
    url.setPath(QStringLiteral("/repos/yt-dlp/yt-dlp/releases/latest"));
    return url;
}
