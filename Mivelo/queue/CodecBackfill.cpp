/*
 * Walks a snapshot of the item list one file at a time and suspends during each probe. Since items
 * and the queue can vanish meanwhile, both are held by guarded pointers and tested again after
 * every await.
 */
#include "queue/CodecBackfill.h"

#include "model/DownloadItem.h"
#include "queue/AV1Converter.h"
#include "queue/DownloadManager.h"
#include "tools/EngineManager.h"

#include <QFileInfo>
#include <QPointer>

CodecBackfill::CodecBackfill(DownloadManager &queue, EngineManager &engine)
    : m_queue(queue)
    , m_engine(engine)
{
}

QCoro::Task<void> CodecBackfill::run()
{
    QPointer<DownloadManager> queue(&m_queue);
    QCoro::Task<void> waiting = m_engine.waitUntilIdle();
    co_await std::move(waiting);
    if (!queue)
        co_return;
    const std::optional<QUrl> ffprobe = m_engine.ffprobeURL();
    if (!ffprobe)
        co_return;

    // The list as it is now: items added meanwhile wait for the next launch.
    const QList<QPointer<DownloadItem>> items(m_queue.items().cbegin(), m_queue.items().cend());
    bool changed = false;
    for (const QPointer<DownloadItem> &item : items) {
        // An item may have been deleted or restarted while an earlier file was probed, so its
        // state is read only when its turn comes.
        if (!item || !item->state().is(DownloadState::completed))
            continue;
        // One missing value is enough for a probe.
        if (item->videoCodec() && item->videoHeight())
            continue;
        const std::optional<QUrl> &file = item->fileURL();
        if (!file || file->toLocalFile().isEmpty() || !QFileInfo::exists(file->toLocalFile()))
            continue;
        QCoro::Task<std::optional<AV1Converter::Streams>> probing = AV1Converter::probe(*file, *ffprobe);
        const std::optional<AV1Converter::Streams> streams = co_await std::move(probing);
        if (!queue)
            co_return;
        if (item && streams && streams->videoCodec) {
            item->applyVideoInfo(streams);
            changed = true;
        }
    }
    // Items changed before the queue went away are not saved here, because that path returns
    // inside the loop.
    if (changed)
        m_queue.scheduleSave();
}
