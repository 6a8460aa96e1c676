#pragma once

#include "base/CancellationToken.h"
#include "model/AV1ConverterStreams.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QList>
#include <QUrl>
#include <QUuid>

class DownloadItem;
class DownloadManager;
class EngineManager;
class UserDefaults;

// The conversion of downloaded videos that common players handle badly to
// HEVC: after a download (asking first where the download's options and the
// settings leave it open), on the user's request for a completed item, and
// the stop of running conversions. A failed conversion leaves the
// downloaded file as it was and says so in a notice. A part of the
// download queue, which owns it.
//
// FFmpeg writes the converted file under a hidden name of the item's own
// beside the downloaded file (".<ITEM-ID>.mivelo-converted.mp4"), from where
// it is renamed into place on the same file system; a hidden file left by a
// crash is deleted at the next start. Two conversions never share a name,
// also when their files share a base name. The list names the downloaded
// file before a question about it waits or its conversion begins, and the
// converted file before the downloaded one is deleted, so that a crash at
// any moment leaves the item with a file.
class ConversionStep final
{
    Q_DECLARE_TR_FUNCTIONS(ConversionStep)

public:
    ConversionStep(DownloadManager &queue, EngineManager &engine, UserDefaults &defaults);

    // After a download: probes the file, records its codec and size on the
    // item and converts it when its codec needs that and the answer is yes.
    // Returns the file the item ends with. Never fails.
    QCoro::Task<QUrl> convertIfNeeded(DownloadItem *item, QUrl file, CancellationToken token);
    // One conversion of `file`, keeping it or not. Returns the converted file,
    // or `file` after a failure or a stop. The item is left converting.
    QCoro::Task<QUrl> convert(DownloadItem *item, QUrl file, AV1Converter::Streams streams, bool keep,
                              CancellationToken token);
    // The body of a conversion the user started for a completed item.
    QCoro::Task<void> convertToHEVC(DownloadItem *item, QUrl file, CancellationToken token);
    // Asks how to stop the conversions of those items that are converting
    // with a task, and does what the user chose.
    void stopConversions(const QList<DownloadItem *> &items);

    // Where the conversion of the item `id`'s `file` writes its output.
    static QUrl hiddenOutput(const QUrl &file, const QUuid &id);
    // Deletes these hidden outputs where conversions left them behind (off
    // the main thread).
    static QCoro::Task<void> sweepHiddenOutputs(QList<QUrl> outputs);

private:
    QCoro::Task<QUrl> place(QUrl file, QUrl output, bool keep);
    void notifyFailure(DownloadItem *item, const AV1Converter::Streams &streams);

    DownloadManager &m_queue;
    EngineManager &m_engine;
    UserDefaults &m_defaults;
};
