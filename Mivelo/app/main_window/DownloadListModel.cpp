/*
 * Presents the queue as a flat list, narrowed by the sidebar filter and the search text, with the
 * row texts cached by item id. Item signals only mark an id as dirty and start a timer; flush()
 * then recomputes the marked rows and reports those whose content differs. Changes to the queue,
 * the filter or the search go straight to syncRows(), which turns the shown rows into the wanted
 * ones step by step. Each visible row has its entry in the cache, so insertions and removals must
 * update both.
 */
#include "app/main_window/DownloadListModel.h"

#include "model/DownloadItem.h"
#include "queue/DownloadManager.h"

#include <QMimeData>

DownloadListModel::DownloadListModel(DownloadManager &downloads, QObject *parent)
    : QAbstractListModel(parent)
    , m_downloads(downloads)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &DownloadListModel::flush);
    connect(&m_downloads, &DownloadManager::itemsChanged, this, &DownloadListModel::queueChanged);
    for (DownloadItem *item : m_downloads.items())
        watch(item);
    // No view can be attached during construction, so the rows are filled in directly, without the
    // insert notifications.
    m_visible = visibleItems(m_downloads.items(), m_filter, m_searchText);
    for (DownloadItem *item : std::as_const(m_visible))
        m_contents.insert(item->id(), compute(item));
}

DownloadListModel::~DownloadListModel() = default;

// --- Filtering -------------------------------------------------------------------

bool DownloadListModel::matchesFilter(const DownloadItem &item, SidebarFilter filter)
{
    const DownloadState &state = item.state();
    switch (filter) {
    case SidebarFilter::all:
        return true;
    case SidebarFilter::active:
        return state.isBusy();
    case SidebarFilter::completed:
        return state.is(DownloadState::completed);
    case SidebarFilter::failed:
        // Cancelled downloads are listed and counted together with the failed ones.
        return state.is(DownloadState::failed) || state.is(DownloadState::cancelled);
    }
    return true;
}

bool DownloadListModel::matchesSearch(const DownloadItem &item, const QString &text)
{
    // An empty search lets every item through; otherwise the text may occur anywhere in the title
    // or the address, in either case.
    if (text.isEmpty())
        return true;
    if (item.title().contains(text, Qt::CaseInsensitive))
        return true;
    return item.sourceURL().text().contains(text, Qt::CaseInsensitive);
}

QList<DownloadItem *> DownloadListModel::visibleItems(const QList<DownloadItem *> &items, SidebarFilter filter,
                                                      const QString &text)
{
    QList<DownloadItem *> result;
    for (DownloadItem *item : items) {
        if (matchesFilter(*item, filter) && matchesSearch(*item, text))
            result.append(item);
    }
    return result;
}

int DownloadListModel::sidebarCount(const QList<DownloadItem *> &items, SidebarFilter filter)
{
    // The total is not counted: this filter gives 0 even when the queue holds items.
    if (filter == SidebarFilter::all)
        return 0;
    return int(std::count_if(items.cbegin(), items.cend(),
                             [filter](const DownloadItem *item) { return matchesFilter(*item, filter); }));
}

// --- State -----------------------------------------------------------------------

void DownloadListModel::setFilter(SidebarFilter filter)
{
    if (m_filter == filter)
        return;
    m_filter = filter;
    syncRows();
}

void DownloadListModel::setSearchText(const QString &text)
{
    if (m_searchText == text)
        return;
    m_searchText = text;
    syncRows();
}

void DownloadListModel::setRepaintInterval(std::chrono::milliseconds interval)
{
    m_repaintInterval = interval;
}

DownloadItem *DownloadListModel::itemAt(int row) const
{
    // Rows outside the list, such as the -1 of an invalid index, give null, and content() and
    // data() rely on that.
    return row >= 0 && row < m_visible.size() ? m_visible.at(row) : nullptr;
}

int DownloadListModel::rowOf(const QUuid &id) const
{
    for (int row = 0; row < m_visible.size(); ++row) {
        if (m_visible.at(row)->id() == id)
            return row;
    }
    return -1;
}

// The reference points into the cache or to a shared empty content. Do not keep it across flush()
// or syncRows(), which change the cache.
const DownloadRowText::Content &DownloadListModel::content(int row) const
{
    static const DownloadRowText::Content empty;
    const DownloadItem *item = itemAt(row);
    if (!item)
        return empty;
    const auto found = m_contents.constFind(item->id());
    return found == m_contents.cend() ? empty : *found;
}

