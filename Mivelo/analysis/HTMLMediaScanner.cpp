#include "analysis/HTMLMediaScanner.h"

#include "model/TextHelpers.h"

#include <QRegularExpression>
#include <QUrlQuery>

namespace {

bool isWebScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

QString decodedHost(const QUrl &url)
{
    return url.host(QUrl::FullyDecoded).toLower();
}

QString decodedPath(const QUrl &url)
{
    return url.path(QUrl::FullyDecoded);
}

// The path's components without the "/" separators.
QStringList pathParts(const QUrl &url)
{
    return decodedPath(url).split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// The text after the last "." of the last path component, or empty.
QString pathExtension(const QUrl &url)
{
    const QStringList parts = pathParts(url);
    if (parts.isEmpty())
        return {};
    const QString &last = parts.constLast();
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : last.mid(dot + 1);
}

std::optional<QString> youTubeID(const QUrl &url, const QStringList &parts)
{
    if (parts.isEmpty())
        return std::nullopt;
    if (parts.constFirst() == QLatin1String("watch")) {
        const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
        for (const auto &[name, value] : items) {
            // An empty "v" names no video, so it does not count as a value.
            if (name == QLatin1String("v") && !value.isEmpty())
                return QStringLiteral("youtube:") + value;
        }
    }
    if (parts.size() >= 2 && HTMLMediaScanner::youTubeIDPrefixes().contains(parts.constFirst()))
        return QStringLiteral("youtube:") + parts.at(1);
    return std::nullopt;
}

std::optional<QString> vimeoID(const QStringList &parts)
{
    for (auto part = parts.crbegin(); part != parts.crend(); ++part) {
        if (decimalInteger(*part))
            return QStringLiteral("vimeo:") + *part;
    }
    return std::nullopt;
}

bool matchesPlayerHost(const QString &host, const QString &entry)
{
    return host == entry || host.endsWith(QLatin1Char('.') + entry)
           || (entry.endsWith(QLatin1Char('.')) && host.startsWith(entry))
           || (entry == QLatin1String("peertube") && host.contains(entry));
}

} // namespace

const QSet<QString> &videoExtensions()
{
    static const QSet<QString> extensions = {
        QStringLiteral("m3u8"), QStringLiteral("mpd"), QStringLiteral("mp4"),
        QStringLiteral("m4v"),  QStringLiteral("webm"), QStringLiteral("mov"),
        QStringLiteral("mkv"),  QStringLiteral("ogv"), QStringLiteral("flv"),
    };
    return extensions;
}

const QSet<QString> &audioExtensions()
{
    static const QSet<QString> extensions = {
        QStringLiteral("m4a"),  QStringLiteral("mp3"), QStringLiteral("aac"), QStringLiteral("ogg"),
        QStringLiteral("opus"), QStringLiteral("wav"), QStringLiteral("flac"),
    };
    return extensions;
}

const QList<std::pair<QString, QString>> &HTMLMediaScanner::htmlEntities()
{
    static const QList<std::pair<QString, QString>> entities = {
        {QStringLiteral("&amp;"), QStringLiteral("&")},   {QStringLiteral("&quot;"), QStringLiteral("\"")},
        {QStringLiteral("&#39;"), QStringLiteral("'")},   {QStringLiteral("&#x27;"), QStringLiteral("'")},
        {QStringLiteral("&apos;"), QStringLiteral("'")},  {QStringLiteral("&lt;"), QStringLiteral("<")},
        {QStringLiteral("&gt;"), QStringLiteral(">")},    {QStringLiteral("&#x2F;"), QStringLiteral("/")},
        {QStringLiteral("&#47;"), QStringLiteral("/")},   {QStringLiteral("&nbsp;"), QStringLiteral(" ")},
    };
    return entities;
}

const QStringList &HTMLMediaScanner::adMarkers()
{
    static const QStringList markers = {
        QStringLiteral("doubleclick.net"), QStringLiteral("googlesyndication.com"),
        QStringLiteral("/ads/"),           QStringLiteral("adserver"),
        QStringLiteral("adnxs.com"),       QStringLiteral("/vast"),
        QStringLiteral("pixel."),          QStringLiteral("tracking"),
    };
    return markers;
}

const QStringList &HTMLMediaScanner::fileHostDomains()
{
    static const QStringList domains = {
        QStringLiteral("mega.nz"),         QStringLiteral("mediafire.com"),   QStringLiteral("rapidgator.net"),
        QStringLiteral("rg.to"),           QStringLiteral("nitroflare.com"),  QStringLiteral("1fichier.com"),
        QStringLiteral("turbobit.net"),    QStringLiteral("hitfile.net"),     QStringLiteral("katfile.com"),
        QStringLiteral("ddownload.com"),   QStringLiteral("filefactory.com"), QStringLiteral("uploadgig.com"),
        QStringLiteral("fikper.com"),      QStringLiteral("krakenfiles.com"), QStringLiteral("gofile.io"),
        QStringLiteral("pixeldrain.com"),  QStringLiteral("send.cm"),         QStringLiteral("sendspace.com"),
        QStringLiteral("4shared.com"),     QStringLiteral("uploady.io"),      QStringLiteral("dailyuploads.net"),
        QStringLiteral("usersdrive.com"),  QStringLiteral("wetransfer.com"),  QStringLiteral("file.io"),
        QStringLiteral("files.fm"),        QStringLiteral("workupload.com"),  QStringLiteral("alfafile.net"),
    };
    return domains;
}

const QStringList &HTMLMediaScanner::playerHosts()
{
    static const QStringList hosts = {
        // video sites and YouTube's and Vimeo's domains
        QString(youTubeHost), QString(youTubeNoCookieHost), QString(youTubeShortLinkHost), QString(vimeoHost),
        QStringLiteral("dailymotion.com"), QStringLiteral("twitch.tv"), QStringLiteral("rumble.com"),
        QStringLiteral("odysee.com"), QStringLiteral("bitchute.com"), QStringLiteral("streamable.com"),
        QStringLiteral("bilibili.com"), QStringLiteral("nicovideo.jp"),
        // social networks that carry video
        QStringLiteral("facebook.com"), QStringLiteral("instagram.com"), QStringLiteral("tiktok.com"),
        QStringLiteral("twitter.com"), QStringLiteral("x.com"), QStringLiteral("vk.com"),
        // embeddable player services
        QStringLiteral("wistia.com"), QStringLiteral("wistia.net"), QStringLiteral("jwplayer.com"),
        QStringLiteral("jwplatform.com"), QStringLiteral("brightcove.net"), QStringLiteral("kaltura.com"),
        QStringLiteral("vidyard.com"), QStringLiteral("loom.com"),
        // broadcasters' players
        QStringLiteral("raiplay.it"), QStringLiteral("mediaset.it"), QStringLiteral("arte.tv"),
        QStringLiteral("bbc.co.uk"),
        // audio platforms and a public archive
        QStringLiteral("soundcloud.com"), QStringLiteral("mixcloud.com"), QStringLiteral("archive.org"),
        // any PeerTube instance, any host beginning "player."
        QStringLiteral("peertube"), QStringLiteral("player."),
    };
    return hosts;
}

const QStringList &HTMLMediaScanner::genericTitlePhrases()
{
    static const QStringList phrases = {
        QStringLiteral("video player"), QStringLiteral("embedded video"), QStringLiteral("embedded content"),
        QStringLiteral("media player"), QStringLiteral("lettore video"),
    };
    return phrases;
}

const QStringList &HTMLMediaScanner::bareTitleWords()
{
    static const QStringList words = {
        QStringLiteral("youtube"), QStringLiteral("vimeo"), QStringLiteral("video"),
        QStringLiteral("player"),  QStringLiteral("dailymotion"),
    };
    return words;
}

const QStringList &HTMLMediaScanner::youTubeIDPrefixes()
{
    static const QStringList prefixes = {
        QStringLiteral("embed"), QStringLiteral("shorts"), QStringLiteral("live"), QStringLiteral("v"),
    };
    return prefixes;
}

std::optional<MediaKind> HTMLMediaScanner::classify(const QUrl &url)
{
    if (!isWebScheme(url))
        return std::nullopt;
    const QString extension = pathExtension(url).toLower();
    if (extension == QLatin1String("m3u8"))
        return MediaKind::hls;
    if (extension == QLatin1String("mpd"))
        return MediaKind::dash;
    if (videoExtensions().contains(extension) || audioExtensions().contains(extension))
        return MediaKind::direct;
    const QString path = decodedPath(url).toLower();
    if (path.contains(QLatin1String(".m3u8")))
        return MediaKind::hls;
    if (path.contains(QLatin1String(".mpd")))
        return MediaKind::dash;
    return std::nullopt;
}

QString HTMLMediaScanner::decodeEntities(const QString &text)
{
    if (!text.contains(QLatin1Char('&')))
        return text;
    QString decoded = text;
    for (const auto &[entity, replacement] : htmlEntities())
        decoded.replace(entity, replacement);
    return decoded;
}

std::optional<QUrl> HTMLMediaScanner::resolve(const QString &raw, const QUrl &base)
{
    QString text = raw.contains(QLatin1Char('&')) ? decodeEntities(raw) : raw;
    text = text.trimmed();
    if (text.isEmpty() || text.startsWith(QLatin1String("blob:")) || text.startsWith(QLatin1String("data:"))
        || text.startsWith(QLatin1String("javascript:")))
        return std::nullopt;
    if (text.startsWith(QLatin1String("//")))
        text.prepend((base.scheme().isEmpty() ? QStringLiteral("https") : base.scheme()) + QLatin1Char(':'));

    QUrl result;
    const QUrl parsed(text, QUrl::StrictMode);
    if (parsed.isValid() && !parsed.scheme().isEmpty()) {
        result = parsed;
    } else if (parsed.isValid()) {
        result = base.resolved(parsed);
    } else {
        // Characters allowed in neither a query nor a fragment are escaped.
        static const QByteArray allowed = QByteArrayLiteral("!$&'()*+,-./:;=?@_~");
        const QUrl escaped(QString::fromLatin1(QUrl::toPercentEncoding(text, allowed)), QUrl::StrictMode);
        if (!escaped.isValid())
            return std::nullopt;
        result = base.resolved(escaped);
    }
    // Only web addresses are media or players: a javascript, data or file
    // address found in a page is never handed on.
    if (!result.isValid() || !isWebScheme(result))
        return std::nullopt;
    return result;
}

std::optional<QString> HTMLMediaScanner::canonicalID(const QUrl &url)
{
    const QString host = decodedHost(url);
    if (host.isEmpty())
        return std::nullopt;
    const QStringList parts = pathParts(url);
    if (host == youTubeShortLinkHost)
        return parts.isEmpty() ? std::nullopt : std::optional(QStringLiteral("youtube:") + parts.constFirst());
    if (host.endsWith(youTubeHost) || host.endsWith(youTubeNoCookieHost))
        return youTubeID(url, parts);
    if (host.endsWith(vimeoHost))
        return vimeoID(parts);
    return std::nullopt;
}

QString HTMLMediaScanner::mediaKey(const QUrl &url)
{
    if (auto id = canonicalID(url))
        return *id;
    QString key = decodedHost(url).remove(QStringLiteral("www.")) + decodedPath(url);
    if (url.hasQuery())
        key += QLatin1Char('?') + url.query(QUrl::FullyEncoded);
    return key;
}

bool HTMLMediaScanner::isAdOrTracker(const QUrl &url)
{
    const QString text = url.toString(QUrl::FullyEncoded).toLower();
    for (const QString &marker : adMarkers()) {
        if (text.contains(marker))
            return true;
    }
    return false;
}

std::optional<QString> HTMLMediaScanner::fileHost(const QUrl &url)
{
    const QString host = decodedHost(url);
    if (host.isEmpty())
        return std::nullopt;
    for (const QString &domain : fileHostDomains()) {
        if (host == domain || host.endsWith(QLatin1Char('.') + domain))
            return domain;
    }
    return std::nullopt;
}

bool HTMLMediaScanner::isPlayerHost(const QUrl &url)
{
    const QString host = decodedHost(url);
    if (host.isEmpty() || !isWebScheme(url))
        return false;
    for (const QString &entry : playerHosts()) {
        if (matchesPlayerHost(host, entry))
            return true;
    }
    const QString path = decodedPath(url).toLower();
    return path.contains(QLatin1String("/embed")) || path.contains(QLatin1String("/player"));
}

bool HTMLMediaScanner::isUsefulEmbedTitle(const QString &title)
{
    const QString text = title.trimmed().toLower();
    if (graphemeCount(text) < 3)
        return false;
    for (const QString &phrase : genericTitlePhrases()) {
        if (text.contains(phrase))
            return false;
    }
    return !bareTitleWords().contains(text);
}
