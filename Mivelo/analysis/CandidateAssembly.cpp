#include "analysis/CandidateAssembly.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

// The last non-empty component of the address's decoded path.
QString lastComponent(const QUrl &url)
{
    const QStringList parts = url.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.isEmpty() ? QString() : parts.last();
}

// Where the extension's dot stands in a component, or -1. A leading dot
// (".hidden") starts no extension.
qsizetype extensionDot(const QString &component)
{
    const qsizetype dot = component.lastIndexOf(QLatin1Char('.'));
    return dot > 0 && dot < component.size() - 1 ? dot : -1;
}

std::optional<QString> nonEmptyTrimmed(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
}

// The container group of a file: host and path without extension, lower case;
// "www." and the query take no part.
QString containerKey(const QUrl &url)
{
    QString path = url.path(QUrl::FullyDecoded);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot > slash + 1)
        path.truncate(dot);
    return (url.host(QUrl::FullyDecoded) + path).toLower();
}

MediaCandidate fileCandidate(const QUrl &mediaURL, MediaKind kind, const QUrl &analysedURL)
{
    MediaCandidate candidate;
    candidate.title = CandidateAssembly::fileName(mediaURL);
    candidate.pageURL = analysedURL;
    candidate.mediaURL = mediaURL;
    candidate.kind = kind;
    candidate.origin = MediaOrigin::html;
    candidate.height = CandidateAssembly::heightHint(mediaURL.toString(QUrl::FullyEncoded));
    candidate.fileExtension = CandidateAssembly::fileExtension(mediaURL);
    return candidate;
}

} // namespace

QString CandidateAssembly::fileName(const QUrl &url)
{
    const QString component = lastComponent(url);
    const qsizetype dot = extensionDot(component);
    return dot < 0 ? component : component.left(dot);
}

std::optional<QString> CandidateAssembly::fileExtension(const QUrl &url)
{
    const QString component = lastComponent(url);
    const qsizetype dot = extensionDot(component);
    if (dot < 0)
        return std::nullopt;
    return component.mid(dot + 1).toLower();
}

MediaCandidate CandidateAssembly::pageMediaCandidate(const QUrl &mediaURL, MediaKind kind, const QUrl &analysedURL)
{
    return fileCandidate(mediaURL, kind, analysedURL);
}

MediaCandidate CandidateAssembly::scannedCandidate(const HTMLMediaScanner::Found &found,
                                                   const std::optional<QString> &pageTitle,
                                                   const std::optional<QUrl> &thumbnail, const QUrl &analysedURL)
{
    MediaCandidate candidate = fileCandidate(found.url, found.kind, analysedURL);
    if (const auto title = nonEmptyTrimmed(pageTitle))
        candidate.title = *title;
    candidate.thumbnailURL = thumbnail;
    return candidate;
}

MediaFormat CandidateAssembly::sourceFormat(const HTMLMediaScanner::Source &source)
{
    const QUrl url = source.url.toUrl();
    MediaFormat format;
    format.id = source.url.text();
    if (source.height)
        format.label = QString::number(*source.height) + QLatin1Char('p');
    else if (source.label)
        format.label = *source.label;
    else
        format.label = fileName(url);
    format.height = source.height;
    format.ext = fileExtension(url);
    format.hasVideo = !source.isAudio;
    format.hasAudio = true;
    format.url = url;
    return format;
}

