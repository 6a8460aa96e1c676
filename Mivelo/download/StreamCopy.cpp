#include "download/StreamCopy.h"

#include "base/WebAddress.h"
#include "download/DownloadError.h"
#include "download/EngineOutput.h"
#include "base/Errors.h"
#include "download/FilePlacement.h"
#include "download/JobLog.h"
#include "base/ProcessRunner.h"
#include "model/Settings.h"
#include "base/TextHelpers.h"
#include "base/UserAgent.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QUuid>

#include <cmath>
#include <memory>

namespace StreamCopy {

namespace {

// A header value without control characters (no line break can start
// another header).
QString headerValue(const QString &text)
{
    QString value;
    value.reserve(text.size());
    for (QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() != 0x7f)
            value += c;
    }
    return value;
}

} // namespace

QUrl sourceAddress(const DownloadJob &job)
{
    if (const std::optional<QString> &formatID = job.options.formatID) {
        const QUrl url(*formatID);
        if (url.isValid() && url.scheme().startsWith(QLatin1String("http")))
            return url;
    }
    for (const MediaFormat &format : job.candidate.formats) {
        if (format.url)
            return *format.url;
    }
    return job.candidate.mediaURL;
}

QString fileExtension(const DownloadJob &job)
{
    return job.options.container == VideoContainer::mkv ? QStringLiteral("mkv") : QStringLiteral("mp4");
}

QStringList ffmpegArguments(const DownloadJob &job, const QUrl &source, const QString &workingFile)
{
    QStringList arguments{
        QStringLiteral("-hide_banner"),
        QStringLiteral("-nostdin"),
        QStringLiteral("-y"),
        QStringLiteral("-user_agent"),
        safariUserAgent(),
        QStringLiteral("-headers"),
        QStringLiteral("Referer: ") + headerValue(job.candidate.pageURL.toString(QUrl::FullyEncoded))
            + QStringLiteral("\r\n"),
        QStringLiteral("-protocol_whitelist"),
        QString::fromLatin1(protocolWhitelist),
        QStringLiteral("-i"),
        source.toString(QUrl::FullyEncoded),
    };
    const std::optional<QUrl> audio = job.separateAudio();
    if (audio) {
        // The second input takes the same headers and limits as the first.
        const qsizetype inputOptions = arguments.indexOf(QStringLiteral("-user_agent"));
        arguments << arguments.mid(inputOptions, arguments.size() - inputOptions - 2) << QStringLiteral("-i")
                  << audio->toString(QUrl::FullyEncoded);
    }
    arguments << QStringLiteral("-map") << QStringLiteral("0:v?") << QStringLiteral("-map")
              << (audio ? QStringLiteral("1:a?") : QStringLiteral("0:a?")) << QStringLiteral("-c")
              << QStringLiteral("copy");
    if (fileExtension(job) == u"mp4")
        arguments << QStringLiteral("-movflags") << QStringLiteral("+faststart");
    arguments << QStringLiteral("-progress") << QStringLiteral("pipe:1") << QStringLiteral("-nostats") << workingFile;
    return arguments;
}

