// test-options: gui
#include "app/shell/DropShelf.h"
#include "app/updates/UpdateGate.h"
#include "support/ButtonKeys.h"
#include "support/IsolatedEnvironment.h"
#include "support/Screenshots.h"
#include "support/TestMain.h"
#include "ui/theme/DraculaTheme.h"
#include "ui/shell/DropShelfWindow.h"
#include "ui/updates/RequiredUpdateView.h"
#include "ui/updates/UpdateGateFrame.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

// The required-update view in its two forms, the frame that puts it in
// place of a window's content, and the drop shelf's window. Each is saved
// as a screenshot in the build folder's "screenshots".
class TestRequiredUpdateView : public QObject
{
    Q_OBJECT

    static void save(QWidget *widget, const QString &name)
    {
        // A failed QVERIFY leaves only this helper, so the calling test is marked as failed but
        // runs on.
        QVERIFY(TestSupport::saveScreenshot(widget, name));
    }

    // Builds a requirement with two releases, newest first. The latest one is marked critical and
    // the older one has exactly the minimum build, 50. Their notes use different heading levels
    // and list marks, so the view meets both kinds.
    static UpdateGate::Required required(bool withDownload)
    {
        UpdateGate::Required value;
        value.latestVersion = QStringLiteral("2.1");
        value.latestBuild = 57;
        value.minimumBuild = 50;
        value.releases = {
            {QStringLiteral("2.1"), 57, true,
             QStringLiteral("# Correzioni\n- I download ripresi non perdono più l'audio\n- Le pagine con più video "
                            "mostrano tutti i formati\n\nGrazie a chi ha segnalato il problema.")},
            {QStringLiteral("2.0"), 50, false, QStringLiteral("## Novità\n* Nuovo browser integrato\n* Sottotitoli in più lingue")},
        };
        // Without it the download address stays as it is by default, for the tests that want no
        // site to offer.
        if (withDownload)
            value.download = QUrl(QStringLiteral("https://example.org/mivelo"));
        return value;
    }

    // Goes through labels at every depth, hidden ones included, so a match shows that a text
    // exists in the widget and not that it can be seen.
    static QStringList labelTexts(const QWidget *widget)
    {
        QStringList texts;
        for (const QLabel *label : widget->findChildren<QLabel *>())
            texts << label->text();
        return texts;
    }

    // Finds a button by its exact text at any depth, or returns nullptr. Tests use the null result
    // to prove that a button was never made.
    static QPushButton *button(const QWidget *widget, const QString &text)
    {
        for (QPushButton *candidate : widget->findChildren<QPushButton *>()) {
            if (candidate->text() == text)
                return candidate;
        }
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        DraculaTheme::apply(*qApp);
    }