CandidateAssembly::Video CandidateAssembly::videoCandidate(const QList<HTMLMediaScanner::Source> &sources,
                                                           const std::optional<QString> &pageTitle,
                                                           const std::optional<QUrl> &thumbnail,
                                                           const QUrl &analysedURL)
{
    Q_ASSERT(!sources.isEmpty());
    // A stream is the video; the files beside it are its fall-backs.
    std::optional<MediaKind> streamKind;
    for (const MediaKind kind : {MediaKind::hls, MediaKind::dash}) {
        const bool present = std::any_of(sources.cbegin(), sources.cend(),
                                         [kind](const HTMLMediaScanner::Source &source) { return source.kind == kind; });
        if (present && !streamKind)
            streamKind = kind;
    }

    Video video;
    if (streamKind) {
        const auto stream = std::find_if(sources.cbegin(), sources.cend(), [&](const HTMLMediaScanner::Source &source) {
            return source.kind == *streamKind;
        });
        video.candidate = scannedCandidate({stream->url, stream->kind, QStringLiteral("tag")}, pageTitle, thumbnail,
                                           analysedURL);
        if (stream->height)
            video.candidate.height = stream->height;
        for (const HTMLMediaScanner::Source &source : sources) {
            if (source.url.text() != stream->url.text())
                video.otherAddresses.append(source.url);
        }
        return video;
    }

    // Files: one per height (or, without one, per name), in the preferred
    // container; the others are other forms of the same quality.
    QList<HTMLMediaScanner::Source> files;
    for (const HTMLMediaScanner::Source &source : sources) {
        const auto same = std::find_if(files.begin(), files.end(), [&](const HTMLMediaScanner::Source &kept) {
            if (kept.height || source.height)
                return kept.height == source.height;
            return fileName(kept.url.toUrl()).compare(fileName(source.url.toUrl()), Qt::CaseInsensitive) == 0;
        });
        if (same == files.end()) {
            files.append(source);
            continue;
        }
        MediaCandidate keptFile;
        keptFile.fileExtension = fileExtension(same->url.toUrl());
        MediaCandidate newFile;
        newFile.fileExtension = fileExtension(source.url.toUrl());
        video.otherAddresses.append(extensionRank(newFile) < extensionRank(keptFile) ? same->url : source.url);
        if (extensionRank(newFile) < extensionRank(keptFile))
            *same = source;
    }
    // Tallest first; those of unknown height after them, in page order.
    std::stable_sort(files.begin(), files.end(), [](const HTMLMediaScanner::Source &a, const HTMLMediaScanner::Source &b) {
        return a.height.value_or(-1) > b.height.value_or(-1);
    });

    const HTMLMediaScanner::Source &best = files.constFirst();
    video.candidate = scannedCandidate({best.url, best.kind, QStringLiteral("tag")}, pageTitle, thumbnail, analysedURL);
    if (best.height)
        video.candidate.height = best.height;
    if (files.size() > 1) {
        QHash<QString, int> labels;
        for (const HTMLMediaScanner::Source &file : std::as_const(files)) {
            video.candidate.formats.append(sourceFormat(file));
            ++labels[video.candidate.formats.constLast().label];
        }
        // Two files of one name are told apart by their container.
        for (MediaFormat &format : video.candidate.formats) {
            if (labels.value(format.label) > 1 && format.ext)
                format.label += QStringLiteral(" \u00B7 ") + format.ext->toUpper();
        }
    }
    return video;
}

MediaCandidate CandidateAssembly::embedCandidate(const QUrl &embedURL, const QUrl &analysedURL)
{
    MediaCandidate candidate;
    candidate.title = tr("Video incorporato · %1").arg(embedURL.host(QUrl::FullyDecoded));
    candidate.pageURL = analysedURL;
    candidate.mediaURL = embedURL;
    candidate.kind = MediaKind::extractor;
    candidate.origin = MediaOrigin::html;
    return candidate;
}

MediaCandidate CandidateAssembly::webViewCandidate(const QUrl &mediaURL, MediaKind kind,
                                                   const std::optional<QString> &pageTitle,
                                                   const std::optional<QString> &mediaTitle,
                                                   const std::optional<QUrl> &thumbnail, const QUrl &analysedURL)
{
    MediaCandidate candidate = fileCandidate(mediaURL, kind, analysedURL);
    candidate.origin = MediaOrigin::webview;
    const QString title = (pageTitle ? *pageTitle : mediaTitle.value_or(QString())).trimmed();
    if (!title.isEmpty())
        candidate.title = title;
    candidate.thumbnailURL = thumbnail;
    return candidate;
}

const QStringList &CandidateAssembly::heightPatterns()
{
    static const QStringList patterns = {
        QStringLiteral("(\\d{3,4})[pP](?:\\D|$)"),
        QStringLiteral("\\d{3,4}x(\\d{3,4})"),
        QStringLiteral("[_\\-/](\\d{3,4})\\.(?:mp4|webm|m3u8)"),
    };
    return patterns;
}

