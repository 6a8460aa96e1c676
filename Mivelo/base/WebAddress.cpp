#include "base/WebAddress.h"

#include "base/TextHelpers.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

// The characters an address holds as they are: unreserved, general and
// sub-delimiters, without the brackets of IPv6 hosts.
constexpr auto plainCharacters = [] {
    std::array<bool, 128> table{};
    for (char c = 'a'; c <= 'z'; ++c)
        table[uchar(c)] = table[uchar(c - 32)] = true;
    for (char c = '0'; c <= '9'; ++c)
        table[uchar(c)] = true;
    for (const char c : std::string_view("-._~:/?@!$&'()*+,;="))
        table[uchar(c)] = true;
    return table;
}();

bool isPlainCharacter(char16_t c)
{
    return c < 128 && plainCharacters[c];
}

bool isPlainASCII(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 128 || c == u'%')
            return false;
    }
    return true;
}

// The first place of the code unit at or after `from`, or -1. Addresses are
// short: a plain loop beats a call into the library's vectorised search.
qsizetype find(QStringView text, char16_t c, qsizetype from = 0)
{
    const char16_t *const chars = text.utf16();
    for (qsizetype i = from; i < text.size(); ++i) {
        if (chars[i] == c)
            return i;
    }
    return -1;
}

// Whether the host is its own decoded, lower-case form: ASCII without
// escapes or capitals, no IPv6 address, no encoded international name.
bool isLowerPlainHost(QStringView host)
{
    const char16_t *const chars = host.utf16();
    for (qsizetype i = 0; i < host.size(); ++i) {
        const char16_t c = chars[i];
        if (c >= 128 || c == u'%' || c == u'[' || (c >= u'A' && c <= u'Z'))
            return false;
        if (c == u'x' && i + 3 < host.size() && chars[i + 1] == u'n' && chars[i + 2] == u'-' && chars[i + 3] == u'-')
            return false;
    }
    return true;
}

// The length of a well-formed scheme at the start of the text, followed by
// ":"; 0 when there is none.
qsizetype schemeLength(QStringView text)
{
    if (text.isEmpty() || !isAsciiLetter(text[0].unicode()))
        return 0;
    for (qsizetype i = 1; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u':')
            return i;
        if (!isAsciiLetter(c) && !isAsciiDigit(c) && c != u'+' && c != u'-' && c != u'.')
            return 0;
    }
    return 0;
}

// The host of an authority as written: after any user information, before
// any port.
QStringView hostOf(QStringView authority)
{
    for (qsizetype at = authority.size() - 1; at >= 0; --at) {
        if (authority[at] == u'@') {
            authority = authority.mid(at + 1);
            break;
        }
    }
    if (authority.startsWith(u'['))
        return authority;
    if (const qsizetype colon = find(authority, u':'); colon >= 0)
        authority = authority.left(colon);
    return authority;
}

// A host that every parser reads the same way: dot-separated labels of
// letters, digits and inner hyphens, none of them an encoded name.
bool isPlainHost(QStringView host)
{
    if (host.isEmpty())
        return false;
    const char16_t *const chars = host.utf16();
    const qsizetype size = host.size();
    qsizetype label = 0; // where the current label starts
    for (qsizetype i = 0; i <= size; ++i) {
        if (i < size && chars[i] != u'.') {
            if (!isAsciiLetter(chars[i]) && !isAsciiDigit(chars[i]) && chars[i] != u'-')
                return false;
            continue;
        }
        if (i == label || chars[label] == u'-' || chars[i - 1] == u'-')
            return false;
        if (i - label >= 4 && (chars[label] | 0x20) == u'x' && (chars[label + 1] | 0x20) == u'n'
            && chars[label + 2] == u'-' && chars[label + 3] == u'-')
            return false;
        label = i + 1;
    }
    return true;
}

// An authority of a plain host and an optional port.
bool isPlainAuthority(QStringView authority)
{
    QStringView host = authority;
    if (const qsizetype colon = find(authority, u':'); colon >= 0) {
        const QStringView port = authority.mid(colon + 1);
        if (port.isEmpty() || port.size() > 5)
            return false;
        for (const QChar c : port) {
            if (!isAsciiDigit(c.unicode()))
                return false;
        }
        if (port.toInt() > 65535)
            return false;
        host = authority.left(colon);
    }
    return isPlainHost(host);
}

