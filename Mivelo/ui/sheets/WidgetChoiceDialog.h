#pragma once

#include "base/ChoiceDialog.h"

class QWidget;

// The choice dialog of the application: each question is a new
// ChoiceDialogPanel, centred over the active window (or the screen), run
// application-modally until a button answers (Escape or closing the panel
// answers the last choice). Main thread only.
class WidgetChoiceDialog final : public ChoiceDialog
{
protected:
    int ask(const QString &title, const QString &message, const QList<Choice> &choices) override;
    Answer askQuestion(const Question &question) override;
};