std::optional<int> CandidateAssembly::heightHint(const QString &text)
{
    for (const QString &pattern : heightPatterns()) {
        const QStringList found = HTMLMediaScanner::matches(pattern, text, 1);
        if (found.isEmpty())
            continue;
        bool ok = false;
        const int height = found.first().toInt(&ok);
        if (ok && height >= 144 && height <= 4320)
            return height;
    }
    return std::nullopt;
}

QString CandidateAssembly::fileHostingNote(const QStringList &hosts)
{
    return tr("Il video di questa pagina sta su un servizio di file hosting (%1). Mivelo non lo scarica da qui: "
              "il lettore della pagina mostra solo un'anteprima e il file intero si scarica dal sito del "
              "servizio, di solito con un account.")
        .arg(hosts.join(QStringLiteral(", ")));
}

MediaFormat CandidateAssembly::variantFormat(const HLSPlaylist::Variant &variant,
                                             const std::optional<HLSPlaylist::AudioRendition> &audio)
{
    const bool soundOnly = HLSPlaylist::isAudioOnly(variant);
    QString label = soundOnly        ? tr("Solo audio")
                    : variant.height ? QString::number(*variant.height) + QLatin1Char('p')
                                     : tr("Variante");
    if (variant.bandwidth)
        label += QStringLiteral(" · %1 kbps").arg(*variant.bandwidth / 1000);
    MediaFormat format;
    format.id = variant.url.toString(QUrl::FullyEncoded);
    format.label = label;
    if (variant.height)
        format.height = int(*variant.height);
    format.ext = soundOnly ? QStringLiteral("m4a") : QStringLiteral("mp4");
    format.hasVideo = !soundOnly;
    format.hasAudio = !HLSPlaylist::isSilent(variant);
    format.url = variant.url;
    if (audio && audio->url && !soundOnly) {
        format.audioURL = audio->url;
        format.audioLanguage = audio->language;
    }
    return format;
}

const QStringList &CandidateAssembly::containerPreference()
{
    static const QStringList containers = {QStringLiteral("mp4"), QStringLiteral("m4v"), QStringLiteral("mov"),
                                           QStringLiteral("webm"), QStringLiteral("mkv"), QStringLiteral("ogv"),
                                           QStringLiteral("ogg"), QStringLiteral("flv")};
    return containers;
}

int CandidateAssembly::extensionRank(const MediaCandidate &candidate)
{
    if (!candidate.fileExtension)
        return int(containerPreference().size());
    const qsizetype at = containerPreference().indexOf(*candidate.fileExtension);
    return at < 0 ? int(containerPreference().size()) : int(at);
}

