/*
 * Cleans text for file names, titles and logs, and formats numbers for the interface. The cleaners
 * first replace unwanted characters, then collapse white space and then trim the ends, because
 * each step leaves spaces for the next one to remove. They walk the text by code point, while
 * length limits count grapheme clusters, so a cut does not normally split a visible character.
 * Page titles also pass through StreamContext::cleanLabel. No state changes between calls: the
 * patterns and punctuation sets are static constants built on first use.
 */
#include "base/TextHelpers.h"

#include "base/StreamContext.h"

#include <QChar>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <QTextBoundaryFinder>

#include <cmath>
#include <limits>

namespace {

// The last counter a free file name may carry.
constexpr int uniqueFileNameLastNumber = 9999;

// Marks count as letters so that a combining accent stays with its base letter when a title is
// filtered.
bool isLetter(char32_t c)
{
    return QChar::isLetter(c) || QChar::isMark(c);
}

// The whole part of a number as a 64-bit integer: truncated, limited to the
// range, and 0 for a number that is not a number.
qint64 clampedWhole(double value)
{
    if (std::isnan(value))
        return 0;
    // Slightly below 2^63 (about 9.223e18), so that the cast at the end is always in range;
    // casting a larger double would be undefined.
    constexpr double limit = 9.2e18;
    if (value >= limit)
        return std::numeric_limits<qint64>::max();
    if (value <= -limit)
        return std::numeric_limits<qint64>::min();
    return qint64(std::trunc(value));
}

// The longest prefix of the name that ends on a character boundary and fits both
// limits. A single character too large for the byte limit is cut between its
// code points instead, so a name never becomes empty by the cut.
QString cutFileName(const QString &name)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    qsizetype end = 0;
    qsizetype bytes = 0;
    int characters = 0;
    while (characters < safeFileNameMaxCharacters) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        // The byte limit often ends the name before the character limit: with ideographs of 3
        // bytes each, 79 of them fill the 237 bytes.
        const qsizetype clusterBytes = QStringView(name).sliced(end, next - end).toUtf8().size();
        if (bytes + clusterBytes > safeFileNameMaxBytes)
            break;
        bytes += clusterBytes;
        end = next;
        ++characters;
    }
    // The end is still 0 for a non-empty name only when its first cluster alone exceeds the byte
    // limit, for example a letter with a very long run of combining marks.
    if (end > 0 || name.isEmpty())
        return name.left(end);

    QString cut;
    bytes = 0;
    forEachCodePoint(name, [&](char32_t c) {
        QString one;
        appendCodePoint(one, c);
        const qsizetype size = one.toUtf8().size();
        // forEachCodePoint cannot be left early, so the count is pushed over the limit. Without
        // that, a smaller code point further on could still fit and be joined to the text before
        // the gap.
        if (bytes + size > safeFileNameMaxBytes)
            bytes = safeFileNameMaxBytes + 1; // stop taking code points
        else {
            bytes += size;
            cut += one;
        }
    });
    return cut;
}

// The Unicode option makes \s and \d match beyond ASCII, for example no-break spaces and Arabic
// digits. Compiling here moves the cost to the first use of each static pattern.
QRegularExpression compiled(const QString &pattern, QRegularExpression::PatternOptions options = {})
{
    QRegularExpression expression(pattern, options | QRegularExpression::UseUnicodePropertiesOption);
    expression.optimize();
    return expression;
}

// The characters that step 5 of the title clean-up keeps besides letters, digits,
// spaces and tabs, and the ones it turns into a separator.
const QString &titleKeptPunctuation()
{
    static const QString kept = QStringLiteral("'\u2019-\u2013\u2014,.!?&()[]+");
    return kept;
}

const QString &titleSeparators()
{
    static const QString separators = QStringLiteral("|\u2022\u00B7\u00BB\u00AB/\\:");
    return separators;
}

bool isTitleEdgeCharacter(char32_t c)
{
    return c == U'-' || c == U'\u2013' || c == U'\u2014' || c == U',' || c == U'.' || isSpaceOrTab(c);
}

