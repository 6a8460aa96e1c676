#include "analysis/PageCodePatterns.h"

#include "analysis/HTMLMediaScanner.h"

#include <QHash>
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

// The first place of the character at or after `from`, or -1. The next few
// characters are looked at one by one, since in page code the next tag,
// quote or colon is often near; beyond them the library's vectorised search
// takes over, which costs more to start but less for each character.
qsizetype nextIndexOf(QStringView text, char16_t c, qsizetype from)
{
    const char16_t *const chars = text.utf16();
    const qsizetype near = std::min(text.size(), from + 16);
    for (qsizetype at = from; at < near; ++at) {
        if (chars[at] == c)
            return at;
    }
    return near < text.size() ? text.indexOf(QChar(c), near) : -1;
}

// Whether the character equals the lower-case ASCII character without regard
// to case (simple case folding, so "ſ" equals "s" and the Kelvin sign "k").
inline bool foldsTo(char16_t c, char16_t lower)
{
    if (c == lower)
        return true;
    if (c < 128) [[likely]]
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
    // The extensions by their first letter, each list ended by an empty one.
    struct Extension
    {
        char name[8];
        qsizetype size;
    };
    static const auto byFirstLetter = [] {
        std::array<std::array<Extension, 16>, 26> table{};
        std::array<int, 26> count{};
        for (const QString &extension : mediaExtensions()) {
            const int letter = extension.front().unicode() - u'a';
            Extension &entry = table[letter][count[letter]++];
            Q_ASSERT(extension.size() < qsizetype(sizeof entry.name) && count[letter] < 16);
            std::copy_n(extension.toLatin1().constData(), extension.size(), entry.name);
            entry.size = extension.size();
        }
        return table;
    }();
    if (dot + 1 >= text.size())
        return 0;
    const char16_t *const chars = text.utf16();
    char16_t first = chars[dot + 1];
    if (first >= 128)
        first = QChar::toCaseFolded(first);
    else if (first >= u'A' && first <= u'Z')
        first |= 0x20;
    if (first < u'a' || first > u'z')
        return 0;
    for (const Extension &extension : byFirstLetter[first - u'a']) {
        if (extension.size == 0)
            break;
        if (dot + 1 + extension.size > text.size())
            continue;
        bool same = true;
        for (qsizetype i = 1; i < extension.size && same; ++i)
            same = foldsTo(chars[dot + 1 + i], char16_t(extension.name[i]));
        if (same)
            return extension.size;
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
        // A query or a fragment ("clip.mp4#t=10") runs to the end of the run.
        if (afterExtension < m_text.size() && (m_text[afterExtension] == u'?' || m_text[afterExtension] == u'#')) {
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
    enum Kind { meta, media, anchor, iframe, track, kinds };
    Tags result;
    QList<QStringView> *lists[kinds] = {&result.meta, &result.mediaElements, &result.anchors, &result.iframes,
                                        &result.tracks};
    qsizetype matchEnd[kinds] = {0, 0, 0, 0, 0};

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
    qsizetype openMediaElement = -1; // the video or audio element that sources belong to
    for (qsizetype open = nextIndexOf(text, u'<', 0); open >= 0; open = nextIndexOf(text, u'<', open + 1)) {
        const qsizetype name = open + 1;
        if (name < text.size() && text[name] == u'/') {
            if (hasFoldedAt(text, name + 1, QLatin1StringView("video"))
                || hasFoldedAt(text, name + 1, QLatin1StringView("audio")))
                openMediaElement = -1;
            continue;
        }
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
        bool mediaContainer = false; // a video or audio element, which sources belong to
        if (hasFoldedAt(text, name, QLatin1StringView("meta"))) {
            kind = meta;
            nameEnd = name + 4;
        } else if (hasFoldedAt(text, name, QLatin1StringView("video"))
                   || hasFoldedAt(text, name, QLatin1StringView("audio"))) {
            kind = media;
            nameEnd = name + 5;
            mediaContainer = true;
        } else if (hasFoldedAt(text, name, QLatin1StringView("source"))) {
            kind = media;
            nameEnd = name + 6;
        } else if (hasFoldedAt(text, name, QLatin1StringView("iframe"))) {
            kind = iframe;
            nameEnd = name + 6;
        } else if (hasFoldedAt(text, name, QLatin1StringView("track"))) {
            kind = track;
            nameEnd = name + 5;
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
        if (kind == media) {
            if (mediaContainer)
                openMediaElement = result.mediaElements.size() - 1;
            result.mediaOwners.append(openMediaElement);
        }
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
    for (qsizetype quote = nextIndexOf(text, u'"', 0); quote >= 0; quote = nextIndexOf(text, u'"', quote + 1)) {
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
                        const qsizetype valueEnd = nextIndexOf(text, u'"', at + 1);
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
    static const QString expression = QStringLiteral("https?:(?:(?:\\\\){0,2}/){2}[^\\s\"'<>(){}\\[\\]]+?\\.(?:")
                                      + mediaExtensions().join(QLatin1Char('|'))
                                      + QStringLiteral(")(?:[?#][^\\s\"'<>(){}\\[\\]]*)?(?=[\"'\\s<>)\\]},\\\\]|$)");
    return expression;
}

QList<QStringView> bareMediaAddresses(QStringView text)
{
    QList<QStringView> found;
    AddressRun run(text);
    qsizetype searchFrom = 0; // each search resumes after the previous match
    for (qsizetype colon = nextIndexOf(text, u':', 4); colon >= 0; colon = nextIndexOf(text, u':', colon + 1)) {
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
        // Two slashes, each of them perhaps escaped with a backslash, or
        // with two (JSON written inside a script's string).
        qsizetype body = colon + 1;
        bool slashes = true;
        for (int i = 0; i < 2 && slashes; ++i) {
            if (body + 2 < text.size() && text[body] == u'\\' && text[body + 1] == u'\\' && text[body + 2] == u'/')
                body += 3;
            else if (body + 1 < text.size() && text[body] == u'\\' && text[body + 1] == u'/')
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
        // A colon before the end of the match has its "http" before it too.
        colon = std::max(colon, end - 1);
    }
    return found;
}

bool containsMediaExtension(QStringView text)
{
    // Texts asked about are short: a plain loop finds their dots.
    const char16_t *const chars = text.utf16();
    for (qsizetype dot = 0; dot < text.size(); ++dot) {
        if (chars[dot] == u'.' && extensionAfterDot(text, dot) > 0)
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

namespace {

bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

// The code unit of a "\uXXXX" escape at the position, or nothing.
std::optional<char16_t> unicodeEscapeAt(QStringView text, qsizetype at)
{
    if (at + 6 > text.size() || text[at] != u'\\' || text[at + 1] != u'u')
        return std::nullopt;
    for (qsizetype i = at + 2; i < at + 6; ++i) {
        if (!isHexDigit(text[i]))
            return std::nullopt;
    }
    return char16_t(text.sliced(at + 2, 4).toUShort(nullptr, 16));
}

// One layer of escapes undone; nothing when an escape names no character.
std::optional<QString> unescapedOnce(QStringView text)
{
    QString decoded;
    decoded.reserve(text.size());
    for (qsizetype at = 0; at < text.size();) {
        if (text[at] != u'\\' || at + 1 >= text.size()) {
            decoded.append(text[at]);
            ++at;
            continue;
        }
        const QChar next = text[at + 1];
        if (next == u'/' || next == u'\\' || next == u'"' || next == u'\'') {
            decoded.append(next);
            at += 2;
            continue;
        }
        if (const std::optional<char16_t> unit = unicodeEscapeAt(text, at)) {
            if (QChar::isHighSurrogate(*unit)) {
                const std::optional<char16_t> low = unicodeEscapeAt(text, at + 6);
                if (!low || !QChar::isLowSurrogate(*low))
                    return std::nullopt;
                decoded.append(QChar(*unit)).append(QChar(*low));
                at += 12;
            } else if (QChar::isLowSurrogate(*unit)) {
                return std::nullopt;
            } else {
                decoded.append(QChar(*unit));
                at += 6;
            }
            continue;
        }
        // Any other escape is left for the caller to refuse.
        decoded.append(text[at]);
        ++at;
    }
    return decoded;
}

} // namespace

std::optional<QString> jsonUnescaped(QString text)
{
    // Most texts hold no escape at all.
    if (!text.contains(u'\\'))
        return text;
    // JSON inside a script's string inside JSON: a few layers at most.
    QString current = text;
    for (int layer = 0; layer < 4 && current.contains(u'\\'); ++layer) {
        std::optional<QString> decoded = unescapedOnce(current);
        if (!decoded)
            return std::nullopt;
        if (*decoded == current)
            break;
        current = std::move(*decoded);
    }
    if (current.contains(u'\\'))
        return std::nullopt;
    return current;
}

namespace {

// A reader of one list of sources in script code: a small, forgiving reader
// of JavaScript and JSON values that gives up on anything else.
class SourceListReader
{
public:
    SourceListReader(QStringView text, qsizetype from)
        : m_text(text), m_at(from), m_end(std::min(text.size(), from + maxPlayerListLength))
    {
    }

    // The entries of the array that starts at the reader's position.
    std::optional<QList<PlayerSource>> readArray()
    {
        if (!take(u'['))
            return std::nullopt;
        QList<PlayerSource> entries;
        for (;;) {
            skipSeparators();
            if (m_at >= m_end)
                return std::nullopt;
            if (take(u']'))
                return entries;
            if (m_text[m_at] == u'{') {
                std::optional<PlayerSource> entry = readObject();
                if (!entry)
                    return std::nullopt;
                if (!entry->address.isEmpty())
                    entries.append(*entry);
            } else if (const std::optional<QString> address = readString()) {
                entries.append(PlayerSource{*address, {}, {}, {}});
            } else {
                return std::nullopt;
            }
        }
    }

    qsizetype position() const { return m_at; }

private:
    bool take(char16_t c)
    {
        skipSpaces();
        if (m_at < m_end && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }

    void skipSpaces()
    {
        while (m_at < m_end && isSpace(m_text[m_at].unicode()))
            ++m_at;
    }

    void skipSeparators()
    {
        while (m_at < m_end && (isSpace(m_text[m_at].unicode()) || m_text[m_at] == u','))
            ++m_at;
    }

    // A quoted text ("...", '...' or \"...\" inside a script's string), as
    // written between its quotes.
    std::optional<QString> readString()
    {
        skipSpaces();
        if (m_at >= m_end)
            return std::nullopt;
        bool escapedQuote = false;
        QChar quote = m_text[m_at];
        if (quote == u'\\' && m_at + 1 < m_end && m_text[m_at + 1] == u'"') {
            escapedQuote = true;
            quote = u'"';
            ++m_at;
        } else if (quote != u'"' && quote != u'\'') {
            return std::nullopt;
        }
        const qsizetype start = ++m_at;
        for (; m_at < m_end; ++m_at) {
            if (m_text[m_at] != quote)
                continue;
            qsizetype backslashes = 0;
            for (qsizetype i = m_at - 1; i >= start && m_text[i] == u'\\'; --i)
                ++backslashes;
            // Plain quotes close after an even run of backslashes; an escaped
            // quote closes after exactly one.
            const bool closes = escapedQuote ? backslashes == 1 : backslashes % 2 == 0;
            if (!closes)
                continue;
            const qsizetype stop = escapedQuote ? m_at - 1 : m_at;
            ++m_at;
            return m_text.sliced(start, stop - start).toString();
        }
        return std::nullopt;
    }

    // A member name: quoted, or a bare identifier.
    std::optional<QString> readKey()
    {
        skipSpaces();
        if (m_at >= m_end)
            return std::nullopt;
        const QChar c = m_text[m_at];
        if (c == u'"' || c == u'\'' || c == u'\\')
            return readString();
        const qsizetype start = m_at;
        while (m_at < m_end && (m_text[m_at].isLetterOrNumber() || m_text[m_at] == u'_' || m_text[m_at] == u'$'
                                || m_text[m_at] == u'-'))
            ++m_at;
        if (m_at == start)
            return std::nullopt;
        return m_text.sliced(start, m_at - start).toString();
    }

    // Any value; the text of a string or of a bare word or number, empty
    // for an object or array (which are passed over).
    std::optional<QString> readValue()
    {
        skipSpaces();
        if (m_at >= m_end)
            return std::nullopt;
        const QChar c = m_text[m_at];
        if (c == u'"' || c == u'\'' || (c == u'\\' && m_at + 1 < m_end && m_text[m_at + 1] == u'"'))
            return readString();
        if (c == u'{' || c == u'[') {
            if (!skipNested())
                return std::nullopt;
            return QString();
        }
        const qsizetype start = m_at;
        while (m_at < m_end && m_text[m_at] != u',' && m_text[m_at] != u'}' && m_text[m_at] != u']'
               && !isSpace(m_text[m_at].unicode()))
            ++m_at;
        return m_text.sliced(start, m_at - start).toString();
    }

    // Passes over a nested object or array, quoted texts included.
    bool skipNested()
    {
        int depth = 0;
        while (m_at < m_end) {
            const QChar c = m_text[m_at];
            if (c == u'"' || c == u'\'') {
                if (!readString())
                    return false;
                continue;
            }
            if (c == u'{' || c == u'[')
                ++depth;
            else if (c == u'}' || c == u']')
                --depth;
            ++m_at;
            if (depth == 0)
                return true;
        }
        return false;
    }

    std::optional<PlayerSource> readObject()
    {
        if (!take(u'{'))
            return std::nullopt;
        PlayerSource entry;
        QHash<QString, QString> heights;
        for (;;) {
            skipSeparators();
            if (m_at >= m_end)
                return std::nullopt;
            if (take(u'}'))
                break;
            const std::optional<QString> key = readKey();
            if (!key || !take(u':'))
                return std::nullopt;
            const std::optional<QString> value = readValue();
            if (!value)
                return std::nullopt;
            const QString name = key->toLower();
            if ((name == QLatin1String("file") || name == QLatin1String("src") || name == QLatin1String("url"))
                && entry.address.isEmpty())
                entry.address = *value;
            else if (name == QLatin1String("type"))
                entry.type = *value;
            else if (!value->isEmpty())
                heights.insert(name, *value);
        }
        for (const char *name : {"res", "height", "size", "label", "quality", "title"}) {
            const auto found = heights.constFind(QLatin1String(name));
            if (found != heights.cend())
                entry.heightTexts.append(*found);
        }
        for (const char *name : {"label", "title", "quality"}) {
            if (const QString label = heights.value(QLatin1String(name)); !label.isEmpty()) {
                entry.label = label;
                break;
            }
        }
        return entry;
    }

    QStringView m_text;
    qsizetype m_at;
    qsizetype m_end;
};

bool isIdentifierCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

} // namespace

QList<QList<PlayerSource>> playerSourceLists(QStringView text)
{
    struct Found
    {
        qsizetype at;
        QList<PlayerSource> entries;
    };
    QList<Found> lists;
    // However many lists a hostile page starts, the reading stays linear.
    qsizetype budget = 2 * text.size() + maxPlayerListLength;
    for (const QLatin1StringView key :
         {QLatin1StringView("sources"), QLatin1StringView("qualities"), QLatin1StringView("renditions")}) {
        qsizetype resumeAt = 0;
        for (qsizetype at = text.indexOf(key, 0); at >= 0; at = text.indexOf(key, at + 1)) {
            if (at < resumeAt || (at > 0 && isIdentifierCharacter(text[at - 1])))
                continue;
            qsizetype after = at + key.size();
            if (after < text.size() && isIdentifierCharacter(text[after]))
                continue;
            // The closing quote of a quoted name ("sources", 'sources', \"sources\").
            if (after + 1 < text.size() && text[after] == u'\\' && text[after + 1] == u'"')
                after += 2;
            else if (after < text.size() && (text[after] == u'"' || text[after] == u'\''))
                after += 1;
            after = skipSpaces(text, after);
            if (after >= text.size() || (text[after] != u':' && text[after] != u'='))
                continue;
            if (budget <= 0)
                break;
            SourceListReader reader(text, after + 1);
            std::optional<QList<PlayerSource>> entries = reader.readArray();
            budget -= reader.position() - after;
            if (!entries || entries->isEmpty())
                continue;
            resumeAt = reader.position();
            lists.append({at, std::move(*entries)});
        }
    }
    std::stable_sort(lists.begin(), lists.end(), [](const Found &a, const Found &b) { return a.at < b.at; });
    QList<QList<PlayerSource>> result;
    result.reserve(lists.size());
    for (Found &found : lists)
        result.append(std::move(found.entries));
    return result;
}

} // namespace PageCodePatterns
