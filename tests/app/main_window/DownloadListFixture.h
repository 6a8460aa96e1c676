#pragma once

// A download queue restored from a saved list the test writes, so that its
// items sit in the states the test wants without anything being started.

#include "model/DownloadItem.h"
#include "queue/QueueFixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#ifndef Q_MOC_RUN

namespace ListTest {

// One saved item.
inline DownloadItem::Record record(int number, const QString &title, const QString &address, DownloadState state)
{
    DownloadItem::Record r;
    r.id = QUuid(QStringLiteral("00000000-0000-4000-8000-%1").arg(number, 12, 10, QLatin1Char('0')));
    r.createdAt = QDateTime::fromSecsSinceEpoch(1'700'000'000 + number, Qt::UTC);
    r.sourceURL = WebAddress(address);
    r.state = std::move(state);
    r.title = title;
    return r;
}

// Writes the records (newest first) as the saved list of the queue's support
// folder and makes the queue, which restores them.
inline DownloadManager &restore(QueueTest::Queue &q, const QList<DownloadItem::Record> &records)
{
    QDir().mkpath(q.support());
    QJsonArray list;
    for (const DownloadItem::Record &r : records)
        list.append(r.toJson());
    QFile file(q.support() + QStringLiteral("/downloads.json"));
    if (file.open(QIODevice::WriteOnly))
        file.write(QJsonDocument(list).toJson());
    file.close();
    return q.make();
}

// Restored items come back queued when they were running; this puts the
// state the test wants back.
inline void setState(DownloadManager &manager, int number, DownloadState state)
{
    const QUuid id(QStringLiteral("00000000-0000-4000-8000-%1").arg(number, 12, 10, QLatin1Char('0')));
    if (DownloadItem *item = manager.item(id))
        item->setState(std::move(state));
}

} // namespace ListTest

#endif // Q_MOC_RUN
