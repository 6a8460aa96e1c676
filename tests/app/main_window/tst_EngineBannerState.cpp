/*
 * Feeds hand-made Input values to EngineBannerState::content() and compares the Content that comes
 * back: row, action, spinner, texts and colours. No engine or window takes part, so each case is
 * just a set of fields. rows() and anInstallationKeepsItsRow() run once per line of the table
 * filled by the slot of the same name ending in _data. texts() instead changes one Input step by
 * step, so its steps depend on their order.
 */
#include "app/main_window/EngineBannerState.h"
#include "support/TestMain.h"

#include <QTest>

using Engine = EngineBannerState::Input::Engine;
using Row = EngineBannerState::Row;
using Action = EngineBannerState::Action;

class TestEngineBannerState : public QObject
{
    Q_OBJECT

private slots:
    // Engine, Row and Action travel through the table as int, which QTest stores and prints
    // without further declarations; rows() casts the engine back and compares the results as
    // numbers.
    void rows_data()
    {
        QTest::addColumn<int>("engine");
        QTest::addColumn<bool>("componentsInstalling");
        QTest::addColumn<bool>("ffmpeg");
        QTest::addColumn<QString>("ffmpegError"); // null: none
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("action");

        // FFmpeg is absent here too, yet no row is expected: while the engine is unknown, the
        // component's absence must not be reported.
        QTest::newRow("detecting: nothing, even without FFmpeg")
            << int(Engine::unknown) << false << false << QString() << int(Row::none) << int(Action::none);
        QTest::newRow("engine missing") << int(Engine::missing) << false << false << QString()
                                        << int(Row::engineMissing) << int(Action::installEngine);
        QTest::newRow("engine installing") << int(Engine::installing) << false << true << QString()
                                           << int(Row::engineInstalling) << int(Action::none);
        QTest::newRow("engine failed") << int(Engine::failed) << false << true << QString() << int(Row::engineFailed)
                                       << int(Action::installEngine);
        // Two rows could apply. The running installation wins and takes the install button with
        // it, so the action is none and not installEngine.
        QTest::newRow("components installing win over a missing engine")
            << int(Engine::missing) << true << false << QString() << int(Row::componentsInstalling) << int(Action::none);
        QTest::newRow("ready with FFmpeg: nothing") << int(Engine::ready) << false << true << QString()
                                                    << int(Row::none) << int(Action::none);
        QTest::newRow("ready, FFmpeg missing") << int(Engine::ready) << false << false << QString()
                                               << int(Row::componentMissing) << int(Action::installMergingComponent);
        // Differs from the line above only in the error text: null gives componentMissing, a text
        // gives componentFailed. The action is the same, so trying again is simply installing
        // again.
        QTest::newRow("ready, FFmpeg failed") << int(Engine::ready) << false << false << QStringLiteral("rete assente")
                                              << int(Row::componentFailed) << int(Action::installMergingComponent);
        // An error left from an earlier attempt counts for nothing once the component is
        // available.
        QTest::newRow("ready, FFmpeg failed then present") << int(Engine::ready) << false << true
                                                           << QStringLiteral("old") << int(Row::none) << int(Action::none);
    }

    void rows()
    {
        QFETCH(int, engine);
        QFETCH(bool, componentsInstalling);
        QFETCH(bool, ffmpeg);
        QFETCH(QString, ffmpegError);
        QFETCH(int, row);
        QFETCH(int, action);
        EngineBannerState::Input input;
        input.engine = Engine(engine);
        // Set for every line, even where the engine has not failed, so the text alone must not
        // bring up engineFailed: a ready engine with FFmpeg still gives no row.
        input.engineFailure = QStringLiteral("Il motore non parte.");
        input.componentsInstalling = componentsInstalling;
        input.mergingComponentAvailable = ffmpeg;
        // A null string leaves the field at its default instead of assigning an empty error.
        if (!ffmpegError.isNull())
            input.mergingComponentError = ffmpegError;
        const EngineBannerState::Content content = EngineBannerState::content(input);
        QCOMPARE(int(content.row), row);
        QCOMPARE(int(content.action), action);
        // The spinner is expected exactly when a row shows and offers no action: true for
        // engineInstalling, false for engineMissing with installEngine, and false for Row::none
        // although its action is none too.
        QCOMPARE(content.showsSpinner(), content.row != Row::none && action == int(Action::none));
        QCOMPARE(content.message.isEmpty(), content.row == Row::none);
    }

