/*
 * Checks the helpers that build version text, judge and repair a saved split layout, recognise
 * browse links and route incoming addresses. The first groups are mostly tables of plain strings.
 * The repair test works on a settings file in a temporary directory. The routing test drives one
 * model through four calls in a row, with recorded window calls and a download queue as witnesses,
 * so its later steps rely on the counts left by the earlier ones.
 */
#include "app/shell/AppModel.h"
#include "app/shell/AppModelFixture.h"
#include "app/main_window/DownloadListFixture.h"
#include "app/updates/UpdateGate.h"
#include "app/shell/WindowActions.h"
#include "app/shell/WindowManagement.h"
#include "base/ChoiceDialog.h"
#include "platform/UserDefaults.h"
#include "support/QuietUpkeep.h"
#include "support/RecordingWindows.h"
#include "support/TestMain.h"
#include "tools/ComponentCheck.h"
#include "tools/ToolUpkeep.h"

#include <QTest>

namespace {

using TestSupport::RecordingWindows;

} // namespace

// Qt Test runs the private slots in declaration order. A slot with a twin named with the suffix
// _data runs once per row of that table, and QFETCH picks the columns by name and type, so both
// must match addColumn.
class TestWindowManagement : public QObject
{
    Q_OBJECT

private slots:
    void versionString_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("build");
        QTest::addColumn<QString>("expected");
        // The build is left out when it is already the last dotted part: "2.1.45" ends in ".45",
        // so nothing is added.
        QTest::newRow("build ends the version") << QStringLiteral("2.1.45") << QStringLiteral("45") << QStringLiteral("2.1.45");
        QTest::newRow("build apart") << QStringLiteral("2.1") << QStringLiteral("45") << QStringLiteral("2.1 (45)");
        QTest::newRow("1.0 and 0") << QStringLiteral("1.0") << QStringLiteral("0") << QStringLiteral("1.0");
        // The dot counts. "1.0" ends in "0" but not in ".10", so build 10 is still shown, while
        // build 0 in the row above is not.
        QTest::newRow("1.0 and 10") << QStringLiteral("1.0") << QStringLiteral("10") << QStringLiteral("1.0 (10)");
        // Equal texts are not enough to hide the build: "?" has no dotted part, so the result is
        // "? (?)".
        QTest::newRow("unknown") << QStringLiteral("?") << QStringLiteral("?") << QStringLiteral("? (?)");
    }

    void versionString()
    {
        QFETCH(QString, version);
        QFETCH(QString, build);
        QFETCH(QString, expected);
        QCOMPARE(WindowManagement::versionString(version, build), expected);
    }

    void appVersionString()
    {
        // The application version is global to the process, so this value stays set for the tests
        // that run afterwards.
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
        QCOMPARE(WindowManagement::appVersionString(), QStringLiteral("1.0.0"));
    }

    void splitLayout_data()
    {
        QTest::addColumn<QStringList>("frames");
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("exceeds");
        // The fourth field of a pane is compared with the fourth number of the window text, both
        // heights: 700 is more than 640, so the layout exceeds the window.
        QTest::newRow("taller pane") << QStringList{QStringLiteral("0.000000, 0.000000, 200.000000, 700.000000, NO, NO")}
                                     << QStringLiteral("10 20 1000 640 0 0 1920 1080") << true;
        // The comparison is strict, since a pane as tall as its window is a normal layout.
        QTest::newRow("same height") << QStringList{QStringLiteral("0.000000, 0.000000, 200.000000, 640.000000, NO, NO")}
                                     << QStringLiteral("10 20 1000 640 0 0 1920 1080") << false;
        // With only three numbers the window has no known height, so even a pane of 9000 is not
        // reported.
        QTest::newRow("three numbers in the frame") << QStringList{QStringLiteral("0, 0, 200, 9000")}
                                                    << QStringLiteral("10 20 1000") << false;
        // A pane with fewer than four fields is passed over. Its 900 must not be taken for a
        // height, and the next pane, at 100, fits within 640.
        QTest::newRow("three fields skipped") << QStringList{QStringLiteral("0, 0, 900"), QStringLiteral("0, 0, 200, 100")}
                                              << QStringLiteral("0 0 1000 640") << false;
        // Blanks around the fields are ignored and repeated spaces in the window text make no
        // empty fields. Otherwise 640 would not be the fourth number, and 641 > 640 would not be
        // found.
        QTest::newRow("spaces and tabs around") << QStringList{QStringLiteral("0,0 ,\t200\t, 641 ")}
                                                << QStringLiteral("  0  0 1000 640") << true;
        // A window height of 0 is treated as unusable: 100 is more than 0, yet the answer is
        // false.
        QTest::newRow("zero height") << QStringList{QStringLiteral("0, 0, 200, 100")} << QStringLiteral("0 0 1000 0")
                                     << false;
    }

    void splitLayout()
    {
        QFETCH(QStringList, frames);
        QFETCH(QString, window);
        QFETCH(bool, exceeds);
        QCOMPARE(WindowManagement::splitLayoutExceedsWindow(frames, window), exceeds);
    }

    void repairRemovesOnlyTheSplitLayout()
    {
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(QStringLiteral("settings.conf")));
        const QString split = QString::fromLatin1(WindowManagement::splitFramesKey);
        const QString frame = QString::fromLatin1(WindowManagement::windowFrameKey);
        // The first pane is 700 high in a window of 640, so one pane that is too tall is enough to
        // drop the whole list, though the second one fits.
        defaults.setStringList(split, {QStringLiteral("0, 0, 200, 700"), QStringLiteral("201, 0, 799, 640")});
        defaults.setString(frame, QStringLiteral("0 0 1000 640 0 0 1920 1080"));
        WindowManagement::repairSavedWindowLayout(defaults);
        QVERIFY(!defaults.hasStoredValue(split));
        QVERIFY(defaults.hasStoredValue(frame));

        // The window frame stored above is still in place, so this half differs only in the pane
        // height: 640 against 640 must leave the list alone.
        defaults.setStringList(split, {QStringLiteral("0, 0, 200, 640"), QStringLiteral("201, 0, 799, 640")});
        WindowManagement::repairSavedWindowLayout(defaults);
        QVERIFY(defaults.hasStoredValue(split));
    }

    void browseLinks_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("browse");
        QTest::newRow("browse") << QStringLiteral("mivelo://browse?url=https%3A%2F%2Fa.test") << true;
        QTest::newRow("download") << QStringLiteral("mivelo://download?url=https%3A%2F%2Fa.test") << false;
        // The match is on the exact spelling. QUrl turns scheme and host into lower case when it
        // parses, so a test on the parsed parts alone would accept this row and the next.
        QTest::newRow("host in capitals") << QStringLiteral("mivelo://BROWSE?url=x") << false;
        QTest::newRow("scheme in capitals") << QStringLiteral("MIVELO://browse?url=x") << false;
        QTest::newRow("web page") << QStringLiteral("https://browse.test/") << false;
    }

    void browseLinks()
    {
        QFETCH(QString, address);
        QFETCH(bool, browse);
        QCOMPARE(WindowManagement::isBrowseLink(address), browse);
    }

    void routing()
    {
        QueueTest::Queue q;
        DownloadManager &manager = q.make();
        TestSupport::QuietUpkeep upkeep;
        UpdateGate gate;
        RecordingWindows windows;
        // Declared last, so it is destroyed first, while the queue, the gate and the windows it
        // works with still exist. It shares the gate rather than a snapshot: the requirement set
        // further down takes effect on this same model.
        AppModel model(AppTest::collaborators(q, upkeep, gate, windows));
        // Must be off before the first address is routed, because the test counts the queued items
        // straight after each call.
        q.defaults->setBoolean(SettingsKey::analyzeBeforeDownload, false);

        // An empty list does nothing at all; not even an activation is recorded.
        WindowManagement::routeIncomingURLs(model, {});
        QVERIFY(windows.calls.isEmpty());

        // One page: the main window first, then the download.
        WindowManagement::routeIncomingURLs(model, {QStringLiteral("https://a.test/v")});
        QCOMPARE(windows.calls, QStringList{QStringLiteral("main")});
        QVERIFY(windows.mainWindowRequested());
        QCOMPARE(manager.items().size(), 1);

        // A browse link among them: only brought forward; the list goes to the
        // model, which opens the browse link (and, by its own rule, nothing else).
        windows.calls.clear();
        // The first page left this flag set. Without the reset, the check below would see the old
        // request instead of the effect of the browse link.
        windows.setMainWindowRequested(false);
        WindowManagement::routeIncomingURLs(
            model, {QStringLiteral("mivelo://browse?url=https%3A%2F%2Fb.test%2F"), QStringLiteral("https://c.test/v")});
        // Only the first call is pinned, as opening the browser may record more; the main window
        // is excluded separately below.
        QCOMPARE(windows.calls.constFirst(), QStringLiteral("activate"));
        QCOMPARE(windows.browsers.size(), 1);
        QCOMPARE(windows.browsers.constFirst().first, std::optional<QUrl>(QUrl(QStringLiteral("https://b.test/"))));
        QVERIFY(!windows.calls.contains(QStringLiteral("main")));
        QVERIFY(!windows.mainWindowRequested());
        // Still the one item from the first step: the page that came along with the browse link
        // was not queued.
        QCOMPARE(manager.items().size(), 1);

        // A required update: the main window, and the addresses are dropped.
        windows.calls.clear();
        UpdateGate::Required required;
        required.latestVersion = QStringLiteral("2.0");
        required.latestBuild = 200;
        required.minimumBuild = 150;
        gate.setRequired(required);
        WindowManagement::routeIncomingURLs(model, {QStringLiteral("https://d.test/v")});
        // The whole list is compared, so a browser or an extra activation would fail here too. The
        // count stays at 1 because the new address was dropped.
        QCOMPARE(windows.calls, QStringList{QStringLiteral("main")});
        QCOMPARE(manager.items().size(), 1);
    }
};

MIVELO_TEST_MAIN(TestWindowManagement)
#include "tst_WindowManagement.moc"
