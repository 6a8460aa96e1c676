/*
 * Both entry points, convertIfNeeded() after a download and convertToHEVC() on request, probe the
 * file, settle the open choices and hand over to convert(). That runs FFmpeg into the hidden
 * output, has place() rename the result, and saves the list before the downloaded file is deleted.
 * Each co_await may outlive the queue or the item, so guarded pointers are tested after it before
 * members are used again. stopConversions() works from outside, through the discard request and
 * the cancel it leaves with the queue.
 */
#include "queue/ConversionStep.h"

#include "base/AsyncTask.h"
#include "base/Errors.h"
#include "base/ProcessRunner.h"
#include "base/StoredJson.h"
#include "download/FilePlacement.h"
#include "download/JobLog.h"
#include "model/DownloadItem.h"
#include "model/Settings.h"
#include "platform/FileMoves.h"
#include "platform/UserDefaults.h"
#include "queue/AV1Converter.h"
#include "queue/DownloadManager.h"
#include "queue/DownloadNotices.h"
#include "queue/FinalFileNames.h"
#include "tools/EngineManager.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QtConcurrent>

#include <cerrno>
#include <cstdio>

Q_LOGGING_CATEGORY(lcConversion, "mivelo.queue")

namespace {

// A decision that may still be open.
std::optional<bool> fromSetting(AV1Conversion value)
{
    switch (value) {
    case AV1Conversion::always:
        return true;
    case AV1Conversion::never:
        return false;
    case AV1Conversion::ask:
        break;
    }
    return std::nullopt;
}

// True keeps the downloaded file beside the converted one; an empty result means the user has to
// be asked.
std::optional<bool> fromSetting(AV1KeepOriginal value)
{
    switch (value) {
    case AV1KeepOriginal::keep:
        return true;
    case AV1KeepOriginal::delete_:
        return false;
    case AV1KeepOriginal::ask:
        break;
    }
    return std::nullopt;
}

QString baseNameOf(const QUrl &file)
{
    return FinalFileNames::baseName(QFileInfo(file.toLocalFile()).fileName());
}

} // namespace

ConversionStep::ConversionStep(DownloadManager &queue, EngineManager &engine, UserDefaults &defaults)
    : m_queue(queue)
    , m_engine(engine)
    , m_defaults(defaults)
{
}

// Built from the file's folder and the item's id alone, so the same path can be worked out again
// after a restart from the file and id in the list.
QUrl ConversionStep::hiddenOutput(const QUrl &file, const QUuid &id)
{
    const QFileInfo info(file.toLocalFile());
    return QUrl::fromLocalFile(info.absolutePath() + QStringLiteral("/.") + StoredJson::uuidText(id)
                               + QStringLiteral(".mivelo-converted.mp4"));
}

QCoro::Task<void> ConversionStep::sweepHiddenOutputs(QList<QUrl> outputs)
{
    if (outputs.isEmpty())
        co_return;
    // The worker owns the moved list, so nothing it reads belongs to the suspended coroutine.
    // Outputs that don't exist fail the isFile() test and are skipped.
    QFuture<void> sweep = QtConcurrent::run([outputs = std::move(outputs)] {
        for (const QUrl &output : outputs) {
            const QString hidden = output.toLocalFile();
            if (QFileInfo(hidden).isFile())
                QFile::remove(hidden);
        }
    });
    co_await sweep;
}

