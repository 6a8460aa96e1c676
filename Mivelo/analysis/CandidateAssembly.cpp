#include "analysis/CandidateAssembly.h"

#include <QHash>
#include <QSet>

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

MediaFormat CandidateAssembly::variantFormat(const HLSPlaylist::Variant &variant)
{
    QString label = variant.height ? QString::number(*variant.height) + QLatin1Char('p') : tr("Variante");
    if (variant.bandwidth)
        label += QStringLiteral(" · %1 kbps").arg(*variant.bandwidth / 1000);
    MediaFormat format;
    format.id = variant.url.toString(QUrl::FullyEncoded);
    format.label = label;
    if (variant.height)
        format.height = int(*variant.height);
    format.ext = QStringLiteral("mp4");
    format.hasVideo = true;
    format.hasAudio = true;
    format.url = variant.url;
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

QList<MediaCandidate> CandidateAssembly::deduplicated(const QList<MediaCandidate> &candidates)
{
    // 1. The first candidate of each media key stays.
    QList<MediaCandidate> unique;
    QSet<QString> keys;
    for (const MediaCandidate &candidate : candidates) {
        const QString key = HTMLMediaScanner::mediaKey(candidate.mediaURL);
        if (keys.contains(key))
            continue;
        keys.insert(key);
        unique << candidate;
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
