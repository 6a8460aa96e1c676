/*
 * Carries out the menu entries and the list's keyboard and double-click actions. menu() builds the
 * entries from menuContext(), and perform() later takes the chosen kind with weakly held items,
 * drops those that are gone and sorts the rest again with the same DownloadContextMenu helpers.
 * Most of the work is then handed to the queue, the file manager, the previewer or a hook. A hook
 * that is not set makes its action do nothing.
 */
#include "app/main_window/DownloadListActions.h"

#include "app/shell/AppModel.h"
#include "app/main_window/QuickLookCoordinator.h"
#include "model/DownloadItem.h"
#include "platform/FileManager.h"
#include "queue/DownloadManager.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

// Turns the weak pointers into plain ones, in the same order and without the null ones. The result
// is meant for immediate use, as it no longer notices an item being destroyed.
QList<DownloadItem *> alive(const QList<QPointer<DownloadItem>> &items)
{
    QList<DownloadItem *> list;
    for (const QPointer<DownloadItem> &item : items) {
        if (item)
            list.append(item.data());
    }
    return list;
}

QList<DownloadItem *> inStates(const QList<DownloadItem *> &items, std::initializer_list<DownloadState::Case> states)
{
    QList<DownloadItem *> list;
    for (DownloadItem *item : items) {
        if (std::find(states.begin(), states.end(), item->state().kind()) != states.end())
            list.append(item);
    }
    return list;
}

} // namespace

DownloadListActions::DownloadListActions(AppModel &model, DownloadManager &downloads, FileManager &files,
                                         QuickLookCoordinator &quickLook, Hooks hooks)
    : m_model(model)
    , m_downloads(downloads)
    , m_files(files)
    , m_quickLook(quickLook)
    , m_hooks(std::move(hooks))
{
}

DownloadContextMenu::Context DownloadListActions::menuContext() const
{
    DownloadContextMenu::Context context;
    // The function captures this, so the context must not be used after these actions are gone.
    context.hasTask = [this](const DownloadItem *item) { return m_downloads.hasTask(item); };
    context.hasHardwareAV1Decoder = m_hooks.hasHardwareAV1Decoder;
    // The hook itself is the switch: without startConversion the menu offers no conversion.
    context.conversionAvailable = bool(m_hooks.startConversion);
    return context;
}

QList<DownloadContextMenu::Entry> DownloadListActions::menu(const QList<DownloadItem *> &items) const
{
    return DownloadContextMenu::entries(items, menuContext());
}

