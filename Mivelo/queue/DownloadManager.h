#pragma once

#include "base/CancellationToken.h"
#include "model/DownloadItem.h"
#include "model/DownloadOptions.h"
#include "model/MediaCandidate.h"
#include "base/SharedTask.h"
#include "platform/Notifications.h"
#include "queue/DownloadListStore.h"
#include "download/SpeedMeter.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AnalysisStep;
class ApplicationActivity;
class ChoiceDialog;
class CodecBackfill;
class ConversionStep;
class CookieExporter;
class DownloadNotices;
class DownloadStep;
class EngineManager;
class FileManager;
class ExtractionService;
class UserDefaults;

// The desktop, as the download queue calls it. An empty or null member does
// nothing: without notifications no notice is posted or sound played,
// without a file manager no file is shown, without an activity the
// application counts as inactive. The objects must outlive the queue.
struct DownloadManagerHooks
{
    // Shows the number of active items on the launcher; 0 removes the badge.
    std::function<void(int count)> showActiveCount;
    // The notices of finished downloads; a click on one comes back to
    // the queue's notices (DownloadNotices::handleResponse()).
    Notifications *notifications = nullptr;
    // Shows downloaded files in their folder.
    FileManager *fileManager = nullptr;
    ApplicationActivity *activity = nullptr;
};

// The download queue: the one list of download items the main window shows,
// newest first, and every operation that changes it. It starts the items
// (an analysis task for every item that waits for one, downloads oldest
// first up to the concurrency setting), keeps the list in `downloads.json`
// of its folder, and watches completed files that disappear. The work on
// one item is done by the item steps (AnalysisStep, DownloadStep); the
// notices of finished downloads by DownloadNotices; the names of finished
// files by FinalFileNames.
//
// Lives on the main thread and is used only there. Each item has at most one
// task at a time (its analysis, its download, or a conversion the user
// started), recorded from its start until its end handler has run; pause,
// cancel and removal stop an item by cancelling that task, and the item's
// own step then sets its final state. Nothing starts at creation: restored
// items wait for the first schedule().
class DownloadManager final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<DownloadItem *> items READ items NOTIFY itemsChanged)

