#include "analysis/HTMLMediaScanner.h"

#include "analysis/PageCodePatterns.h"
#include "analysis/RegexCache.h"
#include "base/TextHelpers.h"

#include <QCoro/QCoroFuture>
#include <QRegularExpression>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>
#include <unordered_map>

namespace {

// The path's components without the "/" separators.
QStringList pathParts(const QString &decodedPath)
{
    return decodedPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// The text after the last "." of the last path component, or empty.
QStringView pathExtension(QStringView decodedPath)
{
    const char16_t *const chars = decodedPath.utf16();
    qsizetype end = decodedPath.size();
    while (end > 0 && chars[end - 1] == u'/')
        --end;
    for (qsizetype at = end - 1; at >= 0 && chars[at] != u'/'; --at) {
        if (chars[at] == u'.')
            return decodedPath.sliced(at + 1, end - at - 1);
    }
    return QStringView();
}

// The value of the first query item named exactly "v" that has a value: a
// "v=" gives an empty value, a bare "v" none. Names and values are decoded.
std::optional<QString> firstVideoItem(QStringView query)
{
    for (const QStringView item : query.tokenize(u'&')) {
        const qsizetype equals = item.indexOf(u'=');
        if (equals < 0)
            continue;
        if (percentDecoded(item.left(equals)) == QLatin1String("v"))
            return percentDecoded(item.mid(equals + 1));
    }
    return std::nullopt;
}

std::optional<QString> youTubeID(const WebAddress &url, const QStringList &parts)
{
    if (parts.isEmpty())
        return std::nullopt;
    if (parts.constFirst() == QLatin1String("watch")) {
        if (const auto query = url.query()) {
            if (const auto value = firstVideoItem(*query))
                return QStringLiteral("youtube:") + *value;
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

// The host is the domain or one of its subdomains.
bool isInDomain(const QString &host, const QString &domain)
{
    return host.endsWith(domain)
           && (host.size() == domain.size() || host.at(host.size() - domain.size() - 1) == u'.');
}

bool matchesPlayerHost(const QString &host, const QString &entry)
{
    return isInDomain(host, entry)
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

bool hasNonAsciiOrEscape(QStringView text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= 128 || c == u'%'; });
}

bool isASCII(QStringView text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 128; });
}

// A text that the parser accepts, with its characters beyond ASCII written
// as the parser would send them: a host in its encoded (ASCII) form, any
// other character as UTF-8 escapes. Everything else stays as written.
QString inASCII(const QString &text)
{
    if (isASCII(text))
        return text;
    static const QByteArray printable = [] {
        QByteArray bytes;
        for (char c = 0x21; c < 0x7F; ++c)
            bytes += c;
        return bytes;
    }();
    const WebAddress::Pieces pieces = WebAddress::split(text);
    QString result;
    if (!pieces.scheme.isEmpty())
        result.append(pieces.scheme).append(u':');
    if (pieces.authority) {
        result.append(u"//");
        result.append(isASCII(*pieces.authority) ? pieces.authority->toString()
                                                 : QUrl(text).authority(QUrl::FullyEncoded));
    }
    const qsizetype restStart = (pieces.scheme.isEmpty() ? 0 : pieces.scheme.size() + 1)
                                + (pieces.authority ? pieces.authority->size() + 2 : 0);
    const QStringView rest = QStringView(text).mid(restStart);
    result.append(QString::fromLatin1(QUrl::toPercentEncoding(rest.toString(), printable)));
    return result;
}

bool isVideoSiteHost(const QString &host)
{
    return host == HTMLMediaScanner::youTubeShortLinkHost || host.endsWith(HTMLMediaScanner::youTubeHost)
           || host.endsWith(HTMLMediaScanner::youTubeNoCookieHost) || host.endsWith(HTMLMediaScanner::vimeoHost);
}

// Whether a component of the path, not only the last, ends in the suffix
// (without regard to case): "/live/stream.m3u8/index" is a playlist's, while
// "/a.mpd.json" names a JSON file.
bool hasComponentEndingIn(QStringView path, QLatin1StringView suffix)
{
    for (qsizetype at = path.indexOf(suffix, 0, Qt::CaseInsensitive); at >= 0;
         at = path.indexOf(suffix, at + 1, Qt::CaseInsensitive)) {
        const qsizetype end = at + suffix.size();
        if (end == path.size() || path[end] == u'/')
            return true;
    }
    return false;
}

// The kind a decoded path gives (the scheme is tested by the caller).
std::optional<MediaKind> kindOfPath(QStringView path)
{
    const QStringView extension = pathExtension(path);
    // Every listed extension has three or four ASCII letters and digits.
    if (extension.size() >= 3 && extension.size() <= 4) {
        char lower[5] = {};
        bool plain = true;
        for (qsizetype i = 0; i < extension.size() && plain; ++i) {
            const char16_t c = extension[i].unicode();
            plain = c < 128;
            lower[i] = char(c >= u'A' && c <= u'Z' ? c + 32 : c);
        }
        if (plain) {
            const QLatin1StringView name(lower, extension.size());
            if (name == QLatin1String("m3u8"))
                return MediaKind::hls;
            if (name == QLatin1String("mpd"))
                return MediaKind::dash;
            // The files of videoExtensions() and audioExtensions().
            static constexpr QLatin1StringView files[] = {
                QLatin1StringView("mp4"), QLatin1StringView("m4v"), QLatin1StringView("webm"),
                QLatin1StringView("mov"), QLatin1StringView("mkv"), QLatin1StringView("ogv"),
                QLatin1StringView("flv"), QLatin1StringView("m4a"), QLatin1StringView("mp3"),
                QLatin1StringView("aac"), QLatin1StringView("ogg"), QLatin1StringView("opus"),
                QLatin1StringView("wav"), QLatin1StringView("flac"),
            };
            for (const QLatin1StringView listed : files) {
                if (name == listed)
                    return MediaKind::direct;
            }
        } else {
            const QString lowered = extension.toString().toLower();
            if (videoExtensions().contains(lowered) || audioExtensions().contains(lowered))
                return lowered == QLatin1String("m3u8") ? MediaKind::hls
                       : lowered == QLatin1String("mpd") ? MediaKind::dash
                                                         : MediaKind::direct;
        }
    }
    // A picture is never media, whatever folder it sits in.
    if (extension.size() >= 2 && extension.size() <= 5 && HTMLMediaScanner::isImageExtension(extension))
        return std::nullopt;
    if (hasComponentEndingIn(path, QLatin1StringView(".m3u8")))
        return MediaKind::hls;
    if (hasComponentEndingIn(path, QLatin1StringView(".mpd")))
        return MediaKind::dash;
    return std::nullopt;
}

// The file-hosting entries by their text, with their place in the list.
const std::unordered_map<std::u16string_view, qsizetype> &fileHostIndex()
{
    static const auto index = [] {
        std::unordered_map<std::u16string_view, qsizetype> map;
        const QStringList &domains = HTMLMediaScanner::fileHostDomains(); // lives as long as the process
        for (qsizetype i = 0; i < domains.size(); ++i)
            map.emplace(std::u16string_view(reinterpret_cast<const char16_t *>(domains[i].utf16()), domains[i].size()), i);
        return map;
    }();
    return index;
}

// The first entry of the list that is the host or one of its parent
// domains: the host and each of its dot-separated endings is looked up.
std::optional<QString> fileHostOf(QStringView host)
{
    if (host.isEmpty())
        return std::nullopt;
    const auto &index = fileHostIndex();
    qsizetype best = -1;
    for (qsizetype start = 0;;) {
        const QStringView ending = host.mid(start);
        const auto found = index.find(std::u16string_view(ending.utf16(), size_t(ending.size())));
        if (found != index.end() && (best < 0 || found->second < best))
            best = found->second;
        const qsizetype dot = host.indexOf(u'.', start);
        if (dot < 0)
            break;
        start = dot + 1;
    }
    if (best < 0)
        return std::nullopt;
    return HTMLMediaScanner::fileHostDomains().at(best);
}

// The advertising markers as masks of their places in adMarkers(): by the
// ASCII character each begins with, and by its second character, in either
// case. A place of a text is compared only with the markers in both masks of
// its first two characters.
struct AdMarkerMasks
{
    std::array<quint32, 128> first{};
    std::array<quint32, 128> second{};
};

const AdMarkerMasks &adMarkerMasks()
{
    static const AdMarkerMasks masks = [] {
        AdMarkerMasks table;
        const QStringList &markers = HTMLMediaScanner::adMarkers();
        Q_ASSERT(markers.size() <= 32);
        const auto mark = [](std::array<quint32, 128> &byCharacter, QChar c, quint32 bit) {
            byCharacter[c.unicode()] |= bit;
            byCharacter[c.toUpper().unicode()] |= bit;
        };
        for (qsizetype i = 0; i < markers.size(); ++i) {
            // Every marker is lower-case ASCII, two characters or more.
            Q_ASSERT(markers[i].size() >= 2 && isASCII(markers[i]) && markers[i] == markers[i].toLower());
            mark(table.first, markers[i].at(0), quint32(1) << i);
            mark(table.second, markers[i].at(1), quint32(1) << i);
        }
        return table;
    }();
    return masks;
}

// Whether a marker stands in the text, whose capital ASCII letters count as
// small ones. Stops with nothing at the first character beyond ASCII that
// comes before any marker.
std::optional<bool> holdsAdMarker(QStringView text)
{
    const AdMarkerMasks &masks = adMarkerMasks();
    const QStringList &markers = HTMLMediaScanner::adMarkers();
    const char16_t *const chars = text.utf16();
    const qsizetype size = text.size();
    if (size > 0 && chars[size - 1] >= 128)
        return std::nullopt;
    for (qsizetype i = 0; i + 1 < size; ++i) {
        const char16_t c = chars[i];
        const char16_t next = chars[i + 1];
        if ((c | next) >= 128)
            return std::nullopt;
        for (quint32 candidates = masks.first[c] & masks.second[next]; candidates; candidates &= candidates - 1) {
            const QString &marker = markers[qCountTrailingZeroBits(candidates)];
            if (i + marker.size() > size)
                continue;
            qsizetype k = 2;
            for (; k < marker.size(); ++k) {
                const char16_t d = chars[i + k];
                if ((d >= u'A' && d <= u'Z' ? d + 32 : d) != marker[k].unicode())
                    break;
            }
            if (k == marker.size())
                return true;
        }
    }
    return false;
}

bool isAdText(const QString &text)
{
    // An ASCII text, the usual case, is read as it is, and so is the ASCII
    // beginning of any other up to a marker; otherwise the text is lowered
    // first (which may turn a letter beyond ASCII into an ASCII one).
    if (const std::optional<bool> found = holdsAdMarker(text))
        return *found;
    const QString lowered = text.toLower();
    for (const QStringView marker : HTMLMediaScanner::adMarkers()) {
        if (lowered.contains(marker))
            return true;
    }
    return false;
}

std::optional<QString> canonicalOf(const WebAddress &url, const QString &host, const QString &path)
{
    if (host.isEmpty())
        return std::nullopt;
    const bool youTube = host.endsWith(HTMLMediaScanner::youTubeHost) || host.endsWith(HTMLMediaScanner::youTubeNoCookieHost);
    if (host != HTMLMediaScanner::youTubeShortLinkHost && !youTube && !host.endsWith(HTMLMediaScanner::vimeoHost))
        return std::nullopt;
    const QStringList parts = pathParts(path);
    if (host == HTMLMediaScanner::youTubeShortLinkHost)
        return parts.isEmpty() ? std::nullopt : std::optional(QStringLiteral("youtube:") + parts.constFirst());
    if (youTube)
        return youTubeID(url, parts);
    return vimeoID(parts);
}

bool isPlayerOf(const QString &host, const QString &path)
{
    if (host.isEmpty())
        return false;
    for (const QString &entry : HTMLMediaScanner::playerHosts()) {
        if (matchesPlayerHost(host, entry))
            return true;
    }
    return path.contains(QLatin1String("/embed"), Qt::CaseInsensitive)
           || path.contains(QLatin1String("/player"), Qt::CaseInsensitive);
}

// A set of texts that tells whether an insertion was new. A page may name
// hundreds of thousands of addresses, so the table is kept small: each slot
// holds 32 bits of a text's hash and its place in the list of texts, and is
// found by open addressing. Texts are compared only when those bits agree.
class TextSet
{
public:
    // The hash a text is kept by. Its slot is fetched into the cache at
    // once: in a large table it is seldom there, and the caller has other
    // work to do before insert().
    quint32 hashOf(QStringView text) const
    {
        const quint32 hash = quint32(qHash(text, m_seed));
        if (!m_slots.empty())
            __builtin_prefetch(&m_slots[slotOf(hash)]);
        return hash;
    }

    // Whether the text, whose hash is given, was not in the set before.
    bool insert(const QString &text, quint32 hash)
    {
        reserveMore(1);
        for (size_t at = slotOf(hash);; at = (at + 1) & (m_slots.size() - 1)) {
            Slot &slot = m_slots[at];
            if (slot.place == 0) {
                m_texts.push_back(text);
                slot = {hash, quint32(m_texts.size())};
                return true;
            }
            if (slot.hash == hash && m_texts[slot.place - 1] == text)
                return false;
        }
    }
    bool insert(const QString &text) { return insert(text, hashOf(text)); }

    // Room for `count` more texts without growing the table.
    void reserveMore(qsizetype count)
    {
        const size_t needed = (m_texts.size() + size_t(count)) * 2; // half full at most
        if (needed <= m_slots.size())
            return;
        size_t size = 64;
        while (size < needed)
            size *= 2;
        std::vector<Slot> old(size);
        m_slots.swap(old);
        m_shift = 64 - qCountTrailingZeroBits(quint64(size));
        for (const Slot &slot : old) {
            if (slot.place == 0)
                continue;
            size_t at = slotOf(slot.hash);
            while (m_slots[at].place != 0)
                at = (at + 1) & (m_slots.size() - 1);
            m_slots[at] = slot;
        }
        m_texts.reserve(size / 2);
    }

private:
    struct Slot
    {
        quint32 hash = 0;
        quint32 place = 0; // in m_texts, counted from 1; 0 for an empty slot
    };

    // The first slot to look at: the hash's bits spread over the table.
    size_t slotOf(quint32 hash) const { return size_t((hash * 0x9E3779B97F4A7C15ull) >> m_shift); }

    std::vector<Slot> m_slots;
    std::vector<QString> m_texts;
    int m_shift = 64;
    const size_t m_seed = QHashSeed::globalSeed();
};

class PageScan
{
public:
    PageScan(QStringView html, const QUrl &base)
        : m_html(html)
        , m_base(WebAddress::fromUrl(base))
        , m_baseLendsExtension(PageCodePatterns::containsMediaExtension(m_base.decodedPath()))
        , m_baseIsVideoSite(isVideoSiteHost(m_base.decodedHost()))
    {
    }

    HTMLMediaScanner::Result run()
    {
        const PageCodePatterns::Tags tags = PageCodePatterns::tags(m_html);
        // The files of the page's text tracks are never its media, whatever
        // their addresses look like and wherever else the page names them.
        for (const QStringView tag : tags.tracks) {
            if (const auto src = attribute(u"src", tag)) {
                if (auto url = resolve(*src)) {
                    dropFragment(*url);
                    m_trackFiles.insert(url->text());
                }
            }
        }
        if (tags.title)
            m_result.title = HTMLMediaScanner::decodeEntities(tags.title->toString()).trimmed();
        for (const QStringView tag : tags.meta)
            readMeta(tag);
        readMediaElements(tags);
        readJson();
        readPlayerSources();
        const QList<QStringView> bare = PageCodePatterns::bareMediaAddresses(m_html);
        // Room for all of them at once: a page may hold hundreds of thousands.
        m_seen.reserveMore(bare.size());
        m_found[kindRank(MediaKind::direct)].reserve(m_found[kindRank(MediaKind::direct)].size() + bare.size());
        // A bare address ends in a dot and a media extension, which
        // unescaping keeps: it may be media.
        const QString source = QStringLiteral("source");
        for (const QStringView address : bare) {
            if (auto unescaped = PageCodePatterns::jsonUnescaped(address.toString()))
                addPossibleMedia(std::move(*unescaped), source);
        }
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

    std::optional<WebAddress> resolve(const QString &raw) const { return HTMLMediaScanner::resolve(raw, m_base); }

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

    // A plain absolute web address, trimmed and without entities, is its own
    // resolution: nothing in resolve() changes it.
    static bool resolvesToItself(const QString &raw)
    {
        const std::u16string_view text(reinterpret_cast<const char16_t *>(raw.utf16()), size_t(raw.size()));
        if (text.empty() || raw.front().isSpace() || raw.back().isSpace() || text.find(u'&') != text.npos)
            return false;
        // "http://" or "https://" in any case (a plain text is ASCII).
        const auto hasLetter = [&](size_t at, char16_t lower) { return at < text.size() && (text[at] | 0x20) == lower; };
        if (!hasLetter(0, u'h') || !hasLetter(1, u't') || !hasLetter(2, u't') || !hasLetter(3, u'p'))
            return false;
        const size_t colon = hasLetter(4, u's') ? 5 : 4;
        return text.substr(std::min(colon, text.size())).starts_with(u"://") && WebAddress::isPlain(raw);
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
        if (mayBeMedia(raw))
            addPossibleMedia(raw, how);
    }

    // The same for a text that mayBeMedia() would pass.
    void addPossibleMedia(QString raw, const QString &how)
    {
        if (resolvesToItself(raw)) {
            // Met before, it is in the seen set (or fails the same checks).
            WebAddress url(std::move(raw));
            admit(url, how, {}, false);
            return;
        }
        if (!m_handled.insert(raw))
            return;
        if (auto url = resolve(raw))
            admit(*url, how, {}, false);
    }

    // The same for an address of a media element or of a player's list of
    // sources, which names media even without a file extension (as a
    // browser plays it): its declared type, else a file. The address and its
    // kind, also when it was met before; nothing when it is no media.
    std::optional<std::pair<WebAddress, MediaKind>> addSource(const QString &raw, const QString &how,
                                                              QStringView declaredType)
    {
        auto url = resolve(raw);
        if (!url)
            return std::nullopt;
        const auto kind = admit(*url, how, declaredType, true);
        if (!kind)
            return std::nullopt;
        return std::pair(std::move(*url), *kind);
    }

    // The rest of the common step, for a resolved address, which loses its
    // fragment ("#t=10") here: that takes no part. The kind when it is media.
    std::optional<MediaKind> admit(WebAddress &url, const QString &how, QStringView declaredType, bool isSource)
    {
        dropFragment(url);
        if (!m_trackFiles.isEmpty() && m_trackFiles.contains(url.text()))
            return std::nullopt;
        const quint32 hash = m_seen.hashOf(url.text());
        QString hostStorage;
        QString pathStorage;
        const WebAddress::DecodedParts parts = url.decodedParts(hostStorage, pathStorage);
        std::optional<MediaKind> kind = kindOfPath(parts.path);
        // A source without a media extension is what its declared type says
        // (a picture's type or a site's player is no media), or a file when
        // it declares none and has no extension at all.
        if (!kind && isSource) {
            const QStringView extension = pathExtension(parts.path);
            if (!declaredType.trimmed().isEmpty()) {
                if (!HTMLMediaScanner::isImageExtension(extension))
                    kind = HTMLMediaScanner::kindOfType(declaredType);
            } else if (extension.isEmpty() && !canonicalOf(url, parts.host.toString(), parts.path.toString())) {
                // A video site's page is no file, whatever element names it.
                kind = MediaKind::direct;
            }
        }
        if (!kind)
            return std::nullopt;
        if (const auto host = fileHostOfHost(parts.host)) {
            addFileHost(*host);
            return std::nullopt;
        }
        // Addresses are told apart by their text as written.
        const bool isNew = m_seen.insert(url.text(), hash);
        if (isAdText(url.text()))
            return std::nullopt;
        // One list per kind keeps the order of finding within each kind.
        if (isNew)
            m_found[kindRank(*kind)].append({url, *kind, how});
        return kind;
    }

    static void dropFragment(WebAddress &url)
    {
        const auto hash = std::u16string_view(reinterpret_cast<const char16_t *>(url.text().utf16()),
                                              size_t(url.text().size())).find(u'#');
        if (hash != std::u16string_view::npos)
            url = WebAddress(url.text().left(qsizetype(hash)));
    }

    // fileHostOf() of the host; the media of a page mostly share a few
    // hosts, so the last answer is kept.
    std::optional<QString> fileHostOfHost(QStringView host)
    {
        if (!m_fileHostAsked || m_fileHostQuery != host) {
            m_fileHostAsked = true;
            m_fileHostQuery = host.toString();
            m_fileHostAnswer = fileHostOf(host);
        }
        return m_fileHostAnswer;
    }

    // Adds an address of one video to its group, once.
    static void addToGroup(QList<HTMLMediaScanner::Source> &group, HTMLMediaScanner::Source source)
    {
        const bool known = std::any_of(group.cbegin(), group.cend(), [&](const HTMLMediaScanner::Source &other) {
            return other.url.text() == source.url.text();
        });
        if (!known)
            group.append(std::move(source));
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
            if (!m_result.thumbnailURL) {
                if (const auto url = resolve(*content))
                    m_result.thumbnailURL = url->toUrl();
            }
        } else if (name == QLatin1String("og:video") || name == QLatin1String("og:video:url")
                   || name == QLatin1String("og:video:secure_url") || name == QLatin1String("twitter:player:stream")
                   || name == QLatin1String("contenturl")) {
            addMedia(*content, QStringLiteral("meta"));
        } else if (name == QLatin1String("twitter:player") || name == QLatin1String("embedurl")) {
            addEmbedIfPlayer(*content);
        }
    }

    // The video and audio elements: each one video, whose addresses are its
    // own and those of its source elements.
    void readMediaElements(const PageCodePatterns::Tags &tags)
    {
        QList<QList<HTMLMediaScanner::Source>> groups(tags.mediaElements.size());
        for (qsizetype i = 0; i < tags.mediaElements.size(); ++i) {
            const QStringView tag = tags.mediaElements[i];
            const qsizetype owner = tags.mediaOwners.value(i, -1);
            const bool isSourceTag = hasTagName(tag, u"source");
            const bool isAudio = owner >= 0 && hasTagName(tags.mediaElements[owner], u"audio");
            // A source element's own attributes say what it is; a video
            // element's size is only the size it is shown at.
            const QString type = isSourceTag ? attribute(u"type", tag).value_or(QString()) : QString();
            const std::optional<int> height = isSourceTag ? sourceHeight(tag) : std::nullopt;
            std::optional<QString> label;
            if (isSourceTag) {
                for (const QStringView name : {u"label", u"title", u"data-quality"}) {
                    if (const auto text = attribute(name, tag); text && !text->trimmed().isEmpty()) {
                        label = HTMLMediaScanner::decodeEntities(*text).trimmed();
                        break;
                    }
                }
            }
            for (const QStringView name : {u"src", u"data-src", u"data-video-src", u"data-hls", u"data-mp4"}) {
                const auto value = attribute(name, tag);
                if (!value)
                    continue;
                const auto media = addSource(*value, QStringLiteral("tag"), type);
                if (!media)
                    continue;
                HTMLMediaScanner::Source source{media->first, media->second, height, label, isAudio};
                addToGroup(groups[owner >= 0 ? owner : i], std::move(source));
            }
            if (!m_result.thumbnailURL) {
                if (const auto poster = attribute(u"poster", tag))
                    if (const auto url = resolve(*poster))
                        m_result.thumbnailURL = url->toUrl();
            }
        }
        for (QList<HTMLMediaScanner::Source> &group : groups) {
            if (!group.isEmpty())
                m_result.videos.append(std::move(group));
        }
    }

    static bool hasTagName(QStringView tag, QStringView name)
    {
        return tag.size() > name.size() + 1 && tag.sliced(1, name.size()).compare(name, Qt::CaseInsensitive) == 0;
    }

    // The height a source element states: "res", "data-res", "size",
    // "height", then its "label", "title" or "data-quality".
    static std::optional<int> sourceHeight(QStringView tag)
    {
        for (const QStringView name :
             {u"res", u"data-res", u"size", u"height", u"label", u"title", u"data-quality"}) {
            if (const auto text = attribute(name, tag)) {
                if (const auto height = HTMLMediaScanner::statedHeight(*text))
                    return height;
            }
        }
        return std::nullopt;
    }

    // The players' lists of sources in the page's scripts: each one video.
    void readPlayerSources()
    {
        for (const QList<PageCodePatterns::PlayerSource> &list : PageCodePatterns::playerSourceLists(m_html)) {
            QList<HTMLMediaScanner::Source> group;
            for (const PageCodePatterns::PlayerSource &entry : list) {
                const std::optional<QString> address = PageCodePatterns::jsonUnescaped(entry.address);
                if (!address)
                    continue;
                const QString type = PageCodePatterns::jsonUnescaped(entry.type).value_or(QString());
                const auto media = addSource(*address, QStringLiteral("json"), type);
                if (!media)
                    continue;
                std::optional<int> height;
                for (const QString &text : entry.heightTexts) {
                    if ((height = HTMLMediaScanner::statedHeight(text)))
                        break;
                }
                std::optional<QString> label;
                if (const auto text = PageCodePatterns::jsonUnescaped(entry.label); text && !text->trimmed().isEmpty())
                    label = text->trimmed();
                addToGroup(group, {media->first, media->second, height, label, false});
            }
            if (!group.isEmpty())
                m_result.videos.append(std::move(group));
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
            if (PageCodePatterns::hasUnicodeEscape(value) || mayBeMedia(value)) {
                if (const auto address = PageCodePatterns::jsonUnescaped(value.toString()))
                    addMedia(*address, QStringLiteral("json"));
            }
        }
        for (const QStringView value : values.at(1)) {
            if (const auto address = PageCodePatterns::jsonUnescaped(value.toString()))
                addEmbedIfPlayer(*address);
        }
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
        QList<WebAddress> embeds;
        for (const WebAddress &url : std::as_const(m_result.embeds)) {
            if (!embedded.contains(url.text())) {
                embedded.insert(url.text());
                embeds.append(url);
            }
        }
        m_result.embeds = embeds;
        // HLS first, then DASH, then files, each in the order found.
        for (int rank = 3; rank >= 0; --rank) {
            // Moved whole into an empty list: a page may hold hundreds of
            // thousands.
            if (m_result.media.isEmpty())
                m_result.media = std::move(m_found[rank]);
            else
                m_result.media += std::move(m_found[rank]);
        }
    }

    QStringView m_html;
    const WebAddress m_base;
    const bool m_baseLendsExtension; // the base's path holds a media extension
    const bool m_baseIsVideoSite;    // the base is a YouTube or Vimeo page
    HTMLMediaScanner::Result m_result;
    QList<HTMLMediaScanner::Found> m_found[4]; // media found, by kind rank
    TextSet m_seen;               // absolute texts, as written, of the media addresses met
    TextSet m_handled;            // raw texts that went through the common step
    QSet<QString> m_handledLinks; // anchor targets already decided
    QSet<QString> m_trackFiles;   // absolute texts, as written, of the text tracks' files
    bool m_fileHostAsked = false;  // fileHostOfHost() answered before:
    QString m_fileHostQuery;       // for this host
    std::optional<QString> m_fileHostAnswer; // with this entry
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

const QSet<QString> &imageExtensions()
{
    static const QSet<QString> extensions = {
        QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("jpe"),  QStringLiteral("jfif"),
        QStringLiteral("pjpeg"), QStringLiteral("png"), QStringLiteral("apng"), QStringLiteral("gif"),
        QStringLiteral("webp"), QStringLiteral("avif"), QStringLiteral("heic"), QStringLiteral("heif"),
        QStringLiteral("jxl"),  QStringLiteral("bmp"),  QStringLiteral("ico"),  QStringLiteral("cur"),
        QStringLiteral("svg"),  QStringLiteral("svgz"), QStringLiteral("tif"),  QStringLiteral("tiff"),
    };
    return extensions;
}

bool HTMLMediaScanner::isImageExtension(QStringView extension)
{
    return !extension.isEmpty() && imageExtensions().contains(extension.toString().toLower());
}

std::optional<int> HTMLMediaScanner::statedHeight(const QString &label)
{
    const QString text = label.trimmed();
    if (text.isEmpty() || text.size() > 64)
        return std::nullopt;
    // "1280x720", "720p" or "1080p60", then a number alone or among words
    // ("HD 720"), but not a bit rate ("1500k").
    for (const QString &pattern : {QStringLiteral("\\d{2,4}\\s*[x\u00D7]\\s*(\\d{3,4})(?!\\d)"),
                                   QStringLiteral("(?<![\\d.])(\\d{3,4})\\s*p(?![a-z])"),
                                   QStringLiteral("(?<![\\d.])(\\d{3,4})(?![\\d.]|\\s*[km])")}) {
        const QStringList found = matches(pattern, text, 1);
        if (found.isEmpty())
            continue;
        const int height = found.first().toInt();
        if (height >= 144 && height <= 4320)
            return height;
    }
    // The names of the usual sizes.
    static const std::pair<QString, int> names[] = {
        {QStringLiteral("\\b8k\\b"), 4320},
        {QStringLiteral("\\b(?:4k|uhd)\\b"), 2160},
        {QStringLiteral("\\b(?:full\\s*hd|fhd)\\b"), 1080},
        {QStringLiteral("^hd$"), 720},
    };
    for (const auto &[pattern, height] : names) {
        if (!matches(pattern, text, 0).isEmpty())
            return height;
    }
    return std::nullopt;
}

std::optional<MediaKind> HTMLMediaScanner::kindOfType(QStringView type)
{
    const QString value = type.toString().section(u';', 0, 0).trimmed().toLower();
    if (value.isEmpty())
        return std::nullopt;
    if (value.contains(QLatin1String("mpegurl")))
        return MediaKind::hls;
    if (value == QLatin1String("application/dash+xml"))
        return MediaKind::dash;
    if (value.startsWith(QLatin1String("audio/")))
        return MediaKind::direct;
    static const QStringList files = {
        QStringLiteral("video/mp4"),        QStringLiteral("video/webm"),  QStringLiteral("video/ogg"),
        QStringLiteral("video/quicktime"),  QStringLiteral("video/x-matroska"), QStringLiteral("video/x-m4v"),
        QStringLiteral("video/mp2t"),       QStringLiteral("video/3gpp"),  QStringLiteral("video/x-flv"),
        QStringLiteral("video/mpeg"),
    };
    if (files.contains(value))
        return MediaKind::direct;
    return std::nullopt;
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

std::optional<MediaKind> HTMLMediaScanner::classify(const WebAddress &url)
{
    if (!url.isWeb())
        return std::nullopt;
    return kindOfPath(url.decodedPath());
}

std::optional<MediaKind> HTMLMediaScanner::classify(const QUrl &url)
{
    return classify(WebAddress::fromUrl(url));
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

std::optional<WebAddress> HTMLMediaScanner::resolve(const QString &raw, const WebAddress &base)
{
    QString text = raw.contains(QLatin1Char('&')) ? decodeEntities(raw) : raw;
    text = std::move(text).trimmed();
    if (text.isEmpty() || text.startsWith(QLatin1String("blob:")) || text.startsWith(QLatin1String("data:"))
        || text.startsWith(QLatin1String("javascript:")))
        return std::nullopt;
    if (text.startsWith(QLatin1String("//"))) {
        const QStringView scheme = base.scheme();
        text.prepend(scheme.isEmpty() ? QStringLiteral("https:") : scheme.toString() + QLatin1Char(':'));
    }

    // The address keeps the text it was written with; the parser only
    // decides whether it is one.
    WebAddress result;
    if (WebAddress::parses(text)) {
        text = inASCII(text);
        result = WebAddress::split(text).scheme.isEmpty() ? WebAddress::resolved(base, text) : WebAddress(text);
    } else {
        // Characters allowed in neither a query nor a fragment are escaped.
        static const QByteArray allowed = QByteArrayLiteral("!$&'()*+,-./:;=?@_~");
        const QString escaped = QString::fromLatin1(QUrl::toPercentEncoding(text, allowed));
        if (!WebAddress::parses(escaped))
            return std::nullopt;
        result = WebAddress::resolved(base, escaped);
    }
    // Only web addresses are media or players: a javascript, data or file
    // address found in a page is never handed on.
    if (!result.isWeb())
        return std::nullopt;
    return result;
}

std::optional<WebAddress> HTMLMediaScanner::resolve(const QString &raw, const QUrl &base)
{
    return resolve(raw, WebAddress::fromUrl(base));
}

std::optional<QString> HTMLMediaScanner::canonicalID(const WebAddress &url)
{
    return canonicalOf(url, url.decodedHost(), url.decodedPath());
}

std::optional<QString> HTMLMediaScanner::canonicalID(const QUrl &url)
{
    return canonicalID(WebAddress::fromUrl(url));
}

QString HTMLMediaScanner::mediaKey(const WebAddress &url)
{
    QString host = url.decodedHost();
    const QString path = url.decodedPath();
    if (auto id = canonicalOf(url, host, path))
        return *id;
    QString key = host.remove(QStringLiteral("www.")) + path;
    if (const auto query = url.query())
        key.append(QLatin1Char('?')).append(*query);
    return key;
}

QString HTMLMediaScanner::mediaKey(const QUrl &url)
{
    return mediaKey(WebAddress::fromUrl(url));
}

bool HTMLMediaScanner::isImage(const WebAddress &url)
{
    const QString path = url.decodedPath();
    const QStringView extension = pathExtension(path);
    return !extension.isEmpty() && extension.size() <= 5 && imageExtensions().contains(extension.toString().toLower());
}

bool HTMLMediaScanner::isImage(const QUrl &url)
{
    return isImage(WebAddress::fromUrl(url));
}

bool HTMLMediaScanner::isImageType(QStringView mediaType)
{
    return mediaType.trimmed().startsWith(u"image/", Qt::CaseInsensitive);
}

bool HTMLMediaScanner::isTextTrack(const WebAddress &url)
{
    static const QSet<QString> extensions = {QStringLiteral("vtt"), QStringLiteral("webvtt"), QStringLiteral("srt"),
                                             QStringLiteral("ttml"), QStringLiteral("dfxp")};
    const QString path = url.decodedPath();
    const QStringView extension = pathExtension(path);
    return !extension.isEmpty() && extensions.contains(extension.toString().toLower());
}

bool HTMLMediaScanner::isTextTrack(const QUrl &url)
{
    return isTextTrack(WebAddress::fromUrl(url));
}

bool HTMLMediaScanner::isTextTrackType(QStringView mediaType)
{
    static const QSet<QString> types = {QStringLiteral("text/vtt"), QStringLiteral("text/srt"),
                                        QStringLiteral("application/x-subrip"), QStringLiteral("application/ttml+xml"),
                                        QStringLiteral("application/ttaf+xml")};
    const QStringView type = mediaType.left(mediaType.indexOf(u';')).trimmed();
    return types.contains(type.toString().toLower());
}

bool HTMLMediaScanner::isTextTrackData(QByteArrayView start)
{
    QByteArrayView text = start;
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    // WebVTT: the signature alone on its line, or followed by a space or a tab.
    if (text.startsWith("WEBVTT"))
        return text.size() == 6 || QByteArrayView(" \t\r\n").contains(text[6]);
    const auto skipSpace = [&text] {
        while (!text.isEmpty() && QByteArrayView(" \t\r\n").contains(text.front()))
            text = text.sliced(1);
    };
    // TTML: the root element after what may stand before it.
    skipSpace();
    for (;;) {
        QByteArrayView close;
        if (text.startsWith("<?"))
            close = "?>";
        else if (text.startsWith("<!--"))
            close = "-->";
        else if (text.startsWith("<!"))
            close = ">";
        else
            break;
        const qsizetype at = text.indexOf(close, 2);
        if (at < 0)
            return false;
        text = text.sliced(at + close.size());
        skipSpace();
    }
    if (text.startsWith("<")) {
        qsizetype nameEnd = 1;
        while (nameEnd < text.size() && !QByteArrayView(" \t\r\n/>").contains(text[nameEnd]))
            ++nameEnd;
        if (nameEnd == text.size())
            return false;
        const QByteArrayView name = text.sliced(1, nameEnd - 1);
        return name == "tt" || name.endsWith(":tt");
    }
    // SubRip: the first cue's number, then its start and "-->".
    static const QRegularExpression firstCue(
        QStringLiteral("^\\d+[ \\t]*\\r?\\n[ \\t]*\\d{1,3}:\\d{2}:\\d{2}[,.]\\d{1,3}[ \\t]*-->"));
    return firstCue.match(QString::fromLatin1(text.first(std::min<qsizetype>(text.size(), 200)))).hasMatch();
}

bool HTMLMediaScanner::isAdOrTracker(const WebAddress &url)
{
    return isAdText(url.text());
}

bool HTMLMediaScanner::isAdOrTracker(const QUrl &url)
{
    return isAdOrTracker(WebAddress::fromUrl(url));
}

std::optional<QString> HTMLMediaScanner::fileHost(const WebAddress &url)
{
    const QString host = url.decodedHost();
    return fileHostOf(host);
}

std::optional<QString> HTMLMediaScanner::fileHost(const QUrl &url)
{
    return fileHost(WebAddress::fromUrl(url));
}

bool HTMLMediaScanner::isPlayerHost(const WebAddress &url)
{
    return url.isWeb() && isPlayerOf(url.decodedHost(), url.decodedPath());
}

bool HTMLMediaScanner::isPlayerHost(const QUrl &url)
{
    return isPlayerHost(WebAddress::fromUrl(url));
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
