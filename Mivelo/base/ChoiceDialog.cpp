/*
 * Puts questions through the virtual ask() or askQuestion() and repairs the answer before a caller
 * sees it, so implementations may return any number and any count of box states.
 */
#include "base/ChoiceDialog.h"

#include <algorithm>

namespace {

class NoChoiceDialog final : public ChoiceDialog
{
protected:
    int ask(const QString &, const QString &, const QList<Choice> &) override { return 0; }
};

int limited(int answer, const QList<ChoiceDialog::Choice> &choices)
{
    // std::clamp needs an upper bound not below the lower, and no choices would give -1. With
    // three choices, 7 becomes 2 and -1 becomes 0.
    if (choices.isEmpty())
        return 0;
    return std::clamp(answer, 0, int(choices.size()) - 1);
}

} // namespace

ChoiceDialog::~ChoiceDialog() = default;

int ChoiceDialog::run(const QString &title, const QString &message, const QList<Choice> &choices)
{
    return limited(ask(title, message, choices), choices);
}

ChoiceDialog::Answer ChoiceDialog::run(const Question &question)
{
    Answer answer = askQuestion(question);
    answer.choice = limited(answer.choice, question.choices);
    // With three boxes and one state reported, boxes 1 and 2 take their given states; surplus
    // states are cut off below.
    for (qsizetype index = answer.checked.size(); index < question.checkBoxes.size(); ++index)
        answer.checked.append(question.checkBoxes.at(index).checked);
    answer.checked.resize(question.checkBoxes.size());
    return answer;
}

ChoiceDialog::Answer ChoiceDialog::askQuestion(const Question &question)
{
    Answer answer;
    answer.choice = ask(question.title, question.message, question.choices);
    for (const CheckBox &box : question.checkBoxes)
        answer.checked.append(box.checked);
    return answer;
}

ChoiceDialog &ChoiceDialog::none()
{
    static NoChoiceDialog dialog;
    return dialog;
}
