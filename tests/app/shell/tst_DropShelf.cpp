/*
 * Checks where the drop shelf is placed on the screens and how it moves between its phases, by
 * calling its methods directly and reading back their answers. Placement is a table of screens,
 * primary index and icon position, given to a static function that needs no shelf. The life of a
 * shelf is a table of steps, with a look at the phase after each one. The last test moves a drag
 * in and out with real delays, so it relies on the event loop running while it waits.
 */
#include "app/shell/DropShelf.h"
#include "support/TestMain.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using Screen = DropShelf::Screen;

// Test data columns store their values through Qt's metatype system, so the list type must be
// known to it.
Q_DECLARE_METATYPE(QList<DropShelf::Screen>)

class TestDropShelf : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs a slot ending in _data first, then the slot of the same name once for each row.
    void placement_data()
    {
        QTest::addColumn<QList<Screen>>("screens");
        QTest::addColumn<int>("primary");
        QTest::addColumn<QRect>("anchor"); // null: none
        QTest::addColumn<QPoint>("corner"); // (-1, -1): none

        // A 1920 × 1080 screen with a 32-pixel panel at the top.
        const Screen main{QRect(0, 0, 1920, 1080), QRect(0, 32, 1920, 1048)};
        // A second screen to its right, no panel.
        const Screen second{QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 1024)};
        // The expected x at the right edge is 1574: 342 for the shelf's width and 4 for the gap.
        // The 346 in other rows is the same sum.
        const int right = 1920 - 342 - 4;

        QTest::newRow("top right of the usable area") << QList<Screen>{main} << 0 << QRect() << QPoint(right, 36);
        QTest::newRow("no panel") << QList<Screen>{second} << 0 << QRect() << QPoint(1920 + 1280 - 346, 4);
        // The shelf starts at the icon's left edge, and 4 pixels below the icon's bottom and the
        // panel, which both end at 32.
        QTest::newRow("under an icon") << QList<Screen>{main} << 0 << QRect(1500, 0, 24, 32) << QPoint(1500, 36);
        // From x = 1890 the shelf would reach 2232, past the screen's 1920, so it is held at 1574.
        QTest::newRow("icon near the right edge") << QList<Screen>{main} << 0 << QRect(1890, 0, 24, 32) << QPoint(right, 36);
        QTest::newRow("icon near the left edge") << QList<Screen>{main} << 0 << QRect(-10, 0, 24, 32) << QPoint(4, 36);
        // Here y follows the icon's bottom, 24 + 4 = 28; the top of the usable area alone would
        // give 4.
        QTest::newRow("icon on the second screen") << QList<Screen>{main, second} << 0 << QRect(2000, 0, 24, 24)
                                                   << QPoint(2000, 28);
        QTest::newRow("primary is the second") << QList<Screen>{main, second} << 1 << QRect() << QPoint(1920 + 1280 - 346, 4);
        // An icon that lies on no screen counts as no icon, so the corner of the primary screen is
        // expected.
        QTest::newRow("icon off every screen") << QList<Screen>{main, second} << 0 << QRect(9000, 0, 24, 24)
                                               << QPoint(right, 36);
        // The icon lies below the usable area, which ends at 1040, so y goes back to the gap at
        // the top while x still follows the icon.
        QTest::newRow("panel at the bottom") << QList<Screen>{Screen{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040)}} << 0
                                             << QRect(1500, 1045, 24, 32) << QPoint(1500, 4);
        // The gap at the right edge wins over the one at the left: x becomes -46 and the shelf's
        // left part hangs off the screen.
        QTest::newRow("screen narrower than the shelf")
            << QList<Screen>{Screen{QRect(0, 0, 300, 400), QRect(0, 0, 300, 400)}} << 0 << QRect() << QPoint(300 - 346, 4);
        // The primary index 0 is out of range for an empty list, so the function must answer
        // nothing instead of reading a screen.
        QTest::newRow("no screen") << QList<Screen>{} << 0 << QRect() << QPoint(-1, -1);
    }
    void placement()
    {
        QFETCH(QList<Screen>, screens);
        QFETCH(int, primary);
        QFETCH(QRect, anchor);
        QFETCH(QPoint, corner);
        const std::optional<QPoint> placed =
            DropShelf::placement(screens, primary, anchor.isNull() ? std::nullopt : std::optional<QRect>(anchor));
        QCOMPARE(placed.value_or(QPoint(-1, -1)), corner);
    }

    // Steps of the shelf's life and the phase after each.
    void states_data()
    {
        // Steps and phases are read with the same index and must be equally long; "placed" has one
        // entry for each "show" only.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("phases");
        QTest::addColumn<QList<bool>>("placed"); // what each show() answered
        QTest::newRow("show, drop") << QStringList{"show", "enter", "drop", "faded"}
                                    << QStringList{"shown", "shown", "fadingOut", "hidden"} << QList<bool>{true};
        QTest::newRow("second show keeps it") << QStringList{"show", "show"} << QStringList{"shown", "shown"}
                                              << QList<bool>{true, false};
        // The last "faded" belongs to a fade that the second show called off, so it must not hide
        // the shelf.
        QTest::newRow("show during the fade") << QStringList{"show", "hide", "show", "faded"}
                                              << QStringList{"shown", "fadingOut", "shown", "shown"}
                                              << QList<bool>{true, false};
        QTest::newRow("show after hidden") << QStringList{"show", "escape", "faded", "show"}
                                           << QStringList{"shown", "fadingOut", "hidden", "shown"}
                                           << QList<bool>{true, true};
        // Neither step may move a shelf out of neverShown; a stray end of a fade does not make it
        // hidden.
        QTest::newRow("hide when never shown") << QStringList{"hide", "faded"} << QStringList{"neverShown", "neverShown"}
                                               << QList<bool>{};
    }
    void states()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, phases);
        QFETCH(QList<bool>, placed);
        DropShelf shelf;
        QList<bool> answers;
        for (qsizetype i = 0; i < steps.size(); ++i) {
            // A word that matches no branch does nothing, so a new step in the table needs a
            // branch here.
            const QString &step = steps[i];
            if (step == QLatin1String("show"))
                answers << shelf.show();
            else if (step == QLatin1String("hide"))
                shelf.hide();
            else if (step == QLatin1String("enter"))
                shelf.dragEntered(true);
            else if (step == QLatin1String("drop"))
                shelf.dropped();
            else if (step == QLatin1String("escape"))
                shelf.escapePressed();
            else if (step == QLatin1String("faded"))
                shelf.fadeOutFinished();
            // Comparing names instead of numbers makes a failed row readable.
            QCOMPARE(QString::fromLatin1(QMetaEnum::fromType<DropShelf::Phase>().valueToKey(int(shelf.phase()))), phases[i]);
        }
        QCOMPARE(answers, placed);
    }

    // A drag that leaves hides the shelf after the delay; one that comes
    // back in time keeps it; a refused drag does not cancel the hide.
    void leavingDrag()
    {
        DropShelf shelf;
        // Long enough that no pace of the test outruns it: the drag comes
        // back while the hide is pending.
        shelf.setHideAfterExit(std::chrono::hours(1));
        QSignalSpy targeted(&shelf, &DropShelf::targetedChanged);
        shelf.show();
        shelf.dragEntered(true);
        QVERIFY(shelf.isTargeted());
        shelf.dragExited();
        QVERIFY(!shelf.isTargeted());
        QVERIFY(shelf.isHidePending());
        QTest::qWait(50);
        shelf.dragEntered(true);
        QVERIFY(!shelf.isHidePending());
        QCOMPARE(shelf.phase(), DropShelf::Phase::shown);
        // The changes are in, out and in again; show() adds none.
        QCOMPARE(targeted.size(), 3);

        // A short delay ends in a hide.
        shelf.setHideAfterExit(150ms);
        // The exit starts a new hide with the 150 ms set just before; the refused drag that
        // follows must leave it running.
        shelf.dragExited();
        shelf.dragEntered(false); // something that cannot be dropped
        QVERIFY(!shelf.isTargeted());
        QVERIFY(shelf.isHidePending());
        QTRY_COMPARE(shelf.phase(), DropShelf::Phase::fadingOut);

        // A show cancels a pending hide.
        shelf.fadeOutFinished();
        // The end of the fade is reported by hand, so this show starts from a hidden shelf.
        shelf.show();
        shelf.dragExited();
        shelf.show();
        QVERIFY(!shelf.isHidePending());
    }
};

MIVELO_TEST_MAIN(TestDropShelf)
#include "tst_DropShelf.moc"
