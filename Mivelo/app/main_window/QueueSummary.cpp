/*
 * Answers questions about the whole queue and signals when the answers may have changed. No figure
 * is cached: the getters ask the manager at each call, while list and state changes only start a
 * zero-interval single-shot timer whose timeout emits changed().
 */
#include "app/main_window/QueueSummary.h"

#include "app/main_window/DownloadListModel.h"
#include "model/DownloadItem.h"
#include "queue/DownloadManager.h"

QueueSummary::QueueSummary(DownloadManager &downloads, QObject *parent)
    : QObject(parent)
    , m_downloads(downloads)
{
    m_notify.setSingleShot(true);
    m_notify.setInterval(0);
    connect(&m_notify, &QTimer::timeout, this, &QueueSummary::changed);
    connect(&m_downloads, &DownloadManager::itemsChanged, this, [this] {
        watchAll();
        m_notify.start();
    });
    watchAll();
}

void QueueSummary::watchAll()
{
    for (DownloadItem *item : m_downloads.items()) {
        // Connecting a known item again at each list change would pile up duplicate connections.
        if (m_watched.contains(item->id()))
            continue;
        m_watched.insert(item->id());
        connect(item, &DownloadItem::stateChanged, this, [this] {
            if (!m_notify.isActive())
                m_notify.start();
        });
        // The identifier is captured by value because the item can no longer be asked for it when
        // destroyed() is emitted.
        connect(item, &DownloadItem::destroyed, this, [this, id = item->id()] { m_watched.remove(id); });
    }
}

int QueueSummary::count(SidebarFilter filter) const
{
    return DownloadListModel::sidebarCount(m_downloads.items(), filter);
}

int QueueSummary::activeCount() const
{
    return m_downloads.activeCount();
}

bool QueueSummary::hasFinishedItem() const
{
    const QList<DownloadItem *> &items = m_downloads.items();
    return std::any_of(items.cbegin(), items.cend(),
                       [](const DownloadItem *item) { return item->state().isFinished(); });
}