// The pieces of the text, given the length of its scheme (0: none) and the
// places of its first "#" and of the first "?" before that (-1: none).
WebAddress::Pieces piecesAt(QStringView text, qsizetype schemeLength, qsizetype question, qsizetype hash)
{
    WebAddress::Pieces pieces;
    qsizetype end = text.size(); // of the part before query and fragment
    if (hash >= 0) {
        pieces.fragment = text.sliced(hash + 1);
        end = hash;
    }
    if (question >= 0) {
        pieces.query = text.sliced(question + 1, end - question - 1);
        end = question;
    }
    qsizetype at = 0;
    if (schemeLength > 0) {
        pieces.scheme = text.left(schemeLength);
        at = schemeLength + 1;
    }
    if (end - at >= 2 && text[at] == u'/' && text[at + 1] == u'/') {
        const qsizetype slash = find(text.first(end), u'/', at + 2);
        pieces.authority = text.sliced(at + 2, (slash < 0 ? end : slash) - at - 2);
        if (slash < 0)
            return pieces; // without path
        at = slash;
    }
    pieces.path = text.sliced(at, end - at);
    return pieces;
}

// Whether the text is an address or reference whose validity shows without
// a parser: plain characters, valid escapes, one "#", a well-formed scheme
// followed by a plain authority, or a relative reference without a colon in
// its first segment.
bool isPlainAddress(QStringView text)
{
    // The characters checked, and the query and fragment marks found, in one pass.
    qsizetype question = -1;
    qsizetype hash = -1;
    const char16_t *const chars = text.utf16();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = chars[i];
        if (isPlainCharacter(c)) {
            if (c == u'?' && question < 0 && hash < 0)
                question = i;
            continue;
        }
        if (c == u'%') {
            if (i + 2 >= text.size() || !isAsciiHexDigit(chars[i + 1]) || !isAsciiHexDigit(chars[i + 2]))
                return false;
            i += 2;
        } else if (c == u'#') {
            if (hash >= 0)
                return false;
            hash = i;
        } else {
            return false;
        }
    }
    const WebAddress::Pieces pieces = piecesAt(text, schemeLength(text), question, hash);
    if (pieces.scheme.isEmpty()) {
        qsizetype end = 0;
        while (end < text.size() && text[end] != u'/' && text[end] != u'?' && text[end] != u'#')
            ++end;
        if (find(text.left(end), u':') >= 0)
            return false;
        return !pieces.authority || isPlainAuthority(*pieces.authority);
    }
    return pieces.authority && isPlainAuthority(*pieces.authority);
}

// The parsed form of an address text, made the first time it is asked for.
class ParsedOnce
{
public:
    explicit ParsedOnce(const QString &text) : m_text(text) {}
    const QUrl &url()
    {
        if (!m_url)
            m_url.emplace(m_text);
        return *m_url;
    }

private:
    const QString &m_text;
    std::optional<QUrl> m_url;
};

// The host with its escapes decoded, in lower case.
QString decodedHostOf(QStringView host, ParsedOnce &parsed)
{
    // Escapes, international names and IPv6 hosts are left to the parser.
    if (isPlainASCII(host) && !host.startsWith(u'[') && !host.contains(QLatin1String("xn--"), Qt::CaseInsensitive))
        return host.toString().toLower();
    return parsed.url().host(QUrl::FullyDecoded).toLower();
}

// The path with its escapes decoded.
QString decodedPathOf(QStringView path, ParsedOnce &parsed)
{
    if (isPlainASCII(path))
        return path.toString();
    return parsed.url().path(QUrl::FullyDecoded);
}

// Removes "." and ".." segments (RFC 3986, 5.2.4).
QString withoutDotSegments(QStringView path)
{
    if (!path.contains(u'.'))
        return path.toString();
    QString output;
    output.reserve(path.size());
    const auto dropLastSegment = [&output] {
        const qsizetype slash = output.lastIndexOf(u'/');
        output.truncate(slash < 0 ? 0 : slash);
    };
    QStringView input = path;
    while (!input.isEmpty()) {
        if (input.startsWith(u"../")) {
            input = input.mid(3);
        } else if (input.startsWith(u"./")) {
            input = input.mid(2);
        } else if (input.startsWith(u"/./")) {
            input = input.mid(2);
        } else if (input == u"/.") {
            input = u"/";
        } else if (input.startsWith(u"/../")) {
            input = input.mid(3);
            dropLastSegment();
        } else if (input == u"/..") {
            input = u"/";
            dropLastSegment();
        } else if (input == u"." || input == u"..") {
            input = {};
        } else {
            const qsizetype next = input.indexOf(u'/', input.startsWith(u'/') ? 1 : 0);
            const qsizetype length = next < 0 ? input.size() : next;
            output += input.left(length);
            input = input.mid(length);
        }
    }
    return output;
}

} // namespace