QList<DownloadItem *> DownloadListModel::selectedItems(const QSet<QUuid> &ids) const
{
    QList<DownloadItem *> result;
    if (ids.isEmpty())
        return result;
    // Walks the queue rather than the rows, so the result is in queue order and includes selected
    // items that the filter or search hides.
    for (DownloadItem *item : m_downloads.items()) {
        if (ids.contains(item->id()))
            result.append(item);
    }
    return result;
}

// --- Changes ---------------------------------------------------------------------

void DownloadListModel::watch(DownloadItem *item)
{
    // queueChanged() passes the whole queue each time; without this check an item would be
    // connected again on every change and report each signal several times.
    if (m_watched.contains(item->id()))
        return;
    m_watched.insert(item->id());
    // Progress values change often and can wait for the repaint interval. The urgent group covers
    // changes that should show at once, among them those that can affect the filter and the
    // search.
    const auto progress = [this, item] { itemChanged(item, false); };
    const auto urgent = [this, item] { itemChanged(item, true); };
    connect(item, &DownloadItem::fractionChanged, this, progress);
    connect(item, &DownloadItem::downloadedBytesChanged, this, progress);
    connect(item, &DownloadItem::totalBytesChanged, this, progress);
    connect(item, &DownloadItem::bytesPerSecondChanged, this, progress);
    connect(item, &DownloadItem::etaSecondsChanged, this, progress);
    connect(item, &DownloadItem::statusDetailChanged, this, progress);
    connect(item, &DownloadItem::stateChanged, this, urgent);
    connect(item, &DownloadItem::titleChanged, this, urgent);
    connect(item, &DownloadItem::sourceURLChanged, this, urgent);
    connect(item, &DownloadItem::fileURLChanged, this, urgent);
    connect(item, &DownloadItem::fileMissingChanged, this, urgent);
    connect(item, &DownloadItem::thumbnailURLChanged, this, urgent);
    connect(item, &DownloadItem::videoCodecChanged, this, progress);
    connect(item, &DownloadItem::videoWidthChanged, this, progress);
    connect(item, &DownloadItem::videoHeightChanged, this, progress);
    // The id is copied beforehand because the item is already partly destroyed when destroyed()
    // arrives and can no longer be asked. Forgetting it lets a later item with the same id be
    // watched.
    connect(item, &DownloadItem::destroyed, this, [this, id = item->id()] { m_watched.remove(id); });
}

void DownloadListModel::itemChanged(DownloadItem *item, bool urgent)
{
    m_dirty.insert(item->id());
    // A new state or title may move the item in or out of the filter and search.
    if (urgent)
        m_membershipMayChange = true;
    schedule(urgent);
}

void DownloadListModel::schedule(bool urgent)
{
    if (urgent) {
        // An urgent change cuts a running wait short: with 200 ms left the timer restarts at 0.
        // One that is already due is left as it is.
        if (!m_timer.isActive() || m_timer.remainingTime() > 0)
            m_timer.start(0);
        return;
    }
    // A running timer is not restarted, otherwise a steady stream of progress would keep pushing
    // the repaint back. With an interval of 100 ms, changes at 0, 40 and 80 ms share the flush at
    // 100 ms.
    if (!m_timer.isActive())
        m_timer.start(m_repaintInterval);
}

void DownloadListModel::queueChanged()
{
    for (DownloadItem *item : m_downloads.items())
        watch(item);
    // Does not wait for the timer, so rows of items that left the queue go at once.
    syncRows();
}

void DownloadListModel::flush()
{
    // Matters when flush() is called ahead of the timer, which would otherwise run it a second
    // time.
    m_timer.stop();
    // Rows are settled before any dataChanged(), so the row numbers reported below are the final
    // ones.
    if (m_membershipMayChange) {
        m_membershipMayChange = false;
        syncRows();
    }
    // The set is emptied before signals go out, so a change made by a receiver is kept for the
    // next flush. Ids without a visible row are dropped here; syncRows() computes their content if
    // they appear later.
    const QSet<QUuid> dirty = std::exchange(m_dirty, {});
    for (int row = 0; row < m_visible.size(); ++row) {
        const DownloadItem *item = m_visible.at(row);
        if (!dirty.contains(item->id()))
            continue;
        DownloadRowText::Content fresh = compute(item);
        auto cached = m_contents.find(item->id());
        // A change that leaves the row content equal causes no repaint. This also covers rows that
        // syncRows() has just inserted with fresh content.
        if (cached != m_contents.end() && *cached == fresh)
            continue;
        m_contents.insert(item->id(), std::move(fresh));
        ++m_reportedRowChanges;
        const QModelIndex changed = index(row);
        emit dataChanged(changed, changed);
    }
}

DownloadRowText::Content DownloadListModel::compute(const DownloadItem *item) const
{
    return DownloadRowText::content(*item);
}

