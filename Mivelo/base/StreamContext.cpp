/*
 * Picks a readable title for a stream from the texts collected for it. fromDictionary() fills a
 * context from a loosely typed map and drops texts of the wrong type; bestLabel() then tries the
 * candidates in an order set by the number of players and returns the first that survives
 * cleanLabel(). That step strips a Vimeo ending, splits the text at separators, drops parts that
 * only name the site or a generic word, and settles capitals and length. Absent, empty and useless
 * texts all end as nothing.
 */
#include "base/StreamContext.h"

#include "base/TextHelpers.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <cmath>
#include <limits>

namespace {

// Separators between the parts of a label, tried in this order.
const QStringList &labelSeparators()
{
    // Each separator includes its spaces, so the hyphen inside a word such as "e-learning" does
    // not split it.
    static const QStringList separators = {
        QStringLiteral(" \u2014 "), QStringLiteral(" \u2013 "), QStringLiteral(" | "), QStringLiteral(" - "),
        QStringLiteral(" \u00B7 "), QStringLiteral(" :: "),     QStringLiteral(" \u00BB "), QStringLiteral(" \u2022 "),
    };
    return separators;
}

// Parts that name no video, compared lower-cased.
const QSet<QString> &genericWords()
{
    // Entries must be in lower case to match, and a match needs the whole part: "Video" is
    // dropped, "Video 3" stays.
    static const QSet<QString> words = {
        QStringLiteral("player"),       QStringLiteral("video"),     QStringLiteral("video player"),
        QStringLiteral("videoplayer"),  QStringLiteral("embed"),     QStringLiteral("media"),
        QStringLiteral("vimeo"),        QStringLiteral("youtube"),   QStringLiteral("loading"),
        QStringLiteral("loading\u2026"), QStringLiteral("caricamento"), QStringLiteral("caricamento\u2026"),
        QStringLiteral("untitled"),     QStringLiteral("senza titolo"), QStringLiteral("home"),
        QStringLiteral("watch"),        QStringLiteral("play"),      QStringLiteral("riproduci"),
        QStringLiteral("live"),         QStringLiteral("lecture"),   QStringLiteral("lezione"),
        QStringLiteral("contenuti"),    QStringLiteral("menu"),
    };
    return words;
}

// The joint between the parts that are kept when some were dropped.
const QString labelJoint = QStringLiteral(" \u2014 ");
// A label with at least this many letters, all capitals, is calmed.
constexpr int capitalsMinimumLetters = 4;

// The lower-cased names of the site: its name, and from its host the
// registrable label and the host without "www".
QSet<QString> siteWords(const std::optional<QString> &siteName, const std::optional<QString> &host)
{
    QSet<QString> words;
    if (siteName)
        words.insert(siteName->toLower());
    if (host) {
        // A host with the pieces "www", "example" and "org" gives "example" and "example.org"; a
        // host of one piece gives just that piece.
        QStringList pieces = host->toLower().split(QLatin1Char('.'));
        pieces.removeAll(QStringLiteral("www"));
        if (pieces.size() >= 2)
            words.insert(pieces.at(pieces.size() - 2));
        words.insert(pieces.join(QLatin1Char('.')));
    }
    return words;
}

// Each pass splits the parts left by the pass before, so "A | B - C" ends as A, B and C. Empty
// parts stay in the list, and cleanLabel() counts them when it checks whether anything was
// dropped.
QStringList splitAtSeparators(const QString &label)
{
    QStringList parts{label};
    for (const QString &separator : labelSeparators()) {
        QStringList next;
        for (const QString &part : std::as_const(parts))
            next += part.split(separator);
        parts = next;
    }
    // Trimming waits until every separator was tried, since it could remove a space that a later
    // separator needs in order to match.
    for (QString &part : parts)
        part = part.trimmed();
    return parts;
}

// Looks at code points, not QChars, so a letter stored as a surrogate pair counts too.
bool hasLetterOrDigit(const QString &text)
{
    bool found = false;
    forEachCodePoint(text, [&](char32_t c) { found = found || QChar::isLetter(c) || QChar::isDigit(c); });
    return found;
}

// Digits and signs are ignored: "ROMA 2024" has four letters and passes, "HD 42" has two and does
// not. Letters without case, such as Chinese ones, equal their own upper case and pass as well;
// lower-casing then leaves them as they are.
bool isAllCapitals(const QString &text)
{
    QString letters;
    int count = 0;
    forEachCodePoint(text, [&](char32_t c) {
        if (QChar::isLetter(c)) {
            appendCodePoint(letters, c);
            ++count;
        }
    });
    return count >= capitalsMinimumLetters && letters == letters.toUpper();
}

// The text in lower case with the first letter of every space-separated word
// in capitals.
QString capitalizedWords(const QString &text)
{
    QString result;
    bool wordStart = true;
    // The word start stays pending over digits and signs until a letter comes: "L'ORA 2ND" gives
    // "L'ora 2Nd".
    forEachCodePoint(text.toLower(), [&](char32_t c) {
        if (c == U' ') {
            wordStart = true;
        } else if (wordStart && QChar::isLetter(c)) {
            c = QChar::toTitleCase(c);
            wordStart = false;
        }
        appendCodePoint(result, c);
    });
    return result;
}

// Nothing is converted: a number under the key counts as absent, just like a missing key or an
// empty text.
std::optional<QString> textValue(const QVariantMap &values, const QString &key)
{
    const QVariant value = values.value(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    QString text = value.toString();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// A missing or non-numeric count means one player. Fractions are cut off and large values clamped:
// 2.9 gives 2, 1e12 gives 2147483647. Zero and negative counts are kept, and bestLabel() treats
// them like one.
int playersValue(const QVariantMap &values)
{
    const QVariant value = values.value(QStringLiteral("players"));
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        break;
    default:
        return 1;
    }
    const double number = std::trunc(value.toDouble());
    // Must come before the clamp, which would pass NaN on to a conversion to int that is
    // undefined.
    if (std::isnan(number))
        return 1;
    return int(std::clamp(number, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

} // namespace

StreamContext StreamContext::fromDictionary(const QVariantMap &values)
{
    StreamContext context;
    context.near = textValue(values, QStringLiteral("near"));
    context.heading = textValue(values, QStringLiteral("heading"));
    context.active = textValue(values, QStringLiteral("active"));
    context.playerTitle = textValue(values, QStringLiteral("player"));
    context.pageTitle = textValue(values, QStringLiteral("page"));
    context.siteName = textValue(values, QStringLiteral("site"));
    context.players = playersValue(values);
    return context;
}

// The order alone decides, not the quality of the texts: with one player, a heading of "Video"
// cleans to nothing and the active text is tried next. With two or more, the player's title and
// the hint move ahead of the active text and the heading. The page title comes last in both
// orders.
std::optional<QString> StreamContext::bestLabel(const std::optional<QString> &hint,
                                                const std::optional<QString> &host) const
{
    const std::optional<QString> onePlayer[] = {near, heading, active, playerTitle, hint, pageTitle};
    const std::optional<QString> severalPlayers[] = {near, playerTitle, hint, active, heading, pageTitle};
    for (const std::optional<QString> &candidate : players < 2 ? onePlayer : severalPlayers) {
        if (auto label = cleanLabel(candidate, siteName, host))
            return label;
    }
    return std::nullopt;
}

std::optional<QString> StreamContext::cleanLabel(const std::optional<QString> &label,
                                                 const std::optional<QString> &siteName,
                                                 const std::optional<QString> &host)
{
    if (!label)
        return std::nullopt;
    QString text = collapseWhiteSpace(*label);
    if (text.isEmpty())
        return std::nullopt;

    // Needs white space in front, so a label that is just "on Vimeo" stays whole here. "Sunset
    // from Anna on Vimeo" becomes "Sunset"; the match starts at the first "from" that fits, so an
    // earlier one in the title is cut as well.
    static const QRegularExpression onVimeo = [] {
        QRegularExpression expression(QStringLiteral("\\s+(from .+ )?on Vimeo$"),
                                      QRegularExpression::CaseInsensitiveOption
                                          | QRegularExpression::UseUnicodePropertiesOption);
        expression.optimize();
        return expression;
    }();
    const QRegularExpressionMatch vimeoPhrase = onVimeo.match(text);
    if (vimeoPhrase.hasMatch())
        text.remove(vimeoPhrase.capturedStart(), vimeoPhrase.capturedLength());

    const QSet<QString> site = siteWords(siteName, host);
    const QStringList parts = splitAtSeparators(text);
    QStringList kept;
    // With the site name "Example", the label "Lezione | Diritto Romano | Example" keeps only
    // "Diritto Romano".
    for (const QString &part : parts) {
        const QString lower = part.toLower();
        if (!part.isEmpty() && !genericWords().contains(lower) && !site.contains(lower))
            kept.append(part);
    }
    if (kept.isEmpty())
        return std::nullopt;

    // When nothing was dropped the text keeps its own separators, so "Parte 1 | Parte 2" still has
    // its bar; otherwise the kept parts are put together with the joint.
    QString result = kept.size() == parts.size() ? text : kept.join(labelJoint);
    // A single character, or signs alone such as "---", gives no label, so bestLabel() goes on to
    // the next candidate.
    if (graphemeCount(result) < 2 || !hasLetterOrDigit(result))
        return std::nullopt;
    if (isAllCapitals(result))
        result = capitalizedWords(result);
    // Counts graphemes, so an accented letter or an emoji is not cut in half. The ellipsis comes
    // on top of the limit, and a space left at the cut is removed before it.
    if (graphemeCount(result) > maxLabelLength)
        result = trimmedBy(leftGraphemes(result, maxLabelLength), isSpaceOrTab) + QStringLiteral("\u2026");
    return result;
}

// Covers the six texts and the player count. Whether a text is present goes in as its seed, 0 or
// 1, to tell an absent text from an empty one.
size_t qHash(const StreamContext &context, size_t seed)
{
    const auto part = [](const std::optional<QString> &value) {
        return qHash(value.value_or(QString()), size_t(value.has_value()));
    };
    return qHashMulti(seed, part(context.near), part(context.heading), part(context.active),
                      part(context.playerTitle), part(context.pageTitle), part(context.siteName), context.players);
}
