#include "analysis/HTMLMediaScanner.h"

#include "analysis/PageCodePatterns.h"
#include "analysis/RegexCache.h"
#include "base/TextHelpers.h"

#include <QCoro/QCoroFuture>
#include <QRegularExpression>
#include <QSet>
#include <QUrlQuery>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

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

int kindRank(MediaKind kind)
{
    switch (kind) {
    case MediaKind::hls:
        return 3;
    case MediaKind::dash:
        return 2;
    case MediaKind::direct:
        return 1;
    case MediaKind::extractor:
        break;
    }
    return 0;
}

QString addressText(const QUrl &url)
{
    return url.toString(QUrl::FullyEncoded);
}

// One scan's result while it is being filled, with the addresses already met.
bool hasNonAsciiOrEscape(QStringView text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= 128 || c == u'%'; });
}

bool isVideoSiteHost(const QString &host)
{
    return host == HTMLMediaScanner::youTubeShortLinkHost || host.endsWith(HTMLMediaScanner::youTubeHost)
           || host.endsWith(HTMLMediaScanner::youTubeNoCookieHost) || host.endsWith(HTMLMediaScanner::vimeoHost);
}

class PageScan
{
public:
    PageScan(QStringView html, const QUrl &base)
        : m_html(html)
        , m_base(base)
        , m_baseLendsExtension(PageCodePatterns::containsMediaExtension(base.path(QUrl::FullyDecoded)))
        , m_baseIsVideoSite(isVideoSiteHost(base.host(QUrl::FullyDecoded).toLower()))
    {
    }

    HTMLMediaScanner::Result run()
    {
        const PageCodePatterns::Tags tags = PageCodePatterns::tags(m_html);
        if (tags.title)
            m_result.title = HTMLMediaScanner::decodeEntities(tags.title->toString()).trimmed();
        for (const QStringView tag : tags.meta)
            readMeta(tag);
        for (const QStringView tag : tags.mediaElements)
            readMediaElement(tag);
        readJson();
        for (const QStringView address : PageCodePatterns::bareMediaAddresses(m_html))
            addMedia(PageCodePatterns::jsonUnescaped(address.toString()), QStringLiteral("source"));
        for (const QStringView tag : tags.anchors)
            readAnchor(tag);
        for (const QStringView tag : tags.iframes)
            readIframe(tag);
        finish();
        return std::move(m_result);
    }

private:
    static std::optional<QString> attribute(QStringView name, QStringView tag)
    {
        const auto value = PageCodePatterns::attribute(name, tag);
        return value ? std::optional(value->toString()) : std::nullopt;
    }

    std::optional<QUrl> resolve(const QString &raw) const { return HTMLMediaScanner::resolve(raw, m_base); }

    // Most texts in a page cannot be media, and resolving an address costs far
    // more than reading it, so texts are looked at before they are resolved.
    // An address has a kind only when its path holds a dot and a media
    // extension. Its path comes from the text or from the base's path (a
    // relative text, ".." or a bare query), and entity decoding adds no dot or
    // letter; so a plain ASCII text without "%" escapes and without such an
    // extension, on a base whose path has none either, cannot be media.
    bool mayBeMedia(QStringView raw) const
    {
        return m_baseLendsExtension || PageCodePatterns::containsMediaExtension(raw) || hasNonAsciiOrEscape(raw);
    }

    // In the same way, a plain ASCII text without "%" escapes (those are left
    // to mayBeMedia) names a YouTube or Vimeo host in its letters (they stay
    // in order even in an encoded host name) unless it is relative to a page
    // of those sites.
    bool mayBeVideoSite(QStringView raw) const
    {
        return m_baseIsVideoSite || raw.contains(QLatin1String("youtu"), Qt::CaseInsensitive)
               || raw.contains(QLatin1String("vimeo"), Qt::CaseInsensitive);
    }

    void addFileHost(const QString &entry)
    {
        if (!m_result.fileHosts.contains(entry))
            m_result.fileHosts.append(entry);
    }

