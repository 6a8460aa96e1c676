/*
 * Finds out what a stream or media file holds without downloading it whole. Playlists go through
 * probePlaylist(), which reads the text with fetchText() and, for a master, also reads its first
 * variant; manifest text goes through dashDetails(). Single files go through probeFile(), which
 * combines the headers of a one-byte request with a time-limited ffprobe run whose JSON
 * readProbeOutput() interprets. What cannot be learned mostly stays absent in StreamDetails, so a
 * partial answer is still usable. The request time-out is shared by the HTTP requests and ffprobe.
 */
#include "analysis/StreamProbe.h"

#include "analysis/HTMLMediaScanner.h"
#include "analysis/HTTPProbe.h"
#include "analysis/YTDLPExtractor.h"
#include "base/Errors.h"
#include "base/ProcessRunner.h"
#include "base/TextHelpers.h"
#include "base/UserAgent.h"
#include "base/WebAddress.h"
#include "download/DashManifest.h"
#include "model/NetworkSettings.h"
#include "platform/UserDefaults.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QTimer>

#include <atomic>
#include <cmath>
#include <set>

namespace StreamProbe {

namespace {

// Held as a bare count of milliseconds in an atomic, so that setting it and reading it need no
// lock.
std::atomic<qint64> currentRequestTimeout{defaultRequestTimeout.count()};

// Takes what follows the last dot of the path's last segment, in its original case, so callers
// lower it themselves. "/a/clip.part.MP4?x=1" gives "MP4", as the query is no part of the path. A
// name without a dot, with only a leading one (".mp4") or with a trailing one ("clip.") gives an
// empty text.
QString addressExtension(const QUrl &url)
{
    const QString path = url.path();
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == name.size() - 1)
        return {};
    return name.mid(dot + 1);
}

QNetworkRequest probeRequest(const QUrl &url, const std::optional<QUrl> &referrer)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(int(requestTimeout().count()));
    request.setRawHeader("User-Agent", safariUserAgent().toUtf8());
    // A referrer that is no web address is left out rather than sent.
    if (referrer && isWebAddress(*referrer))
        request.setRawHeader("Referer", referrer->toString(QUrl::FullyEncoded).toUtf8());
    return request;
}

// Reads a whole number from header text. Anything else, such as the "*" a server sends for an
// unknown total, gives nothing instead of zero.
std::optional<qint64> integer(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qint64 value = text->trimmed().toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

// What ffprobe reads of a file: duration, the first picture's size and codec,
// or that there is only sound, or only subtitles.
struct MediaReading
{
    std::optional<double> duration;
    std::optional<int> width;
    std::optional<int> height;
    std::optional<QString> videoCodec;
    bool audioOnly = false;
    bool subtitlesOnly = false;
};

// Turns ffprobe's JSON into a reading. Output that is no JSON object gives an empty reading, and
// the first video stream that is not a cover picture stands for the whole file.
MediaReading readProbeOutput(const QByteArray &output)
{
    MediaReading reading;
    const QJsonDocument document = QJsonDocument::fromJson(output);
    if (!document.isObject())
        return reading;
    const QJsonObject root = document.object();
    bool ok = false;
    const double duration = root.value(QLatin1String("format")).toObject().value(QLatin1String("duration"))
                                .toString().toDouble(&ok);
    // A text such as "nan" or "inf" can parse as a number, so the value must also be finite.
    if (ok && std::isfinite(duration) && duration > 0)
        reading.duration = duration;

    const QJsonArray streams = root.value(QLatin1String("streams")).toArray();
    bool hasAudio = false;
    qsizetype subtitles = 0;
    std::optional<QJsonObject> video;
    for (const QJsonValue &value : streams) {
        const QJsonObject stream = value.toObject();
        const QString type = stream.value(QLatin1String("codec_type")).toString();
        if (type == QLatin1String("audio"))
            hasAudio = true;
        if (type == QLatin1String("subtitle"))
            ++subtitles;
        // A cover picture is no video.
        const bool isCover =
            stream.value(QLatin1String("disposition")).toObject().value(QLatin1String("attached_pic")).toInt() == 1;
        if (type == QLatin1String("video") && !isCover && !video)
            video = stream;
    }
    if (video) {
        const double height = video->value(QLatin1String("height")).toDouble();
        // Width and height are set together or not at all, and the height decides.
        if (height > 0) {
            reading.width = int(std::lround(std::abs(video->value(QLatin1String("width")).toDouble())));
            reading.height = int(std::lround(height));
        }
        reading.videoCodec = familyOfCodecName(video->value(QLatin1String("codec_name")).toString());
    } else {
        // Reached when there is no video besides covers, so a song with an embedded cover picture
        // still counts as sound only.
        reading.audioOnly = hasAudio;
    }
    // Holds only when each stream is a subtitle track; the first test keeps a file without streams
    // from passing as 0 == 0.
    reading.subtitlesOnly = subtitles > 0 && subtitles == streams.size();
    return reading;
}

} // namespace

