#pragma once

#include "model/SidebarFilter.h"

#include <QObject>
#include <QSet>
#include <QTimer>
#include <QUuid>

class DownloadManager;

// The figures of the whole queue that the window shows outside the list:
// the sidebar's counts, the number of active downloads (the window's
// subtitle) and whether any item is finished ("Rimuovi terminati").
// Follows the queue's list and every item's state, and tells its observers
// once per turn of the event loop however many items changed.
// Main thread only.
class QueueSummary : public QObject
{
    Q_OBJECT

public:
    explicit QueueSummary(DownloadManager &downloads, QObject *parent = nullptr);

    int count(SidebarFilter filter) const;
    int activeCount() const;
    // Some item is completed, failed or cancelled.
    bool hasFinishedItem() const;

signals:
    void changed();

private:
    void watchAll();

    DownloadManager &m_downloads;
    QSet<QUuid> m_watched;
    QTimer m_notify;
};