    // The common step for every media address. A text met before changes
    // nothing the second time, so it is not resolved again.
    void addMedia(const QString &raw, const QString &how)
    {
        if (!mayBeMedia(raw) || m_handled.contains(raw))
            return;
        m_handled.insert(raw);
        const auto url = resolve(raw);
        if (!url)
            return;
        const auto kind = HTMLMediaScanner::classify(*url);
        if (!kind)
            return;
        if (const auto host = HTMLMediaScanner::fileHost(*url)) {
            addFileHost(*host);
            return;
        }
        const QString text = addressText(*url);
        if (m_seen.contains(text))
            return;
        m_seen.insert(text);
        if (HTMLMediaScanner::isAdOrTracker(*url))
            return;
        m_result.media.append({*url, *kind, how});
    }

    void addEmbedIfPlayer(const QString &raw)
    {
        if (const auto url = resolve(raw); url && HTMLMediaScanner::isPlayerHost(*url))
            m_result.embeds.append(*url);
    }

    void readMeta(QStringView tag)
    {
        std::optional<QString> key = attribute(u"property", tag);
        if (!key)
            key = attribute(u"name", tag);
        if (!key)
            key = attribute(u"itemprop", tag);
        if (!key)
            return;
        const auto content = attribute(u"content", tag);
        if (!content)
            return;
        const QString name = key->toLower();
        if (name == QLatin1String("og:title") || name == QLatin1String("twitter:title")) {
            if (!m_result.title || name == QLatin1String("og:title"))
                m_result.title = HTMLMediaScanner::decodeEntities(*content);
        } else if (name == QLatin1String("og:image") || name == QLatin1String("og:image:url")
                   || name == QLatin1String("og:image:secure_url") || name == QLatin1String("twitter:image")
                   || name == QLatin1String("thumbnailurl")) {
            if (!m_result.thumbnailURL)
                m_result.thumbnailURL = resolve(*content);
        } else if (name == QLatin1String("og:video") || name == QLatin1String("og:video:url")
                   || name == QLatin1String("og:video:secure_url") || name == QLatin1String("twitter:player:stream")
                   || name == QLatin1String("contenturl")) {
            addMedia(*content, QStringLiteral("meta"));
        } else if (name == QLatin1String("twitter:player") || name == QLatin1String("embedurl")) {
            addEmbedIfPlayer(*content);
        }
    }

    void readMediaElement(QStringView tag)
    {
        for (const QStringView name : {u"src", u"data-src", u"data-video-src", u"data-hls", u"data-mp4"}) {
            if (const auto value = attribute(name, tag))
                addMedia(*value, QStringLiteral("tag"));
        }
        if (!m_result.thumbnailURL) {
            if (const auto poster = attribute(u"poster", tag))
                m_result.thumbnailURL = resolve(*poster);
        }
    }

    void readJson()
    {
        static const QList<QList<QLatin1StringView>> keys = {
            {
                QLatin1StringView("contenturl"), QLatin1StringView("videourl"), QLatin1StringView("video_url"),
                QLatin1StringView("hlsurl"), QLatin1StringView("hls_url"), QLatin1StringView("dashurl"),
                QLatin1StringView("file"), QLatin1StringView("src"), QLatin1StringView("url"),
                QLatin1StringView("mp4"), QLatin1StringView("hls"), QLatin1StringView("stream_url"),
            },
            {QLatin1StringView("embedurl")},
        };
        const auto values = PageCodePatterns::jsonMemberValues(m_html, keys);
        for (const QStringView value : values.at(0)) {
            // Only "\u" escapes bring in characters of their own, so a value
            // without them is looked at before it is copied and unescaped.
            if (PageCodePatterns::hasUnicodeEscape(value) || mayBeMedia(value))
                addMedia(PageCodePatterns::jsonUnescaped(value.toString()), QStringLiteral("json"));
        }
        for (const QStringView value : values.at(1))
            addEmbedIfPlayer(PageCodePatterns::jsonUnescaped(value.toString()));
    }

