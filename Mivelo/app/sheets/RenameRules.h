#pragma once

#include <QString>

// The rules of the rename sheet, apart from its widgets: the name the field
// starts with, the characters typed or pasted into it that a file name cannot
// hold (taken out again at once), the line that names them, and what the
// rename action does with the field's text.
class RenameRules
{
public:
    // What the rename action (the button or Return) does.
    struct Decision
    {
        enum Kind {
            stayOpen,  // nothing usable in the field: the sheet stays open
            closeOnly, // the name did not change: the sheet closes, nothing is renamed
            rename,    // the sheet hands `name` to its caller and closes
        };
        Kind kind = stayOpen;
        QString name;

        bool operator==(const Decision &) const = default;
    };

    RenameRules() = delete;

    // The field's first text: the safe file-name form of the current name,
    // or empty when nothing of it is left.
    static QString initialText(const QString &initialName);
    // The text without the characters a file name cannot hold, and whether
    // any were removed.
    static QString withoutRefused(const QString &text, bool *refused = nullptr);
    // The ten visible refused characters, separated by single spaces.
    static QString refusedCharacterList();
    // The text trimmed of white space and line breaks at both ends.
    static QString trimmed(const QString &text);
    // Whether the rename action is possible (the trimmed text is not empty).
    static bool canRename(const QString &text) { return !trimmed(text).isEmpty(); }
    static Decision decide(const QString &text, const QString &initialName);
};
