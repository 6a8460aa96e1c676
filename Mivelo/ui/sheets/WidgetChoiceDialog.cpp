/*
 * Runs each question as a modal panel on the stack and reads the answer from it once it has
 * closed; a question without choices is answered at once, with no panel.
 */
#include "ui/sheets/WidgetChoiceDialog.h"

#include "ui/sheets/ChoiceDialogPanel.h"
#include "ui/windows/WindowPlacement.h"

#include <QApplication>
#include <QThread>

namespace {

void present(ChoiceDialogPanel &panel)
{
    panel.adjustSize();
    // Over its window (Qt puts it there, within the screen as every
    // window), else in the middle of the screen.
    if (!panel.parentWidget())
        WindowPlacement::placeCentred(&panel);
    panel.show();
    panel.raise();
    panel.activateWindow();
    // Blocks in a nested event loop until the panel closes, so callers may read its answer right
    // after present().
    panel.exec();
}

} // namespace

int WidgetChoiceDialog::ask(const QString &title, const QString &message, const QList<Choice> &choices)
{
    Q_ASSERT(QThread::currentThread() == qApp->thread());
    if (choices.isEmpty())
        return 0;
    ChoiceDialogPanel panel(title, message, choices, QApplication::activeWindow());
    present(panel);
    return panel.answer();
}

ChoiceDialog::Answer WidgetChoiceDialog::askQuestion(const Question &question)
{
    Q_ASSERT(QThread::currentThread() == qApp->thread());
    Answer answer;
    if (question.choices.isEmpty()) {
        // With no panel to tick them in, the boxes come back in their order with the states they
        // were given.
        for (const CheckBox &box : question.checkBoxes)
            answer.checked.append(box.checked);
        return answer;
    }
    ChoiceDialogPanel panel(question, QApplication::activeWindow());
    present(panel);
    answer.choice = panel.answer();
    answer.checked = panel.checked();
    return answer;
}