// Changes the rows one at a time instead of resetting the model, so persistent indexes, and with
// them a view's selection, survive. For example, rows A, B, C with target C, A, D: B is removed, C
// moves from 1 to 0, A already fits and D is inserted at 2.
void DownloadListModel::syncRows()
{
    const QList<DownloadItem *> target = visibleItems(m_downloads.items(), m_filter, m_searchText);
    const int before = int(m_visible.size());
    QSet<DownloadItem *> wanted(target.cbegin(), target.cend());

    // Rows that leave, from the bottom up.
    for (int row = int(m_visible.size()) - 1; row >= 0; --row) {
        if (wanted.contains(m_visible.at(row)))
            continue;
        beginRemoveRows(QModelIndex(), row, row);
        // The id is read from the leaving item, which must therefore still exist, and before it is
        // taken out of the list.
        m_contents.remove(m_visible.at(row)->id());
        m_visible.removeAt(row);
        endRemoveRows();
    }
    // Then each target position in turn: the right item, moved up from
    // below or inserted.
    for (int row = 0; row < target.size(); ++row) {
        DownloadItem *item = target.at(row);
        if (row < m_visible.size() && m_visible.at(row) == item)
            continue;
        // Rows above this one are already right, so the search starts here. A hit is always
        // further down, as a match at this very row was skipped above, and so the move is one that
        // beginMoveRows() accepts.
        const qsizetype from = m_visible.indexOf(item, row);
        if (from >= 0) {
            beginMoveRows(QModelIndex(), int(from), int(from), QModelIndex(), row);
            m_visible.move(from, row);
            endMoveRows();
        } else {
            beginInsertRows(QModelIndex(), row, row);
            // The content is cached before endInsertRows(), because a view may ask for it as soon
            // as the row is announced.
            m_contents.insert(item->id(), compute(item));
            m_visible.insert(row, item);
            endInsertRows();
        }
    }
    // Compares the counts only: one row leaving while another arrives sends no signal.
    if (m_visible.size() != before)
        emit visibleCountChanged();
}

// --- Model -----------------------------------------------------------------------

int DownloadListModel::rowCount(const QModelIndex &parent) const
{
    // A row has no children; only the invalid root index has rows.
    return parent.isValid() ? 0 : int(m_visible.size());
}

QVariant DownloadListModel::data(const QModelIndex &index, int role) const
{
    DownloadItem *item = itemAt(index.row());
    if (!item || index.parent().isValid())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return content(index.row()).title;
    case Qt::ToolTipRole: {
        const QString tooltip = content(index.row()).tooltip;
        // An empty tooltip becomes an invalid value, the same as having none.
        return tooltip.isEmpty() ? QVariant() : QVariant(tooltip);
    }
    case ItemRole:
        return QVariant::fromValue(item);
    case IdRole:
        return item->id();
    default:
        return {};
    }
}

Qt::ItemFlags DownloadListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Rows can be dragged but take no drops.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
}

QStringList DownloadListModel::mimeTypes() const
{
    // These are the two formats that dragData() can produce; keep them in step.
    return {QStringLiteral("text/uri-list"), QString::fromLatin1(internalDragType)};
}

Qt::DropActions DownloadListModel::supportedDragActions() const
{
    return Qt::CopyAction;
}

QMimeData *DownloadListModel::mimeData(const QModelIndexList &indexes) const
{
    QList<int> rows;
    for (const QModelIndex &index : indexes) {
        if (index.isValid() && !rows.contains(index.row()))
            rows.append(index.row());
    }
    // A selection may arrive in any order and with several indexes for a row. Rows 4, 1, 4 become
    // 1, 4, so the drag follows the list from top to bottom.
    std::sort(rows.begin(), rows.end());
    QList<DownloadItem *> items;
    for (int row : std::as_const(rows)) {
        if (DownloadItem *item = itemAt(row))
            items.append(item);
    }
    return dragData(items);
}

// A completed item gives its local file, any other its page address, so a mixed selection yields
// both kinds in one list.
QMimeData *DownloadListModel::dragData(const QList<DownloadItem *> &items)
{
    QList<QUrl> urls;
    for (DownloadItem *item : items) {
        if (item->state().is(DownloadState::completed)) {
            // Looked up now; a file that has gone marks its item and gives nothing.
            if (DownloadManager::checkFile(item) && item->fileURL())
                urls.append(*item->fileURL());
        } else {
            urls.append(item->sourceURL().toUrl());
        }
    }
    auto *data = new QMimeData;
    if (!urls.isEmpty())
        data->setUrls(urls);
    // Set even when no URL was found, so the drag still carries a format by which it can be
    // recognised.
    data->setData(QString::fromLatin1(internalDragType), QByteArray());
    return data;
}
