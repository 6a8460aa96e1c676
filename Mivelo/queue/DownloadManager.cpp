/*
 * Turns the states of the download items into running work and keeps the list, its saved copy and
 * the badge in step with them. Operations change an item or the order of m_items, then ask for a
 * delayed save and, where work may start, call schedule(). That reads the states and starts
 * analysis and download steps through startTask(), which records them in m_tasks by item
 * identifier. When a step ends, runTask() drops the entry and calls schedule() again, so a freed
 * slot goes to the next queued item. Pausing or cancelling an item with a task just cancels its
 * token, and the state changes when the step ends.
 */
#include "queue/DownloadManager.h"

#include "analysis/HTMLMediaScanner.h"
#include "base/AsyncTask.h"
#include "base/TextHelpers.h"
#include "model/Settings.h"
#include "platform/UserDefaults.h"
#include "base/ChoiceDialog.h"
#include "queue/AV1Converter.h"
#include "queue/AnalysisStep.h"
#include "queue/CodecBackfill.h"
#include "queue/ConversionStep.h"
#include "queue/DownloadNotices.h"
#include "queue/DownloadStep.h"
#include "queue/FinalFileNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcQueue, "mivelo.queue")

using namespace std::chrono_literals;

// --- Creation --------------------------------------------------------------

