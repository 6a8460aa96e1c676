#include "queue/DownloadManager.h"

#include "analysis/ExtractionService.h"
#include "analysis/HTMLMediaScanner.h"
#include "analysis/CookieExporter.h"
#include "base/AsyncTask.h"
#include "download/DirectDownloader.h"
#include "download/DownloadError.h"
#include "download/DownloadJob.h"
#include "download/DownloadProgress.h"
#include "base/Errors.h"
#include "download/FilePlacement.h"
#include "download/JobLog.h"
#include "model/Settings.h"
#include "base/StoredJson.h"
#include "download/StreamCopy.h"
#include "base/TextHelpers.h"
#include "platform/ApplicationActivity.h"
#include "platform/FileManager.h"
#include "platform/FileMoves.h"
#include "platform/UserDefaults.h"
#include "download/EngineRun.h"
#include "download/SpeedMeter.h"
#include "tools/EngineManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QThread>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

Q_LOGGING_CATEGORY(lcQueue, "mivelo.queue")

using namespace std::chrono_literals;

namespace {

// A file name cut into its base name and its extension (after the last dot;
// empty when there is none, and for a name whose only dot leads it).
struct NameParts
{
    QString base;
    QString extension;
};

NameParts splitName(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0 || dot == name.size() - 1)
        return {name, QString()};
    return {name.left(dot), name.mid(dot + 1)};
}

bool isCancellation(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError &) {
        return true;
    } catch (...) {
    }
    return false;
}

bool isMergeComponentMissing(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const DownloadError &failure) {
        return failure.kind() == DownloadError::Kind::mergeComponentMissing;
    } catch (...) {
    }
    return false;
}

// Whether both paths name one and the same file (as on a file system that
// ignores letter case).
bool isSameFile(const QString &a, const QString &b)
{
    struct stat first;
    struct stat second;
    return ::stat(QFile::encodeName(a).constData(), &first) == 0
        && ::stat(QFile::encodeName(b).constData(), &second) == 0 && first.st_dev == second.st_dev
        && first.st_ino == second.st_ino;
}

GenericError renameError(const QString &path, int error)
{
    return GenericError(QCoreApplication::translate("DownloadManager", "Impossibile rinominare il file «%1»: %2")
                            .arg(QFileInfo(path).fileName(), FileMoves::errorText(error)));
}

// Renames to the free form of `target` (the name with " (n)" when it is
// taken) without ever replacing a file; a name taken meanwhile is tried
// again with a fresh free name. Returns the new path or the errno.
constexpr int renameAttempts = 6;

std::pair<QString, int> renameToFreeName(const QString &source, const QString &target)
{
    int error = EEXIST;
    for (int attempt = 0; attempt < renameAttempts && error == EEXIST; ++attempt) {
        const QString free = uniqueFileURL(QUrl::fromLocalFile(target)).toLocalFile();
        error = FileMoves::renameNoReplace(source, free);
        if (error == 0)
            return {free, 0};
    }
    return {QString(), error};
}

// Whether a download needs FFmpeg to join separate video and audio streams.
bool needsMerge(const MediaCandidate &candidate, const DownloadOptions &options)
{
    if (options.quality == QualityPreset::audioOnly || options.formatID == QStringLiteral("audio"))
        return false;
    return candidate.kind == MediaKind::extractor || candidate.kind == MediaKind::dash;
}

// The job the engine gets for a stream: when the format choice is itself an
// http(s) address, the engine fetches that address without a format choice.
DownloadJob engineJob(DownloadJob job)
{
    if (job.candidate.kind != MediaKind::hls && job.candidate.kind != MediaKind::dash)
        return job;
    if (!job.options.formatID)
        return job;
    const QString &text = *job.options.formatID;
    const QUrl address(text, QUrl::StrictMode);
    const bool web = text.startsWith(QLatin1String("https:")) || text.startsWith(QLatin1String("http:"));
    if (!web || !address.isValid() || address.isRelative())
        return job;
    job.candidate.mediaURL = address;
    job.options.formatID.reset();
    return job;
}

void createFolder(const QString &path)
{
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(path).toStdString()), error);
    if (error) {
        throw GenericError(QCoreApplication::translate("DownloadManager", "Impossibile creare la cartella «%1»: %2")
                               .arg(path, FileMoves::errorText(error.value())));
    }
}

} // namespace

// --- Creation --------------------------------------------------------------