    void explanationVersion_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("text");
        // A version that already ends in its build number must not repeat it: with build 57, "2.1"
        // gets "(57)" added and "2.1.57" stays as it is.
        QTest::newRow("build apart") << "2.1" << "Mivelo 2.1 (57).";
        QTest::newRow("build in the version") << "2.1.57" << "Mivelo 2.1.57.";
    }
    void explanationVersion()
    {
        QFETCH(QString, version);
        QFETCH(QString, text);
        UpdateGate::Required value;
        value.latestVersion = version;
        value.latestBuild = 57;
        QVERIFY(RequiredUpdateView::explanation(value).endsWith(text));
    }

    // The frame swaps the content for the view when the gate closes.
    void frameFollowsGate()
    {
        // The gate and the variables the actions capture by reference are declared before the
        // frame, so they outlive it.
        UpdateGate gate;
        auto *content = new QLabel(QStringLiteral("contenuto"));
        int updates = 0;
        QList<QUrl> opened;
        RequiredUpdateView::Actions actions;
        actions.hasUpdateController = true;
        actions.update = [&] { ++updates; };
        actions.openURL = [&](const QUrl &url) { opened << url; };
        UpdateGateFrame frame(content, gate, false, actions);
        frame.resize(760, 620);
        frame.show();
        QVERIFY(content->isVisible());
        // The view doesn't exist while the gate is open; it is made when the requirement arrives.
        QVERIFY(!frame.requiredUpdateView());

        gate.setRequired(required(true));
        // No waiting here: setRequired() must have hidden the content by the time it returns. Only
        // the new view's visibility is waited for.
        QVERIFY(!content->isVisible());
        RequiredUpdateView *view = frame.requiredUpdateView();
        QVERIFY(view);
        QTRY_VERIFY(view->isVisible());
        QVERIFY(labelTexts(view).contains(QStringLiteral("Aggiornamento obbligatorio")));
        // Comes from the critical mark on release 2.1 in required(). The label for 2.0 checked
        // next shows that older releases are listed as well.
        QVERIFY(labelTexts(view).contains(QStringLiteral("CRITICA")));
        QVERIFY(labelTexts(view).contains(QStringLiteral("Versione 2.0 (50)")));
        // The notes stand in a scroll area, which the tests also use to tell this form from the
        // compact one.
        QVERIFY(view->findChild<QScrollArea *>());
        QPushButton *site = button(view, QStringLiteral("Scarica dal sito"));
        QVERIFY(site);
        site->click();
        // The address given to the action is the download of the requirement, opened once.
        QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/mivelo"))});
        button(view, QStringLiteral("Aggiorna"))->click();
        QCOMPARE(updates, 1);
        save(&frame, QStringLiteral("required-update-full.png"));
    }

    // Compact: no notes; without a controller no "Scarica dal sito".
    void compactForm()
    {
        UpdateGate gate;
        // The gate is closed before the frame exists, so the frame has to take up the current
        // state and not only later changes.
        gate.setRequired(required(true));
        // Default actions have no update controller. The requirement does carry a download
        // address, so the missing "Scarica dal sito" below isn't due to a lack of one.
        UpdateGateFrame frame(new QLabel(QStringLiteral("impostazioni")), gate, true, RequiredUpdateView::Actions{});
        frame.resize(480, 300);
        frame.show();
        RequiredUpdateView *view = frame.requiredUpdateView();
        QVERIFY(view);
        QVERIFY(!view->findChild<QScrollArea *>());
        QVERIFY(!button(view, QStringLiteral("Scarica dal sito")));
        QVERIFY(button(view, QStringLiteral("Esci")));
        save(&frame, QStringLiteral("required-update-compact.png"));
    }

    // Ctrl+Q presses "Esci"; in a window whose menu has its own Ctrl+Q (the
    // application's "Esci") that one answers alone, where two would make the
    // key do nothing.
    void ctrlQQuits()
    {
        // Two set-ups: a frame alone, where the view's own shortcut has to answer, and a frame
        // inside a window that has the same shortcut.
        UpdateGate gate;
        int quits = 0;
        RequiredUpdateView::Actions actions;
        actions.quit = [&quits] { ++quits; };
        UpdateGateFrame frame(new QLabel(QStringLiteral("contenuto")), gate, false, actions);
        frame.resize(760, 620);
        frame.show();
        frame.activateWindow();
        QApplication::setActiveWindow(&frame);
        // Shortcuts work only in the active window, so the key is sent after activation has
        // arrived.
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        gate.setRequired(required(false));
        QTRY_VERIFY(frame.requiredUpdateView() && frame.requiredUpdateView()->isVisible());
        QTest::keyClick(&frame, Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(quits, 1);

        UpdateGate second;
        // Declared after its gate, so the window and the frame inside it are destroyed before the
        // gate they follow.
        QWidget window;
        int menuQuits = 0;
        auto *menuQuit = new QAction(&window);
        menuQuit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
        // Counted apart from the view's quits, so the test can tell which of the two shortcuts
        // answered.
        QObject::connect(menuQuit, &QAction::triggered, &window, [&menuQuits] { ++menuQuits; });
        window.addAction(menuQuit);
        // The window owns this frame as its parent. The same actions are passed in again, so a
        // quit from this view would raise the counter of the first part.
        auto *inside = new UpdateGateFrame(new QLabel(QStringLiteral("contenuto")), second, false, actions, &window);
        window.resize(760, 620);
        inside->resize(760, 620);
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        second.setRequired(required(false));
        QTRY_VERIFY(inside->requiredUpdateView() && inside->requiredUpdateView()->isVisible());
        QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(menuQuits, 1);
        // Still the 1 from the first part: here the view's own shortcut stayed silent. Qt triggers
        // neither of two equal shortcuts that are both active, so menuQuits would have stayed 0
        // too.
        QCOMPARE(quits, 1);
    }

    // Return and Enter press the button of the view that has the keys, as
    // Space does, and that button wears the ring: "Aggiorna" when the view
    // comes, "Esci" or "Scarica dal sito" after Shift+Tab or Tab. With the
    // keys on the notes Return still updates.
    void returnPressesTheButtonWithTheKeys_data()
    {
        // A row gives the form, the steps of the focus, the key to press, the text of the button
        // that should then have the focus, and the one action expected.
        QTest::addColumn<bool>("compact");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("holder");
        QTest::addColumn<QString>("action");
        struct Move
        {
            bool compact;
            QStringList steps;
            QString holder;
            QString action;
        };
        // In the full form "Aggiorna" lies between "Esci" and "Scarica dal sito", so S and T lead
        // to different buttons. The compact form has only two, so either step reaches "Esci" and
        // two steps come back round to "Aggiorna".
        const QList<Move> moves{
            {false, {}, "Aggiorna", "update"},
            {false, {"S"}, "Esci", "quit"},
            {false, {"T"}, "Scarica dal sito", "open"},
            {false, {"S", "T"}, "Aggiorna", "update"},
            {false, {"T", "S"}, "Aggiorna", "update"},
            {true, {}, "Aggiorna", "update"},
            {true, {"S"}, "Esci", "quit"},
            {true, {"T"}, "Esci", "quit"},
            {true, {"T", "T"}, "Aggiorna", "update"},
        };
        for (const Move &move : moves) {
            // Nine moves with three keys each give 27 rows; the row for the notes is added apart,
            // with Return alone.
            for (const QString key : {"Return", "Enter", "Space"})
                QTest::addRow("%s, %s, %s: %s", move.compact ? "compact" : "full",
                              move.steps.isEmpty() ? "as it comes" : qPrintable(move.steps.join(u' ')),
                              qPrintable(move.holder), qPrintable(key))
                    << move.compact << move.steps << key << move.holder << move.action;
        }
        // One more step back from "Esci" reaches the notes, which are no button; "notes" stands
        // for that in the holder column.
        QTest::newRow("full, S S, the notes: Return") << false << QStringList{"S", "S"} << "Return" << "notes"
                                                      << "update";
    }

    void returnPressesTheButtonWithTheKeys()
    {
        QFETCH(bool, compact);
        QFETCH(QStringList, steps);
        QFETCH(QString, key);
        QFETCH(QString, holder);
        QFETCH(QString, action);
        UpdateGate gate;
        QStringList done;
        RequiredUpdateView::Actions actions;
        actions.hasUpdateController = true;
        actions.update = [&done] { done << QStringLiteral("update"); };
        actions.quit = [&done] { done << QStringLiteral("quit"); };
        actions.openURL = [&done](const QUrl &) { done << QStringLiteral("open"); };
        // A field that can take the focus, so the test starts with the keys in the content and
        // shows that the view takes them over.
        auto *content = new QLineEdit;
        UpdateGateFrame frame(content, gate, compact, actions);
        frame.resize(compact ? 480 : 760, compact ? 320 : 620);
        frame.show();
        // Only an active window has a focus widget, so everything below depends on this wait.
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        content->setFocus();
        QTRY_VERIFY(content->hasFocus());
        // Only the full form gets a download address, which goes with its third button.
        gate.setRequired(required(!compact));
        RequiredUpdateView *view = frame.requiredUpdateView();
        QVERIFY(view);
        QTRY_VERIFY(view->isVisible());
        // The cast gives both sides the same type, as QCOMPARE requires.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(view->updateButton()));
        TestSupport::tabSteps(steps);
        QWidget *focused = QApplication::focusWidget();
        // The steps must not lead out of the view, in particular not back to the hidden content.
        QVERIFY(focused && view->isAncestorOf(focused));
        auto *button = qobject_cast<QAbstractButton *>(focused);
        QCOMPARE(button ? button->text() : QStringLiteral("notes"), holder);
        // The whole list is compared, so a ring left on the button that had the focus before fails
        // too. With the notes focused no button may wear one.
        QCOMPARE(TestSupport::ringedButtons(view), button ? QStringList{holder} : QStringList());
        // One picture for each single step and not for each key. In the compact form S and T both
        // end on "Esci" and so write the same file.
        if (key == QLatin1String("Return") && steps.size() == 1)
            save(&frame, QStringLiteral("required-update-keys-%1-%2.png").arg(compact ? "compact" : "full", holder));
        TestSupport::pressNamedKey(key);
        // The list must hold exactly one entry, so a key that triggers twice, or presses a second
        // button as well, also fails.
        QCOMPARE(done, QStringList{action});
    }

    void dropShelf()
    {
        // The shelf keeps the phase and the window shows it. The shelf is declared first, so it
        // outlives the window that refers to it.
        DropShelf shelf;
        int dropped = 0;
        DropShelfWindow window(
            shelf, [](const QMimeData *data) { return data->hasUrls(); },
            [&](const QMimeData *) {
                ++dropped;
                return true;
            });
        window.open();
        // The phase changes at once in open(), while the opacity takes time to reach 1, hence the
        // waits below.
        QCOMPARE(shelf.phase(), DropShelf::Phase::shown);
        QTRY_VERIFY(window.isVisible());
        QTRY_COMPARE(window.windowOpacity(), 1.0);
        save(&window, QStringLiteral("drop-shelf.png"));
        // Puts the shelf straight into its state with a drag over it, without a real drag, for the
        // second picture.
        shelf.dragEntered(true);
        save(&window, QStringLiteral("drop-shelf-targeted.png"));
        QTest::keyClick(&window, Qt::Key_Escape);
        // Escape only starts the fade-out; the phase becomes hidden when the fade has ended, and
        // by then the window must be gone as well.
        QCOMPARE(shelf.phase(), DropShelf::Phase::fadingOut);
        QTRY_COMPARE(shelf.phase(), DropShelf::Phase::hidden);
        QVERIFY(!window.isVisible());
    }
};

MIVELO_GUI_TEST_MAIN(TestRequiredUpdateView)
#include "tst_RequiredUpdateView.moc"