QCoro::Task<QUrl> ConversionStep::convertIfNeeded(DownloadItem *item, QUrl file, CancellationToken token)
{
    QPointer<DownloadManager> queue(&m_queue);
    const std::optional<QUrl> ffmpeg = m_engine.ffmpegURL();
    const std::optional<QUrl> ffprobe = m_engine.ffprobeURL();
    if (!ffmpeg || !ffprobe)
        co_return file;

    QCoro::Task<std::optional<AV1Converter::Streams>> probing = AV1Converter::probe(file, *ffprobe);
    const std::optional<AV1Converter::Streams> streams = co_await std::move(probing);
    if (!queue || !streams)
        co_return file;
    // Recorded before the codec is judged, so a file that needs no conversion gets its codec and
    // size too.
    item->applyVideoInfo(streams);
    if (!AV1Converter::needsConversion(streams->videoCodec))
        co_return file;
    const QString label = AV1Converter::codecDisplayName(streams->videoCodec.value_or(QString()));

    const DownloadOptions &options = item->options();
    // The download's own option wins over the setting. The result stays empty when both leave the
    // choice open, and the comparison with false below lets that case pass on to the question.
    const std::optional<bool> convert =
        options.convertAV1Value ? options.convertAV1Value : fromSetting(Settings::current<AV1Conversion>(m_defaults));
    if (convert == false)
        co_return file;
    std::optional<bool> keep = options.keepOriginalValue;
    if (!keep)
        keep = fromSetting(Settings::current<AV1KeepOriginal>(m_defaults));

    // Both answers are known, so no question is shown.
    if (convert && keep) {
        if (token.isCancelled())
            co_return file;
        QCoro::Task<QUrl> converting = this->convert(item, file, *streams, *keep, token);
        co_return co_await std::move(converting);
    }

    item->setStatusDetail(tr("In attesa di una scelta sulla conversione…"));
    // The list names the downloaded file before the question waits: after
    // a crash the item goes on from it, not from a second download.
    m_queue.save();
    // Only open choices are asked. With convert empty and keep set to false, just the conversion
    // is asked and false is passed on as the preset. With convert already true, keep must be
    // empty, or the branch above would have returned, so just keeping is asked.
    const bool askConvert = !convert;
    const bool askKeep = askConvert ? !keep : true;
    const bool presetKeep = askConvert ? keep.value_or(true) : true;
    QCoro::Task<AV1Converter::Decision> asking = AV1Converter::askDecision(
        m_queue.choiceDialog(), m_defaults, item->title(), label, askConvert, askKeep, true, presetKeep, token);
    const AV1Converter::Decision decision = co_await std::move(asking);
    if (!queue || !decision.convert || token.isCancelled())
        co_return file;
    QCoro::Task<QUrl> converting = this->convert(item, file, *streams, decision.keep, token);
    co_return co_await std::move(converting);
}