DownloadManager::DownloadManager(EngineManager &engine, ExtractionService &extraction, UserDefaults &defaults,
                                 CookieExporter &cookies, const QString &supportDirectory, Hooks hooks,
                                 QObject *parent)
    : QObject(parent)
    , m_engine(engine)
    , m_extraction(extraction)
    , m_defaults(defaults)
    , m_cookies(cookies)
    , m_hooks(std::move(hooks))
    , m_speedWindow(SpeedMeter::defaultWindow)
    , m_store(
          [this] {
              QList<DownloadItem::Record> records;
              records.reserve(m_items.size());
              for (const DownloadItem *item : std::as_const(m_items))
                  records.append(item->record());
              return records;
          },
          supportDirectory)
{
    m_appliedLimit = concurrencyLimit();

    const QList<DownloadItem::Record> records = m_store.load();
    m_items.reserve(records.size());
    for (const DownloadItem::Record &record : records)
        m_items.append(new DownloadItem(record, this));
    if (!m_items.isEmpty())
        emit itemsChanged();

    m_store.sweepTemp(m_items);

    // The first check runs as soon as the event loop turns, then one per interval.
    m_fileMonitor.setInterval(defaultFileMonitorInterval);
    connect(&m_fileMonitor, &QTimer::timeout, this, &DownloadManager::refreshMissingFiles);
    m_fileMonitor.start();
    QTimer::singleShot(0, this, &DownloadManager::refreshMissingFiles);

    Async::detach(backfillVideoInfo(), "codec details of completed downloads");

    connect(&m_defaults, &UserDefaults::changed, this, &DownloadManager::limitChanged);

    if (m_hooks.notifications) {
        connect(m_hooks.notifications, &Notifications::activated, this,
                [this](const QString &identifier, const QString &action) {
                    if (action == QLatin1String(Notifications::defaultAction) || action == QLatin1String(revealAction))
                        handleNotificationResponse(identifier);
                });
    }
}

DownloadManager::~DownloadManager()
{
    // Running steps see the queue gone after their next wait and stop
    // without touching their item.
    for (const ItemTask &entry : std::as_const(m_tasks))
        entry.token.cancel();
}

// --- The list ----------------------------------------------------------------

DownloadItem *DownloadManager::item(const QUuid &id) const
{
    for (DownloadItem *item : m_items) {
        if (item->id() == id)
            return item;
    }
    return nullptr;
}

int DownloadManager::activeCount() const
{
    int count = 0;
    for (const DownloadItem *item : m_items) {
        if (item->state().isActive())
            ++count;
    }
    return count;
}

bool DownloadManager::hasTask(const DownloadItem *item) const
{
    return item && m_tasks.contains(item->id());
}

bool DownloadManager::isPauseRequested(const DownloadItem *item) const
{
    return item && m_pauseRequests.contains(item->id());
}

void DownloadManager::insertAtTop(DownloadItem *item)
{
    m_items.prepend(item);
    emit itemsChanged();
}

void DownloadManager::moveToTop(DownloadItem *item)
{
    const qsizetype index = m_items.indexOf(item);
    if (index < 0)
        return;
    m_items.removeAt(index);
    emit itemsChanged();
    m_items.prepend(item);
    emit itemsChanged();
}

void DownloadManager::release(const QList<DownloadItem *> &items)
{
    for (DownloadItem *item : items) {
        if (!m_tasks.contains(item->id()))
            item->deleteLater();
    }
}

// --- Operations ----------------------------------------------------------------

void DownloadManager::addURL(const QUrl &url)
{
    for (const DownloadItem *item : std::as_const(m_items)) {
        if (item->sourceURL() == url && item->state().isBusy())
            return;
    }
    insertAtTop(new DownloadItem(url, std::nullopt, DownloadOptions::current(m_defaults), DownloadState::analyzing, this));
    scheduleSave();
    schedule();
}

void DownloadManager::addCandidates(const QList<MediaCandidate> &candidates, const DownloadOptions &options,
                                    const QHash<QUuid, QString> &formats, const QHash<QUuid, QString> &names,
                                    const QHash<QUuid, QUrl> &folders)
{
    QList<DownloadItem *> added;
    added.reserve(candidates.size());
    for (const MediaCandidate &candidate : candidates) {
        DownloadOptions copy = options;
        if (const auto format = formats.constFind(candidate.id); format != formats.cend()) {
            copy.formatID = *format;
            if (*format == QStringLiteral("audio"))
                copy.quality = QualityPreset::audioOnly;
            else if (copy.quality == QualityPreset::audioOnly)
                copy.quality = QualityPreset::best;
        }
        if (const auto folder = folders.constFind(candidate.id); folder != folders.cend())
            copy.destinationPath = folder->path(QUrl::FullyDecoded);
        auto *item = new DownloadItem(candidate.pageURL, candidate, copy, DownloadState::queued, this);
        if (const auto name = names.constFind(candidate.id); name != names.cend()) {
            item->setTitle(*name);
            item->setCustomName(safeFileName(*name, QStringLiteral("video")));
        }
        added.append(item);
    }
    if (!added.isEmpty()) {
        m_items = added + m_items;
        emit itemsChanged();
    }
    scheduleSave();
    schedule();
}

