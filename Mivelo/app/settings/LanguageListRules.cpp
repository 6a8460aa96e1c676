/*
 * Edits a comma-separated list of language codes and prepares the languages that can be added to
 * it. Each edit parses the text with codes(), changes the list and joins it again, so no state is
 * kept between calls. On the other side, buildChoices() names the ISO codes through displayName()
 * and sorts them, choices() keeps that result, and filteredChoices() narrows it with the set from
 * excludedCodes() and the search text.
 */
#include "app/settings/LanguageListRules.h"

#include "model/AudioTrack.h"
#include "model/Settings.h"

#include <QCollator>
#include <QCoreApplication>
#include <QLocale>

#include <unicode/uloc.h>

#include <algorithm>

namespace {

QString joined(const QStringList &codes)
{
    return codes.join(u',');
}

} // namespace

QStringList LanguageListRules::codes(const QString &text)
{
    return Settings::languageList(text);
}

QString LanguageListRules::tidied(const QString &text)
{
    return joined(codes(text));
}

// Splits the list into moving and staying rows, then puts the moving ones back as one block. With
// "it,en,fr,de", rows 0 and 2 and `to` 3, the target falls from 3 to 1, the staying rows are
// "en,de", and the result is "en,it,fr,de".
QString LanguageListRules::moved(const QString &text, const QList<int> &from, int to)
{
    const QStringList list = codes(text);
    QList<int> rows;
    for (int row : from) {
        // Rows outside the list and repeated rows are ignored rather than refused.
        if (row >= 0 && row < list.size() && !rows.contains(row))
            rows.append(row);
    }
    std::sort(rows.begin(), rows.end());
    to = std::clamp(to, 0, int(list.size()));

    QStringList moving;
    QStringList staying;
    int target = to;
    for (int row = 0; row < list.size(); ++row) {
        if (rows.contains(row)) {
            moving.append(list.at(row));
            // `to` counts rows of the full list, but the block goes into the staying rows alone,
            // so each moved row above the destination shifts the target up by one.
            if (row < to)
                --target;
        } else {
            staying.append(list.at(row));
        }
    }
    QStringList result = staying.mid(0, target);
    result += moving;
    result += staying.mid(target);
    return joined(result);
}

QString LanguageListRules::removed(const QString &text, const QString &code)
{
    QStringList list = codes(text);
    list.removeAll(code);
    return joined(list);
}

QString LanguageListRules::appended(const QString &text, const QString &code)
{
    QStringList list = codes(text);
    list.append(code);
    // The second pass through codes() applies the list's own rules to the new entry too: appending
    // "it" to "IT,en" leaves "IT,en", and the language keeps its old priority.
    return tidied(joined(list));
}

QSet<QString> LanguageListRules::excludedCodes(const QString &text)
{
    QSet<QString> result;
    // filteredChoices() looks up the choices' codes exactly, and ICU gives those in lower case, so
    // a stored "IT" has to become "it" to be left out.
    for (const QString &code : codes(text))
        result.insert(code.toLower());
    return result;
}

QString LanguageListRules::displayName(const QString &code)
{
    static const QString originalMark = QStringLiteral("-orig");
    QString identifier = code;
    identifier.remove(originalMark);
    const std::optional<QString> localized = localizedLanguageName(identifier);
    if (!localized || localized->isEmpty())
        return QString();
    QString name = *localized;
    // A first letter outside the 16-bit range takes two units, which must be upper-cased together;
    // half a pair has no upper case.
    const qsizetype firstLength = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    name = name.left(firstLength).toUpper() + name.mid(firstLength);
    // The mark is looked for in the untouched code, since it was removed from the identifier for
    // the lookup: "en-orig" is named as "en" and then marked as original.
    if (code.endsWith(originalMark))
        return QCoreApplication::translate("LanguageSettings", "%1 (originale)").arg(name);
    return name;
}

const QList<LanguageListRules::Choice> &LanguageListRules::choices()
{
    static const QList<Choice> built = buildChoices();
    return built;
}

QList<LanguageListRules::Choice> LanguageListRules::buildChoices()
{
    QList<Choice> result;
    // ICU's array ends with a null pointer and holds three-letter codes as well, which the length
    // test skips.
    for (const char *const *code = uloc_getISOLanguages(); code && *code; ++code) {
        const QString text = QString::fromLatin1(*code);
        if (text.size() != 2)
            continue;
        const QString name = displayName(text);
        if (name.isEmpty() || name == text)
            continue;
        result.append({text, name});
    }
    // The collator follows the interface language, so accented names sort where its readers expect
    // them instead of by character number.
    QCollator collator{QLocale(Settings::interfaceLanguage())};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(result.begin(), result.end(),
                     [&collator](const Choice &a, const Choice &b) { return collator.compare(a.name, b.name) < 0; });
    return result;
}

QList<LanguageListRules::Choice> LanguageListRules::filteredChoices(const QList<Choice> &choices,
                                                                    const QSet<QString> &excluded,
                                                                    const QString &search)
{
    QList<Choice> result;
    const QString lowered = search.toLower();
    for (const Choice &choice : choices) {
        if (excluded.contains(choice.code))
            continue;
        // Only the code test needs the lowered text, as the name test ignores case itself. "EN"
        // finds the code "en" and also every name with "en" anywhere in it.
        if (search.isEmpty() || choice.name.contains(search, Qt::CaseInsensitive) || choice.code.startsWith(lowered))
            result.append(choice);
    }
    return result;
}