// Used on both ends of a file name: a leading dot would hide the file on Linux, and a text such as
// ".." is reduced to nothing and so takes the fallback.
bool isSpaceOrDot(char32_t c)
{
    return c == U' ' || c == U'.';
}

} // namespace

bool isForbiddenFileNameCharacter(char32_t c)
{
    switch (c) {
    case U'/':
    case U':':
    case U'\\':
    case U'?':
    case U'%':
    case U'*':
    case U'|':
    case U'"':
    case U'<':
    case U'>':
    case U'\n':
    case U'\r':
    case U'\t':
        return true;
    default:
        break;
    }
    // Catches the invisible characters that the list above does not name, such as U+202E, which
    // reverses the direction of the text shown after it.
    const QChar::Category category = QChar::category(c);
    return category == QChar::Other_Control || category == QChar::Other_Format;
}

bool isLineBreak(QChar c)
{
    const char16_t code = c.unicode();
    return (code >= 0x0A && code <= 0x0D) || code == 0x85 || code == 0x2028 || code == 0x2029;
}

QString collapseWhiteSpace(const QString &text)
{
    // QChar::isSpace is exactly the White_Space property, and every white-space
    // character lies in the basic plane, so working on code units is enough.
    return text.simplified();
}

int graphemeCount(const QString &text)
{
    // The finder starts at position 0 and gives the end of each cluster, then -1, so the calls
    // that succeed are the clusters: "e" followed by U+0301 counts as 1, an empty text as 0.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

QString leftGraphemes(const QString &text, int n)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    // A text with fewer than n clusters comes back whole, and an n of 0 or less gives an empty
    // text.
    for (int i = 0; i < n; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        end = next;
    }
    return text.left(end);
}

bool holdsControlCharacter(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    }
    return false;
}

bool holdsControlCharacter(QByteArrayView bytes)
{
    for (const char c : bytes) {
        // Plain char may be signed; without the cast the bytes of a non-ASCII UTF-8 character
        // would be negative and pass for control characters.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            return true;
    }
    return false;
}

QString withVisibleControls(QStringView text)
{
    QString out;
    out.reserve(text.size());
    forEachCodePoint(text, [&out](char32_t c) {
        switch (c) {
        // The doubling keeps the escapes unambiguous: a line feed becomes \n, while a backslash
        // and an "n" already in the text become \\n.
        case U'\\':
            out += QLatin1String("\\\\");
            return;
        case U'\n':
            out += QLatin1String("\\n");
            return;
        case U'\r':
            out += QLatin1String("\\r");
            return;
        case U'\t':
            out += QLatin1String("\\t");
            return;
        default:
            break;
        }
        if (c < 0x20 || c == 0x7F) {
            out += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
            return;
        }
        switch (QChar::category(c)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_Surrogate:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            out += QStringLiteral("\\u{%1}").arg(uint(c), 4, 16, QLatin1Char('0'));
            return;
        default:
            appendCodePoint(out, c);
        }
    });
    return out;
}

void appendCodePoint(QString &out, char32_t c)
{
    // A code point above U+FFFF needs two units: U+1F600 is stored as D83D DE00. Anything else, a
    // lone surrogate included, is one unit.
    if (QChar::requiresSurrogates(c)) {
        out.append(QChar(QChar::highSurrogate(c)));
        out.append(QChar(QChar::lowSurrogate(c)));
    } else {
        out.append(QChar(char16_t(c)));
    }
}

bool isSpaceOrTab(char32_t c)
{
    return c == U'\t' || QChar::category(c) == QChar::Separator_Space;
}

// The result is a view into the given text, which must outlive it. When the test holds for every
// character, both ends meet and the view is empty.
QStringView trimmedBy(QStringView text, bool (*test)(char32_t))
{
    // Every character the callers trim lies in the basic plane.
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && test(text[start].unicode()))
        ++start;
    while (end > start && test(text[end - 1].unicode()))
        --end;
    return text.sliced(start, end - start);
}