public:
    using Hooks = DownloadManagerHooks;

    // The body of an item task: works on the item until it is done or the
    // token is cancelled; reports every outcome in the item, never throws.
    using Operation = std::function<QCoro::Task<void>(DownloadItem *item, CancellationToken token)>;

    static constexpr int minimumConcurrency = 1;
    static constexpr int maximumConcurrency = 8;
    static constexpr std::chrono::milliseconds defaultFileMonitorInterval{30'000};

    // Loads the saved list of `supportDirectory` (its "downloads.json"),
    // deletes working folders that no busy item needs, starts the check of
    // completed files and observes the concurrency setting. The collaborators
    // must outlive the queue.
    DownloadManager(EngineManager &engine, ExtractionService &extraction, UserDefaults &defaults,
                    CookieExporter &cookies, const QString &supportDirectory, Hooks hooks = {},
                    QObject *parent = nullptr);
    ~DownloadManager() override;

    // --- The list --------------------------------------------------------

    // Newest first: index 0 is the top row.
    const QList<DownloadItem *> &items() const { return m_items; }
    // The item with this identifier, or null.
    DownloadItem *item(const QUuid &id) const;
    // The number of items in an active state (busy but not paused).
    int activeCount() const;
    // Whether a task works on the item.
    bool hasTask(const DownloadItem *item) const;
    // Whether a pause of the item's task was asked for and has not ended it yet.
    bool isPauseRequested(const DownloadItem *item) const;

    // --- Operations (main thread; a refused precondition does nothing) ---

    // Queues a page address for analysis, unless a busy item has it already.
    void addURL(const WebAddress &url);
    void addURL(const QUrl &url) { addURL(WebAddress::fromUrl(url)); }
    // Queues chosen videos at the top of the list, first candidate on top.
    // The maps are keyed by candidate identifier: a format choice ("audio"
    // for audio only), a name for the item and its file, a destination folder.
    // `pageAddress` is the analysed page's address as it was written: an
    // item of a candidate found on that page keeps it as its source, as
    // addURL() keeps the address it is given.
    void addCandidates(const QList<MediaCandidate> &candidates, const DownloadOptions &options,
                       const QHash<QUuid, QString> &formats = {}, const QHash<QUuid, QString> &names = {},
                       const QHash<QUuid, QUrl> &folders = {},
                       const std::optional<WebAddress> &pageAddress = std::nullopt);
    // The first completed item of the same video whose file is still there.
    DownloadItem *completedItem(const WebAddress &url) const;
    DownloadItem *completedItem(const QUrl &url) const { return completedItem(WebAddress::fromUrl(url)); }

    // Removes the items with their log and working folder, stopping their tasks.
    void remove(const QList<DownloadItem *> &items);
    // Removes every finished item with its log.
    void clearFinished();
    void pause(DownloadItem *item);
    void resume(DownloadItem *item);
    void cancel(DownloadItem *item);
    // Starts a finished item over, at the top of the list.
    void retry(DownloadItem *item);
    // Downloads a completed item again, at the top of the list.
    void redownload(DownloadItem *item);
    // Gives the item a new title and file name; a completed item's file (with
    // its subtitle files) is renamed at once. Throws GenericError with the
    // file system's reason when the file cannot be renamed; nothing changes then.
    void rename(DownloadItem *item, const QString &text);
    void pauseAll();
    void resumeAll();
    // Asks, on a later turn of the event loop, how to stop the conversion of
    // those items that are converting with a task.
    void cancelConversion(const QList<DownloadItem *> &items);
    // Converts the video of each completed item whose file is there, that
    // has no task and whose codec common players handle badly.
    void convertToHEVC(const QList<DownloadItem *> &items);

    // Marks the application as quitting (for good): download steps that end
    // from now on leave their item and working folder as they are.
    void setTerminating();
    bool isTerminating() const { return m_isTerminating; }

    // --- Scheduler -------------------------------------------------------

    // Starts an analysis for every analysing item without a task, then
    // queued items, oldest first, while fewer items run than the limit.
    void schedule();
    // The concurrency setting "maxConcurrentDownloads" read now, 1 to 8.
    int concurrencyLimit() const;
    // Records a task for the item (which must have none) and starts it; the
    // end handler frees the entry, saves and schedules. False when the item
    // has a task already.
    bool startTask(DownloadItem *item, Operation operation);

    // --- Saved list and working folders ----------------------------------

    // Writes the list now; false when it could not be written.
    bool save();
    // Writes the list saveDelay() after the last request.
    void scheduleSave();
    DownloadListStore &store() { return m_store; }
    // The "Temp" folder (created when missing) and an item's working folder in it.
    QUrl tempRoot() const;
    QUrl tempDirectory(const DownloadItem *item) const;

    // --- Files -----------------------------------------------------------

    // Whether the item's file is there (any entry at its path counts).
    static bool fileExists(const DownloadItem *item);
    // The same, and sets the item's fileMissing to the opposite.
    static bool checkFile(DownloadItem *item);
    // Sets fileMissing of every completed item from its file.
    void refreshMissingFiles();
    std::chrono::milliseconds fileMonitorInterval() const;
    void setFileMonitorInterval(std::chrono::milliseconds interval);

    // Deletes the finished file and removes its item from the list.
    void discardDownloaded(DownloadItem *item, const QUrl &file);

    // The text by which an earlier download of the same video is recognised.
    static QString mediaKey(const WebAddress &url);
    static QString mediaKey(const QUrl &url) { return mediaKey(WebAddress::fromUrl(url)); }

    // --- Notices and showing files ----------------------------------------

    DownloadNotices &notices() { return *m_notices; }
    // Gives the desktop the category of the notices of finished downloads.
    // Called once at launch.
    void registerNotificationCategories();
    // Shows the files of the items that still exist, selected in their
    // folder, in one request, and refreshes every item's fileMissing.
    void revealInFinder(const QList<DownloadItem *> &items);

    // --- Progress --------------------------------------------------------

    // The span of byte counts over which a download's speed is estimated
    // when the engine gives none.
    std::chrono::milliseconds speedWindow() const { return m_speedWindow; }
    void setSpeedWindow(std::chrono::milliseconds window) { m_speedWindow = window; }

    // --- For the item steps ----------------------------------------------

    // The end of a stopped step: paused when a pause asked for it, else
    // cancelled. Returns whether the item ends paused.
    bool endStopped(DownloadItem *item);
    // Forgets a pause asked for the item.
    void dropPauseRequest(const QUuid &id);
    // Whether the deletion of the item's finished download was asked for;
    // forgets the request.
    bool takeDiscardRequest(const QUuid &id);
    // Puts the entries of a playlist, with the options of the item that
    // found them, at the top of the list in place of that item.
    void replaceWithEntries(DownloadItem *item, const QList<MediaCandidate> &entries);
    // Deletes a working folder, unless it is to be kept or the application quits.
    void removeTempDirectory(bool keepFolder, const QUrl &folder) const;
    // The conversion of a finished download to a form that common players
    // play, when it needs one: the file the item ends with.
    QCoro::Task<QUrl> convertIfNeeded(DownloadItem *item, QUrl file, CancellationToken token);
    // Asks for the deletion of the item's finished download at the end of its task.
    void requestDiscard(const QUuid &id);

    // --- Questions -------------------------------------------------------

    // Where conversion questions are asked; none are shown until one is set.
    ChoiceDialog &choiceDialog() const { return *m_choiceDialog; }
    void setChoiceDialog(ChoiceDialog &dialog) { m_choiceDialog = &dialog; }

signals:
    // The list changed: an insertion, a removal or a new order (not a change
    // inside an item).
    void itemsChanged();

private:
    struct ItemTask
    {
        CancellationToken token;
        SharedTask task;
    };

    QCoro::Task<void> runTask(DownloadItem *item, Operation operation, CancellationToken token);
    // The codec details of restored items, and the stop of conversions.
    QCoro::Task<void> backfillVideoInfo();
    void stopConversions(const QList<DownloadItem *> &items);

    void updateBadge();
    void limitChanged();
    void moveToTop(DownloadItem *item);
    void insertAtTop(DownloadItem *item);
    // Lets go of items that left the list: at once, or when their task ends.
    void release(const QList<DownloadItem *> &items);

    UserDefaults &m_defaults;
    Hooks m_hooks;
    std::unique_ptr<AnalysisStep> m_analysisStep;
    std::unique_ptr<DownloadStep> m_downloadStep;
    std::unique_ptr<DownloadNotices> m_notices;
    std::unique_ptr<ConversionStep> m_conversion;
    std::unique_ptr<CodecBackfill> m_backfill;
    ChoiceDialog *m_choiceDialog;

    QList<DownloadItem *> m_items;
    QHash<QUuid, ItemTask> m_tasks;
    QSet<QUuid> m_pauseRequests;
    QSet<QUuid> m_discardRequests;
    bool m_isTerminating = false;
    std::chrono::milliseconds m_speedWindow;
    int m_appliedLimit = minimumConcurrency;
    DownloadListStore m_store;
    QTimer m_fileMonitor;
};
