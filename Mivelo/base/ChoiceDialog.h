#pragma once

#include <QList>
#include <QString>

// A question with a few courses of action, asked modally on the main thread:
// a title, a message and one button per choice. The views implement it;
// tests script the answers.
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

    ChoiceDialog() = default;
    virtual ~ChoiceDialog();
    ChoiceDialog(const ChoiceDialog &) = delete;
    ChoiceDialog &operator=(const ChoiceDialog &) = delete;

    // Brings the application to the front, asks, and returns the index of
    // the choice pressed, limited to 0 … choices.size() − 1 (a question that
    // ends without a choice gives 0). The texts are shown as plain text: a
    // message may hold a page title. Never fails.
    int run(const QString &title, const QString &message, const QList<Choice> &choices);

    // A dialog that never shows anything: every question ends without a
    // choice. Stands in until the application's windows exist.
    static ChoiceDialog &none();

protected:
    // Shows the question and waits for the answer; any number may be returned.
    virtual int ask(const QString &title, const QString &message, const QList<Choice> &choices) = 0;
};
