#include "analysis/PageCodePatterns.h"

#include "analysis/HTMLMediaScanner.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace PageCodePatterns {

namespace {

// "\s" with Unicode classes: the separators, tab to carriage return, next
// line and the Mongolian vowel separator. All of them lie in the basic plane.
bool isSpace(char16_t c)
{
    return QChar::isSpace(c) || c == 0x180E;
}

// Whether the character equals the lower-case ASCII character without regard
// to case (simple case folding, so "ſ" equals "s" and the Kelvin sign "k").
bool foldsTo(char16_t c, char16_t lower)
{
    if (c == lower)
        return true;
    if (c < 128)
        return c >= u'A' && c <= u'Z' && char16_t(c | 0x20) == lower;
    return QChar::toCaseFolded(c) == lower;
}

bool sameIgnoringCase(char16_t a, char16_t b)
{
    return a == b || QChar::toCaseFolded(a) == QChar::toCaseFolded(b);
}

// Whether the text holds the lower-case ASCII word at the position, without
// regard to case.
bool hasFoldedAt(QStringView text, qsizetype at, QLatin1StringView lower)
{
    if (at < 0 || at + lower.size() > text.size())
        return false;
    for (qsizetype i = 0; i < lower.size(); ++i) {
        if (!foldsTo(text[at + i].unicode(), char16_t(lower[i].unicode())))
            return false;
    }
    return true;
}

// The first position at or after `from` where the lower-case ASCII text
// starts (without regard to case); it begins with a character that has no
// case, which the search looks for first.
qsizetype indexOfFolded(QStringView text, qsizetype from, QLatin1StringView lower)
{
    const QChar first = lower.front();
    for (qsizetype at = text.indexOf(first, from); at >= 0; at = text.indexOf(first, at + 1)) {
        if (hasFoldedAt(text, at, lower))
            return at;
    }
    return -1;
}

// "\b" after a word character: the next code point is no letter, digit or "_".
bool wordEndsAt(QStringView text, qsizetype at)
{
    if (at >= text.size())
        return true;
    char32_t c = text[at].unicode();
    if (QChar::isHighSurrogate(c) && at + 1 < text.size() && text[at + 1].isLowSurrogate())
        c = QChar::surrogateToUcs4(text[at].unicode(), text[at + 1].unicode());
    return !(c == U'_' || QChar::isLetterOrNumber(c));
}

qsizetype skipSpaces(QStringView text, qsizetype at)
{
    while (at < text.size() && isSpace(text[at].unicode()))
        ++at;
    return at;
}

// Characters that end an address in page code: white space, quotes, angle
// brackets, parentheses, braces and brackets.
bool endsAddress(char16_t c)
{
    static constexpr auto ascii = [] {
        std::array<bool, 128> table{};
        for (const char c : {'"', '\'', '<', '>', '(', ')', '{', '}', '[', ']', ' ', '\t', '\n', '\v', '\f', '\r'})
            table[uchar(c)] = true;
        return table;
    }();
    return c < 128 ? ascii[c] : isSpace(c);
}

// Characters that may follow an address: white space, quotes, angle
// brackets, closing parenthesis, bracket and brace, comma and backslash.
bool mayFollowAddress(char16_t c)
{
    switch (c) {
    case u'"': case u'\'': case u'<': case u'>': case u')': case u']':
    case u'}': case u',': case u'\\':
        return true;
    default:
        return isSpace(c);
    }
}

// The length of the media extension that follows the dot at `dot`
// (without regard to case), or 0. No extension is the beginning of another,
// so at most one fits.
qsizetype extensionAfterDot(QStringView text, qsizetype dot)
{
    static const auto byFirstLetter = [] {
        std::array<QList<QByteArray>, 26> table;
        for (const QString &extension : mediaExtensions())
            table[extension.front().unicode() - u'a'].append(extension.toLatin1());
        return table;
    }();
    if (dot + 1 >= text.size())
        return 0;
    char16_t first = text[dot + 1].unicode();
    if (first >= 128)
        first = QChar::toCaseFolded(first);
    else if (first >= u'A' && first <= u'Z')
        first |= 0x20;
    if (first < u'a' || first > u'z')
        return 0;
    for (const QByteArray &extension : byFirstLetter[first - u'a']) {
        if (hasFoldedAt(text, dot + 1, QLatin1StringView(extension)))
            return extension.size();
    }
    return 0;
}

bool isSeparatorInsideAddress(char16_t c)
{
    return c == u',' || c == u'\\';
}

// The address finder's state for one run of characters that may stand in an
// address (none of endsAddress()), from `from` to `end`.
class AddressRun
{
public:
    explicit AddressRun(QStringView text) : m_text(text) {}

