#include "download/StreamCopy.h"

#include "base/WebAddress.h"
#include "download/DashManifest.h"
#include "download/DirectDownloader.h"
#include "download/DownloadError.h"
#include "download/EngineOutput.h"
#include "base/Errors.h"
#include "download/FilePlacement.h"
#include "download/JobLog.h"
#include "download/SoundCheck.h"
#include "download/ThrottledProxy.h"
#include "base/ProcessRunner.h"
#include "model/LanguageCode.h"
#include "model/Settings.h"
#include "base/TextHelpers.h"
#include "base/UserAgent.h"
#include "base/NetworkAccess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QUuid>

#include <QCoro/QCoroNetworkReply>

#include <algorithm>
#include <cmath>
#include <limits>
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

// The options of every input: the headers, the proxy and the protocols.
QStringList inputOptions(const DownloadJob &job, const QString &httpProxy)
{
    QStringList options{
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
        options << QStringLiteral("-http_proxy") << httpProxy;
    options << QStringLiteral("-protocol_whitelist") << QString::fromLatin1(protocolWhitelist);
    return options;
}

// One stream of FFmpeg's listing of its input.
struct ListedStream
{
    int index = 0;
    bool video = false;   // a video stream, cover pictures too
    bool picture = false; // a video stream that is no cover picture
    bool sound = false;
    int height = 0; // 0: not known
    qint64 bitRate = 0;
    bool isDefault = false;
    QString language;    // as FFmpeg lists it ("deu"); empty when not told
    QList<int> programs; // the variants that hold it
};

// The streams FFmpeg lists for its first input ("Input #0, dash, from …"):
// each "Stream #0:N" line under the "Program" it belongs to (a stream of
// several programs is listed under each), with its "variant_bitrate".
QList<ListedStream> listedStreams(const QString &errorOutput)
{
    static const QRegularExpression streamLine(
        QStringLiteral("^\\s+Stream #0:(\\d+)(?:\\[0x[0-9a-fA-F]+\\])?(?:\\(([^)]*)\\))?: (\\w+): (.*)$"));
    static const QRegularExpression programLine(QStringLiteral("^\\s+Program (\\d+)"));
    static const QRegularExpression variantRate(QStringLiteral("^\\s+variant_bitrate\\s*: (\\d+)\\s*$"));
    static const QRegularExpression size(QStringLiteral(", (\\d+)x(\\d+)(?=[ ,]|$)"));
    static const QRegularExpression rate(QStringLiteral(", (\\d+) kb/s"));
    QList<ListedStream> streams;
    bool inInput = false;
    int program = -1;
    qsizetype last = -1; // the stream whose metadata follows
    for (const QStringView view : QStringView(errorOutput).tokenize(u'\n')) {
        const QString line = view.toString();
        if (line.startsWith(u"Input #")) {
            inInput = line.startsWith(u"Input #0,");
            program = -1;
            last = -1;
            continue;
        }
        // The listing's lines are indented; FFmpeg's other messages may come
        // between them ("[hls @ …] …").
        if (!line.startsWith(u' ')) {
            if (!line.startsWith(u'['))
                inInput = false;
            continue;
        }
        if (!inInput)
            continue;
        if (const QRegularExpressionMatch match = programLine.match(line); match.hasMatch()) {
            program = match.captured(1).toInt();
            last = -1;
        } else if (line.trimmed() == u"No Program") {
            program = -1;
            last = -1;
        } else if (const QRegularExpressionMatch match = streamLine.match(line); match.hasMatch()) {
            const int index = match.captured(1).toInt();
            auto known = std::find_if(streams.begin(), streams.end(),
                                      [index](const ListedStream &stream) { return stream.index == index; });
            if (known == streams.end()) {
                ListedStream stream;
                stream.index = index;
                stream.language = match.captured(2);
                const QString kind = match.captured(3);
                const QString details = match.captured(4);
                stream.video = kind == u"Video";
                stream.picture = stream.video && !details.contains(QLatin1String("(attached pic)"));
                stream.sound = kind == u"Audio";
                if (const QRegularExpressionMatch pixels = size.match(details); pixels.hasMatch())
                    stream.height = pixels.captured(2).toInt();
                if (const QRegularExpressionMatch kilobits = rate.match(details); kilobits.hasMatch())
                    stream.bitRate = kilobits.captured(1).toLongLong() * 1000;
                stream.isDefault = details.contains(QLatin1String("(default)"));
                streams.append(stream);
                known = streams.end() - 1;
            }
            if (program >= 0 && !known->programs.contains(program))
                known->programs.append(program);
            last = known - streams.begin();
        } else if (const QRegularExpressionMatch match = variantRate.match(line); match.hasMatch() && last >= 0) {
            streams[last].bitRate = match.captured(1).toLongLong();
        }
    }
    return streams;
}

// The length a line of FFmpeg's header gives after "Duration: " (hours,
// minutes and seconds); none for "N/A" or a line without one.
std::optional<double> durationOnLine(QStringView line)
{
    static const QLatin1StringView durationLabel("Duration: ");
    const qsizetype at = line.indexOf(durationLabel);
    if (at < 0)
        return std::nullopt;
    const QList<QStringView> pieces = line.mid(at + durationLabel.size(), 11).split(u':', Qt::SkipEmptyParts);
    if (pieces.size() != 3)
        return std::nullopt;
    const std::optional<double> hours = EngineOutput::readNumber(pieces[0]);
    const std::optional<double> minutes = EngineOutput::readNumber(pieces[1]);
    const std::optional<double> seconds = EngineOutput::readNumber(pieces[2]);
    if (!hours || !minutes || !seconds)
        return std::nullopt;
    return *hours * 3600 + *minutes * 60 + *seconds;
}

} // namespace