std::chrono::milliseconds requestTimeout()
{
    return std::chrono::milliseconds(currentRequestTimeout.load());
}

void setRequestTimeout(std::chrono::milliseconds timeout)
{
    currentRequestTimeout.store(timeout.count());
}

const QStringList &audioSegmentExtensions()
{
    // Written in lower case, because mediaPlaylistDetails() lowers an extension before looking it
    // up.
    static const QStringList list = {QStringLiteral("aac"), QStringLiteral("mp3"), QStringLiteral("ac3"),
                                     QStringLiteral("ec3"), QStringLiteral("m4a")};
    return list;
}

const QStringList &videoCodecPrefixes()
{
    // Taken from DashManifest, so the probe and the manifest reader share one list of prefixes.
    return DashManifest::pictureCodecPrefixes();
}

// Maps a codec name as ffprobe writes it to the name shown to the user. Other codecs give nothing,
// so the stream's codec then stays unknown even though it has a picture.
std::optional<QString> familyOfCodecName(const QString &ffprobeCodecName)
{
    const QString name = ffprobeCodecName.trimmed().toLower();
    if (name == QLatin1String("h264"))
        return QStringLiteral("H.264");
    if (name == QLatin1String("hevc") || name == QLatin1String("h265"))
        return QStringLiteral("HEVC");
    if (name == QLatin1String("vp9"))
        return QStringLiteral("VP9");
    if (name == QLatin1String("av1"))
        return QStringLiteral("AV1");
    return std::nullopt;
}

// Fetches a text within bodyLimit, or nothing when the address, the transfer or the status is
// unusable. The parameters are taken by value because the coroutine outlives the caller's
// expression while it is suspended.
QCoro::Task<std::optional<QString>> fetchText(QUrl url, std::optional<QUrl> referrer, CancellationToken token)
{
    if (!isWebAddress(url))
        co_return std::nullopt;
    QCoro::Task<std::optional<HTTPProbe::Body>> fetching = HTTPProbe::fetchCapped(
        probeRequest(url, referrer), bodyLimit, AddressPolicy::anyWebAddress(), std::move(token), requestTimeout());
    const std::optional<HTTPProbe::Body> body = co_await std::move(fetching);
    // Only a 2xx answer counts, so that an error page is not parsed as a playlist.
    if (!body || body->response.status < 200 || body->response.status > 299)
        co_return std::nullopt;
    co_return QString::fromUtf8(body->bytes);
}

StreamDetails mediaPlaylistDetails(const QString &text)
{
    StreamDetails details;
    double total = 0;
    std::optional<QString> firstSegment;
    for (QStringView line : HLSPlaylist::lines(text)) {
        const QString trimmed = line.trimmed().toString();
        if (trimmed.isEmpty())
            continue;
        if (trimmed.startsWith(QLatin1String("#EXTINF:"))) {
            // The tag is 8 characters long and an optional title follows the comma:
            // "#EXTINF:9.5,Intro" leaves "9.5".
            QString value = trimmed.mid(8);
            const qsizetype comma = value.indexOf(QLatin1Char(','));
            if (comma >= 0)
                value.truncate(comma);
            bool ok = false;
            const double seconds = value.trimmed().toDouble(&ok);
            if (ok && std::isfinite(seconds))
                total += seconds;
        } else if (!trimmed.startsWith(QLatin1Char('#')) && !firstSegment) {
            // The first line that is neither empty nor a tag or comment is a segment's address.
            firstSegment = trimmed;
        }
    }
    // A playlist without its end tag may still grow and counts as live. Text without the "#EXTM3U"
    // header is no playlist and is not called live.
    details.isLive = text.contains(QLatin1String("#EXTM3U")) && !text.contains(QLatin1String("#EXT-X-ENDLIST"));
    if (firstSegment) {
        const QUrl segment(*firstSegment);
        if (segment.isValid())
            details.audioOnly = audioSegmentExtensions().contains(addressExtension(segment).toLower());
    }
    // The sum of a live playlist covers only the segments listed at the moment, so it is not given
    // as a duration.
    if (!details.isLive && total > 0)
        details.duration = total;
    return details;
}