// States and files may have changed between opening the menu and choosing from it, so each case
// filters or counts the items again where its action depends on that. An entry that no longer
// applies ends up doing nothing.
void DownloadListActions::perform(DownloadContextMenu::Kind kind, const QList<QPointer<DownloadItem>> &held)
{
    using Kind = DownloadContextMenu::Kind;
    const QList<DownloadItem *> items = alive(held);
    switch (kind) {
    case Kind::open:
        openEach(DownloadContextMenu::present(items));
        return;
    case Kind::reveal:
        m_downloads.revealInFinder(DownloadContextMenu::present(items));
        return;
    case Kind::preview: {
        QList<QUrl> files;
        // present() lets through only items with a file URL, so it can be dereferenced here.
        for (const DownloadItem *item : DownloadContextMenu::present(items))
            files.append(*item->fileURL());
        m_quickLook.show(files);
        return;
    }
    case Kind::showSpecs: {
        const QList<DownloadItem *> present = DownloadContextMenu::present(items);
        // The file may have been deleted since the menu opened, which leaves this list empty.
        if (present.size() == 1 && m_hooks.openMediaInfo)
            m_hooks.openMediaInfo(*present.first()->fileURL());
        return;
    }
    case Kind::convert:
        if (m_hooks.startConversion) {
            // The list is complete before the first conversion starts, so the tasks started in the
            // loop do not change which items it covers.
            for (DownloadItem *item : DownloadContextMenu::convertible(items, menuContext()))
                m_hooks.startConversion(item);
        }
        return;
    case Kind::divider:
        return;
    case Kind::rename:
        if (items.size() == 1 && m_hooks.rename)
            m_hooks.rename(items.first());
        return;
    case Kind::retry:
        // Every item of the selection: the queue leaves the running and
        // paused ones alone and restarts the others, a completed one
        // selected beside a failed one too.
        for (DownloadItem *item : items)
            m_downloads.retry(item);
        return;
    case Kind::downloadAgain:
        m_model.downloadAgain(DownloadContextMenu::missing(items));
        return;
    case Kind::pause:
        // With a downloading and a completed item selected, only the downloading one is paused.
        // The states here and for cancelling match those for which entries() offers the entry;
        // change both together.
        for (DownloadItem *item : inStates(items, {DownloadState::analyzing, DownloadState::queued,
                                                   DownloadState::downloading, DownloadState::postprocessing}))
            m_downloads.pause(item);
        return;
    case Kind::resume:
        for (DownloadItem *item : inStates(items, {DownloadState::paused}))
            m_downloads.resume(item);
        return;
    case Kind::cancel:
        for (DownloadItem *item :
             inStates(items, {DownloadState::analyzing, DownloadState::queued, DownloadState::downloading,
                              DownloadState::postprocessing, DownloadState::paused}))
            m_downloads.cancel(item);
        return;
    case Kind::cancelConversion:
        // The selection goes over unfiltered, including items that are not converting.
        m_downloads.cancelConversion(items);
        return;
    case Kind::copyAddresses:
        copyAddresses(items);
        return;
    case Kind::openPage:
        if (items.size() == 1)
            m_files.open(items.first()->sourceURL().toUrl());
        return;
    case Kind::showLog:
        if (items.size() == 1)
            m_files.open(items.first()->logURL());
        return;
    case Kind::remove:
        remove(items);
        return;
    }
}

void DownloadListActions::openEach(const QList<DownloadItem *> &items)
{
    for (DownloadItem *item : items) {
        // checkFile() comes first because it looks at the disk at this moment; the URL is tested
        // as well before it is dereferenced.
        if (DownloadManager::checkFile(item) && item->fileURL())
            m_files.open(*item->fileURL());
    }
}

void DownloadListActions::openFiles(const QList<DownloadItem *> &items)
{
    // All or nothing: one unfinished item among five keeps the other four closed too. An empty
    // list passes the test and opens nothing.
    const bool allCompleted = std::all_of(items.cbegin(), items.cend(), [](const DownloadItem *item) {
        return item->state().is(DownloadState::completed);
    });
    if (!allCompleted)
        return;
    openEach(items);
}

// Unlike the menu's preview, this looks neither at the state nor at the disk; having a file URL is
// enough.
bool DownloadListActions::preview(const QList<DownloadItem *> &items)
{
    QList<QUrl> files;
    for (const DownloadItem *item : items) {
        if (item->fileURL())
            files.append(*item->fileURL());
    }
    if (files.isEmpty())
        return false;
    m_quickLook.show(files);
    return true;
}

void DownloadListActions::copyAddresses(const QList<DownloadItem *> &items)
{
    QStringList addresses;
    for (const DownloadItem *item : items)
        addresses << item->sourceURL().text();
    if (addresses.isEmpty())
        return;
    auto *data = new QMimeData;
    data->setText(addresses.join(u'\n'));
    // Several addresses go out as text alone, "a" and "b" becoming two lines. A single one is also
    // offered as a URL, for programs that accept links.
    if (addresses.size() == 1)
        data->setUrls({items.first()->sourceURL().toUrl()});
    // The clipboard takes ownership of the data, so it must not be deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
}

void DownloadListActions::remove(const QList<DownloadItem *> &items)
{
    if (!items.isEmpty())
        m_downloads.remove(items);
}
