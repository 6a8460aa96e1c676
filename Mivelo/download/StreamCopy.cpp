#include "download/StreamCopy.h"

#include "base/WebAddress.h"
#include "download/DirectDownloader.h"
#include "download/DownloadError.h"
#include "download/EngineOutput.h"
#include "base/Errors.h"
#include "download/FilePlacement.h"
#include "download/JobLog.h"
#include "download/SoundCheck.h"
#include "download/ThrottledProxy.h"
#include "base/ProcessRunner.h"
#include "model/Settings.h"
#include "base/TextHelpers.h"
#include "base/UserAgent.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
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

// The format choice, when it is an http(s) address.
std::optional<QUrl> chosenWebAddress(const DownloadJob &job)
{
    if (const std::optional<QString> &formatID = job.options.formatID) {
        const QUrl url(*formatID);
        if (url.isValid() && url.scheme().startsWith(QLatin1String("http")))
            return url;
    }
    return std::nullopt;
}

} // namespace

const MediaFormat *recordedFormat(const DownloadJob &job)
{
    if (const MediaFormat *chosen = job.chosenFormat(); chosen && chosen->url)
        return chosen;
    if (chosenWebAddress(job))
        return nullptr;
    const std::optional<int> cap = DownloadJob::presetHeight(job.options.quality);
    const MediaFormat *best = nullptr;
    const MediaFormat *first = nullptr;
    for (const MediaFormat &format : job.candidate.formats) {
        if (!format.url)
            continue;
        if (!first)
            first = &format;
        if (!format.hasVideo)
            continue;
        if (!best)
            best = &format;
        if (!cap || (format.height && *format.height <= *cap))
            return &format;
    }
    return best ? best : first;
}

QUrl sourceAddress(const DownloadJob &job)
{
    if (const std::optional<QUrl> chosen = chosenWebAddress(job))
        return *chosen;
    if (const MediaFormat *format = recordedFormat(job))
        return *format->url;
    return job.candidate.mediaURL;
}

std::optional<QUrl> separateSound(const DownloadJob &job)
{
    const MediaFormat *format = recordedFormat(job);
    if (job.candidate.kind != MediaKind::hls || !format || !format->audioURL)
        return std::nullopt;
    return format->audioURL;
}

bool offersSeparateSound(const DownloadJob &job)
{
    return std::any_of(job.candidate.formats.cbegin(), job.candidate.formats.cend(),
                       [](const MediaFormat &format) { return format.audioURL.has_value(); });
}

std::optional<QString> languageTag(const QString &code)
{
    const QString base = code.trimmed().section(QRegularExpression(QStringLiteral("[-_]")), 0, 0).toLower();
    const bool letters = std::all_of(base.cbegin(), base.cend(), [](QChar c) { return c >= u'a' && c <= u'z'; });
    if (!letters || (base.size() != 2 && base.size() != 3))
        return std::nullopt;
    const QLocale::Language language = QLocale::codeToLanguage(
        base, base.size() == 2 ? QLocale::ISO639Part1 | QLocale::LegacyLanguageCode : QLocale::ISO639Part2);
    if (language == QLocale::AnyLanguage || language == QLocale::C) {
        // Three letters the locale data does not know are an ISO 639-2 code
        // all the same; two are not.
        if (base.size() == 3)
            return base;
        return std::nullopt;
    }
    const QString tag = QLocale::languageToCode(language, QLocale::ISO639Part2T);
    if (tag.size() != 3)
        return base.size() == 3 ? std::optional<QString>(base) : std::nullopt;
    return tag;
}

std::optional<QString> soundLanguage(const DownloadJob &job)
{
    if (!separateSound(job))
        return std::nullopt;
    const MediaFormat *format = recordedFormat(job);
    if (!format || !format->audioLanguage)
        return std::nullopt;
    return languageTag(*format->audioLanguage);
}

QString fileExtension(const DownloadJob &job)
{
    return job.options.container == VideoContainer::mkv ? QStringLiteral("mkv") : QStringLiteral("mp4");
}