std::optional<int> heightCap(const DownloadJob &job)
{
    if (const std::optional<int> chosen = job.chosenHeight())
        return chosen;
    return DownloadJob::presetHeight(job.options.quality);
}

const MediaFormat *recordedFormat(const DownloadJob &job)
{
    if (const MediaFormat *chosen = job.chosenFormat(); chosen && chosen->url)
        return chosen;
    if (chosenWebAddress(job))
        return nullptr;
    // The picture the engine would fetch from the same master.
    if (const MediaFormat *picture = job.pictureFormat(); picture && picture->url)
        return picture;
    for (const MediaFormat &format : job.candidate.formats) {
        if (format.url)
            return &format;
    }
    return nullptr;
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
    if (const MediaFormat *format = recordedFormat(job))
        return job.candidate.kind == MediaKind::hls && format->audioURL.has_value();
    return std::any_of(job.candidate.formats.cbegin(), job.candidate.formats.cend(),
                       [](const MediaFormat &format) { return format.audioURL.has_value(); });
}

std::optional<QString> soundLanguage(const DownloadJob &job)
{
    if (!separateSound(job))
        return std::nullopt;
    const MediaFormat *format = recordedFormat(job);
    if (!format || !format->audioLanguage)
        return std::nullopt;
    return LanguageCode::isoTag(*format->audioLanguage);
}

QString fileExtension(const DownloadJob &job)
{
    return job.options.container == VideoContainer::mkv ? QStringLiteral("mkv") : QStringLiteral("mp4");
}

bool choosesStreams(const DownloadJob &job)
{
    if (separateSound(job))
        return false;
    if (job.candidate.kind == MediaKind::dash)
        return true;
    const MediaFormat *format = recordedFormat(job);
    return !format || !format->url || *format->url != sourceAddress(job);
}

namespace {

// An HLS playlist of segments alone, without variants to choose from.
bool isMediaPlaylist(const QString &text)
{
    return text.trimmed().startsWith(QLatin1String("#EXTM3U")) && text.contains(QLatin1String("#EXTINF"))
        && !text.contains(QLatin1String("#EXT-X-STREAM-INF"))
        && !text.contains(QLatin1String("#EXT-X-I-FRAME-STREAM-INF"));
}

// The index of the best of the pictures (the better of two: the first of the
// keys that differ: the height, then the bandwidth, then the order), among
// those within `heightCap` when any is; when none is, the shortest of all
// (as the engine takes it); none when a choice among several would need a
// height or a bandwidth the manifest does not state (only FFmpeg's listing
// tells them then).
std::optional<qsizetype> bestPicture(const QList<DashManifest::Representation> &pictures,
                                     std::optional<int> heightCap)
{
    if (pictures.size() == 1)
        return 0;
    const bool stated =
        std::all_of(pictures.cbegin(), pictures.cend(), [](const DashManifest::Representation &picture) {
            return picture.bandwidth > 0 && picture.height;
        });
    if (!stated)
        return std::nullopt;
    const auto withinCap = [heightCap](const DashManifest::Representation &picture) {
        return heightCap && *picture.height <= *heightCap;
    };
    const bool anyWithinCap = std::any_of(pictures.cbegin(), pictures.cend(), withinCap);
    const bool shortest = heightCap && !anyWithinCap;
    std::optional<qsizetype> best;
    for (qsizetype index = 0; index < pictures.size(); ++index) {
        const DashManifest::Representation &candidate = pictures.at(index);
        if (anyWithinCap && !withinCap(candidate))
            continue;
        if (!best) {
            best = index;
            continue;
        }
        const DashManifest::Representation &kept = pictures.at(*best);
        if (candidate.height != kept.height) {
            if (shortest ? *candidate.height < *kept.height : *candidate.height > *kept.height)
                best = index;
        } else if (candidate.bandwidth > kept.bandwidth) {
            best = index;
        }
    }
    return best;
}

// A sound a manifest offers beside the chosen picture.
struct SoundOffer
{
    int stream = 0; // FFmpeg's index
    std::optional<QString> language;
    bool main = false;
    bool own = false; // the chosen picture's own sound
    qint64 bandwidth = 0;
};

// The index of the sound to keep among `offers`: those in the first of
// `languages` that any of them speaks, of those the ones marked main, of
// those the picture's own, and of those the higher bandwidth, then the
// first. None when that last choice needs a bandwidth the manifest does not
// state.
std::optional<qsizetype> chosenSound(const QList<SoundOffer> &offers, const QStringList &languages)
{
    QList<qsizetype> left;
    for (qsizetype index = 0; index < offers.size(); ++index)
        left.append(index);
    // Narrows what is left to those that pass, when any does.
    const auto narrow = [&left, &offers](const auto &passes) {
        QList<qsizetype> passing;
        for (const qsizetype index : std::as_const(left)) {
            if (passes(offers.at(index)))
                passing.append(index);
        }
        if (passing.isEmpty())
            return false;
        left = passing;
        return true;
    };
    for (const QString &wanted : languages) {
        if (narrow([&wanted](const SoundOffer &offer) {
                return offer.language && LanguageCode::matches(*offer.language, wanted);
            }))
            break;
    }
    narrow([](const SoundOffer &offer) { return offer.main; });
    narrow([](const SoundOffer &offer) { return offer.own; });
    if (left.size() == 1)
        return left.first();
    if (!std::all_of(left.cbegin(), left.cend(), [&offers](qsizetype index) { return offers.at(index).bandwidth > 0; }))
        return std::nullopt;
    qsizetype best = left.first();
    for (const qsizetype index : std::as_const(left)) {
        if (offers.at(index).bandwidth > offers.at(best).bandwidth)
            best = index;
    }
    return best;
}

} // namespace