namespace {

// The picture heights a candidate offers.
QSet<int> knownHeights(const MediaCandidate &candidate)
{
    QSet<int> heights;
    for (const MediaFormat &format : candidate.formats) {
        if (format.height)
            heights.insert(*format.height);
    }
    if (heights.isEmpty() && candidate.height)
        heights.insert(*candidate.height);
    return heights;
}

// Whether the later of two candidates of one video describes its media
// better than the earlier, which then takes its description: an engine
// page that knows fewer qualities than the page's own files, a file
// without the qualities the later lists.
bool describesBetter(const MediaCandidate &later, const MediaCandidate &earlier)
{
    if (later.kind == MediaKind::extractor)
        return false;
    if (earlier.kind == MediaKind::extractor) {
        const qsizetype known = knownHeights(earlier).size();
        return known == 0 || knownHeights(later).size() > known;
    }
    return earlier.kind == MediaKind::direct && earlier.formats.isEmpty() && !later.formats.isEmpty();
}

// Whether a candidate is the engine's reading of a page that knows what
// only the engine fetches: subtitles, or audio tracks to choose from. Such
// a video is downloaded by the engine, whatever other copy of it is found.
bool needsTheEngine(const MediaCandidate &candidate)
{
    return candidate.kind == MediaKind::extractor
           && ((candidate.subtitles && !candidate.subtitles->isEmpty())
               || (candidate.audioTracks && !candidate.audioTracks->isEmpty()));
}

// The engine's reading of a video takes from another copy of it only what
// it lacks: the picture height and a picture.
void completeReading(MediaCandidate &reading, const MediaCandidate &copy)
{
    if (!reading.height) {
        const QSet<int> heights = knownHeights(copy);
        if (!heights.isEmpty())
            reading.height = *std::max_element(heights.cbegin(), heights.cend());
    }
    if (!reading.thumbnailURL)
        reading.thumbnailURL = copy.thumbnailURL;
}

void takeMedia(MediaCandidate &earlier, const MediaCandidate &later)
{
    earlier.mediaURL = later.mediaURL;
    earlier.kind = later.kind;
    earlier.origin = later.origin;
    earlier.formats = later.formats;
    earlier.height = later.height;
    earlier.fileExtension = later.fileExtension;
    if (!earlier.thumbnailURL)
        earlier.thumbnailURL = later.thumbnailURL;
}

// One video found twice: what the list keeps at the place of the first.
// The engine's reading that needs the engine stays the engine's, wherever
// it stands, and only learns what it lacks from the other copy; otherwise
// the first copy stays and takes the media of a later one that describes
// them better.
void mergeSameVideo(MediaCandidate &kept, const MediaCandidate &later)
{
    if (needsTheEngine(later) && !needsTheEngine(kept)) {
        MediaCandidate reading = later;
        reading.id = kept.id;
        completeReading(reading, kept);
        kept = reading;
    } else if (needsTheEngine(kept)) {
        completeReading(kept, later);
    } else if (describesBetter(later, kept)) {
        takeMedia(kept, later);
    }
}

// Every key a candidate is known by: its own first.
QStringList keysOf(const MediaCandidate &candidate, const QHash<QUuid, QList<WebAddress>> &otherAddresses)
{
    QStringList keys{HTMLMediaScanner::mediaKey(candidate.mediaURL)};
    const auto add = [&keys](const QString &key) {
        if (!keys.contains(key))
            keys.append(key);
    };
    for (const MediaFormat &format : candidate.formats) {
        if (format.url)
            add(HTMLMediaScanner::mediaKey(*format.url));
        if (format.audioURL)
            add(HTMLMediaScanner::mediaKey(*format.audioURL));
    }
    for (const WebAddress &address : otherAddresses.value(candidate.id))
        add(HTMLMediaScanner::mediaKey(address));
    return keys;
}

} // namespace

QList<MediaCandidate> CandidateAssembly::deduplicated(const QList<MediaCandidate> &candidates,
                                                      const QHash<QUuid, QList<WebAddress>> &otherAddresses)
{
    // 1. The first candidate of each video stays; a later one may still
    //    teach it what it is.
    QList<MediaCandidate> unique;
    QHash<QString, qsizetype> owners; // every key met, to the candidate known by it
    for (const MediaCandidate &candidate : candidates) {
        const QStringList keys = keysOf(candidate, otherAddresses);
        qsizetype owner = -1;
        for (const QString &key : keys) {
            if (const auto found = owners.constFind(key); found != owners.cend()) {
                owner = *found;
                break;
            }
        }
        if (owner < 0) {
            owner = unique.size();
            unique << candidate;
        } else {
            mergeSameVideo(unique[owner], candidate);
        }
        for (const QString &key : keys) {
            if (!owners.contains(key))
                owners.insert(key, owner);
        }
    }

    // 2. The preferred container of each group of files, the earlier on a tie.
    QHash<QString, qsizetype> preferred;
    for (qsizetype i = 0; i < unique.size(); ++i) {
        if (unique[i].kind != MediaKind::direct)
            continue;
        const QString key = containerKey(unique[i].mediaURL);
        const auto found = preferred.constFind(key);
        if (found == preferred.constEnd() || extensionRank(unique[i]) < extensionRank(unique[*found]))
            preferred.insert(key, i);
    }

    // 3. Each group's choice stands where the group was first met.
    QList<MediaCandidate> result;
    QSet<QString> emitted;
    for (const MediaCandidate &candidate : std::as_const(unique)) {
        if (candidate.kind != MediaKind::direct) {
            result << candidate;
            continue;
        }
        const QString key = containerKey(candidate.mediaURL);
        if (emitted.contains(key))
            continue;
        emitted.insert(key);
        result << unique[preferred.value(key)];
    }
    return result;
}