QString DownloadManager::mediaKey(const QUrl &url)
{
    return HTMLMediaScanner::mediaKey(url);
}

DownloadItem *DownloadManager::completedItem(const QUrl &url) const
{
    const QString key = mediaKey(url);
    for (DownloadItem *item : m_items) {
        if (!item->state().is(DownloadState::completed) || !fileExists(item))
            continue;
        const QUrl own = item->candidate() ? item->candidate()->mediaURL : item->sourceURL();
        if (mediaKey(own) == key)
            return item;
    }
    return nullptr;
}

void DownloadManager::remove(const QList<DownloadItem *> &items)
{
    QSet<QUuid> ids;
    for (DownloadItem *item : items) {
        ids.insert(item->id());
        const QString log = item->logURL().toLocalFile();
        QFile::remove(log);
        const QString folder = tempDirectory(item).toLocalFile();
        QDir(folder).removeRecursively();
        const auto entry = m_tasks.constFind(item->id());
        if (entry == m_tasks.cend())
            continue;
        entry->token.cancel();
        // The stopping step may still write into the folder, and the tool
        // run it stops leaves its entry in the log.
        Async::detach(
            [](SharedTask task, QString folder, QString log) -> QCoro::Task<void> {
                co_await task.wait();
                QDir(folder).removeRecursively();
                QFile::remove(log);
            }(entry->task, folder, log),
            "removing a working folder");
    }

    QList<DownloadItem *> removed;
    m_items.removeIf([&](DownloadItem *item) {
        if (!ids.contains(item->id()))
            return false;
        removed.append(item);
        return true;
    });
    if (!removed.isEmpty())
        emit itemsChanged();
    release(removed);
    scheduleSave();
    updateBadge();
}

void DownloadManager::clearFinished()
{
    QList<DownloadItem *> finished;
    m_items.removeIf([&](DownloadItem *item) {
        if (!item->state().isFinished())
            return false;
        finished.append(item);
        return true;
    });
    for (const DownloadItem *item : std::as_const(finished))
        QFile::remove(item->logURL().toLocalFile());
    if (!finished.isEmpty())
        emit itemsChanged();
    release(finished);
    scheduleSave();
}

void DownloadManager::pause(DownloadItem *item)
{
    if (!item->state().isPausable())
        return;
    if (const auto entry = m_tasks.constFind(item->id()); entry != m_tasks.cend()) {
        m_pauseRequests.insert(item->id());
        entry->token.cancel();
    } else {
        item->setState(DownloadState::paused);
    }
    scheduleSave();
    updateBadge();
}

void DownloadManager::resume(DownloadItem *item)
{
    if (!item->state().is(DownloadState::paused))
        return;
    item->setState(item->restartState());
    item->setStatusDetail(std::nullopt);
    scheduleSave();
    schedule();
}

void DownloadManager::cancel(DownloadItem *item)
{
    m_pauseRequests.remove(item->id());
    if (const auto entry = m_tasks.constFind(item->id()); entry != m_tasks.cend()) {
        entry->token.cancel();
    } else if (item->state().is(DownloadState::queued) || item->state().is(DownloadState::paused)
               || item->state().is(DownloadState::analyzing)) {
        item->setState(DownloadState::cancelled);
        QDir(tempDirectory(item).toLocalFile()).removeRecursively();
    }
    scheduleSave();
    updateBadge();
}

void DownloadManager::retry(DownloadItem *item)
{
    if (!item->state().isFinished())
        return;
    item->resetProgress();
    item->setFileURL(std::nullopt);
    item->setState(item->restartState());
    moveToTop(item);
    scheduleSave();
    schedule();
}

void DownloadManager::redownload(DownloadItem *item)
{
    if (!item->state().is(DownloadState::completed))
        return;
    item->setFileMissing(false);
    item->setFileURL(std::nullopt);
    item->resetProgress();
    item->setState(item->restartState());
    moveToTop(item);
    scheduleSave();
    schedule();
}

void DownloadManager::rename(DownloadItem *item, const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    const QString safe = safeFileName(trimmed, QStringLiteral("video"));
    if (item->state().is(DownloadState::completed) && !hasTask(item) && checkFile(item) && item->fileURL())
        item->setFileURL(renameFile(*item->fileURL(), safe));
    item->setTitle(trimmed);
    item->setCustomName(safe);
    scheduleSave();
}

void DownloadManager::pauseAll()
{
    QList<QPointer<DownloadItem>> pausable;
    for (DownloadItem *item : std::as_const(m_items)) {
        if (item->state().isPausable())
            pausable.append(item);
    }
    for (const QPointer<DownloadItem> &item : std::as_const(pausable)) {
        if (item)
            pause(item);
    }
}