TextReading readStreams(const DownloadJob &job, const QString &text)
{
    if (job.candidate.kind == MediaKind::hls) {
        TextReading reading;
        reading.tells = isMediaPlaylist(text);
        return reading;
    }
    const std::optional<DashManifest> manifest = DashManifest::read(text);
    if (!manifest)
        return {};
    TextReading reading;
    reading.live = manifest->live;
    reading.duration = manifest->duration;
    const std::optional<QList<DashManifest::Stream>> streams = manifest->streams();
    if (!streams || streams->isEmpty())
        return reading;
    QList<ToldStream> told;
    QList<int> pictures;
    QList<int> sounds;
    for (qsizetype index = 0; index < streams->size(); ++index) {
        const DashManifest::Stream &stream = streams->at(index);
        const DashManifest::Representation &representation = manifest->representations.at(stream.representation);
        told.append(ToldStream{stream.picture, stream.picture ? representation.height : std::nullopt});
        (stream.picture ? pictures : sounds).append(int(index));
    }
    if (pictures.size() <= 1 && sounds.size() <= 1) {
        reading.tells = true;
        reading.streams = told;
        return reading;
    }
    StreamChoice choice;
    std::optional<qsizetype> pictureRepresentation;
    if (!pictures.isEmpty()) {
        QList<DashManifest::Representation> offered;
        for (const int index : std::as_const(pictures))
            offered.append(manifest->representations.at(streams->at(index).representation));
        const std::optional<qsizetype> picture = bestPicture(offered, heightCap(job));
        if (!picture)
            return reading;
        choice.video = pictures.at(*picture);
        pictureRepresentation = streams->at(*choice.video).representation;
    }
    // The sounds of their own, and the chosen picture's own sound; not that
    // of another picture.
    QList<SoundOffer> offers;
    for (const int index : std::as_const(sounds)) {
        const qsizetype from = streams->at(index).representation;
        const DashManifest::Representation &representation = manifest->representations.at(from);
        const bool own = pictureRepresentation == from;
        if (representation.kind == DashManifest::Kind::picture && !own)
            continue;
        offers.append(SoundOffer{index, representation.language, representation.main, own, representation.bandwidth});
    }
    if (!offers.isEmpty()) {
        const std::optional<qsizetype> sound = chosenSound(offers, job.options.audioLanguageCodes());
        if (!sound)
            return reading;
        choice.audio = offers.at(*sound).stream;
    }
    reading.tells = true;
    reading.choice = choice;
    reading.streams = told;
    return reading;
}

