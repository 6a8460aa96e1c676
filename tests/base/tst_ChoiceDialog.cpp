#include "base/ChoiceDialog.h"
#include "support/TestMain.h"

namespace {

// Knows buttons only, and answers with a fixed index.
class ButtonsOnly final : public ChoiceDialog
{
public:
    int answer = 0;
    QString asked;

protected:
    int ask(const QString &title, const QString &, const QList<Choice> &) override
    {
        asked = title;
        return answer;
    }
};

// Reports only the first check box, ticked.
class FirstBoxTicked final : public ChoiceDialog
{
protected:
    int ask(const QString &, const QString &, const QList<Choice> &) override { return 0; }
    Answer askQuestion(const Question &) override { return {7, {true}}; }
};

ChoiceDialog::Question question()
{
    ChoiceDialog::Question question;
    question.title = QStringLiteral("Titolo");
    question.choices = {{QStringLiteral("Sì")}, {QStringLiteral("No")}};
    question.checkBoxes = {{QStringLiteral("A"), false, false}, {QStringLiteral("B"), true, true}};
    return question;
}

} // namespace

class TestChoiceDialog : public QObject
{
    Q_OBJECT

private slots:
    void aDialogWithButtonsOnlyKeepsTheBoxesAsGiven()
    {
        ButtonsOnly dialog;
        dialog.answer = 1;
        const ChoiceDialog::Answer answer = dialog.run(question());
        QCOMPARE(dialog.asked, QStringLiteral("Titolo"));
        QCOMPARE(answer.choice, 1);
        QCOMPARE(answer.checked, (QList<bool>{false, true}));
        dialog.answer = -3;
        QCOMPARE(dialog.run(question()).choice, 0);
    }

    void missingBoxesKeepTheirStateAndTheChoiceIsLimited()
    {
        FirstBoxTicked dialog;
        const ChoiceDialog::Answer answer = dialog.run(question());
        QCOMPARE(answer.choice, 1);
        QCOMPARE(answer.checked, (QList<bool>{true, true}));
    }

    void theDialogThatShowsNothing()
    {
        const ChoiceDialog::Answer answer = ChoiceDialog::none().run(question());
        QCOMPARE(answer.choice, 0);
        QCOMPARE(answer.checked, (QList<bool>{false, true}));
    }
};

MIVELO_TEST_MAIN(TestChoiceDialog)
#include "tst_ChoiceDialog.moc"