void parseFFmpegProgress(const QString &line, LockedValue<std::optional<double>> &duration,
                         const ProgressCallback &progress)
{
    static const QLatin1StringView timePrefix("out_time_us=");
    static const QLatin1StringView sizePrefix("total_size=");
    if (line.startsWith(timePrefix)) {
        const std::optional<double> microseconds = EngineOutput::readNumber(QStringView(line).mid(timePrefix.size()));
        // FFmpeg writes its "no time" value as a huge negative number.
        if (microseconds && (!std::isfinite(*microseconds) || *microseconds < 0))
            return;
        if (microseconds) {
            const double seconds = *microseconds / 1'000'000.0;
            DownloadProgress report;
            report.phase = DownloadProgress::Phase::downloading;
            const std::optional<double> length = duration.get();
            if (length && *length > 0)
                report.fraction = std::min(seconds / *length, 1.0);
            report.detail = QCoreApplication::translate("StreamCopy", "Registrati %1").arg(formatDuration(seconds));
            if (progress)
                progress(report.sanitized());
            return;
        }
    } else if (line.startsWith(sizePrefix)) {
        const QStringView rest = QStringView(line).mid(sizePrefix.size());
        bool ok = false;
        const qint64 bytes = rest.toLongLong(&ok, 10);
        if (!rest.isEmpty() && ok && bytes >= 0 && !rest.front().isSpace() && !rest.back().isSpace()) {
            DownloadProgress report;
            report.phase = DownloadProgress::Phase::downloading;
            report.downloaded = bytes;
            if (progress)
                progress(report);
            return;
        }
    }
    if (duration.get())
        return;
    static const QLatin1StringView durationLabel("Duration: ");
    const qsizetype at = line.indexOf(durationLabel);
    if (at < 0)
        return;
    const QList<QStringView> pieces =
        QStringView(line).mid(at + durationLabel.size(), 11).split(u':', Qt::SkipEmptyParts);
    if (pieces.size() != 3)
        return;
    const std::optional<double> hours = EngineOutput::readNumber(pieces[0]);
    const std::optional<double> minutes = EngineOutput::readNumber(pieces[1]);
    const std::optional<double> secs = EngineOutput::readNumber(pieces[2]);
    if (hours && minutes && secs)
        duration.set(*hours * 3600 + *minutes * 60 + *secs);
}

bool missedSegment(const QString &errorOutput)
{
    return errorOutput.contains(QLatin1String("Failed to open segment"))
        || errorOutput.contains(QLatin1String("Failed to open an initialization section"));
}

QString missedSegmentMessage()
{
    return QCoreApplication::translate("StreamCopy",
                                       "Il flusso non è stato copiato per intero: una sua parte non si è potuta "
                                       "leggere. Riprova più tardi.");
}

} // namespace StreamCopy

QCoro::Task<QUrl> downloadStream(DownloadJob job, QUrl ffmpeg, ProgressCallback progress, CancellationToken token)
{
    const QUrl source = StreamCopy::sourceAddress(job);
    const std::optional<QUrl> audio = job.separateAudio();
    if (!isWebAddress(source) || (audio && !isWebAddress(*audio)))
        throw GenericError(
            QCoreApplication::translate("StreamCopy", "La copia del flusso accetta solo indirizzi http e https."));
    const QString extension = StreamCopy::fileExtension(job);
    const QString workingFile = QDir(job.tempDirectory.toLocalFile())
                                    .filePath(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u'.'
                                              + extension);
    QDir().mkpath(job.tempDirectory.toLocalFile());
    const QStringList arguments = StreamCopy::ffmpegArguments(job, source, workingFile);

    auto duration = std::make_shared<LockedValue<std::optional<double>>>(job.candidate.duration);
    // Tasks are made in statements of their own: temporaries inside a
    // co_await expression are not safe with every compiler.
    QCoro::Task<ProcessRunner::Output> running = ProcessRunner::run(
        ffmpeg.toLocalFile(), arguments, false,
        [duration, progress](const QString &line) { StreamCopy::parseFFmpegProgress(line, *duration, progress); },
        token);
    const ProcessRunner::Output output = co_await std::move(running);
    token.throwIfCancelled();
    appendToLog(job.logFile, ffmpeg, arguments, output);
    if (output.status != 0) {
        QFile::remove(workingFile);
        throw DownloadError::tool(output.errorMessage());
    }
    // FFmpeg skips a segment it cannot read (a refused protocol, an HTTP
    // error) and ends well with a shorter file.
    if (StreamCopy::missedSegment(output.stderr)) {
        QFile::remove(workingFile);
        throw DownloadError::tool(StreamCopy::missedSegmentMessage());
    }
    const QString name = Settings::baseName(job.fileNameStyle, job.candidate.title, job.candidate.uploader) + u'.'
        + extension;
    const QUrl destination = job.destination;
    QCoro::Task<QUrl> placing = placeFile([workingFile, destination, name] {
        const QString folder = destination.toLocalFile();
        if (!QDir().mkpath(folder)) {
            throw GenericError(
                QCoreApplication::translate("FilePlacement", "Impossibile creare la cartella «%1».").arg(folder));
        }
        return moveAvoidingClash(QUrl::fromLocalFile(workingFile), QUrl::fromLocalFile(QDir(folder).filePath(name)));
    });
    co_return co_await std::move(placing);
}