// Gives nothing only when the first text cannot be fetched. A text without variants is read as a
// media playlist itself; otherwise it is a master, and its first variant stands for the stream.
QCoro::Task<std::optional<Outcome>> probePlaylist(QUrl url, std::optional<QUrl> referrer, CancellationToken token)
{
    const std::optional<QString> text = co_await fetchText(url, referrer, token);
    if (!text)
        co_return std::nullopt;
    const QList<HLSPlaylist::Variant> variants = HLSPlaylist::variants(*text, url);
    if (variants.isEmpty())
        co_return Outcome{mediaPlaylistDetails(*text), {}};

    // Starting from empty details lets filled() take everything the variant states.
    StreamDetails empty;
    empty.qualities = int(variants.size());
    StreamDetails details = empty.filled(variants.first());
    const QStringList subtitles = HLSPlaylist::subtitles(*text);
    if (!subtitles.isEmpty())
        details.subtitles = subtitles;
    // A master lists no segments, so duration and live state come from the variant's own playlist.
    // If that cannot be fetched, the master's details are still returned, with no duration and not
    // marked live. The sound-only flag stays as the variant's codec list set it.
    if (const std::optional<QString> own = co_await fetchText(variants.first().url, referrer, token)) {
        const StreamDetails media = mediaPlaylistDetails(*own);
        details.isLive = media.isLive;
        details.duration = media.duration;
    }
    co_return Outcome{details, variants};
}

QStringList ffprobeArguments(const QUrl &url, const std::optional<QUrl> &referrer, const QStringList &proxyArguments)
{
    // -rw_timeout counts in microseconds, hence the factor 1000: 15,000 ms become 15000000. The
    // widening to qint64 comes before the multiplication.
    QStringList arguments = {
        QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-hide_banner"),
        // Only the web: a page's address must not make ffprobe read local
        // files or speak other protocols.
        QStringLiteral("-protocol_whitelist"), QStringLiteral("http,https,tcp,tls,crypto"),
        QStringLiteral("-rw_timeout"), QString::number(qint64(requestTimeout().count()) * 1000),
        QStringLiteral("-user_agent"), safariUserAgent(),
    };
    // FFmpeg puts this text into the request as it stands, so the header line must bring its own
    // line end.
    if (referrer && isWebAddress(*referrer))
        arguments << QStringLiteral("-headers")
                  << QStringLiteral("Referer: ") + referrer->toString(QUrl::FullyEncoded) + QStringLiteral("\r\n");
    arguments << proxyArguments;
    // readProbeOutput() depends on these: JSON output, the format section for the duration and the
    // streams section for the rest.
    arguments << QStringLiteral("-print_format") << QStringLiteral("json") << QStringLiteral("-show_format")
              << QStringLiteral("-show_streams") << QStringLiteral("-i") << url.toString(QUrl::FullyEncoded);
    return arguments;
}

// Tells three cases apart: an empty list for a direct route, the proxy option for a route with an
// HTTP proxy address, and nothing for a route that cannot be expressed this way. In the last case
// probeFile() does not start ffprobe, which would otherwise connect outside the chosen route.
std::optional<QStringList> ffprobeProxyArguments(const NetworkAccess::Route &route)
{
    if (route.isDirect())
        return QStringList();
    const std::optional<QUrl> address = route.httpProxyAddress();
    if (!address)
        return std::nullopt;
    return QStringList{QStringLiteral("-http_proxy"), address->toString(QUrl::FullyEncoded)};
}