    void readAnchor(QStringView tag)
    {
        const auto href = attribute(u"href", tag);
        // The same target decides the same way again.
        if (!href || (!mayBeMedia(*href) && !mayBeVideoSite(*href)) || m_handledLinks.contains(*href))
            return;
        m_handledLinks.insert(*href);
        const auto url = resolve(*href);
        if (!url)
            return;
        if (HTMLMediaScanner::classify(*url))
            addMedia(*href, QStringLiteral("link"));
        else if (HTMLMediaScanner::canonicalID(*url))
            m_result.embeds.append(*url);
    }

    void readIframe(QStringView tag)
    {
        auto source = attribute(u"src", tag);
        if (!source)
            source = attribute(u"data-src", tag);
        if (!source)
            return;
        const auto url = resolve(*source);
        if (!url)
            return;
        if (const auto host = HTMLMediaScanner::fileHost(*url)) {
            addFileHost(*host);
            return;
        }
        if (!HTMLMediaScanner::isPlayerHost(*url))
            return;
        m_result.embeds.append(*url);
        if (const auto title = attribute(u"title", tag)) {
            const QString decoded = HTMLMediaScanner::decodeEntities(*title);
            if (HTMLMediaScanner::isUsefulEmbedTitle(decoded))
                m_result.embedTitles.insert(HTMLMediaScanner::mediaKey(*url), decoded.trimmed());
        }
    }

    void finish()
    {
        QSet<QString> embedded;
        QList<QUrl> embeds;
        for (const QUrl &url : std::as_const(m_result.embeds)) {
            const QString text = addressText(url);
            if (!embedded.contains(text)) {
                embedded.insert(text);
                embeds.append(url);
            }
        }
        m_result.embeds = embeds;
        std::stable_sort(m_result.media.begin(), m_result.media.end(),
                         [](const HTMLMediaScanner::Found &a, const HTMLMediaScanner::Found &b) {
                             return kindRank(a.kind) > kindRank(b.kind);
                         });
    }

    QStringView m_html;
    const QUrl &m_base;
    const bool m_baseLendsExtension; // the base's path holds a media extension
    const bool m_baseIsVideoSite;    // the base is a YouTube or Vimeo page
    HTMLMediaScanner::Result m_result;
    QSet<QString> m_seen;         // absolute texts of the media addresses met
    QSet<QString> m_handled;      // raw texts that went through the common step
    QSet<QString> m_handledLinks; // anchor targets already decided
};

} // namespace

size_t qHash(const HTMLMediaScanner::Found &found, size_t seed)
{
    return qHashMulti(seed, found.url, static_cast<int>(found.kind), found.how);
}

HTMLMediaScanner::Result HTMLMediaScanner::scan(const QString &html, const QUrl &base)
{
    return PageScan(html, base).run();
}

QCoro::Task<HTMLMediaScanner::Result> HTMLMediaScanner::scanInBackground(QString html, QUrl base)
{
    // The future is a named value: a temporary holding the text inside the
    // awaited expression is destroyed twice by some compilers.
    QFuture<Result> future = QtConcurrent::run(&HTMLMediaScanner::scan, std::move(html), std::move(base));
    co_return co_await future;
}

QStringList HTMLMediaScanner::matches(const QString &pattern, const QString &text, int group)
{
    const auto expression = RegexCache::shared().expression(pattern);
    if (!expression || group < 0 || group > expression->captureCount())
        return {};
    QStringList found;
    auto iterator = expression->globalMatch(text);
    while (iterator.hasNext()) {
        const QRegularExpressionMatch match = iterator.next();
        if (match.capturedStart(group) >= 0)
            found.append(match.captured(group));
    }
    return found;
}

std::optional<QString> HTMLMediaScanner::attribute(const QString &name, const QString &tag)
{
    const auto value = PageCodePatterns::attribute(name, tag);
    return value ? std::optional(value->toString()) : std::nullopt;
}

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