DownloadManager::DownloadManager(EngineManager &engine, ExtractionService &extraction, UserDefaults &defaults,
                                 CookieExporter &cookies, const QString &supportDirectory, Hooks hooks,
                                 QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_hooks(std::move(hooks))
    , m_analysisStep(std::make_unique<AnalysisStep>(*this, extraction))
    , m_downloadStep(std::make_unique<DownloadStep>(*this, engine, defaults, cookies))
    , m_notices(std::make_unique<DownloadNotices>(*this, defaults, m_hooks.notifications, m_hooks.fileManager,
                                                  m_hooks.activity))
    , m_conversion(std::make_unique<ConversionStep>(*this, engine, defaults))
    , m_backfill(std::make_unique<CodecBackfill>(*this, engine))
    , m_choiceDialog(&ChoiceDialog::none())
    , m_speedWindow(SpeedMeter::defaultWindow)
    , m_store(
          [this] {
              // Reads m_items at the moment of the save, so a removed item whose task is still
              // stopping is already left out. The store is declared after m_items, so it is built
              // after the list and destroyed before it.
              QList<DownloadItem::Record> records;
              records.reserve(m_items.size());
              for (const DownloadItem *item : std::as_const(m_items))
                  records.append(item->record());
              return records;
          },
          supportDirectory)
{
    // Remembered before the settings signal is connected, so limitChanged() has the limit in
    // effect to compare with.
    m_appliedLimit = concurrencyLimit();

    const QList<DownloadItem::Record> records = m_store.load();
    m_items.reserve(records.size());
    for (const DownloadItem::Record &record : records)
        m_items.append(new DownloadItem(record, this));
    if (!m_items.isEmpty())
        emit itemsChanged();

    // Has to come after the list is filled: with m_items still empty, the working folders of
    // restored busy items would count as unneeded and be deleted.
    m_store.sweepTemp(m_items);

    // The first check runs as soon as the event loop turns, then one per interval.
    m_fileMonitor.setInterval(defaultFileMonitorInterval);
    connect(&m_fileMonitor, &QTimer::timeout, this, &DownloadManager::refreshMissingFiles);
    m_fileMonitor.start();
    QTimer::singleShot(0, this, &DownloadManager::refreshMissingFiles);

    Async::detach(backfillVideoInfo(), "codec details of completed downloads");
    // What conversions cut short by a crash left beside the downloaded files.
    QList<QUrl> outputs;
    // The paths are gathered as plain values here, so the detached sweep holds no item pointers
    // that could die while it runs.
    for (const DownloadItem *item : std::as_const(m_items)) {
        if (item->fileURL())
            outputs.append(ConversionStep::hiddenOutput(*item->fileURL(), item->id()));
    }
    Async::detach(ConversionStep::sweepHiddenOutputs(std::move(outputs)), "deleting unfinished conversions");

    connect(&m_defaults, &UserDefaults::changed, this, &DownloadManager::limitChanged);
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

// Counts states, not tasks, so a queued item without a task is included. schedule() reaches the
// same number in its own pass.
int DownloadManager::activeCount() const
{
    int count = 0;
    for (const DownloadItem *item : m_items) {
        if (item->state().isActive())
            ++count;
    }
    return count;
}

// Stays true for an item that has left the list until its task has wound down, because runTask()
// removes the entry at the very end. A null item gives false.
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

// Listeners get a removal and then an insertion, and at each signal m_items already matches that
// step. An item that is not in the list is left alone.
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

// Called once the items are out of m_items. An item with a task is not deleted here because the
// running step still holds its raw pointer; runTask() deletes it when it finds it missing from the
// list.
void DownloadManager::release(const QList<DownloadItem *> &items)
{
    for (DownloadItem *item : items) {
        if (!m_tasks.contains(item->id()))
            item->deleteLater();
    }
}

// --- Operations ----------------------------------------------------------------

void DownloadManager::addURL(const WebAddress &url)
{
    // A finished item with the same address does not block a new one; just a busy one does.
    for (const DownloadItem *item : std::as_const(m_items)) {
        if (item->sourceURL() == url && item->state().isBusy())
            return;
    }
    // The item enters as analysing without a task, which is exactly what schedule() looks for when
    // it starts analyses.
    insertAtTop(new DownloadItem(url, std::nullopt, DownloadOptions::current(m_defaults), DownloadState::analyzing, this));
    scheduleSave();
    schedule();
}

void DownloadManager::addCandidates(const QList<MediaCandidate> &candidates, const DownloadOptions &options,
                                    const QHash<QUuid, QString> &formats, const QHash<QUuid, QString> &names,
                                    const QHash<QUuid, QUrl> &folders, const std::optional<WebAddress> &pageAddress)
{
    // The page's address as written stands for the parsed one it became.
    const std::optional<QUrl> parsedPage = pageAddress ? std::optional(pageAddress->toUrl()) : std::nullopt;
    QList<DownloadItem *> added;
    added.reserve(candidates.size());
    for (const MediaCandidate &candidate : candidates) {
        DownloadOptions copy = options;
        // Format and quality must not contradict each other. Choosing "audio" forces the
        // audio-only quality, while another format under audio-only options raises the quality to
        // best. A candidate without an entry keeps the options as passed.
        if (const auto format = formats.constFind(candidate.id); format != formats.cend()) {
            copy.formatID = *format;
            if (*format == QStringLiteral("audio"))
                copy.quality = QualityPreset::audioOnly;
            else if (copy.quality == QualityPreset::audioOnly)
                copy.quality = QualityPreset::best;
        }
        // Decoded because the option holds a plain path: a folder URL ending in "My%20Videos" has
        // to become "My Videos".
        if (const auto folder = folders.constFind(candidate.id); folder != folders.cend())
            copy.destinationPath = folder->path(QUrl::FullyDecoded);
        // Decided for each candidate, so an entry that lies on a page of its own gets that page as
        // its source, not the analysed one.
        const WebAddress source = parsedPage && *parsedPage == candidate.pageURL ? *pageAddress
                                                                                  : WebAddress::fromUrl(candidate.pageURL);
        auto *item = new DownloadItem(source, candidate, copy, DownloadState::queued, this);
        if (const auto name = names.constFind(candidate.id); name != names.cend()) {
            item->setTitle(*name);
            item->setCustomName(safeFileName(*name, QStringLiteral("video")));
        }
        added.append(item);
    }
    if (!added.isEmpty()) {
        // Prepended as one block with a single signal. Candidates A, B added to a list holding X
        // give A, B, X; since schedule() walks from the end, X gets its turn first, then B, then
        // A.
        m_items = added + m_items;
        emit itemsChanged();
    }
    // Runs for an empty candidate list too. replaceWithEntries() depends on that, as it has
    // already taken an item out of the list by then.
    scheduleSave();
    schedule();
}

QString DownloadManager::mediaKey(const WebAddress &url)
{
    return HTMLMediaScanner::mediaKey(url);
}

// Compares media keys, not addresses, so differently written addresses with the same key match. An
// item with a candidate is judged by its media address, one without by its source address. The
// file is checked on disk now, without touching the item's fileMissing flag.
DownloadItem *DownloadManager::completedItem(const WebAddress &url) const
{
    const QString key = mediaKey(url);
    for (DownloadItem *item : m_items) {
        if (!item->state().is(DownloadState::completed) || !fileExists(item))
            continue;
        const WebAddress own = item->candidate() ? WebAddress::fromUrl(item->candidate()->mediaURL) : item->sourceURL();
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
        // The lambda captures nothing and takes its values as parameters, since those live in the
        // coroutine frame, while the lambda object itself is gone after this statement.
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
    // Just the items really found in m_items are passed on to release(), so one given twice, or
    // one no longer listed, is not released again.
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
    // schedule() is not called here, so the badge has to be set separately. A slot held by a
    // stopping task is refilled when runTask() ends.
    updateBadge();
}

// An item may already be in a finished state while its task has not quite ended; release() then
// leaves its deletion to runTask().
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
        // Recorded before the token is cancelled, so that whatever the cancellation sets off
        // already finds the request. endStopped() uses it to end the item as paused instead of
        // cancelled.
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
    // A cancel overrides an earlier pause: with the request gone, endStopped() ends the item as
    // cancelled even if the pause had already cancelled the token.
    m_pauseRequests.remove(item->id());
    if (const auto entry = m_tasks.constFind(item->id()); entry != m_tasks.cend()) {
        // The state and the working folder are not touched while a step may still use them.
        // Without a task nobody else would do it, so the branch below sets the state and deletes
        // the folder itself.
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
    // Downloads are taken from the bottom of the list, so an item moved to the top that restarts
    // as queued waits behind those already queued.
    moveToTop(item);
    scheduleSave();
    schedule();
}

void DownloadManager::redownload(DownloadItem *item)
{
    if (!item->state().is(DownloadState::completed))
        return;
    item->setFileMissing(false);
    // Forgets where the earlier file is but does not delete it from disk.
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
    bool moved = false;
    // A completed item with a task is being converted, so its file must not move underneath that
    // work; then just the title and the name change.
    if (item->state().is(DownloadState::completed) && !hasTask(item) && checkFile(item) && item->fileURL()) {
        // May throw, and therefore runs before the title, the name and the address are set, so a
        // failed rename leaves those as they were.
        const QUrl renamed = FinalFileNames::renameFile(*item->fileURL(), safe);
        moved = renamed != *item->fileURL();
        item->setFileURL(renamed);
    }
    item->setTitle(trimmed);
    item->setCustomName(safe);
    // The list no longer names a file that has moved, not even for the
    // moment of a delayed save.
    if (moved)
        save();
    else
        scheduleSave();
}

// Collects the items first because pause() sends signals whose handlers may change m_items during
// a loop over it. The guarded pointers turn null if an item is deleted in the meantime.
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
    // States are checked on the later turn, not now, because a conversion may end or an item may
    // be deleted before then. The timer is bound to the queue, so nothing runs once it is
    // destroyed.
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

void DownloadManager::convertToHEVC(const QList<DownloadItem *> &items)
{
    for (DownloadItem *item : items) {
        if (!item->state().is(DownloadState::completed) || item->fileMissing() || hasTask(item) || !item->fileURL()
            || !AV1Converter::needsConversion(item->videoCodec()))
            continue;
        // The address is copied into the task, which begins on a later turn of the event loop. The
        // conversion starts without asking for a free slot, but an item in the converting state
        // counts as running in schedule() and so holds back queued downloads.
        const QUrl file = *item->fileURL();
        startTask(item, [this, file](DownloadItem *item, CancellationToken token) {
            return m_conversion->convertToHEVC(item, file, token);
        });
    }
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
    // Whole numbers are tried first, then decimals. The decimal is clamped before the cast, as
    // casting a double outside the integer's range is undefined. So "3" gives 3, "2.7" gives 2,
    // "1e12" becomes 1e9 and ends as 8, and "abc" becomes 0 and ends as 1.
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
            // Analyses count for the badge but not as running, so they start without regard to the
            // concurrency limit.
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
        startTask(item, [this](DownloadItem *item, CancellationToken token) { return m_analysisStep->run(item, token); });

    // Negative after the limit was lowered below the number of running items, for example 2 - 4 =
    // -2. Nothing is stopped then; no download starts until enough have ended.
    int freeSlots = concurrencyLimit() - running;
    // Walks from the oldest item up. With a limit of 3, one download running and A, B, C queued
    // from top to bottom, two slots are free: C and B start, A waits.
    for (qsizetype index = m_items.size() - 1; anyWaiting && freeSlots > 0 && index >= 0; --index) {
        DownloadItem *item = m_items.at(index);
        // An item can be queued again before its previous task has fully ended. It is passed over
        // here, and the schedule() call at the end of runTask() picks it up.
        if (!item->state().is(DownloadState::queued) || m_tasks.contains(item->id()))
            continue;
        // Set before the step has begun, since that happens on a later turn. Another schedule()
        // call in between would otherwise not count this item as running and would give its slot
        // away a second time.
        item->setState(DownloadState::downloading);
        startTask(item, [this](DownloadItem *item, CancellationToken token) { return m_downloadStep->run(item, token); });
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
    // Recorded before the task runs, so hasTask(), pause() and a second startTask() see it from
    // the start. The map holds a copy, which relies on copies of a token and of a task sharing one
    // state.
    m_tasks.insert(item->id(), entry);
    entry.task.run(runTask(item, std::move(operation), entry.token), "download item task");
    return true;
}

QCoro::Task<void> DownloadManager::runTask(DownloadItem *item, Operation operation, CancellationToken token)
{
    // The queue can be destroyed during either wait below. Its members and the items it owns are
    // gone then, so self is tested after each wait before anything is touched.
    QPointer<DownloadManager> self(this);
    const QUuid id = item->id();
    // Like every task made on the main thread, the step begins on a later
    // turn of the event loop, never inside the operation that started it.
    co_await Async::sleep(0ms);
    if (self) {
        try {
            // Also called when the token was cancelled during the first wait, because it is the
            // step that gives the item its final state.
            co_await operation(item, token);
        } catch (const std::exception &error) {
            // Swallowed on purpose of the cleanup below: an exception that got past here would
            // leave the entry in m_tasks, and the item could never be started again.
            qCWarning(lcQueue) << "item step failed unexpectedly:"
                               << withoutUserInfo(QString::fromLocal8Bit(error.what()));
        }
    }
    if (!self)
        co_return;
    // Removed before schedule() runs, so that the item itself, if it was queued again meanwhile,
    // can get a new task there.
    m_tasks.remove(id);
    // The counterpart of release(): an item taken off the list during its task is deleted here.
    // The lookup compares pointers and does not read the item.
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
    // Compares the limit after clamping, so a change from 8 to 12 does nothing. A higher limit
    // starts waiting items at once; a lower one lets running items finish.
    const int limit = concurrencyLimit();
    if (limit == m_appliedLimit)
        return;
    m_appliedLimit = limit;
    schedule();
}

// --- Saved list and working folders ------------------------------------------

bool DownloadManager::save()
{
    return m_store.save();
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
    // During quitting the folders stay, so that an interrupted download still has its working
    // files at the next launch.
    if (keepFolder || m_isTerminating)
        return;
    QDir(folder.toLocalFile()).removeRecursively();
}

// --- Missing files ---------------------------------------------------------------

bool DownloadManager::fileExists(const DownloadItem *item)
{
    const std::optional<QUrl> &file = item->fileURL();
    if (!file)
        return false;
    // An address that is not a local file gives an empty path and counts as missing.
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
        // Works in both directions: a file that reappears clears the flag again. Items in other
        // states keep the flag they have.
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
    // Starting a running timer begins the wait anew, so the next check comes one full interval
    // from now.
    m_fileMonitor.start(interval);
}

// --- Final files and notices ----------------------------------------------------

void DownloadManager::discardDownloaded(DownloadItem *item, const QUrl &file)
{
    QFile::remove(file.toLocalFile());
    // Also clears the log and working folder. When the item's own task calls this, the item
    // survives until that task ends, because release() skips it.
    remove({item});
}

void DownloadManager::registerNotificationCategories()
{
    m_notices->registerCategories();
}

void DownloadManager::revealInFinder(const QList<DownloadItem *> &items)
{
    m_notices->revealInFinder(items);
}

// --- Item steps ----------------------------------------------------------------

void DownloadManager::replaceWithEntries(DownloadItem *item, const QList<MediaCandidate> &entries)
{
    const DownloadOptions options = item->options();
    const WebAddress page = item->sourceURL();
    // The item is taken off the list but not released, as it is expected to have a task: runTask()
    // deletes it when the step that called this ends.
    m_items.removeIf([id = item->id()](const DownloadItem *other) { return other->id() == id; });
    emit itemsChanged();
    addCandidates(entries, options, {}, {}, {}, page);
}

void DownloadManager::dropPauseRequest(const QUuid &id)
{
    m_pauseRequests.remove(id);
}

bool DownloadManager::takeDiscardRequest(const QUuid &id)
{
    return m_discardRequests.remove(id);
}

bool DownloadManager::endStopped(DownloadItem *item)
{
    // Removing tells in one step whether a pause was asked for and uses the request up, so it
    // cannot affect a later run of the item.
    if (m_pauseRequests.remove(item->id())) {
        item->setState(DownloadState::paused);
        return true;
    }
    item->setState(DownloadState::cancelled);
    return false;
}

QCoro::Task<QUrl> DownloadManager::convertIfNeeded(DownloadItem *item, QUrl file, CancellationToken token)
{
    return m_conversion->convertIfNeeded(item, std::move(file), std::move(token));
}

void DownloadManager::requestDiscard(const QUuid &id)
{
    m_discardRequests.insert(id);
}

QCoro::Task<void> DownloadManager::backfillVideoInfo()
{
    return m_backfill->run();
}

void DownloadManager::stopConversions(const QList<DownloadItem *> &items)
{
    m_conversion->stopConversions(items);
}