// The steps share one failure value: an exception, a stop, a non-zero exit status or a failed
// rename each set it, later steps run only while it is empty, and a single branch cleans up. The
// state stays converting on return; the caller sets the next one.
QCoro::Task<QUrl> ConversionStep::convert(DownloadItem *item, QUrl file, AV1Converter::Streams streams, bool keep,
                                          CancellationToken token)
{
    QPointer<DownloadManager> queue(&m_queue);
    const std::optional<QUrl> ffmpeg = m_engine.ffmpegURL();
    if (!ffmpeg)
        co_return file;
    // Set before FFmpeg starts, because the progress handler ignores lines while the item is in
    // another state. The empty fraction stands until the first progress arrives.
    item->setState(DownloadState::converting);
    item->setFraction(std::nullopt);
    item->setStatusDetail(std::nullopt);
    // The list records the item's file now, so that the start after a crash
    // finds the hidden output beside it.
    m_queue.save();
    // Copied now, since the item may be gone by the time the run is logged.
    const QUrl log = item->logURL();
    QPointer<DownloadItem> weakItem(item);

    const QUrl output = hiddenOutput(file, item->id());
    // An earlier conversion of the same item would have used this very name.
    QFile::remove(output.toLocalFile());
    QCoro::Task<AV1Converter::Encoder> choosing = AV1Converter::chooseEncoder(*ffmpeg);
    const AV1Converter::Encoder encoder = co_await std::move(choosing);
    if (!queue) {
        co_return file;
    }
    const QStringList arguments = AV1Converter::ffmpegArguments(file, output, streams, encoder);
    const std::optional<double> duration = streams.duration;
    const auto onLine = [weakItem, duration](const QString &line) {
        const std::optional<AV1Converter::Progress> progress = AV1Converter::parseProgress(line, duration);
        // Lines can still arrive after the item was deleted or left the converting state; they
        // must not move its progress.
        if (!progress || !weakItem || !weakItem->state().is(DownloadState::converting))
            return;
        if (weakItem->fraction() != progress->fraction)
            weakItem->setFraction(progress->fraction);
    };

    std::optional<ProcessRunner::Output> run;
    std::exception_ptr failure;
    try {
        QCoro::Task<ProcessRunner::Output> running =
            ProcessRunner::run(ffmpeg->toLocalFile(), arguments, false, onLine, token);
        run = co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    // With the queue gone, only local values are used: the hidden output is deleted and the
    // downloaded file stays the result.
    if (!queue) {
        QFile::remove(output.toLocalFile());
        co_return file;
    }
    // A run may end normally although a stop was requested. Counting it as cancelled keeps its
    // output from being put in place.
    if (!failure && token.isCancelled())
        failure = std::make_exception_ptr(CancellationError());
    // Also logs runs that ended with an error status; after an exception there is no output to
    // log.
    if (run)
        appendToLog(log, *ffmpeg, arguments, run);

    QUrl result;
    // run has a value here, as it stays empty only when an exception set failure.
    if (!failure && run->status != 0)
        failure = std::make_exception_ptr(GenericError(run->errorMessage()));
    if (!failure) {
        try {
            QCoro::Task<QUrl> placing = place(file, output, keep);
            result = co_await std::move(placing);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!queue)
            co_return failure ? file : result;
    }
    // A stop ends as quietly as it was asked for; only a real failure posts a notice, and only
    // while the item exists.
    if (failure) {
        QFile::remove(output.toLocalFile());
        if (!isCancellation(failure) && !token.isCancelled() && weakItem)
            notifyFailure(weakItem, streams);
        co_return file;
    }

    // The list names the converted file, with its codec and size (known
    // from the conversion itself), before the downloaded file goes: a crash
    // at any moment leaves the item with a file. While the list on disk
    // still names the downloaded file, that file stays.
    if (weakItem) {
        weakItem->applyVideoInfo(AV1Converter::convertedVideo(streams, encoder));
        weakItem->setFileURL(result);
    }
    const bool listed = m_queue.save();
    // When an mp4 was replaced under its own name, result equals file, and deleting file would
    // delete the converted video.
    if (!keep && result != file) {
        if (listed) {
            QFuture<bool> removing = QtConcurrent::run([file] { return QFile::remove(file.toLocalFile()); });
            co_await removing;
        } else {
            qCWarning(lcConversion) << "the list naming the converted file could not be saved; the downloaded file stays";
        }
    }
    co_return result;
}

QCoro::Task<QUrl> ConversionStep::place(QUrl file, QUrl output, bool keep)
{
    // Renames within the downloaded file's folder, off the main thread. The
    // downloaded file is replaced only once the converted file is in place,
    // and nothing else is ever replaced; a downloaded file that the
    // converted one does not replace is left for the caller to delete.
    return placeFile([file, output, keep]() -> QUrl {
        const QFileInfo info(file.toLocalFile());
        const QString folder = info.absolutePath();
        const QString base = baseNameOf(file);
        // For "clip.webm" with the base "clip", 4 is less than 9, so the text from position 5 on,
        // "webm", is the extension. A name that is all base has none and takes the last branch
        // below.
        const QString extension = base.size() < info.fileName().size() ? info.fileName().mid(base.size() + 1) : QString();
        QUrl result;
        if (keep) {
            result = moveAvoidingClash(output, QUrl::fromLocalFile(folder + u'/' + base + QStringLiteral(" (HEVC).mp4")));
        } else if (extension.toLower() == QLatin1String("mp4")) {
            // rename() replaces an existing target in one step, so the name refers to either the
            // old or the new file at any moment. It takes the paths as bytes in the file system's
            // encoding.
            const QByteArray from = QFile::encodeName(output.toLocalFile());
            const QByteArray to = QFile::encodeName(file.toLocalFile());
            if (::rename(from.constData(), to.constData()) != 0) {
                // Read at once, because the calls that build the message may change errno.
                const int error = errno;
                throw GenericError(tr("Impossibile sostituire il file «%1»: %2")
                                       .arg(info.fileName(), FileMoves::errorText(error)));
            }
            result = file;
        } else {
            result = moveAvoidingClash(output, QUrl::fromLocalFile(folder + u'/' + base + QStringLiteral(".mp4")));
        }
        // Owner may read and write, group and others may read (0644), whatever mode the hidden
        // output was created with.
        QFile::setPermissions(result.toLocalFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                        | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        return result;
    });
}

void ConversionStep::notifyFailure(DownloadItem *item, const AV1Converter::Streams &streams)
{
    const QString label = AV1Converter::codecDisplayName(streams.videoCodec.value_or(QString()));
    Notifications::Request request;
    // The same for each failed conversion of this item, and distinct from the bare item id.
    request.identifier = StoredJson::uuidText(item->id()) + QStringLiteral("-convert");
    request.title = tr("Conversione non riuscita");
    request.body = tr("%1: resta il file %2. Dettagli nel registro.").arg(item->title(), label);
    DownloadNotices &notices = m_queue.notices();
    // Detached so that the conversion's end does not wait for the notice.
    Async::detach(notices.postNotification(std::move(request), notices.isApplicationActive()),
                  "posting a conversion notice");
}

// Unlike convertIfNeeded(), it neither checks whether the codec needs converting nor asks about
// it, since the user already chose that. It also brings the item back to completed itself.
QCoro::Task<void> ConversionStep::convertToHEVC(DownloadItem *item, QUrl file, CancellationToken token)
{
    QPointer<DownloadManager> queue(&m_queue);
    const std::optional<QUrl> ffmpeg = m_engine.ffmpegURL();
    const std::optional<QUrl> ffprobe = m_engine.ffprobeURL();
    if (!ffmpeg || !ffprobe)
        co_return;
    QCoro::Task<std::optional<AV1Converter::Streams>> probing = AV1Converter::probe(file, *ffprobe);
    const std::optional<AV1Converter::Streams> streams = co_await std::move(probing);
    if (!queue || !streams)
        co_return;
    const QString label = AV1Converter::codecDisplayName(streams->videoCodec.value_or(QString()));

    // Only the setting is consulted here, not the options of the download. If it leaves the choice
    // open, the dialog asks about keeping alone.
    std::optional<bool> keep = fromSetting(Settings::current<AV1KeepOriginal>(m_defaults));
    if (!keep) {
        QCoro::Task<AV1Converter::Decision> asking = AV1Converter::askDecision(
            m_queue.choiceDialog(), m_defaults, item->title(), label, false, true, true, true, token);
        const AV1Converter::Decision decision = co_await std::move(asking);
        if (!queue)
            co_return;
        keep = decision.keep;
    }

    // Stays the downloaded file when the token is cancelled before the conversion begins;
    // convert() returns the same after a failure or a stop. All these cases complete the item with
    // the file it had.
    QUrl result = file;
    if (!token.isCancelled()) {
        QCoro::Task<QUrl> converting = convert(item, file, *streams, *keep, token);
        result = co_await std::move(converting);
        if (!queue)
            co_return;
    }

    // Taken before the item is completed: a stop that also discards must not end as a finished
    // download. result is whichever file the item ended with.
    if (m_queue.takeDiscardRequest(item->id())) {
        m_queue.discardDownloaded(item, result);
        co_return;
    }
    const QUrl finalFile = FinalFileNames::finalFileURL(result, item);
    item->setFileURL(finalFile);
    item->setState(DownloadState::completed);
    item->setFraction(1.0);
    item->setStatusDetail(std::nullopt);
    // The converted file differs in size from the download; if it cannot be found, the old total
    // stays.
    if (const QFileInfo info(finalFile.toLocalFile()); info.exists())
        item->setTotalBytes(info.size());
    // The list named the converted file; it now has the name the user gave
    // the item meanwhile.
    if (finalFile != result)
        m_queue.save();
}

void ConversionStep::stopConversions(const QList<DownloadItem *> &items)
{
    // Guarded, because items may be deleted while the question is open.
    const QList<QPointer<DownloadItem>> given(items.cbegin(), items.cend());
    // Evaluated once for the question and again after the answer, so that only conversions still
    // running are stopped.
    const auto targets = [this, &given] {
        QList<DownloadItem *> converting;
        for (const QPointer<DownloadItem> &item : given) {
            if (item && item->state().is(DownloadState::converting) && m_queue.hasTask(item))
                converting.append(item);
        }
        return converting;
    };
    const QList<DownloadItem *> first = targets();
    if (first.isEmpty())
        return;
    QPointer<DownloadManager> queue(&m_queue);
    const int choice = AV1Converter::confirmCancel(m_queue.choiceDialog(), int(first.size()), first.constFirst()->title());
    // Conversions that ended while the question was open are left alone.
    if (!queue || choice == 2)
        return;
    for (DownloadItem *item : targets()) {
        // The request is left before the cancel, so that it is already there when the stopped task
        // looks for it.
        if (choice == 1)
            m_queue.requestDiscard(item->id());
        m_queue.cancel(item);
    }
}