QString trimmedBy(const QString &text, bool (*test)(char32_t))
{
    const QStringView trimmed = trimmedBy(QStringView(text), test);
    return trimmed.size() == text.size() ? text : trimmed.toString();
}

std::optional<qint64> decimalInteger(QStringView text)
{
    // Only one sign is skipped, so an empty text and a sign on its own both stop at the next test.
    const qsizetype first = !text.isEmpty() && (text[0] == u'+' || text[0] == u'-') ? 1 : 0;
    if (first == text.size())
        return std::nullopt;
    // toLongLong by itself would accept white space around the number, so the characters are
    // checked first; its ok flag is then left to catch overflow, as with 9223372036854775808.
    for (qsizetype i = first; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? std::optional(value) : std::nullopt;
}

// Replacing with spaces instead of deleting keeps words apart: "AC/DC: Live" becomes "AC DC Live".
// The fallback is only cut, not cleaned, so callers must pass one that is already a valid name.
QString safeFileName(const QString &text, const QString &fallback)
{
    QString spaced;
    spaced.reserve(text.size());
    forEachCodePoint(text, [&](char32_t c) {
        if (isForbiddenFileNameCharacter(c))
            spaced.append(QLatin1Char(' '));
        else
            appendCodePoint(spaced, c);
    });
    QString name = trimmedBy(collapseWhiteSpace(spaced), isSpaceOrDot);
    if (name.isEmpty())
        name = fallback;
    return cutFileName(name);
}

QUrl uniqueFileURL(const QUrl &fileURL)
{
    const auto taken = [](const QString &path) {
        const QFileInfo info(path);
        // exists() follows links and is false for a link whose target is gone, yet the name is in
        // use; the second test covers that.
        return info.exists() || info.isSymLink();
    };

    QString path = fileURL.toLocalFile();
    if (!taken(path))
        return fileURL;

    // With a slash at the end, fileName() would be empty and the counter would have no name to
    // follow.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const QFileInfo info(path);
    const QString name = info.fileName();
    const QDir folder = info.dir();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at the start or the end does not begin an extension: ".profile" becomes ".profile
    // (2)", while "a.tar.gz" becomes "a.tar (2).gz".
    const bool hasExtension = dot > 0 && dot < name.size() - 1;
    const QString base = hasExtension ? name.left(dot) : name;
    const QString extension = hasExtension ? name.mid(dot) : QString();

    for (int n = 2; n <= uniqueFileNameLastNumber; ++n) {
        const QString candidate = folder.filePath(base + QStringLiteral(" (%1)").arg(n) + extension);
        if (!taken(candidate))
            return QUrl::fromLocalFile(candidate);
    }
    return fileURL;
}

std::optional<QString> cleanedPageTitle(const QString &title, const std::optional<QString> &host)
{
    static const QRegularExpression leadingCounter = compiled(QStringLiteral("^\\s*\\(\\d+\\+?\\)\\s*"));
    static const QRegularExpression hashtag = compiled(QStringLiteral("#[\\p{L}\\p{N}_]+"));
    static const QRegularExpression colon = compiled(QStringLiteral("\\s*:\\s+"));

    QString text = title;
    text.replace(leadingCounter, QString());
    // Hashtags must go before the underscores do: in "#my_tag" the pattern takes the whole tag,
    // but after the next step it would leave "tag" behind.
    text.replace(hashtag, QStringLiteral(" "));
    text.replace(QLatin1Char('_'), QLatin1Char(' '));
    // Only a colon followed by white space is handled here, so "Part 2: End" becomes "Part 2 -
    // End"; the colon of "10:30" is left to the separators below.
    text.replace(colon, QStringLiteral(" - "));

    QString mapped;
    mapped.reserve(text.size());
    forEachCodePoint(text, [&](char32_t c) {
        // The punctuation sets are searched by single units. Narrowing a larger code point would
        // turn it into an unrelated character, U+1F600 into U+F600, so those are kept out of the
        // search.
        const bool basic = !QChar::requiresSurrogates(c);
        if (isLetter(c) || QChar::isDigit(c) || isSpaceOrTab(c)
            || (basic && titleKeptPunctuation().contains(QChar(char16_t(c)))))
            appendCodePoint(mapped, c);
        else if (basic && titleSeparators().contains(QChar(char16_t(c))))
            mapped.append(QLatin1Char('|'));
        else
            mapped.append(QLatin1Char(' '));
    });
    // Gives each separator a space on both sides, the form that the replacement after the clean-up
    // looks for.
    mapped.replace(QLatin1String("|"), QLatin1String(" | "));
    text = collapseWhiteSpace(mapped);

    // When cleanLabel leaves nothing, the text goes on as it was, so a title made only of the
    // site's name is not lost here.
    if (const auto label = StreamContext::cleanLabel(text, std::nullopt, host))
        text = *label;

    text.replace(QLatin1String(" | "), QLatin1String(" - "));
    // Adjacent separators share a space, so the replacement above misses every second one: "A | |
    // B" becomes "A - | B", and dropping the rest gives "A - B".
    text.replace(QLatin1Char('|'), QLatin1Char(' '));
    text = trimmedBy(collapseWhiteSpace(text), isTitleEdgeCharacter);

    bool worthKeeping = false;
    forEachCodePoint(text, [&](char32_t c) { worthKeeping = worthKeeping || QChar::isLetterOrNumber(c); });
    // This also stops an empty text, which the access to its first character below relies on.
    if (!worthKeeping)
        return std::nullopt;

    char32_t first = text[0].unicode();
    qsizetype firstLength = 1;
    if (text[0].isHighSurrogate() && text.size() > 1 && text[1].isLowSurrogate()) {
        first = QChar::surrogateToUcs4(text[0], text[1]);
        firstLength = 2;
    }
    // The upper case is taken as a string because it may be longer than the original: "ß" becomes
    // "SS".
    if (QChar::isLower(first))
        text.replace(0, firstLength, text.left(firstLength).toUpper());
    return text;
}

QString formatDuration(double seconds)
{
    // Rounding comes before the split, so the seconds never show as 60: 59.6 gives "1:00", and
    // 3725 gives "1:02:05". A value that is not a number shows as "0:00".
    const qint64 s = clampedWhole(std::round(seconds));
    const qint64 minutes = (s % 3600) / 60;
    const qint64 rest = s % 60;
    if (s < 3600)
        return QString::asprintf("%lld:%02lld", qlonglong(minutes), qlonglong(rest));
    return QString::asprintf("%lld:%02lld:%02lld", qlonglong(s / 3600), qlonglong(minutes), qlonglong(rest));
}

QString formatSpeed(double bytesPerSecond)
{
    // Decimal units (1 kB = 1000 bytes) with one decimal, in the user's locale.
    return QLocale().formattedDataSize(clampedWhole(bytesPerSecond), 1, QLocale::DataSizeSIFormat)
           + QStringLiteral("/s");
}

std::optional<QString> formatETA(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        return std::nullopt;
    // Seconds are truncated here but rounded in formatDuration: 59.9 gives "59 s" and 60.6 gives
    // "1:01".
    if (seconds < 60)
        return QString::number(qint64(seconds)) + QStringLiteral(" s");
    return formatDuration(seconds);
}

int wholePercent(double fraction)
{
    if (!std::isfinite(fraction))
        return 0;
    // Truncating keeps 100 for a fraction that has really reached 1: 0.999 gives 99.
    return int(std::trunc(fraction * 100.0));
}

QString formatPercent(double fraction)
{
    // Only "%1" is a place marker; arg leaves the single per cent sign after it alone.
    return QCoreApplication::translate("TextHelpers", "%1 %").arg(wholePercent(fraction));
}

QString withoutUserInfo(const QString &text)
{
    static const QRegularExpression userInfo(QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*://)[^/?#\\s'\"]*@"));
    if (!text.contains(u'@'))
        return text;
    QString result = text;
    result.replace(userInfo, QStringLiteral("\\1***@"));
    return result;
}