    bool contains(qsizetype at) const { return at >= m_from && at < m_end; }

    void start(qsizetype from)
    {
        m_from = from;
        m_end = from;
        m_lastSeparator = -1;
        while (m_end < m_text.size() && !endsAddress(m_text[m_end].unicode())) {
            if (isSeparatorInsideAddress(m_text[m_end].unicode()))
                m_lastSeparator = m_end;
            ++m_end;
        }
        m_scannedFrom = from;
        m_dot = -2;
    }

    // The end of the address whose body ends at the first fitting dot at or
    // after `from`, or -1 when no dot of the run fits. Whether a dot fits does
    // not depend on where the address starts, so each part of the run is read
    // once however many addresses start in it.
    qsizetype endFrom(qsizetype from)
    {
        if (m_dot == -2 || (m_dot >= 0 && m_dot < from)) {
            m_scannedFrom = std::max(from, m_scannedFrom);
            m_dot = -1;
            for (qsizetype at = m_scannedFrom; at < m_end; ++at) {
                if (m_text[at] != u'.')
                    continue;
                if (const qsizetype end = endAfterDot(at); end >= 0) {
                    m_dot = at;
                    m_dotEnd = end;
                    break;
                }
            }
            if (m_dot < 0)
                m_scannedFrom = m_end;
        }
        return m_dot >= 0 ? m_dotEnd : -1;
    }

private:
    // The end of a match whose body stops at the dot: a listed extension, an
    // optional query (as long as possible), then a character that may follow
    // an address or the end of the text; -1 when nothing fits.
    qsizetype endAfterDot(qsizetype dot) const
    {
        const qsizetype extension = extensionAfterDot(m_text, dot);
        if (extension == 0)
            return -1;
        const qsizetype afterExtension = dot + 1 + extension;
        if (afterExtension < m_text.size() && m_text[afterExtension] == u'?') {
            if (m_end == m_text.size() || mayFollowAddress(m_text[m_end].unicode()))
                return m_end;
            return m_lastSeparator > afterExtension ? m_lastSeparator : -1;
        }
        if (afterExtension == m_text.size() || mayFollowAddress(m_text[afterExtension].unicode()))
            return afterExtension;
        return -1;
    }

    QStringView m_text;
    qsizetype m_from = 0;
    qsizetype m_end = 0;
    qsizetype m_lastSeparator = -1;
    qsizetype m_scannedFrom = 0;
    qsizetype m_dot = -2; // -2: not looked for yet; -1: none from m_scannedFrom on
    qsizetype m_dotEnd = -1;
};

} // namespace

Tags tags(QStringView text)
{
    enum Kind { meta, media, anchor, iframe, kinds };
    Tags result;
    QList<QStringView> *lists[kinds] = {&result.meta, &result.mediaElements, &result.anchors, &result.iframes};
    qsizetype matchEnd[kinds] = {0, 0, 0, 0};

    // The first ">" at or after a position; the positions asked for only grow.
    qsizetype closeFrom = 0;
    qsizetype close = -2;
    const auto closingBracket = [&](qsizetype from) {
        if (close == -2 || from < closeFrom || (close >= 0 && close < from)) {
            closeFrom = from;
            close = text.indexOf(u'>', from);
        }
        return close;
    };

    bool titleSeen = false;
    for (qsizetype open = text.indexOf(u'<'); open >= 0; open = text.indexOf(u'<', open + 1)) {
        const qsizetype name = open + 1;
        if (!titleSeen && hasFoldedAt(text, name, QLatin1StringView("title"))) {
            // The first title element decides: when it has no end, none after it has.
            titleSeen = true;
            if (const qsizetype start = closingBracket(name + 5); start >= 0) {
                if (const qsizetype end = indexOfFolded(text, start + 1, QLatin1StringView("</title>")); end >= 0)
                    result.title = text.sliced(start + 1, end - start - 1);
            }
            continue;
        }
        Kind kind;
        qsizetype nameEnd;
        if (hasFoldedAt(text, name, QLatin1StringView("meta"))) {
            kind = meta;
            nameEnd = name + 4;
        } else if (hasFoldedAt(text, name, QLatin1StringView("video"))
                   || hasFoldedAt(text, name, QLatin1StringView("audio"))) {
            kind = media;
            nameEnd = name + 5;
        } else if (hasFoldedAt(text, name, QLatin1StringView("source"))) {
            kind = media;
            nameEnd = name + 6;
        } else if (hasFoldedAt(text, name, QLatin1StringView("iframe"))) {
            kind = iframe;
            nameEnd = name + 6;
        } else if (hasFoldedAt(text, name, QLatin1StringView("a"))) {
            kind = anchor;
            nameEnd = name + 1;
        } else {
            continue;
        }
        if (open < matchEnd[kind] || !wordEndsAt(text, nameEnd))
            continue;
        const qsizetype end = closingBracket(nameEnd);
        if (end < 0)
            break; // no tag of any kind ends after this point
        lists[kind]->append(text.sliced(open, end + 1 - open));
        matchEnd[kind] = end + 1;
    }
    return result;
}

