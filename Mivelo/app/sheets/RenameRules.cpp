/*
 * Cleans the text of the rename field and decides what the rename action does with it.
 */
#include "app/sheets/RenameRules.h"

#include "base/TextHelpers.h"

QString RenameRules::initialText(const QString &initialName)
{
    return safeFileName(initialName, QString());
}

QString RenameRules::withoutRefused(const QString &text, bool *refused)
{
    QString kept;
    kept.reserve(text.size());
    bool removed = false;
    // Goes by whole code points, so a surrogate pair is judged and kept as one character.
    forEachCodePoint(text, [&](char32_t c) {
        if (isForbiddenFileNameCharacter(c))
            removed = true;
        else
            appendCodePoint(kept, c);
    });
    if (refused)
        *refused = removed;
    return removed ? kept : text;
}

QString RenameRules::refusedCharacterList()
{
    return QStringLiteral("/ : \\ ? % * | \" < >");
}

QString RenameRules::trimmed(const QString &text)
{
    // White space and line breaks of every kind, as the Unicode property says.
    qsizetype start = 0;
    qsizetype end = text.size();
    // On text that is all white space start meets end, and the result is empty.
    while (start < end && text.at(start).isSpace())
        ++start;
    while (end > start && text.at(end - 1).isSpace())
        --end;
    return text.mid(start, end - start);
}

RenameRules::Decision RenameRules::decide(const QString &text, const QString &initialName)
{
    const QString name = trimmed(text);
    // Checked before the comparison: when the initial text is empty too, a blank field would
    // otherwise match it and close the sheet.
    if (name.isEmpty())
        return {Decision::stayOpen, QString()};
    // Compared with the cleaned name, not the raw one, which the field never showed.
    if (name == initialText(initialName))
        return {Decision::closeOnly, QString()};
    return {Decision::rename, name};
}