QCoro::Task<std::optional<QString>> sourceText(DownloadJob job, QUrl source, NetworkAccess::Route route,
                                               CancellationToken token)
{
    NetworkAccess network([route] { return route; });
    QNetworkRequest request(source);
    request.setTransferTimeout(int(sourceTextTimeout.count()));
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setRawHeader("User-Agent", safariUserAgent().toUtf8());
    request.setRawHeader("Referer", headerValue(job.candidate.pageURL.toString(QUrl::FullyEncoded)).toUtf8());
    const std::unique_ptr<QNetworkReply> reply(network.get(request));
    const QPointer<QNetworkReply> guarded(reply.get());
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                     [guarded](qint64 received, qint64 total) {
                         if (guarded && (received > sourceTextLimit || total > sourceTextLimit))
                             guarded->abort();
                     });
    const CancellationToken::Registration onCancel(token, [guarded] {
        QMetaObject::invokeMethod(
            guarded,
            [guarded] {
                if (guarded)
                    guarded->abort();
            },
            Qt::QueuedConnection);
    });
    co_await qCoro(reply.get()).waitForFinished();
    if (reply->error() != QNetworkReply::NoError || token.isCancelled())
        co_return std::nullopt;
    const QByteArray body = reply->readAll();
    if (body.size() > sourceTextLimit)
        co_return std::nullopt;
    co_return QString::fromUtf8(body);
}

bool keptTheChosenStreams(const QString &errorOutput, std::optional<int> heightCap,
                          const std::optional<StreamChoice> &mapped, const QStringList &languages)
{
    const std::optional<StreamChoice> chosen = chooseStreams(errorOutput, heightCap, languages);
    if (!chosen)
        return true;
    if (mapped)
        return *mapped == *chosen;
    // Every picture and sound was kept (covers too): right when the listing
    // holds no other than the chosen ones.
    const QList<ListedStream> streams = listedStreams(errorOutput);
    const qsizetype kept = std::count_if(streams.cbegin(), streams.cend(), [](const ListedStream &stream) {
        return stream.sound || stream.video;
    });
    return kept == qsizetype(chosen->video.has_value()) + qsizetype(chosen->audio.has_value());
}