QList<QList<QStringView>> jsonMemberValues(QStringView text, const QList<QList<QLatin1StringView>> &keyGroups)
{
    // Which key lengths and first letters occur, so that most quotes are
    // passed over after a glance.
    quint64 lengths = 0;
    std::array<bool, 128> firstLetters{};
    qsizetype longestKey = 0;
    for (const auto &keys : keyGroups) {
        for (const QLatin1StringView key : keys) {
            Q_ASSERT(key.size() > 0 && key.size() < 64);
            lengths |= quint64(1) << key.size();
            const char first = key.front().toLatin1();
            firstLetters[uchar(first)] = true;
            if (first >= 'a' && first <= 'z')
                firstLetters[uchar(first - 32)] = true;
            longestKey = std::max(longestKey, key.size());
        }
    }

    QList<QList<QStringView>> values(keyGroups.size());
    QList<qsizetype> searchFrom(keyGroups.size(), 0); // each group's search resumes after its match
    const char16_t *const chars = text.utf16();
    const qsizetype size = text.size();
    for (qsizetype quote = 0; quote < size; ++quote) {
        if (chars[quote] != u'"')
            continue;
        const qsizetype keyStart = quote + 1;
        if (keyStart >= size || (chars[keyStart] < 128 && !firstLetters[chars[keyStart]]))
            continue;
        const qsizetype limit = std::min(size, keyStart + longestKey + 1);
        qsizetype keyEnd = keyStart;
        while (keyEnd < limit && chars[keyEnd] != u'"')
            ++keyEnd;
        const qsizetype keySize = keyEnd - keyStart;
        if (keyEnd >= limit || keySize == 0 || !(lengths & (quint64(1) << keySize)))
            continue;
        // The value that follows, when the member is well formed.
        std::optional<QStringView> value;
        bool valueRead = false;
        for (qsizetype group = 0; group < keyGroups.size(); ++group) {
            if (quote < searchFrom[group])
                continue;
            const auto &keys = keyGroups[group];
            const bool isKey = std::any_of(keys.cbegin(), keys.cend(), [&](QLatin1StringView key) {
                return key.size() == keySize && hasFoldedAt(text, keyStart, key);
            });
            if (!isKey)
                continue;
            if (!valueRead) {
                valueRead = true;
                qsizetype at = skipSpaces(text, keyEnd + 1);
                if (at < size && chars[at] == u':') {
                    at = skipSpaces(text, at + 1);
                    if (at < size && chars[at] == u'"') {
                        const qsizetype valueEnd = text.indexOf(u'"', at + 1);
                        if (valueEnd > at + 1)
                            value = text.sliced(at + 1, valueEnd - at - 1);
                    }
                }
            }
            if (value) {
                values[group].append(*value);
                searchFrom[group] = value->data() - text.data() + value->size() + 1;
            }
        }
    }
    return values;
}

QList<QStringView> jsonMemberValues(QStringView text, const QList<QLatin1StringView> &keys)
{
    return jsonMemberValues(text, QList<QList<QLatin1StringView>>{keys}).constFirst();
}

QString jsonMemberExpression(const QList<QLatin1StringView> &keys)
{
    QStringList alternatives;
    for (const QLatin1StringView key : keys)
        alternatives.append(QRegularExpression::escape(key));
    return QStringLiteral("\"(?:%1)\"\\s*:\\s*\"([^\"]+)\"").arg(alternatives.join(QLatin1Char('|')));
}

const QStringList &mediaExtensions()
{
    static const QStringList extensions = [] {
        QStringList all = (videoExtensions() + audioExtensions()).values();
        std::sort(all.begin(), all.end());
        return all;
    }();
    return extensions;
}

const QString &bareMediaAddressExpression()
{
    static const QString expression = QStringLiteral("https?:(?:\\\\?/){2}[^\\s\"'<>(){}\\[\\]]+?\\.(?:")
                                      + mediaExtensions().join(QLatin1Char('|'))
                                      + QStringLiteral(")(?:\\?[^\\s\"'<>(){}\\[\\]]*)?(?=[\"'\\s<>)\\]},\\\\]|$)");
    return expression;
}

