/*
 * Brings the different spellings of a language to one three-letter form so that they can be
 * compared or listed. isoTag() does the conversion; matches() uses it through sameBase() for the
 * language and compares regions as text, while spellings() goes the other way, from that form to
 * the known codes.
 */
#include "model/LanguageCode.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

namespace LanguageCode {

namespace {

struct Parts
{
    QString base;   // lower case
    QString region; // what follows the first "-" or "_", lower case, "_" as "-"
};

Parts split(const QString &code)
{
    const QString text = code.trimmed().toLower().replace(u'_', u'-');
    const qsizetype dash = text.indexOf(u'-');
    if (dash < 0)
        return {text, QString()};
    return {text.left(dash), text.mid(dash + 1)};
}

bool sameBase(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    if (a == b)
        return true;
    // Requires a tag before comparing, since two absent optionals are equal and two unknown names
    // would otherwise count as one language.
    const std::optional<QString> tagA = isoTag(a);
    return tagA && tagA == isoTag(b);
}

} // namespace

std::optional<QString> isoTag(const QString &code)
{
    const QString base = code.trimmed().section(QRegularExpression(QStringLiteral("[-_]")), 0, 0).toLower();
    const bool letters = std::all_of(base.cbegin(), base.cend(), [](QChar c) { return c >= u'a' && c <= u'z'; });
    // Also refuses the empty text, for which the letter test above is true.
    if (!letters || (base.size() != 2 && base.size() != 3))
        return std::nullopt;
    const QLocale::Language language = QLocale::codeToLanguage(
        base, base.size() == 2 ? QLocale::ISO639Part1 | QLocale::LegacyLanguageCode : QLocale::ISO639Part2);
    if (language == QLocale::AnyLanguage || language == QLocale::C) {
        // Three letters the locale data does not know are an ISO 639-2 code
        // all the same; two are not.
        if (base.size() == 3)
            return base;
        return std::nullopt;
    }
    const QString tag = QLocale::languageToCode(language, QLocale::ISO639Part2T);
    if (tag.size() != 3)
        return base.size() == 3 ? std::optional<QString>(base) : std::nullopt;
    return tag;
}

bool matches(const QString &stream, const QString &wanted)
{
    const Parts spoken = split(stream);
    const Parts asked = split(wanted);
    if (!sameBase(spoken.base, asked.base))
        return false;
    // The added dash keeps the match on whole subtags: a wanted "zh-Hant" takes "zh-Hant-TW",
    // while a wanted "de-A" does not take "de-AT".
    return asked.region.isEmpty() || spoken.region == asked.region
           || spoken.region.startsWith(asked.region + u'-');
}

QStringList spellings(const QString &code)
{
    QStringList written{code};
    const QString trimmed = code.trimmed();
    const qsizetype cut = trimmed.indexOf(QRegularExpression(QStringLiteral("[-_]")));
    // Keeps the separator and letter case as written, so "pt_BR" yields "por_BR".
    const QString region = cut < 0 ? QString() : trimmed.mid(cut);
    const std::optional<QString> tag = isoTag(trimmed);
    if (!tag)
        return written;
    const QLocale::Language language = QLocale::codeToLanguage(*tag, QLocale::ISO639Part2);
    QStringList bases{*tag};
    if (language != QLocale::AnyLanguage && language != QLocale::C) {
        for (const QLocale::LanguageCodeTypes type : {QLocale::ISO639Part1, QLocale::ISO639Part2T, QLocale::ISO639Part2B})
            bases << QLocale::languageToCode(language, type);
    }
    for (const QString &base : std::as_const(bases)) {
        const QString spelled = base + region;
        // For "de" the bases are "deu", "de", "deu", "ger"; dropping repeats regardless of case
        // leaves "de", "deu", "ger".
        if (!base.isEmpty() && !written.contains(spelled, Qt::CaseInsensitive))
            written << spelled;
    }
    return written;
}

} // namespace LanguageCode
