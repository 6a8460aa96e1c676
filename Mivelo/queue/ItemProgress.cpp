/*
 * Turns engine progress reports into what a DownloadItem shows. The callback from relay posts each
 * report to the application object's thread, where apply writes it into the item. Callback and
 * queued reports share ownership of the SpeedMeter, so it outlives whichever finishes first.
 */
#include "queue/ItemProgress.h"

#include "download/DownloadProgress.h"
#include "download/SpeedMeter.h"
#include "model/DownloadItem.h"

#include <QCoreApplication>
#include <QPointer>

void ItemProgress::apply(const DownloadProgress &progress, DownloadItem &item, SpeedMeter &meter)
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
    // A value missing from the report leaves the item's earlier one in place; speed and detail are
    // overwritten each time.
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
        // Uses the item's figures, so a total from an earlier report still serves: 1000 bytes, 400
        // downloaded, 200 per second give 3 seconds.
        const qint64 remaining = *item.totalBytes() - item.downloadedBytes();
        item.setEtaSeconds(double(remaining) / *speed);
    }
    item.setStatusDetail(progress.detail);
}

ProgressCallback ItemProgress::relay(DownloadItem *item, std::shared_ptr<SpeedMeter> meter)
{
    return [weakItem = QPointer<DownloadItem>(item), meter = std::move(meter)](const DownloadProgress &report) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weakItem, meter, report] {
                // Tested when the event runs, since the item can change or vanish while it is
                // queued.
                if (weakItem
                    && (weakItem->state().is(DownloadState::downloading)
                        || weakItem->state().is(DownloadState::postprocessing)))
                    apply(report, *weakItem, *meter);
            },
            Qt::QueuedConnection);
    };
}