QList<QStringView> bareMediaAddresses(QStringView text)
{
    QList<QStringView> found;
    AddressRun run(text);
    qsizetype searchFrom = 0; // each search resumes after the previous match
    for (qsizetype colon = text.indexOf(u':', 4); colon >= 0; colon = text.indexOf(u':', colon + 1)) {
        // Only "http" and "https" come before the colon.
        if (!foldsTo(text[colon - 1].unicode(), u'p') && !foldsTo(text[colon - 1].unicode(), u's'))
            continue;
        qsizetype start;
        if (hasFoldedAt(text, colon - 5, QLatin1StringView("https")))
            start = colon - 5;
        else if (hasFoldedAt(text, colon - 4, QLatin1StringView("http")))
            start = colon - 4;
        else
            continue;
        if (start < searchFrom)
            continue;
        // Two slashes, each of them perhaps escaped with a backslash.
        qsizetype body = colon + 1;
        bool slashes = true;
        for (int i = 0; i < 2 && slashes; ++i) {
            if (body + 1 < text.size() && text[body] == u'\\' && text[body + 1] == u'/')
                body += 2;
            else if (body < text.size() && text[body] == u'/')
                body += 1;
            else
                slashes = false;
        }
        if (!slashes || body >= text.size() || endsAddress(text[body].unicode()))
            continue;
        if (!run.contains(body))
            run.start(body);
        // The body holds at least one character before its dot.
        const qsizetype end = run.endFrom(body + 1);
        if (end < 0)
            continue;
        found.append(text.sliced(start, end - start));
        searchFrom = end;
    }
    return found;
}

bool containsMediaExtension(QStringView text)
{
    for (qsizetype dot = text.indexOf(u'.'); dot >= 0; dot = text.indexOf(u'.', dot + 1)) {
        if (extensionAfterDot(text, dot) > 0)
            return true;
    }
    return false;
}

std::optional<QStringView> attribute(QStringView name, QStringView tag)
{
    for (qsizetype at = 0; at < tag.size(); ++at) {
        if (!isSpace(tag[at].unicode()) || at + 1 + name.size() > tag.size())
            continue;
        bool same = true;
        for (qsizetype i = 0; i < name.size() && same; ++i)
            same = sameIgnoringCase(tag[at + 1 + i].unicode(), name[i].unicode());
        if (!same)
            continue;
        qsizetype value = skipSpaces(tag, at + 1 + name.size());
        if (value >= tag.size() || tag[value] != u'=')
            continue;
        value = skipSpaces(tag, value + 1);
        if (value < tag.size() && (tag[value] == u'"' || tag[value] == u'\'')) {
            if (const qsizetype end = tag.indexOf(tag[value], value + 1); end >= 0)
                return tag.sliced(value + 1, end - value - 1);
        }
        // Unquoted, or an opening quote that is never closed.
        qsizetype end = value;
        while (end < tag.size() && !isSpace(tag[end].unicode()) && tag[end] != u'>')
            ++end;
        if (end > value)
            return tag.sliced(value, end - value);
    }
    return std::nullopt;
}

QString attributeExpression(const QString &name)
{
    return QStringLiteral("\\s") + QRegularExpression::escape(name)
           + QStringLiteral("\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))");
}

bool hasUnicodeEscape(QStringView text)
{
    for (qsizetype at = text.indexOf(u'\\'); at >= 0 && at + 1 < text.size(); at = text.indexOf(u'\\', at + 1)) {
        if (text[at + 1] == u'u')
            return true;
    }
    return false;
}

QString jsonUnescaped(const QString &text)
{
    // Both escapes begin with a backslash; most texts hold none.
    if (!text.contains(u'\\'))
        return text;
    QString result = text;
    result.replace(QLatin1String("\\/"), QLatin1String("/"));
    if (!hasUnicodeEscape(result))
        return result;
    const auto hexDigit = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
    };
    QString decoded;
    decoded.reserve(result.size());
    for (qsizetype at = 0; at < result.size();) {
        if (result[at] == u'\\' && at + 5 < result.size() && result[at + 1] == u'u' && hexDigit(result[at + 2])
            && hexDigit(result[at + 3]) && hexDigit(result[at + 4]) && hexDigit(result[at + 5])) {
            const char16_t code = char16_t(QStringView(result).sliced(at + 2, 4).toUShort(nullptr, 16));
            if (QChar::isSurrogate(code))
                decoded.append(QStringView(result).sliced(at, 6));
            else
                decoded.append(QChar(code));
            at += 6;
        } else {
            decoded.append(result[at]);
            ++at;
        }
    }
    return decoded;
}

} // namespace PageCodePatterns