void DownloadManager::resumeAll()
{
    QList<QPointer<DownloadItem>> paused;
    for (DownloadItem *item : std::as_const(m_items)) {
        if (item->state().is(DownloadState::paused))
            paused.append(item);
    }
    for (const QPointer<DownloadItem> &item : std::as_const(paused)) {
        if (item)
            resume(item);
    }
}

void DownloadManager::cancelConversion(const QList<DownloadItem *> &items)
{
    QList<QPointer<DownloadItem>> held(items.cbegin(), items.cend());
    QTimer::singleShot(0, this, [this, held] {
        QList<DownloadItem *> converting;
        for (const QPointer<DownloadItem> &item : held) {
            if (item && item->state().is(DownloadState::converting) && hasTask(item))
                converting.append(item);
        }
        if (!converting.isEmpty())
            stopConversions(converting);
    });
}

void DownloadManager::setTerminating()
{
    m_isTerminating = true;
}

// --- Scheduler -------------------------------------------------------------------

int DownloadManager::concurrencyLimit() const
{
    // A text that is no number reads as 0.
    const QString text = m_defaults.value(QString(SettingsKey::maxConcurrentDownloads)).toString().trimmed();
    bool isNumber = false;
    qint64 value = text.toLongLong(&isNumber);
    if (!isNumber) {
        const double real = text.toDouble(&isNumber);
        value = isNumber && std::isfinite(real) ? qint64(std::clamp(real, -1e9, 1e9)) : 0;
    }
    return int(std::clamp<qint64>(value, minimumConcurrency, maximumConcurrency));
}

void DownloadManager::schedule()
{
    QList<DownloadItem *> analyses;
    int running = 0;
    int active = 0;
    bool anyWaiting = false;
    for (DownloadItem *item : std::as_const(m_items)) {
        switch (item->state().kind()) {
        case DownloadState::analyzing:
            ++active;
            if (!m_tasks.contains(item->id()))
                analyses.append(item);
            break;
        case DownloadState::queued:
            ++active;
            anyWaiting = true;
            break;
        case DownloadState::downloading:
        case DownloadState::postprocessing:
        case DownloadState::converting:
            ++active;
            ++running;
            break;
        case DownloadState::paused:
        case DownloadState::completed:
        case DownloadState::failed:
        case DownloadState::cancelled:
            break;
        }
    }

    for (DownloadItem *item : std::as_const(analyses))
        startTask(item, [this](DownloadItem *item, CancellationToken token) { return analyze(item, token); });

    int freeSlots = concurrencyLimit() - running;
    for (qsizetype index = m_items.size() - 1; anyWaiting && freeSlots > 0 && index >= 0; --index) {
        DownloadItem *item = m_items.at(index);
        if (!item->state().is(DownloadState::queued) || m_tasks.contains(item->id()))
            continue;
        item->setState(DownloadState::downloading);
        startTask(item, [this](DownloadItem *item, CancellationToken token) { return download(item, token); });
        --freeSlots;
    }

    if (m_hooks.showActiveCount)
        m_hooks.showActiveCount(active);
}

bool DownloadManager::startTask(DownloadItem *item, Operation operation)
{
    if (m_tasks.contains(item->id()))
        return false;
    ItemTask entry{CancellationToken(), SharedTask::pending()};
    m_tasks.insert(item->id(), entry);
    entry.task.run(runTask(item, std::move(operation), entry.token), "download item task");
    return true;
}

QCoro::Task<void> DownloadManager::runTask(DownloadItem *item, Operation operation, CancellationToken token)
{
    QPointer<DownloadManager> self(this);
    const QUuid id = item->id();
    // Like every task made on the main thread, the step begins on a later
    // turn of the event loop, never inside the operation that started it.
    co_await Async::sleep(0ms);
    if (self) {
        try {
            co_await operation(item, token);
        } catch (const std::exception &error) {
            qCWarning(lcQueue) << "item step failed unexpectedly:" << error.what();
        }
    }
    if (!self)
        co_return;
    m_tasks.remove(id);
    if (!m_items.contains(item))
        item->deleteLater();
    scheduleSave();
    schedule();
}

void DownloadManager::updateBadge()
{
    if (m_hooks.showActiveCount)
        m_hooks.showActiveCount(activeCount());
}

void DownloadManager::limitChanged()
{
    const int limit = concurrencyLimit();
    if (limit == m_appliedLimit)
        return;
    m_appliedLimit = limit;
    schedule();
}

// --- Saved list and working folders ------------------------------------------

void DownloadManager::save()
{
    m_store.save();
}

void DownloadManager::scheduleSave()
{
    m_store.scheduleSave();
}

QUrl DownloadManager::tempRoot() const
{
    return m_store.tempRoot();
}

QUrl DownloadManager::tempDirectory(const DownloadItem *item) const
{
    return m_store.tempDirectory(item->id());
}

void DownloadManager::removeTempDirectory(bool keepFolder, const QUrl &folder) const
{
    if (keepFolder || m_isTerminating)
        return;
    QDir(folder.toLocalFile()).removeRecursively();
}

