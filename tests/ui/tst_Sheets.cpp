// test-options: gui
#include "queue/QueueFixture.h"
#include "support/ButtonKeys.h"
#include "support/Screenshots.h"
#include "support/TestMain.h"
#include "ui/sheets/ChoiceDialogPanel.h"
#include "ui/sheets/RenameSheet.h"
#include "ui/sheets/WidgetChoiceDialog.h"
#include "ui/theme/DraculaButton.h"
#include "ui/theme/DraculaTheme.h"
#include "ui/theme/WrappingCheckBox.h"
#include "app/sheets/RenameRequest.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

// Carried through the data table as int and cast back in choiceDialogAnswers(). The two click
// values name fixed button positions, 0 and 1, so clickMiddle needs a panel with at least two
// choices.
enum class Answer { returnKey, escapeKey, closeWindow, clickMiddle, clickFirst };

// Answers the next modal panel the way asked, once it is shown.
void answerNextPanel(Answer answer)
{
    // WidgetChoiceDialog::run() blocks until the panel is answered, so the answer has to be queued
    // before run() is called. The zero timer fires from the loop that run() starts, when the panel
    // is already the active modal widget. One call answers one panel.
    QTimer::singleShot(0, [answer] {
        auto *panel = qobject_cast<ChoiceDialogPanel *>(QApplication::activeModalWidget());
        QVERIFY(panel);
        switch (answer) {
        case Answer::returnKey:
            QTest::keyClick(panel, Qt::Key_Return);
            break;
        case Answer::escapeKey:
            QTest::keyClick(panel, Qt::Key_Escape);
            break;
        case Answer::closeWindow:
            // Takes the path of the window's own close button: no choice is pressed, so the dialog
            // itself has to settle on an answer.
            panel->close();
            break;
        case Answer::clickMiddle:
            QTest::mouseClick(panel->buttons().at(1), Qt::LeftButton);
            break;
        case Answer::clickFirst:
            QTest::mouseClick(panel->buttons().at(0), Qt::LeftButton);
            break;
        }
    });
}

QColor textColor(const QLabel *label)
{
    // WindowText is the palette role a QLabel draws its text with, so colours can be compared
    // without grabbing pixels.
    return label->palette().color(QPalette::WindowText);
}

// What has the keys of the active window: a button's text, "field" for a
// line edit, "check box: " and its text, or the class of anything else.
QString keysHolder()
{
    // Null unless a window of the application is active, which is why the tests wait for the
    // window to be active before asking. The empty string then returned equals none of the
    // expected holders.
    QWidget *focused = QApplication::focusWidget();
    if (!focused)
        return QString();
    if (qobject_cast<QLineEdit *>(focused))
        return QStringLiteral("field");
    // Must come before the QAbstractButton test: a QCheckBox is one too, and would be reported by
    // its bare text, without the prefix the key tests look for.
    if (auto *box = qobject_cast<QCheckBox *>(focused))
        return QStringLiteral("check box: ") + box->text();
    if (auto *button = qobject_cast<QAbstractButton *>(focused))
        return button->text();
    // Only makes a failed comparison readable, by telling which kind of widget took the keys
    // instead.
    return QString::fromLatin1(focused->metaObject()->className());
}

// The order is part of the tests: answers are compared as positions in this list. Tests that want
// fewer choices take a prefix with mid(), so with two of them "Annulla ed elimina tutto" is the
// last choice and no longer the middle one.
const QList<ChoiceDialog::Choice> threeChoices = {
    {QStringLiteral("Annulla e tieni il file originale"), ChoiceDialog::Choice::Style::prominent},
    {QStringLiteral("Annulla ed elimina tutto"), ChoiceDialog::Choice::Style::destructive},
    {QStringLiteral("Continua la conversione"), ChoiceDialog::Choice::Style::secondary}};

} // namespace

