#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// The rules of the settings' ordered language lists (preferred audio and
// subtitle languages, kept as comma-separated codes in which the order is
// the priority) and of the searchable list of languages they add from.
//
// Every edit starts from Settings::languageList of the stored text and
// returns the list joined with "," (no spaces), so that any edit also tidies
// the text: " IT , en,, it" becomes "IT,en" at the first edit.
class LanguageListRules
{
public:
    LanguageListRules() = delete;

    struct Choice
    {
        QString code;
        QString name;
        bool operator==(const Choice &) const = default;
    };

    // The languages as the editor lists them.
    static QStringList codes(const QString &text);
    // The text in its tidy form.
    static QString tidied(const QString &text);
    // Rows at `from` moved before the row at `to` (to == count: to the end),
    // keeping their relative order.
    static QString moved(const QString &text, const QList<int> &from, int to);
    // Every entry exactly equal to `code` dropped.
    static QString removed(const QString &text, const QString &code);
    // `code` appended as the last, lowest priority.
    static QString appended(const QString &text, const QString &code);
    // The codes of the text in lower case (the picker does not offer them).
    static QSet<QString> excludedCodes(const QString &text);

    // The name of a language code in the interface language, first letter
    // upper case; a code marked "-orig" (the video's own language) gets
    // " (originale)" after the name. Empty when the locale data has no name
    // for it.
    static QString displayName(const QString &code);

    // Every two-letter ISO language that has a name other than its code,
    // sorted by name (locale-aware, letter case ignored). Built once per
    // process, in the interface language of that moment.
    static const QList<Choice> &choices();
    // Built afresh (tests).
    static QList<Choice> buildChoices();
    // The choices not excluded whose name contains `search` (letter case
    // ignored) or whose code begins with `search` in lower case; all of them
    // for an empty search.
    static QList<Choice> filteredChoices(const QList<Choice> &choices, const QSet<QString> &excluded,
                                         const QString &search);
};