void DownloadManager::removeCookiesFile(const std::optional<QUrl> &file)
{
    if (file)
        QFile::remove(file->toLocalFile());
}

// --- Missing files ---------------------------------------------------------------

bool DownloadManager::fileExists(const DownloadItem *item)
{
    const std::optional<QUrl> &file = item->fileURL();
    if (!file)
        return false;
    const QString path = file->toLocalFile();
    return !path.isEmpty() && QFileInfo::exists(path);
}

bool DownloadManager::checkFile(DownloadItem *item)
{
    const bool present = fileExists(item);
    item->setFileMissing(!present);
    return present;
}

void DownloadManager::refreshMissingFiles()
{
    for (DownloadItem *item : std::as_const(m_items)) {
        if (item->state().is(DownloadState::completed))
            item->setFileMissing(!fileExists(item));
    }
}

std::chrono::milliseconds DownloadManager::fileMonitorInterval() const
{
    return m_fileMonitor.intervalAsDuration();
}

void DownloadManager::setFileMonitorInterval(std::chrono::milliseconds interval)
{
    m_fileMonitor.start(interval);
}

// --- Final file and renaming ---------------------------------------------------

bool DownloadManager::hasCustomNameForm(const QString &baseName, const QString &customName)
{
    if (!baseName.startsWith(customName))
        return false;
    QStringView rest = QStringView(baseName).mid(customName.size());
    while (!rest.isEmpty()) {
        if (!rest.startsWith(u" ("))
            return false;
        const qsizetype close = rest.indexOf(u')');
        if (close < 0)
            return false;
        const QStringView group = rest.mid(2, close - 2);
        bool passes = group == u"HEVC";
        if (!passes && !group.isEmpty()) {
            passes = true;
            for (QChar c : group)
                passes = passes && c.isNumber();
        }
        if (!passes)
            return false;
        rest = rest.mid(close + 1);
    }
    return true;
}

QUrl DownloadManager::finalFileURL(const QUrl &file, const DownloadItem *item)
{
    const std::optional<QString> &customName = item->customName();
    if (!customName)
        return file;
    if (hasCustomNameForm(splitName(QFileInfo(file.toLocalFile()).fileName()).base, *customName))
        return file;
    try {
        return renameFile(file, *customName);
    } catch (const MiveloError &error) {
        qCWarning(lcQueue) << "the finished file keeps its name:" << error.description();
        return file;
    }
}

QUrl DownloadManager::renameFile(const QUrl &file, const QString &name)
{
    const QString path = file.toLocalFile();
    const QFileInfo info(path);
    const QDir folder = info.absoluteDir();
    const NameParts old = splitName(info.fileName());

    const QString safe = safeFileName(name, QStringLiteral("video"));
    const QString targetName = old.extension.isEmpty() ? safe : safe + u'.' + old.extension;
    if (targetName == info.fileName())
        return file;

    QString targetPath = folder.filePath(targetName);
    // Two steps through a hidden name only where the new name is this very
    // file (a file system that ignores letter case). Anywhere else a new
    // letter case is an ordinary rename that never replaces another file.
    if (targetName.toLower() == info.fileName().toLower() && isSameFile(path, targetPath)) {
        const QString hidden = folder.filePath(QStringLiteral(".mivelo-") + StoredJson::uuidText(QUuid::createUuid()));
        if (const int error = FileMoves::renameNoReplace(path, hidden); error != 0)
            throw renameError(path, error);
        if (const int error = FileMoves::renameNoReplace(hidden, targetPath); error != 0) {
            // Back to the visible old name, so the file is not lost from view.
            FileMoves::renameNoReplace(hidden, path);
            throw renameError(path, error);
        }
    } else {
        const auto [placed, error] = renameToFreeName(path, targetPath);
        if (error != 0)
            throw renameError(path, error);
        targetPath = placed;
    }

    // The subtitle files "<old base>.<ext>" and "<old base>.<language>.<ext>" follow.
    const QString oldPrefix = old.base + u'.';
    const QString newPrefix = splitName(QFileInfo(targetPath).fileName()).base + u'.';
    const QStringList names =
        folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &companion : names) {
        if (!companion.startsWith(oldPrefix))
            continue;
        const NameParts parts = splitName(companion);
        if (!subtitleExtensions().contains(parts.extension.toLower()))
            continue;
        const qsizetype middleLength = companion.size() - oldPrefix.size() - parts.extension.size() - 1;
        const QString middle = middleLength > 0 ? companion.mid(oldPrefix.size(), middleLength) : QString();
        if (middle.contains(u'.'))
            continue;
        renameToFreeName(folder.filePath(companion), folder.filePath(newPrefix + companion.mid(oldPrefix.size())));
    }
    return QUrl::fromLocalFile(targetPath);
}