WebAddress WebAddress::fromUrl(const QUrl &url)
{
    return WebAddress(url.toString(QUrl::FullyEncoded));
}

WebAddress::Pieces WebAddress::split(QStringView text)
{
    // The first "#", and the first "?" before it, in one pass.
    qsizetype question = -1;
    qsizetype hash = -1;
    const char16_t *const chars = text.utf16();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (chars[i] == u'#') {
            hash = i;
            break;
        }
        if (chars[i] == u'?' && question < 0)
            question = i;
    }
    return piecesAt(text, schemeLength(text), question, hash);
}

bool WebAddress::isWeb() const
{
    const QStringView name = scheme();
    return name.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0
           || name.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

QString WebAddress::host() const
{
    const Pieces parts = pieces();
    if (!parts.authority)
        return {};
    QStringView host = hostOf(*parts.authority);
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    return host.toString();
}

QString WebAddress::decodedHost() const
{
    const Pieces parts = pieces();
    if (!parts.authority)
        return {};
    ParsedOnce parsed(m_text);
    return decodedHostOf(hostOf(*parts.authority), parsed);
}

WebAddress::DecodedParts WebAddress::decodedParts(QString &hostStorage, QString &pathStorage) const
{
    const Pieces parts = pieces();
    DecodedParts decoded;
    ParsedOnce parsed(m_text); // host and path share one parse
    if (parts.authority) {
        const QStringView host = hostOf(*parts.authority);
        if (isLowerPlainHost(host)) {
            decoded.host = host;
        } else {
            hostStorage = decodedHostOf(host, parsed);
            decoded.host = hostStorage;
        }
    }
    if (isPlainASCII(parts.path)) {
        decoded.path = parts.path;
    } else {
        pathStorage = decodedPathOf(parts.path, parsed);
        decoded.path = pathStorage;
    }
    return decoded;
}

QString WebAddress::decodedPath() const
{
    ParsedOnce parsed(m_text);
    return decodedPathOf(pieces().path, parsed);
}

bool WebAddress::parses(const QString &text)
{
    return isPlainAddress(text) || QUrl(text, QUrl::StrictMode).isValid();
}

bool WebAddress::isPlain(QStringView text)
{
    return isPlainAddress(text);
}

WebAddress WebAddress::resolved(const WebAddress &base, const QString &reference)
{
    const Pieces from = base.pieces();
    const Pieces ref = split(reference);
    QStringView scheme = from.scheme;
    std::optional<QStringView> authority = from.authority;
    std::optional<QStringView> query = ref.query;
    QString path;
    if (!ref.scheme.isEmpty()) {
        scheme = ref.scheme;
        authority = ref.authority;
        path = withoutDotSegments(ref.path);
    } else if (ref.authority) {
        authority = ref.authority;
        path = withoutDotSegments(ref.path);
    } else if (ref.path.isEmpty()) {
        path = from.path.toString();
        if (!ref.query)
            query = from.query;
    } else if (ref.path.startsWith(u'/')) {
        path = withoutDotSegments(ref.path);
    } else {
        QString merged;
        if (from.authority && from.path.isEmpty()) {
            merged = QLatin1Char('/') + ref.path.toString();
        } else {
            const qsizetype slash = from.path.lastIndexOf(u'/');
            merged = from.path.left(slash + 1).toString() + ref.path.toString();
        }
        path = withoutDotSegments(merged);
    }

    QString text;
    text.reserve(base.text().size() + reference.size());
    if (!scheme.isEmpty())
        text.append(scheme).append(u':');
    if (authority)
        text.append(u"//").append(*authority);
    text.append(path);
    if (query)
        text.append(u'?').append(*query);
    if (ref.fragment)
        text.append(u'#').append(*ref.fragment);
    return WebAddress(text);
}

bool isWebAddress(const QUrl &url)
{
    return url.isValid() && !url.host().isEmpty() && hasWebScheme(url);
}

bool hasWebScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

QString percentDecoded(QStringView text)
{
    if (!text.contains(u'%'))
        return text.toString();
    return QUrl::fromPercentEncoding(text.toUtf8());
}