// Tests the choice dialog and the rename sheet as a user meets them, by keys, clicks and closing.
// Qt Test runs the private slots in turn and calls each test once for every row of the slot with
// the same name and "_data". Panels and sheets built directly are opened with show() and driven
// from the test body. Those opened through WidgetChoiceDialog::run() block the test, so their
// input is queued on a zero timer beforehand. The rename tests watch the callback given to the
// sheet, one of them passing the name on to a real queue.
class TestSheets : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before the other slots, so every panel and sheet is built with the
    // theme already applied. The colour checks on the refused line compare with that theme.
    void initTestCase() { DraculaTheme::apply(*qApp); }

    // Return answers position 0, while Escape and closing answer the last position, choices - 1.
    // With three choices that is 2, so dismissing the panel can't be taken for the prominent first
    // choice. With a single choice both rules meet at 0.
    void choiceDialogAnswers_data()
    {
        QTest::addColumn<int>("choices");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("expected");
        QTest::newRow("two: Return gives the first") << 2 << int(Answer::returnKey) << 0;
        QTest::newRow("two: Escape gives the second") << 2 << int(Answer::escapeKey) << 1;
        QTest::newRow("two: closing gives the second") << 2 << int(Answer::closeWindow) << 1;
        QTest::newRow("three: Return gives the first") << 3 << int(Answer::returnKey) << 0;
        QTest::newRow("three: Escape gives the last") << 3 << int(Answer::escapeKey) << 2;
        QTest::newRow("three: closing gives the last, never the first") << 3 << int(Answer::closeWindow) << 2;
        QTest::newRow("three: the middle button") << 3 << int(Answer::clickMiddle) << 1;
        QTest::newRow("three: the first button") << 3 << int(Answer::clickFirst) << 0;
        QTest::newRow("one: Escape gives it") << 1 << int(Answer::escapeKey) << 0;
    }

    void choiceDialogAnswers()
    {
        QFETCH(int, choices);
        QFETCH(int, answer);
        QFETCH(int, expected);
        const QList<ChoiceDialog::Choice> all = {{QStringLiteral("Annulla e tieni il file originale"), ChoiceDialog::Choice::Style::prominent},
                                                 {QStringLiteral("Annulla ed elimina tutto"), ChoiceDialog::Choice::Style::destructive},
                                                 {QStringLiteral("Continua la conversione"), ChoiceDialog::Choice::Style::secondary}};
        WidgetChoiceDialog dialog;
        // Has to stand before run(), which doesn't return until this queued answer has been given.
        answerNextPanel(Answer(answer));
        // mid(0, choices) keeps the first entries: with 2 the list ends at "Annulla ed elimina
        // tutto", so Escape is expected to return 1.
        QCOMPARE(dialog.run(QStringLiteral("Vuoi annullare?"), QStringLiteral("Messaggio"), all.mid(0, choices)), expected);
        // A panel left open here would be the one found by the next row's answerNextPanel().
        QVERIFY(!QApplication::activeModalWidget());
    }

    // The question with check boxes: the ticks the user changed come back
    // with the choice; Escape answers the last choice.
    void checkBoxes_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("first button") << false;
        QTest::newRow("escape") << true;
    }

    // Both rows expect the same ticks and differ only in the choice: leaving with Escape still
    // hands back what the user ticked.
    void checkBoxes()
    {
        QFETCH(bool, escape);
        ChoiceDialog::Question question;
        question.title = QStringLiteral("Convertire il video?");
        question.message = QStringLiteral("Il video usa un codice che molti lettori non aprono.");
        question.choices = {{QStringLiteral("Converti"), ChoiceDialog::Choice::Style::prominent},
                            {QStringLiteral("Non convertire"), ChoiceDialog::Choice::Style::secondary}};
        question.checkBoxes = {{QStringLiteral("Ricorda la scelta"), false, false},
                               {QStringLiteral("Tieni anche l'originale"), true, true}};
        question.separatorBefore = 1;
        question.note = QStringLiteral("Puoi cambiarlo nelle Impostazioni.");
        WidgetChoiceDialog dialog;
        // Queued before run() for the same reason as in answerNextPanel(), but written out here
        // because the ticks must be read and changed before the key closes the panel.
        QTimer::singleShot(0, [escape] {
            auto *panel = qobject_cast<ChoiceDialogPanel *>(QApplication::activeModalWidget());
            QVERIFY(panel);
            QCOMPARE(panel->checkBoxes().size(), 2);
            // The initial ticks are checked before one is changed. They start as {false, true} and
            // ticking box 0 makes {true, true}, so the answer checked after run() can't be just
            // the initial state handed back.
            QCOMPARE(panel->checked(), (QList<bool>{false, true}));
            panel->checkBoxes().at(0)->setChecked(true);
            QTest::keyClick(panel, escape ? Qt::Key_Escape : Qt::Key_Return);
        });
        const ChoiceDialog::Answer answer = dialog.run(question);
        // Escape gives the last of two choices, position 1; Return gives the first, position 0.
        QCOMPARE(answer.choice, escape ? 1 : 0);
        QCOMPARE(answer.checked, (QList<bool>{true, true}));
    }

    void choicePanelLayout()
    {
        // The line breaks make the label several lines high, and the tag shows whether the message
        // is taken as rich text: as plain text, "<b>" stays visible as typed.
        const QString message = QStringLiteral("Prima riga di un messaggio lungo che va a capo più volte.\n"
                                               "Seconda riga <b>non formattata</b>.\nTerza riga.");
        ChoiceDialogPanel panel(QStringLiteral("Titolo"), message,
                                {{QStringLiteral("Sì"), ChoiceDialog::Choice::Style::prominent},
                                 {QStringLiteral("No"), ChoiceDialog::Choice::Style::secondary}});
        panel.show();
        // Sizes are only meaningful once the window is on screen and its layout has run, so the
        // wait comes before every measurement.
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QCOMPARE(panel.width(), ChoiceDialogPanel::panelWidth);
        auto *label = panel.findChild<QLabel *>(QStringLiteral("message"));
        QVERIFY(label);
        QCOMPARE(label->textFormat(), Qt::PlainText);
        // heightForWidth() is the height the wrapped text needs at the width the label really got.
        // A smaller label would cut off the last lines.
        QVERIFY(label->height() >= label->heightForWidth(label->width()));
        // The width follows from the panel and not from the text, so short labels such as "Sì" and
        // "No" get the same width as long ones. The 44 has to change together with the panel's
        // layout.
        for (DraculaButton *button : panel.buttons())
            QCOMPARE(button->width(), ChoiceDialogPanel::panelWidth - 44);
        QVERIFY(panel.buttons().at(0)->isDefault());
        QVERIFY(!panel.buttons().at(1)->isDefault());
    }

    // The conversion question's long check boxes wrap inside the panel:
    // every line of their text is there, and a click on the second line
    // ticks the box.
    void longCheckBoxesWrap()
    {
        ChoiceDialog::Question question;
        question.title = QStringLiteral("Convertire il video per i lettori più comuni?");
        question.message = QStringLiteral("«Concerto all'alba sul lago» è in VP9: molti lettori di questo computer non "
                                          "lo riproducono bene. Mivelo può convertirlo in HEVC, che si apre ovunque. "
                                          "Ci vuole qualche minuto.");
        question.choices = {{QStringLiteral("Converti"), ChoiceDialog::Choice::Style::prominent},
                            {QStringLiteral("Non convertire"), ChoiceDialog::Choice::Style::secondary}};
        question.checkBoxes = {{QStringLiteral("Ricorda la scelta sulla conversione"), false, false},
                               {QStringLiteral("Cancella il file originale (VP9) dopo la conversione"), false, false},
                               {QStringLiteral("Ricorda la scelta sul file originale"), false, true}};
        question.separatorBefore = 1;
        question.note = QStringLiteral("Puoi cambiare queste scelte in qualsiasi momento in Impostazioni › Formato.");
        // Built directly instead of through run(), so that geometry can be measured and boxes
        // clicked without a nested loop.
        ChoiceDialogPanel panel(question);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        // The long texts must not widen the panel; they have to wrap instead.
        QCOMPARE(panel.width(), ChoiceDialogPanel::panelWidth);
        for (QCheckBox *box : panel.checkBoxes()) {
            // The panel hands its boxes out as plain QCheckBox pointers. The cast both checks that
            // they are the wrapping kind and gives access to textRect().
            auto *wrapping = qobject_cast<WrappingCheckBox *>(box);
            QVERIFY(wrapping);
            QVERIFY(box->geometry().right() < panel.width());
            // The whole text fits in the box as it is laid out.
            const QRect text = wrapping->textRect(box->width());
            // Measures the text again, independently of the box: wrapped at the width the box
            // gives it, with a height of 10'000 so that nothing but the width limits the result.
            const QRect needed = box->fontMetrics().boundingRect(QRect(0, 0, text.width(), 10'000),
                                                                 Qt::AlignLeft | Qt::TextWordWrap, box->text());
            // Word wrap can't break inside a word, so a word wider than the text area would make
            // the needed width larger than the one available.
            QVERIFY2(needed.width() <= text.width(), qPrintable(box->text()));
            // Counts from where the text starts inside the box: with a top of 2 and 34 needed, the
            // box must be at least 36 high.
            QVERIFY2(text.top() + needed.height() <= box->height(), qPrintable(box->text()));
        }
        // The long one takes two lines at this width.
        QCheckBox *deleteOriginal = panel.checkBoxes().at(1);
        // Also guards the click below, which proves nothing about a second line unless the text
        // really wraps.
        QVERIFY(deleteOriginal->height() >= 2 * deleteOriginal->fontMetrics().height());
        TestSupport::saveScreenshot(&panel, QStringLiteral("choice-dialog-long-checkboxes.png"));
        // Four pixels above the bottom edge lies on the last line of a wrapped text, and a third
        // of the width keeps the point over the words. For a box 300 by 40 that is (100, 36).
        QTest::mouseClick(deleteOriginal, Qt::LeftButton, {},
                          QPoint(deleteOriginal->width() / 3, deleteOriginal->height() - 4));
        // Only the clicked box changes; its neighbours keep their initial state.
        QCOMPARE(panel.checked(), (QList<bool>{false, true, false}));
    }

    // An initial name is cleaned differently from typed text: every refused character becomes a
    // space, so "a/b:c" opens as "a b c", while a refused character that is typed is dropped.
    void renameStartsWithSafeNameAndClosesUnchanged()
    {
        int calls = 0;
        RenameSheet sheet(QStringLiteral("Rinomina"), QStringLiteral("a/b:c"), std::nullopt, std::nullopt,
                          [&calls](const QString &) { ++calls; });
        sheet.show();
        QCOMPARE(sheet.text(), QStringLiteral("a b c"));
        // Cleaning the name the sheet opens with doesn't count as a refusal, so the user isn't
        // warned about something they never typed.
        QVERIFY(!sheet.isRefusedHighlighted());
        // Without an extension or a note the labels don't exist at all: the accessors return null,
        // and code using them has to expect that.
        QVERIFY(!sheet.extensionLabel());
        QVERIFY(!sheet.noteLabel());
        // The field still holds the name the sheet opened with. Pressing the button then just
        // closes the sheet, and the callback isn't called for a rename that changes nothing.
        QTest::mouseClick(sheet.renameButton(), Qt::LeftButton);
        QVERIFY(!sheet.isVisible());
        QCOMPARE(calls, 0);
    }

    void renameRefusesCharactersAndFlashes()
    {
        // The empty initial name is deliberate: it lets the test see the rename button disabled
        // before anything is typed.
        RenameSheet sheet(QStringLiteral("Rinomina"), QString(), QStringLiteral("mkv"), QStringLiteral("Nota"),
                          [](const QString &) {});
        // Long enough that no pace of the test outruns it.
        sheet.setRefusedHighlight(std::chrono::hours(1));
        sheet.show();
        QCOMPARE(sheet.extensionLabel()->text(), QStringLiteral(".mkv"));
        QCOMPARE(sheet.noteLabel()->text(), QStringLiteral("Nota"));
        QVERIFY(!sheet.renameButton()->isEnabled());

        // Only the refused character is lost: "x" and "y" on either side of "?" stay, giving "xy".
        QTest::keyClicks(sheet.field(), QStringLiteral("x?y"));
        QCOMPARE(sheet.text(), QStringLiteral("xy"));
        QVERIFY(sheet.isRefusedHighlighted());
        QCOMPARE(textColor(sheet.refusedLine()), DraculaTheme::orange());
        // Another refusal restarts the highlight: more of it is left than
        // just before, once the first has been showing a while.
        QTRY_VERIFY(sheet.refusedHighlightLeft() < std::chrono::hours(1) - 500ms);
        // The wait above guarantees that at least 500 ms of the hour are gone, so this is below 3
        // 599 500 ms. Restarting brings the rest back close to 3 600 000 ms, a difference too wide
        // to be timer noise.
        const std::chrono::milliseconds before = sheet.refusedHighlightLeft();
        QTest::keyClicks(sheet.field(), QStringLiteral("*"));
        QVERIFY(sheet.isRefusedHighlighted());
        QVERIFY2(sheet.refusedHighlightLeft() > before, qPrintable(QString::number(sheet.refusedHighlightLeft().count())));
        // Acts on the highlight already showing. If it counted only for later refusals, the hour
        // set above would outlast the few seconds QTRY_VERIFY waits.
        sheet.setRefusedHighlight(150ms);
        QTRY_VERIFY(!sheet.isRefusedHighlighted());
        QCOMPARE(sheet.refusedHighlightLeft(), 0ms);
        QCOMPARE(textColor(sheet.refusedLine()), DraculaTheme::secondaryText());

        // A pasted line break and tab go too, and flash the line.
        sheet.field()->insert(QStringLiteral("\nz\t"));
        // The "*" was refused, so the field still held "xy" with the cursor at its end; of the
        // inserted "\nz\t" only the "z" is kept.
        QCOMPARE(sheet.text(), QStringLiteral("xyz"));
        QVERIFY(sheet.isRefusedHighlighted());
    }

    // Spaces alone count as no name, although the field isn't empty and its text differs from
    // "clip".
    void renameWithOnlySpaces()
    {
        int calls = 0;
        RenameSheet sheet(QStringLiteral("Rinomina"), QStringLiteral("clip"), std::nullopt, std::nullopt,
                          [&calls](const QString &) { ++calls; });
        sheet.show();
        sheet.field()->setText(QStringLiteral("   "));
        QVERIFY(!sheet.renameButton()->isEnabled());
        // Return in the field must respect the same condition as the disabled button: the sheet
        // stays open, so the user can correct the name.
        QTest::keyClick(sheet.field(), Qt::Key_Return);
        QVERIFY(sheet.isVisible());
        // Cancelling remains possible with an unusable name, and doesn't reach the callback.
        QTest::keyClick(&sheet, Qt::Key_Escape);
        QVERIFY(!sheet.isVisible());
        QCOMPARE(calls, 0);
    }

    // The list's rename of a completed download: the sheet's name reaches
    // the queue, the file is renamed in its folder with its extension, and
    // another file of that name is never replaced.
    void renameOnDiskKeepsExtensionAndFolder()
    {
        QueueTest::Queue q;
        q.useFakeEngine();
        q.make();
        DownloadItem *item = q.add(QStringLiteral("clip"));
        // The download completes asynchronously. The file URL is dereferenced right below, so the
        // test first waits for the completed state.
        QTRY_VERIFY(item->state().is(DownloadState::completed));
        const QString folder = QFileInfo(item->fileURL()->toLocalFile()).absolutePath();
        {
            // Takes the name the rename will aim for. The block closes the file, so its content is
            // on disk before the rename runs and before it is read back at the end.
            QFile taken(folder + QStringLiteral("/Nuovo nome.mp4"));
            QVERIFY(taken.open(QIODevice::WriteOnly));
            taken.write("other");
        }

        // The name and the extension travel separately: the sheet edits "clip" alone, and "mp4" is
        // put back when the file is renamed.
        const RenameRequest request = RenameRequest::forItem(*item);
        QCOMPARE(request.initialName, QStringLiteral("clip"));
        QCOMPARE(request.fileExtension, std::optional<QString>(QStringLiteral("mp4")));
        // The callback captures by reference. That holds because the queue and the item are
        // declared before the sheet and outlive it.
        RenameSheet sheet(request.title, request.initialName, request.fileExtension, request.note,
                          [&](const QString &name) { q.manager->rename(item, name); });
        sheet.show();
        sheet.field()->selectAll();
        // Typing a path to the parent folder loses its slash in the field, so what remains is one
        // name and can't lead out of the folder.
        QTest::keyClicks(sheet.field(), QStringLiteral("../Nuovo nome"));
        QCOMPARE(sheet.text(), QStringLiteral("..Nuovo nome"));
        QTest::keyClick(sheet.field(), Qt::Key_Return);
        QVERIFY(!sheet.isVisible());

        // Read without waiting: the rename has already been carried out when the key press
        // returns.
        const QString placed = item->fileURL()->toLocalFile();
        QCOMPARE(QFileInfo(placed).absolutePath(), folder);
        // Two rules meet here: the leading dots are dropped from the file name, and as "Nuovo
        // nome.mp4" is already taken, " (2)" is added before the extension.
        QCOMPARE(QFileInfo(placed).fileName(), QStringLiteral("Nuovo nome (2).mp4"));
        // The contents tell the two files apart: the download's bytes moved to the new name, and
        // the file that was there first still has its own.
        QCOMPARE(QueueTest::readAll(placed), QByteArray("data-clip"));
        QCOMPARE(QueueTest::readAll(folder + QStringLiteral("/Nuovo nome.mp4")), QByteArray("other"));
        // The title keeps the name as the sheet gave it, dots included; only the name on disk is
        // adjusted further.
        QCOMPARE(item->title(), QStringLiteral("..Nuovo nome"));
    }

    // Return and Enter press the button of the choice dialog that has the
    // keys, as Space does, and that button wears the ring: the first when
    // the panel opens, another after Tab or Shift+Tab. With the keys on a
    // check box Return answers the first choice, as it did.
    void choiceDialogReturnPressesTheButtonWithTheKeys_data()
    {
        QTest::addColumn<int>("choices");
        QTest::addColumn<bool>("checkBoxes");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("holder");
        QTest::addColumn<int>("expected");
        const QString first = threeChoices.at(0).title;
        // In rows with two choices this is the last button, not a middle one.
        const QString middle = threeChoices.at(1).title;
        const QString last = threeChoices.at(2).title;
        // One path of the keys without the key that ends it. Each of the 12 moves is crossed with
        // Return, Enter and Space, which gives 36 rows; the two check box rows below make 38.
        struct Move
        {
            int choices;
            bool checkBoxes;
            QStringList steps;
            QString holder;
            int expected;
        };
        // "T" is a Tab and "S" a Shift+Tab. Focus goes round: with two buttons both lead from the
        // first to the other, and with three one "S" reaches the last, position 2. With check
        // boxes, "S" from the first button lands on the last check box instead, so those rows
        // expect the buttons only after "T".
        const QList<Move> moves{
            {2, false, {}, first, 0},
            {2, false, {"T"}, middle, 1},
            {2, false, {"S"}, middle, 1},
            {2, false, {"T", "T"}, first, 0},
            {3, false, {}, first, 0},
            {3, false, {"T"}, middle, 1},
            {3, false, {"T", "T"}, last, 2},
            {3, false, {"S"}, last, 2},
            {3, false, {"S", "S"}, middle, 1},
            {2, true, {}, first, 0},
            {2, true, {"T"}, middle, 1},
            {2, true, {"T", "S"}, first, 0},
        };
        for (const Move &move : moves) {
            for (const QString key : {"Return", "Enter", "Space"}) {
                QTest::addRow("%d choices%s, %s, %s: %s", move.choices, move.checkBoxes ? " and check boxes" : "",
                              move.steps.isEmpty() ? "as it opens" : qPrintable(move.steps.join(u' ')),
                              qPrintable(move.holder), qPrintable(key))
                    << move.choices << move.checkBoxes << move.steps << key << move.holder << move.expected;
            }
        }
        // The keys on a check box: Return and Enter answer the first choice.
        for (const QString key : {"Return", "Enter"})
            QTest::addRow("2 choices and check boxes, S, check box: %s", qPrintable(key))
                << 2 << true << QStringList{"S"} << key << "check box: Tieni anche l'originale" << 0;
    }

    // Uses show() and the panel's own answer() instead of run(), so the test body can look at
    // focus and ring before pressing the key.
    void choiceDialogReturnPressesTheButtonWithTheKeys()
    {
        QFETCH(int, choices);
        QFETCH(bool, checkBoxes);
        QFETCH(QStringList, steps);
        QFETCH(QString, key);
        QFETCH(QString, holder);
        QFETCH(int, expected);
        ChoiceDialog::Question question;
        question.title = QStringLiteral("Vuoi annullare le conversioni?");
        question.message = QStringLiteral("Due video sono ancora in conversione.");
        question.choices = threeChoices.mid(0, choices);
        if (checkBoxes)
            question.checkBoxes = {{QStringLiteral("Ricorda la scelta"), false, false},
                                   {QStringLiteral("Tieni anche l'originale"), true, false}};
        ChoiceDialogPanel panel(question);
        // Has to exist before the key is pressed, or the signal would be missed.
        QSignalSpy finished(&panel, &QDialog::finished);
        panel.show();
        // Without an active window there is no focus widget, and both keysHolder() and the Tab
        // steps depend on one.
        QVERIFY(QTest::qWaitForWindowActive(&panel));
        // The keys start on the first choice even when the panel has check boxes that come before
        // it in the tab order.
        QCOMPARE(keysHolder(), question.choices.at(0).title);
        TestSupport::tabSteps(steps);
        QCOMPARE(keysHolder(), holder);
        // Relies on the prefix that keysHolder() puts before a check box's text.
        const bool onButton = !holder.startsWith(QLatin1String("check box"));
        // The ring marks a button with the keys, so at most one is listed, and none while a check
        // box has them.
        QCOMPARE(TestSupport::ringedButtons(&panel), onButton ? QStringList{holder} : QStringList());
        // One picture is enough for the three keys, as the panel looks the same before each of
        // them. Position 2 of three choices is saved as "choice-dialog-keys-3-of-3.png".
        if (key == QLatin1String("Return") && onButton && !checkBoxes)
            TestSupport::saveScreenshot(&panel, QStringLiteral("choice-dialog-keys-%1-of-%2.png")
                                                    .arg(expected + 1)
                                                    .arg(choices));
        TestSupport::pressNamedKey(key);
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(panel.answer(), expected);
        // These are the initial ticks. In the rows where a check box has the keys this shows that
        // Return and Enter answer the question without toggling that box.
        QCOMPARE(panel.checked(), checkBoxes ? (QList<bool>{false, true}) : QList<bool>());
        QVERIFY(!panel.isVisible());
    }

    // Through the dialog the callers run: a choice reached with Tab and
    // pressed with Return is the answer.
    void aChoiceTabbedToIsTheAnswer()
    {
        WidgetChoiceDialog dialog;
        // Filled in while run() is blocking and compared after it returns, because a failed
        // QCOMPARE inside the lambda would leave only the lambda and not the test.
        QStringList ringed;
        QString holder;
        // The keys are pressed from the dialog's own loop; nothing of this
        // row acts after it.
        QObject row;
        QTimer::singleShot(0, &row, [&] {
            auto *panel = qobject_cast<ChoiceDialogPanel *>(QApplication::activeModalWidget());
            if (!panel)
                return;
            // Rejecting the panel ends run(), so the test fails on the empty holder instead of
            // waiting for an answer that won't come.
            if (!QTest::qWaitForWindowActive(panel))
                return panel->reject();
            // QTest delivers a key to the widget it is given, so the target is looked up again for
            // each key: after Tab the focus is on another button.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            holder = keysHolder();
            // Read before Return, which closes the panel.
            ringed = TestSupport::ringedButtons(panel);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        });
        QCOMPARE(dialog.run(QStringLiteral("Vuoi annullare?"), QStringLiteral("Messaggio"), threeChoices), 1);
        QCOMPARE(holder, threeChoices.at(1).title);
        QCOMPARE(ringed, QStringList{threeChoices.at(1).title});
        QVERIFY(!QApplication::activeModalWidget());
    }

    // The rename sheet: the keys start in the field, where Return and Enter
    // rename; on a button, Return, Enter and Space press that button, which
    // wears the ring ("Annulla" renames nothing).
    void renameReturnPressesTheButtonWithTheKeys_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("holder");
        QTest::addColumn<bool>("renamed");
        // The tab order is the field, "Annulla", "Rinomina", and round again, so one "S" from the
        // field reaches "Rinomina" and two reach "Annulla". Six moves with three keys give 18
        // rows, less the two for Space in the field: 16.
        const QList<std::tuple<QStringList, QString, bool>> moves{
            {{}, QStringLiteral("field"), true},
            {{"T"}, QStringLiteral("Annulla"), false},
            {{"T", "T"}, QStringLiteral("Rinomina"), true},
            {{"S"}, QStringLiteral("Rinomina"), true},
            {{"S", "S"}, QStringLiteral("Annulla"), false},
            {{"T", "S"}, QStringLiteral("field"), true},
        };
        for (const auto &[steps, holder, renamed] : moves) {
            for (const QString key : {"Return", "Enter", "Space"}) {
                // Space in the field types a space.
                if (holder == QLatin1String("field") && key == QLatin1String("Space"))
                    continue;
                QTest::addRow("%s, %s: %s", steps.isEmpty() ? "as it opens" : qPrintable(steps.join(u' ')),
                              qPrintable(holder), qPrintable(key))
                    << steps << key << holder << renamed;
            }
        }
    }

    void renameReturnPressesTheButtonWithTheKeys()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, key);
        QFETCH(QString, holder);
        QFETCH(bool, renamed);
        // Collects every call, so a rename reported twice would be noticed as well as one that is
        // missing.
        QStringList names;
        RenameSheet sheet(QStringLiteral("Rinomina"), QStringLiteral("clip"), QStringLiteral("mp4"), std::nullopt,
                          [&names](const QString &name) { names.append(name); });
        QSignalSpy finished(&sheet, &QDialog::finished);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowActive(&sheet));
        QCOMPARE(keysHolder(), QStringLiteral("field"));
        // While the field has the keys no button wears the ring, although Return would rename.
        QCOMPARE(TestSupport::ringedButtons(&sheet), QStringList());
        // Typing then replaces "clip" instead of adding to it. The name has to change, because an
        // unchanged one closes the sheet without calling the callback.
        sheet.field()->selectAll();
        QTest::keyClicks(sheet.field(), QStringLiteral("Nuovo nome"));
        TestSupport::tabSteps(steps);
        QCOMPARE(keysHolder(), holder);
        QCOMPARE(TestSupport::ringedButtons(&sheet), holder == QLatin1String("field") ? QStringList() : QStringList{holder});
        // One picture for each button that can have the keys, named after its text, as in
        // "rename-keys-Annulla.png".
        if (key == QLatin1String("Return") && holder != QLatin1String("field"))
            TestSupport::saveScreenshot(&sheet, QStringLiteral("rename-keys-%1.png").arg(holder));
        TestSupport::pressNamedKey(key);
        QTRY_COMPARE(finished.count(), 1);
        // The first argument of finished() is the dialog's result code, so the sheet has to report
        // the outcome to its caller as well as through the callback.
        QCOMPARE(finished.first().first().toInt(), int(renamed ? QDialog::Accepted : QDialog::Rejected));
        // The callback receives the name without the "mp4" extension, exactly once, and not at all
        // after "Annulla".
        QCOMPARE(names, renamed ? QStringList{QStringLiteral("Nuovo nome")} : QStringList());
        QVERIFY(!sheet.isVisible());
    }
};

// The class is declared in a .cpp file, so the moc output for its Q_OBJECT has to be included
// after it; without that the test doesn't link.
MIVELO_GUI_TEST_MAIN(TestSheets)
#include "tst_Sheets.moc"