namespace {

// Streams as the log names them: "0:1 video 720p", "0:2 audio (deu)".
QString describedStreams(const QList<ListedStream> &streams)
{
    QStringList parts;
    for (const ListedStream &stream : streams) {
        QString part = QStringLiteral("0:%1 ").arg(stream.index);
        if (stream.sound)
            part += QStringLiteral("audio");
        else if (!stream.picture)
            part += QStringLiteral("cover");
        else if (stream.height > 0)
            part += QStringLiteral("video %1p").arg(stream.height);
        else
            part += QStringLiteral("video");
        if (!stream.language.isEmpty())
            part += QStringLiteral(" (%1)").arg(stream.language);
        parts << part;
    }
    return parts.join(QStringLiteral(", "));
}

QString describedStreams(const QList<ToldStream> &streams)
{
    QStringList parts;
    for (qsizetype index = 0; index < streams.size(); ++index) {
        const ToldStream &stream = streams.at(index);
        QString part = QStringLiteral("0:%1 ").arg(index);
        if (!stream.picture)
            part += QStringLiteral("audio");
        else if (stream.height)
            part += QStringLiteral("video %1p").arg(*stream.height);
        else
            part += QStringLiteral("video");
        parts << part;
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace

std::optional<QString> whyCopyAgain(const QString &errorOutput, const TextReading &told, std::optional<int> heightCap)
{
    QList<ListedStream> listed = listedStreams(errorOutput);
    listed.removeIf([](const ListedStream &stream) { return !stream.video && !stream.sound; });
    if (listed.isEmpty())
        return std::nullopt;
    std::sort(listed.begin(), listed.end(),
              [](const ListedStream &a, const ListedStream &b) { return a.index < b.index; });
    if (told.streams.isEmpty()) {
        if (keptTheChosenStreams(errorOutput, heightCap, std::nullopt))
            return std::nullopt;
        return QCoreApplication::translate("StreamCopy",
                                           "la playlist doveva avere un solo video e un solo audio, ma FFmpeg vi "
                                           "ha trovato %1")
            .arg(describedStreams(listed));
    }
    bool same = listed.size() == told.streams.size();
    for (qsizetype index = 0; same && index < listed.size(); ++index) {
        const ListedStream &stream = listed.at(index);
        const ToldStream &expected = told.streams.at(index);
        same = stream.index == index && (expected.picture ? stream.picture : stream.sound)
            && (!expected.height || stream.height <= 0 || stream.height == *expected.height);
    }
    if (same)
        return std::nullopt;
    return QCoreApplication::translate("StreamCopy", "il manifest annunciava %1, ma FFmpeg ha trovato %2")
        .arg(describedStreams(told.streams), describedStreams(listed));
}

QString secondCopyNote(const QString &reason, const std::optional<StreamChoice> &choice)
{
    QStringList kept;
    if (choice && choice->video)
        kept << QStringLiteral("0:%1").arg(*choice->video);
    if (choice && choice->audio)
        kept << QStringLiteral("0:%1").arg(*choice->audio);
    const QString streams = kept.isEmpty()
        ? QCoreApplication::translate("StreamCopy", "ogni video e audio")
        : QCoreApplication::translate("StreamCopy", "i flussi %1").arg(kept.join(QStringLiteral(", ")));
    return QCoreApplication::translate("StreamCopy",
                                       "la copia è rifatta perché %1. Questa copia tiene %2, come li sceglie "
                                       "l'elenco di FFmpeg.")
        .arg(reason, streams);
}

QStringList probeArguments(const DownloadJob &job, const QUrl &source, const QString &httpProxy)
{
    // The start of each variant tells its picture's size; FFmpeg would
    // otherwise read up to 5 MB of each, which the copy reads again.
    return QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin")} + inputOptions(job, httpProxy)
        + QStringList{QStringLiteral("-probesize"), QString::number(listingProbeBytes), QStringLiteral("-i"),
                      source.toString(QUrl::FullyEncoded)};
}

std::optional<StreamChoice> chooseStreams(const QString &errorOutput, std::optional<int> heightCap,
                                          const QStringList &languages)
{
    const QList<ListedStream> streams = listedStreams(errorOutput);
    // The place of a sound's language among the wanted ones; after them
    // every other.
    const auto languageRank = [&languages](const ListedStream &stream) {
        for (qsizetype rank = 0; rank < languages.size(); ++rank) {
            if (LanguageCode::matches(stream.language, languages.at(rank)))
                return rank;
        }
        return languages.size();
    };
    // The better of two streams: the first of the keys that differ wins.
    const auto better = [&languageRank](const ListedStream &a, const ListedStream &b, bool byHeight) {
        if (byHeight && a.height != b.height)
            return a.height > b.height;
        if (!byHeight && languageRank(a) != languageRank(b))
            return languageRank(a) < languageRank(b);
        if (!byHeight && a.isDefault != b.isDefault)
            return a.isDefault;
        if (a.bitRate != b.bitRate)
            return a.bitRate > b.bitRate;
        return a.index < b.index;
    };
    // A picture has sound when a sound shares its variant (its program), or
    // either is in none. Where any has, one without is not taken.
    const auto hasSound = [&streams](const ListedStream &picture) {
        return std::any_of(streams.cbegin(), streams.cend(), [&picture](const ListedStream &sound) {
            return sound.sound
                && (picture.programs.isEmpty() || sound.programs.isEmpty()
                    || std::any_of(sound.programs.cbegin(), sound.programs.cend(),
                                   [&picture](int program) { return picture.programs.contains(program); }));
        });
    };
    const bool anyPictureWithSound = std::any_of(streams.cbegin(), streams.cend(), [&hasSound](const ListedStream &stream) {
        return stream.picture && hasSound(stream);
    });
    const auto offered = [&hasSound, anyPictureWithSound](const ListedStream &stream) {
        return stream.picture && (!anyPictureWithSound || hasSound(stream));
    };
    const bool anyWithinCap = std::any_of(streams.cbegin(), streams.cend(), [heightCap, &offered](const ListedStream &stream) {
        return offered(stream) && heightCap && stream.height > 0 && stream.height <= *heightCap;
    });
    // None within the cap: the shortest above it, as the engine takes it.
    const bool shortest = heightCap && !anyWithinCap;
    const ListedStream *picture = nullptr;
    for (const ListedStream &stream : streams) {
        if (!offered(stream))
            continue;
        if (anyWithinCap && (stream.height <= 0 || stream.height > *heightCap))
            continue;
        if (!picture) {
            picture = &stream;
        } else if (shortest && stream.height != picture->height) {
            if (stream.height < picture->height)
                picture = &stream;
        } else if (better(stream, *picture, true)) {
            picture = &stream;
        }
    }
    const auto inVariant = [picture](const ListedStream &stream) {
        return std::any_of(stream.programs.cbegin(), stream.programs.cend(),
                           [picture](int program) { return picture->programs.contains(program); });
    };
    const bool variantHasSound =
        picture && std::any_of(streams.cbegin(), streams.cend(), [&inVariant](const ListedStream &stream) {
            return stream.sound && inVariant(stream);
        });
    const ListedStream *sound = nullptr;
    for (const ListedStream &stream : streams) {
        if (!stream.sound || (variantHasSound && !inVariant(stream)))
            continue;
        if (!sound || better(stream, *sound, false))
            sound = &stream;
    }
    if (!picture && !sound)
        return std::nullopt;
    StreamChoice choice;
    if (picture)
        choice.video = picture->index;
    if (sound)
        choice.audio = sound->index;
    return choice;
}

QStringList ffmpegArguments(const DownloadJob &job, const QUrl &source, const QString &workingFile,
                            const QString &httpProxy, const std::optional<StreamChoice> &choice)
{
    QStringList arguments{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-y")};
    const QStringList options = inputOptions(job, httpProxy);
    arguments << options << QStringLiteral("-i") << source.toString(QUrl::FullyEncoded);
    const std::optional<QUrl> audio = separateSound(job);
    if (audio) {
        // The second input takes the same headers and limits as the first.
        arguments << options << QStringLiteral("-i") << audio->toString(QUrl::FullyEncoded);
        arguments << QStringLiteral("-map") << QStringLiteral("0:v?") << QStringLiteral("-map")
                  << QStringLiteral("1:a?");
    } else if (choice && (choice->video || choice->audio)) {
        if (choice->video)
            arguments << QStringLiteral("-map") << QStringLiteral("0:%1").arg(*choice->video);
        if (choice->audio)
            arguments << QStringLiteral("-map") << QStringLiteral("0:%1").arg(*choice->audio);
    } else {
        arguments << QStringLiteral("-map") << QStringLiteral("0:v?") << QStringLiteral("-map")
                  << QStringLiteral("0:a?");
    }
    arguments << QStringLiteral("-c") << QStringLiteral("copy");
    // The sound read apart comes without the language the master names for
    // it (FFmpeg's file would say "und").
    if (const std::optional<QString> language = soundLanguage(job))
        arguments << QStringLiteral("-metadata:s:a:0") << QStringLiteral("language=") + *language;
    if (fileExtension(job) == u"mp4")
        arguments << QStringLiteral("-movflags") << QStringLiteral("+faststart");
    arguments << QStringLiteral("-progress") << QStringLiteral("pipe:1") << QStringLiteral("-nostats") << workingFile;
    return arguments;
}

std::optional<QUrl> ffmpegProxy(const NetworkSettings &network)
{
    const NetworkAccess::Route route = network.proxyRoute();
    if (route.isDirect())
        return std::nullopt;
    if (const std::optional<QUrl> http = route.httpProxyAddress())
        return http;
    // A text that names no proxy at all is refused as every request of ours
    // refuses it; a proxy of another kind is one FFmpeg cannot use.
    throw GenericError(route.refusesTheText() ? route.refusal() : unusableProxyMessage());
}

ThrottledProxy::UpstreamTrouble proxyTrouble(const QString &errorOutput, const QUrl &proxy)
{
    using Trouble = ThrottledProxy::UpstreamTrouble;
    if (errorOutput.contains(QLatin1String("HTTP error 407")))
        return Trouble::refused;
    // FFmpeg names what it connects to as "tcp://host:port"; with a proxy
    // that is the proxy, always.
    const QString authority = proxy.adjusted(QUrl::RemoveUserInfo).authority();
    if (errorOutput.contains(QStringLiteral("Connection to tcp://%1 failed").arg(authority), Qt::CaseInsensitive)
        || errorOutput.contains(QStringLiteral("Failed to resolve hostname %1:").arg(proxy.host()),
                                Qt::CaseInsensitive))
        return Trouble::unreachable;
    return Trouble::none;
}

QString proxyTroubleMessage(ThrottledProxy::UpstreamTrouble trouble, const QUrl &proxy)
{
    const QString name = proxy.adjusted(QUrl::RemoveUserInfo).authority();
    if (trouble == ThrottledProxy::UpstreamTrouble::refused) {
        return QCoreApplication::translate("StreamCopy",
                                           "Il proxy %1 ha rifiutato il nome utente o la password: il flusso non è "
                                           "stato scaricato. Correggili nelle Impostazioni › Avanzate.")
            .arg(name);
    }
    return QCoreApplication::translate("StreamCopy",
                                       "Impossibile collegarsi al proxy %1: il flusso non è stato scaricato. "
                                       "Controlla che il proxy sia attivo e il suo indirizzo nelle Impostazioni › "
                                       "Avanzate.")
        .arg(name);
}

QStringList variablesLeftOutBehindTheRelay()
{
    return {QStringLiteral("no_proxy"), QStringLiteral("NO_PROXY")};
}

QString noProxyList()
{
    // An empty variable names no host: a set NO_PROXY then counts.
    const QString lower = qEnvironmentVariable("no_proxy");
    if (!QString(lower).remove(u',').trimmed().isEmpty())
        return lower;
    return qEnvironmentVariable("NO_PROXY");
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
    if (const std::optional<double> length = durationOnLine(line))
        duration.set(*length);
}

std::optional<double> recordedTime(const QString &line)
{
    static const QLatin1StringView timePrefix("out_time_us=");
    if (!line.startsWith(timePrefix))
        return std::nullopt;
    const std::optional<double> microseconds = EngineOutput::readNumber(QStringView(line).mid(timePrefix.size()));
    if (!microseconds || !std::isfinite(*microseconds) || *microseconds < 0)
        return std::nullopt;
    return *microseconds / 1'000'000.0;
}

std::optional<double> inputDuration(const QString &errorOutput)
{
    bool inFirstInput = false;
    for (const QStringView line : QStringView(errorOutput).tokenize(u'\n')) {
        if (line.startsWith(u"Input #") || line.startsWith(u"Output #")) {
            inFirstInput = line.startsWith(u"Input #0,");
            continue;
        }
        if (inFirstInput && line.trimmed().startsWith(u"Duration: "))
            return durationOnLine(line);
    }
    return std::nullopt;
}

std::optional<double> announcedDuration(const TextReading &told, const QString &errorOutput)
{
    if (told.live)
        return std::nullopt;
    if (told.duration)
        return told.duration;
    return inputDuration(errorOutput);
}

bool recordedTooLittle(std::optional<double> recorded, std::optional<double> announced)
{
    if (!announced || !(*announced > 0))
        return false;
    return recorded.value_or(0) < leastRecordedShare * *announced;
}

QString recordedTooLittleMessage(double recorded, double announced)
{
    return QCoreApplication::translate("StreamCopy",
                                       "Il flusso non è stato copiato per intero: ne sono stati registrati %1 su %2. "
                                       "Riprova più tardi, o installa yt-dlp per scaricarlo.")
        .arg(formatDuration(recorded), formatDuration(announced));
}

bool inputEndedEarly(const QString &errorOutput)
{
    // FFmpeg says so of every answer without a length that a closed
    // connection ends; "should be" then names the largest 64-bit number.
    static const QRegularExpression endedEarly(QStringLiteral("Stream ends prematurely at (\\d+), should be (\\d+)"));
    for (QRegularExpressionMatchIterator matches = endedEarly.globalMatch(errorOutput); matches.hasNext();) {
        const QRegularExpressionMatch match = matches.next();
        bool announced = false;
        const qulonglong length = match.captured(2).toULongLong(&announced);
        if (announced && length != std::numeric_limits<quint64>::max() && match.captured(1).toULongLong() < length)
            return true;
    }
    return false;
}

QString inputEndedEarlyMessage()
{
    return QCoreApplication::translate("StreamCopy",
                                       "Il flusso non è stato copiato per intero: la sorgente si è interrotta prima "
                                       "della fine. Riprova più tardi, o installa yt-dlp per scaricarlo.");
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

bool wroteNoSound(const QString &errorOutput)
{
    // "video:891kB audio:0kB subtitle:0kB … muxing overhead: …" (newer
    // FFmpeg counts in KiB).
    static const QRegularExpression emptySound(QStringLiteral("(?:^|\\s)audio:0(?:kB|KiB)\\s.*muxing overhead"),
                                               QRegularExpression::MultilineOption);
    return SoundCheck::read(errorOutput).soundWritten && emptySound.match(errorOutput).hasMatch();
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
    const std::optional<QUrl> proxy = StreamCopy::ffmpegProxy(network);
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
    // FFmpeg has no speed limit of its own, and reads "no_proxy" its own way
    // (the lower-case variable alone, without ports): under a limit, or
    // through a proxy with a "no_proxy" list, it reads through a relay that
    // holds the limit and sends each request the way the route says, around
    // the proxy for the hosts the list names (noProxyList()). FFmpeg then
    // gets no "no_proxy": it would go around the relay for those hosts.
    std::unique_ptr<ThrottledProxy> relay;
    QStringList leftOutVariables;
    const QString noProxy = StreamCopy::noProxyList();
    const std::optional<qint64> bytesPerSecond = network.bytesPerSecond();
    if (bytesPerSecond || (proxy && !noProxy.isEmpty())) {
        relay = std::make_unique<ThrottledProxy>(bytesPerSecond, network.proxyRoute().except(noProxy),
                                                 ThrottledProxy::Options{});
        leftOutVariables = StreamCopy::variablesLeftOutBehindTheRelay();
    }
    const QString httpProxy = relay ? relay->address() : proxy ? proxy->toString(QUrl::FullyEncoded) : QString();
    // What the proxy of the settings did to a failed run, as the relay saw
    // it or as FFmpeg tells it.
    const auto proxyTrouble = [&relay, &proxy](const ProcessRunner::Output &output) {
        if (relay)
            return relay->upstreamTrouble();
        return proxy ? StreamCopy::proxyTrouble(output.stderr, *proxy) : ThrottledProxy::UpstreamTrouble::none;
    };

    auto duration = std::make_shared<LockedValue<std::optional<double>>>(job.candidate.duration);
    // The time the run recorded, as its last progress line says.
    auto recorded = std::make_shared<LockedValue<std::optional<double>>>(std::nullopt);
    const ProcessRunner::LineCallback onLine = [duration, recorded, progress](const QString &line) {
        StreamCopy::parseFFmpegProgress(line, *duration, progress);
        if (const std::optional<double> seconds = StreamCopy::recordedTime(line))
            recorded->set(seconds);
    };
    // A source that may hold several pictures: its own text most often tells
    // what it holds, else FFmpeg opens it once to list it. Either way the
    // copy keeps the chosen picture and its sound. When the listing shows
    // nothing, the copy keeps what FFmpeg finds (and fails as it fails).
    const std::optional<int> cap = StreamCopy::heightCap(job);
    const QStringList languages = job.options.audioLanguageCodes();
    std::optional<StreamCopy::StreamChoice> choice;
    StreamCopy::TextReading told;
    bool checkTheChoice = false;
    if (StreamCopy::choosesStreams(job)) {
        QCoro::Task<std::optional<QString>> reading = StreamCopy::sourceText(job, source, network.proxyRoute().except(noProxy), token);
        const std::optional<QString> text = co_await std::move(reading);
        token.throwIfCancelled();
        if (text)
            told = StreamCopy::readStreams(job, *text);
        if (told.tells) {
            choice = told.choice;
            checkTheChoice = true;
        } else {
            const QStringList probe = StreamCopy::probeArguments(job, source, httpProxy);
            // Tasks are made in statements of their own: temporaries inside a
            // co_await expression are not safe with every compiler.
            QCoro::Task<ProcessRunner::Output> listing =
                ProcessRunner::run(ffmpeg.toLocalFile(), probe, false, onLine, token, 0, leftOutVariables);
            const ProcessRunner::Output listed = co_await std::move(listing);
            token.throwIfCancelled();
            appendToLog(job.logFile, ffmpeg, probe, listed);
            choice = StreamCopy::chooseStreams(listed.stderr, cap, languages);
            if (const ThrottledProxy::UpstreamTrouble trouble = proxyTrouble(listed);
                !choice && trouble != ThrottledProxy::UpstreamTrouble::none)
                throw DownloadError::tool(StreamCopy::proxyTroubleMessage(trouble, *proxy));
        }
    }
    ProcessRunner::Output output;
    ThrottledProxy::UpstreamTrouble trouble = ThrottledProxy::UpstreamTrouble::none;
    std::optional<QString> note; // why this run is made again, for the log
    for (;;) {
        const QStringList arguments = StreamCopy::ffmpegArguments(job, source, workingFile, httpProxy, choice);
        recorded->set(std::nullopt);
        QCoro::Task<ProcessRunner::Output> running =
            ProcessRunner::run(ffmpeg.toLocalFile(), arguments, false, onLine, token, 0, leftOutVariables);
        output = co_await std::move(running);
        trouble = proxyTrouble(output);
        token.throwIfCancelled();
        appendToLog(job.logFile, ffmpeg, arguments, output, nullptr, note);
        // The text told what FFmpeg found but once in a while: the copy then
        // keeps what the listing of its input chooses, in a second run.
        if (!checkTheChoice || output.status != 0)
            break;
        checkTheChoice = false;
        const std::optional<QString> reason = StreamCopy::whyCopyAgain(output.stderr, told, cap);
        if (!reason)
            break;
        choice = StreamCopy::chooseStreams(output.stderr, cap, languages);
        note = StreamCopy::secondCopyNote(*reason, choice);
        QFile::remove(workingFile);
    }
    relay.reset();
    // FFmpeg skips a segment it cannot read (a refused protocol, an HTTP
    // error), or stops where its input ended early, and ends well with a
    // shorter file.
    const bool missedSegment = StreamCopy::missedSegment(output.stderr);
    const bool endedEarly = StreamCopy::inputEndedEarly(output.stderr);
    const std::optional<double> announced = StreamCopy::announcedDuration(told, output.stderr);
    const std::optional<double> recordedTime = recorded->get();
    const bool tooLittle = StreamCopy::recordedTooLittle(recordedTime, announced);
    // A proxy that could not be reached or refused its credentials is the
    // failure's cause, whatever FFmpeg says of the server.
    if ((output.status != 0 || missedSegment || endedEarly || tooLittle)
        && trouble != ThrottledProxy::UpstreamTrouble::none) {
        QFile::remove(workingFile);
        throw DownloadError::tool(StreamCopy::proxyTroubleMessage(trouble, *proxy));
    }
    if (output.status != 0) {
        QFile::remove(workingFile);
        throw DownloadError::tool(output.errorMessage());
    }
    if (missedSegment) {
        QFile::remove(workingFile);
        throw DownloadError::tool(StreamCopy::missedSegmentMessage());
    }
    if (endedEarly) {
        QFile::remove(workingFile);
        throw DownloadError::tool(StreamCopy::inputEndedEarlyMessage());
    }
    if (tooLittle) {
        QFile::remove(workingFile);
        throw DownloadError::tool(StreamCopy::recordedTooLittleMessage(recordedTime.value_or(0), *announced));
    }
    // A copy without the sound the stream has is no copy of the video.
    if (StreamCopy::lostSound(output.stderr, StreamCopy::offersSeparateSound(job))) {
        QFile::remove(workingFile);
        throw DownloadError::tool(SoundCheck::lostSoundMessage());
    }
    if (StreamCopy::wroteNoSound(output.stderr)) {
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
