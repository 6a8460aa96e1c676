#pragma once

#include <QList>
#include <QString>

// A question with a few courses of action, asked modally on the main thread:
// a title, a message and one button per choice, and optionally check boxes
// under the message. The views implement it; tests script the answers.
class ChoiceDialog
{
public:
    // One button.
    struct Choice
    {
        enum class Style {
            prominent,
            secondary,
            destructive,
        };

        QString title;
        Style style = Style::secondary;

        bool operator==(const Choice &) const = default;
    };

    // One check box under the message.
    struct CheckBox
    {
        QString title;
        bool checked = false;
        // Set in from the left, as a detail of the box above it.
        bool indented = false;

        bool operator==(const CheckBox &) const = default;
    };

    // A question with check boxes: the boxes stand in their order under the
    // message, with a line above the box at separatorBefore (none when it
    // is out of range), and the note, in small print, under them all.
    struct Question
    {
        QString title;
        QString message;
        QList<Choice> choices;
        QList<CheckBox> checkBoxes;
        int separatorBefore = -1;
        QString note;

        bool operator==(const Question &) const = default;
    };

    // The choice pressed and whether each check box was ticked at the end.
    struct Answer
    {
        int choice = 0;
        QList<bool> checked;
    };

    ChoiceDialog() = default;
    virtual ~ChoiceDialog();
    ChoiceDialog(const ChoiceDialog &) = delete;
    ChoiceDialog &operator=(const ChoiceDialog &) = delete;

    // Brings the application to the front, asks, and returns the index of
    // the choice pressed, limited to 0 … choices.size() − 1. Callers put the
    // affirmative answer first and the cancel answer last: the application's
    // dialog answers a question closed without a button (Escape, the window
    // closed) with the last choice.
    // The texts are shown as plain text: a message may hold a page title.
    // Never fails.
    int run(const QString &title, const QString &message, const QList<Choice> &choices);
    // The same with check boxes. The answer has one state per check box (a
    // box the dialog did not report keeps its given state).
    Answer run(const Question &question);

    // A dialog that never shows anything: every question ends without a
    // choice. Stands in until the application's windows exist.
    static ChoiceDialog &none();

protected:
    // Shows the question and waits for the answer; any number may be returned.
    virtual int ask(const QString &title, const QString &message, const QList<Choice> &choices) = 0;
    // Shows a question with check boxes. By default asks the title, the
    // message and the choices through ask() and leaves the boxes as given.
    virtual Answer askQuestion(const Question &question);
};