// Asks the server first, for size, container and text-track type, then ffprobe for duration,
// picture and codec. Either step may fail or be skipped: the outcome then holds what the other one
// gave, down to a container guessed from the extension.
QCoro::Task<Outcome> probeFile(QUrl url, std::optional<QUrl> referrer, std::optional<QString> ffprobe,
                               CancellationToken token)
{
    StreamDetails details;
    bool isTextTrack = false;
    const QString extension = addressExtension(url);

    QNetworkRequest request = probeRequest(url, referrer);
    // A single byte is enough: a server that honours ranges states the full size beside it.
    request.setRawHeader("Range", "bytes=0-0");
    std::optional<HTTPProbe::Response> head;
    if (isWebAddress(url)) {
        QCoro::Task<std::optional<HTTPProbe::Response>> fetching =
            HTTPProbe::fetchHeaders(request, AddressPolicy::anyWebAddress(), token, requestTimeout());
        head = co_await std::move(fetching);
    }
    if (head && head->status >= 200 && head->status <= 299) {
        const QByteArray contentRange = head->header("Content-Range").value_or(QByteArray());
        // "bytes 0-0/1234567" splits into "bytes 0-0" and "1234567", and the last piece is the
        // size.
        const QStringList pieces = QString::fromLatin1(contentRange).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        // Parameters are cut off and the case lowered, so "Video/MP4; codecs=x" is compared as
        // "video/mp4".
        const QString mediaType = QString::fromLatin1(head->header("Content-Type").value_or(QByteArray()))
                                      .section(QLatin1Char(';'), 0, 0)
                                      .trimmed()
                                      .toLower();
        // A Content-Range that ends in "*" leaves the size absent. Without the header, a status of
        // 200 means the range was ignored and the length is that of the whole file; a length below
        // 2 is not taken for a file's size.
        if (!contentRange.isEmpty() && !pieces.isEmpty() && !pieces.last().isEmpty())
            details.size = integer(pieces.last());
        else if (head->status == 200 && head->expectedLength >= 2)
            details.size = head->expectedLength;
        details.container = containerName(extension, mediaType.isEmpty() ? std::nullopt : std::optional(mediaType));
        isTextTrack = HTMLMediaScanner::isTextTrackType(mediaType);
    } else {
        details.container = containerName(extension, std::nullopt);
    }

    const std::optional<QStringList> proxyArguments =
        ffprobeProxyArguments(NetworkSettings::current(UserDefaults::standard()).proxyRoute());
    // FFmpeg goes around its proxy for the hosts "no_proxy" names.
    const QStringList leftOutVariables = proxyArguments && !proxyArguments->isEmpty()
        ? QStringList{QStringLiteral("no_proxy"), QStringLiteral("NO_PROXY")}
        : QStringList();
    // ffprobe runs only with a program path, a web address, a route it can follow and a caller
    // that has not cancelled yet.
    if (ffprobe && !ffprobe->isEmpty() && isWebAddress(url) && proxyArguments && !token.isCancelled()) {
        // The run is stopped when the caller cancels or when it takes too long.
        const CancellationToken run = token.child();
        // The timer lives in the coroutine's frame and is destroyed at the end of this block, so
        // it cannot fire once the run is over.
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, [run] { run.cancel(); });
        limit.start(defaultProbeRunLimit);
        // Neither a cancelled run nor one that fails to start is passed on to the caller: the
        // details from the server's answer still count.
        try {
            const ProcessRunner::Output output =
                co_await ProcessRunner::run(*ffprobe, ffprobeArguments(url, referrer, *proxyArguments), true, {}, run,
                                            0, leftOutVariables);
            // Output of a run that was stopped or that failed may be incomplete and is ignored as
            // a whole.
            if (!run.isCancelled() && output.status == 0) {
                const MediaReading reading = readProbeOutput(output.stdout);
                details.duration = reading.duration;
                details.width = reading.width;
                details.height = reading.height;
                details.videoCodec = reading.videoCodec;
                details.audioOnly = reading.audioOnly;
                // Either source is enough to call the file a text track: the server's media type
                // or ffprobe's streams.
                isTextTrack = isTextTrack || reading.subtitlesOnly;
            }
        } catch (const CancellationError &) {
        } catch (const MiveloError &error) {
            qInfo("Stream probe: ffprobe could not run: %s",
                  qPrintable(withoutUserInfo(error.description())));
        }
    }
    co_return Outcome{details, {}, isTextTrack};
}

// Reads the code from its highest byte down: 0x61766331 gives 0x61, 0x76, 0x63, 0x31, which is
// "avc1". One byte outside ASCII makes the whole result empty, while control bytes are kept as
// characters.
QString fourCCText(std::uint32_t code)
{
    QString text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto byte = static_cast<unsigned char>((code >> shift) & 0xFF);
        if (byte > 0x7F)
            return {};
        text += QChar(byte);
    }
    return text;
}