void DownloadManager::discardDownloaded(DownloadItem *item, const QUrl &file)
{
    QFile::remove(file.toLocalFile());
    remove({item});
}

// --- Notices and showing files -------------------------------------------------

void DownloadManager::registerNotificationCategories()
{
    if (!m_hooks.notifications)
        return;
    const Notifications::Action reveal{QString::fromLatin1(revealAction), tr("Mostra nella cartella")};
    m_hooks.notifications->setCategories(
        {{QString::fromLatin1(completedCategory), {reveal}, QStringLiteral("transfer.complete")}});
}

void DownloadManager::notifyCompleted(DownloadItem &item)
{
    announce(item, Notifications::Sound::completed, tr("Download completato"), QString::fromLatin1(completedCategory));
}

void DownloadManager::notifyFailed(DownloadItem &item)
{
    announce(item, Notifications::Sound::failed, tr("Download non riuscito"), QString());
}

void DownloadManager::announce(DownloadItem &item, Notifications::Sound sound, const QString &title,
                               const QString &category)
{
    if (!m_hooks.notifications)
        return;
    if (!m_defaults.boolean(SettingsKey::playSound))
        sound = Notifications::Sound::none;
    if (!m_defaults.boolean(SettingsKey::notifyOnCompletion)) {
        m_hooks.notifications->playSound(sound);
        return;
    }
    // The sound goes with the notice, so the desktop plays it as it shows it.
    // The title is the notice's body, which the notification layer shows as
    // plain text whatever it holds.
    Notifications::Request request{StoredJson::uuidText(item.id()), title, item.title(), category, sound};
    Async::detach(postNotification(std::move(request), isApplicationActive()), "posting a download notice");
}

QCoro::Task<void> DownloadManager::postNotification(Notifications::Request request, bool removeLater)
{
    QPointer<Notifications> centre(m_hooks.notifications);
    const std::chrono::milliseconds delay = m_noticeRemovalDelay;
    if (!centre)
        co_return;
    centre->post(request);
    if (!removeLater)
        co_return;
    co_await Async::sleep(delay);
    if (centre)
        centre->remove(request.identifier);
}

bool DownloadManager::isApplicationActive() const
{
    return m_hooks.activity && m_hooks.activity->isActive();
}

void DownloadManager::setActivationWait(std::chrono::milliseconds pollInterval, std::chrono::milliseconds wait)
{
    m_activationPollInterval = pollInterval;
    m_activationWait = wait;
}

void DownloadManager::handleNotificationResponse(const QString &identifier)
{
    if (m_hooks.notifications)
        m_hooks.notifications->remove(identifier);
    const auto found = std::find_if(m_items.cbegin(), m_items.cend(), [&identifier](const DownloadItem *item) {
        return StoredJson::uuidText(item->id()) == identifier;
    });
    if (found == m_items.cend() || !(*found)->state().is(DownloadState::completed))
        return;
    if (isApplicationActive()) {
        revealInFinder({*found});
        return;
    }
    // A click on a notice brings the application to the front, then the
    // file is shown in front of it.
    if (m_hooks.activity)
        m_hooks.activity->activate();
    Async::detach(revealWhenActive(*found), "showing a notice's file");
}

QCoro::Task<void> DownloadManager::revealWhenActive(QPointer<DownloadItem> item)
{
    QPointer<DownloadManager> self(this);
    const auto deadline = std::chrono::steady_clock::now() + m_activationWait;
    while (self && !isApplicationActive() && std::chrono::steady_clock::now() < deadline)
        co_await Async::sleep(m_activationPollInterval);
    if (self && item)
        revealInFinder({item.data()});
}

void DownloadManager::revealInFinder(const QList<DownloadItem *> &items)
{
    QList<QUrl> files;
    for (DownloadItem *item : items) {
        if (checkFile(item))
            files.append(*item->fileURL());
    }
    if (!files.isEmpty() && m_hooks.fileManager)
        m_hooks.fileManager->reveal(files);
}

// --- Progress -------------------------------------------------------------------

void DownloadManager::apply(const DownloadProgress &progress, DownloadItem &item, SpeedMeter &meter)
{
    if (progress.phase == DownloadProgress::Phase::postprocessing) {
        item.setState(DownloadState::postprocessing);
        item.setFraction(std::nullopt);
        item.setStatusDetail(progress.detail);
        item.setBytesPerSecond(std::nullopt);
        item.setEtaSeconds(std::nullopt);
        return;
    }

    item.setState(DownloadState::downloading);
    if (progress.fraction)
        item.setFraction(progress.fraction);
    if (progress.downloaded)
        item.setDownloadedBytes(*progress.downloaded);
    if (progress.total)
        item.setTotalBytes(progress.total);

    std::optional<double> speed = progress.speed;
    if (!speed && progress.downloaded)
        speed = meter.record(*progress.downloaded);
    item.setBytesPerSecond(speed);

    if (progress.eta) {
        item.setEtaSeconds(progress.eta);
    } else if (speed && *speed > 0 && item.totalBytes()) {
        const qint64 remaining = *item.totalBytes() - item.downloadedBytes();
        item.setEtaSeconds(double(remaining) / *speed);
    }
    item.setStatusDetail(progress.detail);
}