QStringList ffmpegArguments(const DownloadJob &job, const QUrl &source, const QString &workingFile,
                            const QString &httpProxy)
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
    };
    // FFmpeg's http protocol hands the proxy on to what it opens for an
    // input: the segments and keys a playlist names, https through the tls
    // protocol's CONNECT tunnel.
    if (!httpProxy.isEmpty())
        arguments << QStringLiteral("-http_proxy") << httpProxy;
    arguments << QStringLiteral("-protocol_whitelist") << QString::fromLatin1(protocolWhitelist) << QStringLiteral("-i")
              << source.toString(QUrl::FullyEncoded);
    const std::optional<QUrl> audio = separateSound(job);
    if (audio) {
        // The second input takes the same headers and limits as the first.
        const qsizetype inputOptions = arguments.indexOf(QStringLiteral("-user_agent"));
        arguments << arguments.mid(inputOptions, arguments.size() - inputOptions - 2) << QStringLiteral("-i")
                  << audio->toString(QUrl::FullyEncoded);
    }
    arguments << QStringLiteral("-map") << QStringLiteral("0:v?") << QStringLiteral("-map")
              << (audio ? QStringLiteral("1:a?") : QStringLiteral("0:a?")) << QStringLiteral("-c")
              << QStringLiteral("copy");
    // The sound read apart comes without the language the master names for
    // it (FFmpeg's file would say "und").
    if (const std::optional<QString> language = soundLanguage(job))
        arguments << QStringLiteral("-metadata:s:a:0") << QStringLiteral("language=") + *language;
    if (fileExtension(job) == u"mp4")
        arguments << QStringLiteral("-movflags") << QStringLiteral("+faststart");
    arguments << QStringLiteral("-progress") << QStringLiteral("pipe:1") << QStringLiteral("-nostats") << workingFile;
    return arguments;
}

std::optional<QUrl> ffmpegProxy(const QString &setting)
{
    // What names no proxy at all is refused as the direct downloader
    // refuses it.
    if (!DirectDownloader::proxyFromSetting(setting))
        return std::nullopt;
    const QString text = setting.trimmed();
    const QUrl written(text.contains(QLatin1String("://")) ? text : QStringLiteral("http://") + text, QUrl::StrictMode);
    if (written.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0)
        throw GenericError(unusableProxyMessage());
    QUrl proxy;
    proxy.setScheme(QStringLiteral("http"));
    proxy.setUserName(written.userName(QUrl::FullyDecoded), QUrl::DecodedMode);
    proxy.setPassword(written.password(QUrl::FullyDecoded), QUrl::DecodedMode);
    proxy.setHost(written.host());
    proxy.setPort(written.port(80));
    return proxy;
}

QString unusableProxyMessage()
{
    return QCoreApplication::translate("StreamCopy",
                                       "FFmpeg può usare solo un proxy http://: il flusso non è stato scaricato, per "
                                       "non aggirare il proxy delle Impostazioni. Installa yt-dlp o scegli un proxy "
                                       "http://.");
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

bool lostSound(const QString &errorOutput, bool soundOffered)
{
    const SoundCheck::Listing listing = SoundCheck::read(errorOutput);
    return listing.written && (listing.soundRead || soundOffered) && !listing.soundWritten;
}

} // namespace StreamCopy

QCoro::Task<QUrl> downloadStream(DownloadJob job, QUrl ffmpeg, NetworkSettings network, ProgressCallback progress,
                                 CancellationToken token)
{
    const std::optional<QUrl> proxy = StreamCopy::ffmpegProxy(network.proxy);
    const QUrl source = StreamCopy::sourceAddress(job);
    const std::optional<QUrl> audio = StreamCopy::separateSound(job);
    if (!isWebAddress(source) || (audio && !isWebAddress(*audio)))
        throw GenericError(
            QCoreApplication::translate("StreamCopy", "La copia del flusso accetta solo indirizzi http e https."));
    const QString extension = StreamCopy::fileExtension(job);
    const QString workingFile = QDir(job.tempDirectory.toLocalFile())
                                    .filePath(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u'.'
                                              + extension);
    QDir().mkpath(job.tempDirectory.toLocalFile());
    // FFmpeg has no speed limit of its own: under one it reads through a
    // relay that holds it (and that goes on through the proxy).
    std::unique_ptr<ThrottledProxy> relay;
    if (const std::optional<qint64> bytesPerSecond = network.bytesPerSecond())
        relay = std::make_unique<ThrottledProxy>(*bytesPerSecond, proxy);
    const QString httpProxy = relay ? relay->address() : proxy ? proxy->toString(QUrl::FullyEncoded) : QString();
    const QStringList arguments = StreamCopy::ffmpegArguments(job, source, workingFile, httpProxy);

    auto duration = std::make_shared<LockedValue<std::optional<double>>>(job.candidate.duration);
    // Tasks are made in statements of their own: temporaries inside a
    // co_await expression are not safe with every compiler.
    QCoro::Task<ProcessRunner::Output> running = ProcessRunner::run(
        ffmpeg.toLocalFile(), arguments, false,
        [duration, progress](const QString &line) { StreamCopy::parseFFmpegProgress(line, *duration, progress); },
        token);
    const ProcessRunner::Output output = co_await std::move(running);
    relay.reset();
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
    // A copy without the sound the stream has is no copy of the video.
    if (StreamCopy::lostSound(output.stderr, StreamCopy::offersSeparateSound(job))) {
        QFile::remove(workingFile);
        throw DownloadError::tool(SoundCheck::lostSoundMessage());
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