// The extension wins over the media type: "mp4" served as "video/webm" is still "MP4". The type is
// consulted only for an unknown or missing extension, and without a match in either table the
// result is absent.
std::optional<QString> containerName(const QString &extension, const std::optional<QString> &mediaType)
{
    static const QHash<QString, QString> byExtension = {
        {QStringLiteral("mp4"), QStringLiteral("MP4")},  {QStringLiteral("m4v"), QStringLiteral("MP4")},
        {QStringLiteral("mov"), QStringLiteral("MOV")},  {QStringLiteral("webm"), QStringLiteral("WebM")},
        {QStringLiteral("mkv"), QStringLiteral("MKV")},  {QStringLiteral("ogv"), QStringLiteral("Ogg")},
        {QStringLiteral("ogg"), QStringLiteral("Ogg")},  {QStringLiteral("flv"), QStringLiteral("FLV")},
        {QStringLiteral("m4a"), QStringLiteral("M4A")},  {QStringLiteral("mp3"), QStringLiteral("MP3")},
    };
    static const QHash<QString, QString> byType = {
        {QStringLiteral("video/mp4"), QStringLiteral("MP4")},
        {QStringLiteral("video/webm"), QStringLiteral("WebM")},
        {QStringLiteral("video/quicktime"), QStringLiteral("MOV")},
    };
    if (const auto it = byExtension.constFind(extension.toLower()); it != byExtension.cend())
        return *it;
    if (mediaType) {
        if (const auto it = byType.constFind(mediaType->toLower()); it != byType.cend())
            return *it;
    }
    return std::nullopt;
}

bool isVideoCodec(const QString &entry)
{
    return DashManifest::isPictureCodec(entry);
}

std::optional<QString> codecName(const QString &codecs)
{
    // Entries are tried in order and the first with a known name wins, so sound codecs listed
    // ahead of the picture's do no harm as long as they have no name there. Trimming allows for a
    // blank after the comma.
    for (const QString &entry : codecs.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (const auto name = YTDLPExtractor::codecName(entry.trimmed().toLower()))
            return name;
    }
    return std::nullopt;
}

std::optional<double> isoDuration(const QString &text)
{
    return DashManifest::isoDuration(text);
}

// Summarises a manifest by its best picture. Text that cannot be read as a manifest gives empty
// details. With heights 1080, 1080 and 720, the 1080 entry of higher bandwidth is chosen and the
// qualities number 2.
StreamDetails dashDetails(const QString &text)
{
    StreamDetails details;
    const std::optional<DashManifest> manifest = DashManifest::read(text);
    if (!manifest)
        return details;
    details.duration = manifest->duration;
    details.isLive = manifest->live;

    // The best picture: the tallest, between equals the higher bandwidth,
    // then the first.
    const DashManifest::Representation *best = nullptr;
    std::set<int> heights;
    for (const DashManifest::Representation &representation : manifest->representations) {
        // A representation without a height can be neither counted nor compared, so it never
        // becomes the best; the dereferences of best->height below rely on this.
        if (!representation.height)
            continue;
        heights.insert(*representation.height);
        if (!best || *representation.height > *best->height
            || (*representation.height == *best->height && representation.bandwidth > best->bandwidth))
            best = &representation;
    }
    if (best) {
        // One height alone is no choice of quality, so the count stays absent.
        if (heights.size() >= 2)
            details.qualities = int(heights.size());
        details.width = best->width;
        details.height = best->height;
        // A bandwidth of 0 is treated as not stated.
        if (best->bandwidth > 0)
            details.bandwidth = best->bandwidth;
        if (!best->codecs.isEmpty())
            details.videoCodec = codecName(best->codecs);
        details.audioOnly = false;
    } else {
        // Without any height, the stream is sound only if it has representations and none is a
        // picture. A picture that merely lacks its height prevents this, and so does an empty
        // manifest.
        details.audioOnly = !manifest->representations.isEmpty()
            && std::none_of(manifest->representations.cbegin(), manifest->representations.cend(),
                            [](const DashManifest::Representation &representation) {
                                return representation.kind == DashManifest::Kind::picture;
                            });
    }
    return details;
}

} // namespace StreamProbe
