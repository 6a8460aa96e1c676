#pragma once

// A choice dialog for the queue tests: answers each question with the next
// scripted answer and records the questions.

#include "base/ChoiceDialog.h"

#include <QList>

#include <functional>

namespace QueueTest {

class ScriptedDialog final : public ChoiceDialog
{
public:
    struct Scripted
    {
        int choice = 0;
        // Boxes to tick (true) or clear (false) by index; the others stay.
        QList<std::pair<int, bool>> boxes;
    };

    QList<Scripted> answers;
    QList<Question> questions;
    // Runs while a question is on screen, as the user's other actions would.
    std::function<void()> whileAsked;

protected:
    int ask(const QString &title, const QString &message, const QList<Choice> &choices) override
    {
        Question question;
        question.title = title;
        question.message = message;
        question.choices = choices;
        return askQuestion(question).choice;
    }

    Answer askQuestion(const Question &question) override
    {
        questions.append(question);
        if (whileAsked)
            whileAsked();
        Answer answer;
        for (const CheckBox &box : question.checkBoxes)
            answer.checked.append(box.checked);
        if (answers.isEmpty())
            return answer;
        const Scripted scripted = answers.takeFirst();
        answer.choice = scripted.choice;
        for (const auto &[index, ticked] : scripted.boxes) {
            if (index >= 0 && index < answer.checked.size())
                answer.checked[index] = ticked;
        }
        return answer;
    }
};

} // namespace QueueTest