    // An engine installation keeps its row to its end, whatever the engine
    // passes through meanwhile; only the components' row comes first.
    void anInstallationKeepsItsRow_data()
    {
        QTest::addColumn<int>("engine");
        QTest::addColumn<bool>("componentsInstalling");
        QTest::addColumn<int>("row");

        QTest::newRow("installing") << int(Engine::installing) << false << int(Row::engineInstalling);
        QTest::newRow("detecting again") << int(Engine::unknown) << false << int(Row::engineInstalling);
        // In rows() this engine state gives engineMissing with an install button; the running
        // installation has to hide both.
        QTest::newRow("found missing before the failure is told") << int(Engine::missing) << false
                                                                  << int(Row::engineInstalling);
        QTest::newRow("failed, not ended yet") << int(Engine::failed) << false << int(Row::engineInstalling);
        QTest::newRow("ready, not ended yet") << int(Engine::ready) << false << int(Row::engineInstalling);
        QTest::newRow("components installing too") << int(Engine::unknown) << true << int(Row::componentsInstalling);
    }

    void anInstallationKeepsItsRow()
    {
        QFETCH(int, engine);
        QFETCH(bool, componentsInstalling);
        QFETCH(int, row);
        EngineBannerState::Input input;
        input.engine = Engine(engine);
        input.engineFailure = QStringLiteral("Installazione del motore di download non riuscita: rete assente");
        input.engineInstallationRunning = true;
        input.componentsInstalling = componentsInstalling;
        // Without the running installation, a ready engine lacking this component would give
        // componentMissing, so the "ready, not ended yet" line also shows that the installation
        // comes before that.
        input.mergingComponentAvailable = false;
        const EngineBannerState::Content content = EngineBannerState::content(input);
        QCOMPARE(int(content.row), row);
        QCOMPARE(content.action, Action::none);
        QVERIFY(content.showsSpinner());
        QVERIFY(!content.message.isEmpty());
    }

    void texts()
    {
        EngineBannerState::Input input;
        input.engine = Engine::failed;
        // The tags are there on purpose: the message has to come back character for character,
        // neither escaped nor stripped.
        input.engineFailure = QStringLiteral("Il motore non parte: <b>errore</b>");
        EngineBannerState::Content content = EngineBannerState::content(input);
        QCOMPARE(content.message, input.engineFailure);
        QCOMPARE(content.buttonTitle, QStringLiteral("Riprova"));
        QVERIFY(!content.prominentButton);
        QCOMPARE(content.tint, EngineBannerState::Tint::red);

        // engineFailure keeps its text from the step before; with the engine ready, the message
        // must be built from the component's error instead.
        input.engine = Engine::ready;
        input.mergingComponentError = QStringLiteral("checksum errato");
        content = EngineBannerState::content(input);
        QCOMPARE(content.message,
                 QStringLiteral("Installazione del componente che unisce video e audio non riuscita: checksum errato"));

        // Both error texts are still set, but the missing state decides: the button is the
        // prominent "Installa", not the plain "Riprova" of a failure.
        input.engine = Engine::missing;
        content = EngineBannerState::content(input);
        QCOMPARE(content.buttonTitle, QStringLiteral("Installa"));
        QVERIFY(content.prominentButton);
        QCOMPARE(content.symbol, QStringLiteral("puzzlepiece.extension"));
        QCOMPARE(content.tint, EngineBannerState::Tint::orange);
    }
};

// The class with Q_OBJECT is defined in a .cpp, so moc's output is included below, after the class
// it refers to.
MIVELO_TEST_MAIN(TestEngineBannerState)
#include "tst_EngineBannerState.moc"
