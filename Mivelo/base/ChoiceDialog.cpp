#include "base/ChoiceDialog.h"

#include <algorithm>

namespace {

class NoChoiceDialog final : public ChoiceDialog
{
protected:
    int ask(const QString &, const QString &, const QList<Choice> &) override { return 0; }
};

} // namespace

ChoiceDialog::~ChoiceDialog() = default;

int ChoiceDialog::run(const QString &title, const QString &message, const QList<Choice> &choices)
{
    const int answer = ask(title, message, choices);
    if (choices.isEmpty())
        return 0;
    return std::clamp(answer, 0, int(choices.size()) - 1);
}

ChoiceDialog &ChoiceDialog::none()
{
    static NoChoiceDialog dialog;
    return dialog;
}
