#include "base/WebAddress.h"

#include <algorithm>

namespace {

bool isAlpha(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool isHex(char16_t c)
{
    return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// The characters an address holds as they are: unreserved, general and
// sub-delimiters, without the brackets of IPv6 hosts.
bool isPlainCharacter(char16_t c)
{
    if (isAlpha(c) || isDigit(c))
        return true;
    switch (c) {
    case u'-': case u'.': case u'_': case u'~':
    case u':': case u'/': case u'?': case u'@':
    case u'!': case u'$': case u'&': case u'\'': case u'(': case u')':
    case u'*': case u'+': case u',': case u';': case u'=':
        return true;
    default:
        return false;
    }
}

bool isPlainASCII(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 128 || c == u'%')
            return false;
    }
    return true;
}

// The length of a well-formed scheme at the start of the text, followed by
// ":"; 0 when there is none.
qsizetype schemeLength(QStringView text)
{
    if (text.isEmpty() || !isAlpha(text[0].unicode()))
        return 0;
    for (qsizetype i = 1; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u':')
            return i;
        if (!isAlpha(c) && !isDigit(c) && c != u'+' && c != u'-' && c != u'.')
            return 0;
    }
    return 0;
}

// The host of an authority as written: after any user information, before
// any port.
QStringView hostOf(QStringView authority)
{
    if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0)
        authority = authority.mid(at + 1);
    if (authority.startsWith(u'['))
        return authority;
    if (const qsizetype colon = authority.indexOf(u':'); colon >= 0)
        authority = authority.left(colon);
    return authority;
}

// A host that every parser reads the same way: dot-separated labels of
// letters, digits and inner hyphens, none of them an encoded name.
bool isPlainHost(QStringView host)
{
    if (host.isEmpty())
        return false;
    for (const QStringView label : host.tokenize(u'.')) {
        if (label.isEmpty() || label.startsWith(u'-') || label.endsWith(u'-')
            || label.startsWith(QLatin1String("xn--"), Qt::CaseInsensitive))
            return false;
        for (const QChar c : label) {
            if (!isAlpha(c.unicode()) && !isDigit(c.unicode()) && c != u'-')
                return false;
        }
    }
    return true;
}

// An authority of a plain host and an optional port.
bool isPlainAuthority(QStringView authority)
{
    QStringView host = authority;
    if (const qsizetype colon = authority.indexOf(u':'); colon >= 0) {
        const QStringView port = authority.mid(colon + 1);
        if (port.isEmpty() || port.size() > 5)
            return false;
        for (const QChar c : port) {
            if (!isDigit(c.unicode()))
                return false;
        }
        if (port.toInt() > 65535)
            return false;
        host = authority.left(colon);
    }
    return isPlainHost(host);
}

// Whether the text is an address or reference whose validity shows without
// a parser: plain characters, valid escapes, one "#", a well-formed scheme
// followed by a plain authority, or a relative reference without a colon in
// its first segment.
bool isPlainAddress(QStringView text)
{
    bool fragment = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'%') {
            if (i + 2 >= text.size() || !isHex(text[i + 1].unicode()) || !isHex(text[i + 2].unicode()))
                return false;
            i += 2;
        } else if (c == u'#') {
            if (fragment)
                return false;
            fragment = true;
        } else if (!isPlainCharacter(c)) {
            return false;
        }
    }
    const WebAddress::Pieces pieces = WebAddress::split(text);
    if (pieces.scheme.isEmpty()) {
        qsizetype end = 0;
        while (end < text.size() && text[end] != u'/' && text[end] != u'?' && text[end] != u'#')
            ++end;
        if (text.left(end).contains(u':'))
            return false;
        return !pieces.authority || isPlainAuthority(*pieces.authority);
    }
    return pieces.authority && isPlainAuthority(*pieces.authority);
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
    Pieces pieces;
    QStringView rest = text;
    if (const qsizetype length = schemeLength(text); length > 0) {
        pieces.scheme = text.left(length);
        rest = text.mid(length + 1);
    }
    if (const qsizetype hash = rest.indexOf(u'#'); hash >= 0) {
        pieces.fragment = rest.mid(hash + 1);
        rest = rest.left(hash);
    }
    if (const qsizetype question = rest.indexOf(u'?'); question >= 0) {
        pieces.query = rest.mid(question + 1);
        rest = rest.left(question);
    }
    if (rest.startsWith(u"//")) {
        const qsizetype slash = rest.indexOf(u'/', 2);
        pieces.authority = rest.mid(2, slash < 0 ? -1 : slash - 2);
        rest = slash < 0 ? QStringView() : rest.mid(slash);
    }
    pieces.path = rest;
    return pieces;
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
    const QStringView host = hostOf(*parts.authority);
    // Escapes, international names and IPv6 hosts are left to the parser.
    if (isPlainASCII(host) && !host.startsWith(u'[') && !host.contains(QLatin1String("xn--"), Qt::CaseInsensitive))
        return host.toString().toLower();
    return toUrl().host(QUrl::FullyDecoded).toLower();
}

WebAddress::DecodedParts WebAddress::decodedParts(QString &hostStorage, QString &pathStorage) const
{
    const Pieces parts = pieces();
    DecodedParts decoded;
    if (parts.authority) {
        const QStringView host = hostOf(*parts.authority);
        const bool lower = std::none_of(host.cbegin(), host.cend(), [](QChar c) { return c >= u'A' && c <= u'Z'; });
        if (lower && isPlainASCII(host) && !host.startsWith(u'[') && !host.contains(QLatin1String("xn--"))) {
            decoded.host = host;
        } else {
            hostStorage = decodedHost();
            decoded.host = hostStorage;
        }
    }
    if (isPlainASCII(parts.path)) {
        decoded.path = parts.path;
    } else {
        pathStorage = decodedPath();
        decoded.path = pathStorage;
    }
    return decoded;
}

QString WebAddress::decodedPath() const
{
    const QStringView path = pieces().path;
    if (isPlainASCII(path))
        return path.toString();
    return toUrl().path(QUrl::FullyDecoded);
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
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}