// --- Item steps ----------------------------------------------------------------

bool DownloadManager::endStopped(DownloadItem *item)
{
    if (m_pauseRequests.remove(item->id())) {
        item->setState(DownloadState::paused);
        return true;
    }
    item->setState(DownloadState::cancelled);
    return false;
}

QCoro::Task<void> DownloadManager::analyze(DownloadItem *item, CancellationToken token)
{
    QPointer<DownloadManager> self(this);
    item->setStatusDetail(tr("Ricerca dei video nella pagina…"));

    QPointer<DownloadItem> weakItem(item);
    const auto progress = [weakItem](const QString &text) {
        if (weakItem)
            weakItem->setStatusDetail(text);
    };
    std::optional<ExtractionResult> result;
    std::exception_ptr failure;
    try {
        result = co_await m_extraction.analyze(item->sourceURL(), false, progress, token);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;

    if (!failure && !token.isCancelled()) {
        if (result->isPlaylist && !result->candidates.isEmpty()) {
            const DownloadOptions options = item->options();
            m_items.removeIf([id = item->id()](const DownloadItem *other) { return other->id() == id; });
            emit itemsChanged();
            addCandidates(result->candidates, options);
            co_return;
        }
        // A playlist without entries found nothing either.
        const std::optional<MediaCandidate> best =
            result->isPlaylist ? std::nullopt : ExtractionService::bestCandidate(result->candidates);
        if (best) {
            item->setCandidate(best);
            item->setTitle(best->title);
            if (best->thumbnailURL)
                item->setThumbnailURL(best->thumbnailURL);
            item->setStatusDetail(std::nullopt);
            item->setState(DownloadState::queued);
            co_return;
        }
        failure = std::make_exception_ptr(ExtractionService::ExtractionError::noMedia(result->notes));
    }

    if (token.isCancelled() || (failure && isCancellation(failure))) {
        endStopped(item);
        co_return;
    }
    item->setState(DownloadState::failure(JobLog::describe(failure)));
}

QCoro::Task<QUrl> DownloadManager::convertIfNeeded(DownloadItem *, QUrl file, QUrl)
{
    // Videos that common players cannot play are not converted yet: the
    // downloaded file is the one the item ends with.
    co_return file;
}

QCoro::Task<void> DownloadManager::backfillVideoInfo()
{
    // Codec details of restored items are not looked up yet.
    co_return;
}

void DownloadManager::stopConversions(const QList<DownloadItem *> &)
{
    // No conversion runs yet, so there is nothing to ask about.
}

QCoro::Task<void> DownloadManager::download(DownloadItem *item, CancellationToken token)
{
    QPointer<DownloadManager> self(this);
    const QUuid id = item->id();

    if (!item->candidate()) {
        item->setState(DownloadState::analyzing);
        co_return;
    }
    const QUrl temp = tempDirectory(item);
    // A pause or cancel that came before the step began.
    if (token.isCancelled()) {
        const bool paused = endStopped(item);
        if (paused)
            item->setStatusDetail(std::nullopt);
        removeTempDirectory(paused, temp);
        co_return;
    }

    m_discardRequests.remove(id);
    const bool resumption = item->downloadedBytes() > 0 || (item->fraction() && *item->fraction() > 0);
    if (!resumption)
        item->resetProgress();
    item->setBytesPerSecond(std::nullopt);
    item->setEtaSeconds(std::nullopt);

    const MediaCandidate candidate = *item->candidate();
    const DownloadOptions options = item->options();
    if (resumption)
        item->setStatusDetail(tr("Ripresa…"));
    else if (candidate.kind == MediaKind::direct)
        item->setStatusDetail(tr("Connessione…"));
    else
        item->setStatusDetail(tr("Recupero delle informazioni dal sito…"));

    QUrl destination = options.destinationURL(m_defaults);
    if (const std::optional<QString> subfolder =
            Settings::folderName(Settings::current<SubfolderStyle>(m_defaults), candidate)) {
        destination = QUrl::fromLocalFile(pathAppending(destination, *subfolder));
    }
    QDir().mkpath(temp.toLocalFile());

    std::optional<QUrl> cookies;
    if (candidate.kind != MediaKind::direct)
        cookies = co_await m_cookies.exportCookies(candidate.pageURL);
    if (!self) {
        removeCookiesFile(cookies);
        co_return;
    }

    DownloadJob job;
    job.candidate = candidate;
    job.options = options;
    job.destination = destination;
    job.tempDirectory = temp;
    job.cookiesFile = cookies;
    job.logFile = item->logURL();
    job.fileNameStyle = Settings::current<FileNameStyle>(m_defaults);

    // Reports are applied on the main thread, in order, one event each, and
    // only while the item is still downloading.
    auto meter = std::make_shared<SpeedMeter>(m_speedWindow);
    QPointer<DownloadItem> weakItem(item);
    const ProgressCallback progress = [weakItem, meter](const DownloadProgress &report) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weakItem, meter, report] {
                if (weakItem
                    && (weakItem->state().is(DownloadState::downloading)
                        || weakItem->state().is(DownloadState::postprocessing)))
                    apply(report, *weakItem, *meter);
            },
            Qt::QueuedConnection);
    };

    co_await m_engine.waitUntilIdle(token);
    if (!self) {
        removeCookiesFile(cookies);
        co_return;
    }

    std::optional<QUrl> file;
    std::exception_ptr failure;
    try {
        // A pause or cancel that came during the waits stops the step here.
        token.throwIfCancelled();
        createFolder(destination.toLocalFile());

        const std::optional<QUrl> engineURL = m_engine.ytdlpURL();
        const std::optional<QUrl> ffmpegURL = m_engine.ffmpegURL();
        // Taken just before each engine run: a changed setting counts.
        const auto setup = [self] { return self ? EngineRun::setupFrom(self->m_engine) : EngineRun::Setup{}; };
        if (candidate.kind == MediaKind::direct) {
            const bool throughEngine =
                (Settings::speedLimit(m_defaults) || !Settings::proxySetting(m_defaults).isEmpty()) && engineURL;
            if (throughEngine)
                file = co_await EngineRun::run(job, *engineURL, setup(), progress, token);
            else
                file = co_await DirectDownloader::download(job, progress, token);
        } else if (engineURL) {
            if (needsMerge(candidate, options) && !ffmpegURL)
                throw DownloadError::mergeComponentMissing();
            EngineRun::CookieRetry retry;
            retry.freshSetup = setup;
            retry.meter = meter;
            retry.beforeRetry = [weakItem] {
                if (!weakItem)
                    return;
                weakItem->resetProgress();
                weakItem->setStatusDetail(EngineRun::retryDetail());
            };
            file = co_await EngineRun::runRetryingWithoutCookies(engineJob(job), *engineURL, setup(), progress,
                                                                  std::move(retry), token);
        } else if ((candidate.kind == MediaKind::hls || candidate.kind == MediaKind::dash) && ffmpegURL) {
            file = co_await downloadStream(job, *ffmpegURL, progress, token);
        } else {
            throw DownloadError::missingTool(tr("Il motore di download"));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        removeCookiesFile(cookies);
        co_return;
    }

    bool keepFolder = false;
    if (file) {
        const QUrl named = finalFileURL(*file, item);
        item->setFileURL(named);
        if (candidate.kind == MediaKind::extractor && candidate.origin != MediaOrigin::ytdlp && !item->customName())
            item->setTitle(splitName(QFileInfo(named.toLocalFile()).fileName()).base);
        const QUrl ended = co_await convertIfNeeded(item, named, temp);
        if (!self) {
            removeCookiesFile(cookies);
            co_return;
        }
        // The file is in its place: a pause that came too late to stop the
        // download is dropped rather than left to turn a later stop into a pause.
        m_pauseRequests.remove(id);
        if (m_discardRequests.remove(id)) {
            discardDownloaded(item, ended);
        } else {
            const QUrl finalFile = finalFileURL(ended, item);
            item->setFileURL(finalFile);
            item->setState(DownloadState::completed);
            item->setFraction(1.0);
            item->setCompletedAt(QDateTime::currentDateTimeUtc());
            item->setStatusDetail(std::nullopt);
            if (const QFileInfo info(finalFile.toLocalFile()); info.exists())
                item->setTotalBytes(info.size());
            notifyCompleted(*item);
            item->setBytesPerSecond(std::nullopt);
            item->setEtaSeconds(std::nullopt);
        }
    } else {
        if (m_isTerminating) {
            keepFolder = true;
        } else if (token.isCancelled() || isCancellation(failure)) {
            keepFolder = endStopped(item);
            if (keepFolder)
                item->setStatusDetail(std::nullopt);
        } else {
            item->setState(DownloadState::failure(JobLog::describe(failure)));
            notifyFailed(*item);
            if (isMergeComponentMissing(failure)) {
                co_await m_engine.refresh(false);
                if (!self) {
                    removeCookiesFile(cookies);
                    co_return;
                }
            }
        }
        item->setBytesPerSecond(std::nullopt);
        item->setEtaSeconds(std::nullopt);
    }

    removeCookiesFile(cookies);
    removeTempDirectory(keepFolder, temp);
}
