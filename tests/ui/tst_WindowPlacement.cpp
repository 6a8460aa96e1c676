// test-options: gui
// Windows that come back at the next start stand exactly where they were
// left. The offscreen windows here have a frame around their content, as
// under a window manager, so a frame put where the content was would show.
#include "app/shell/AppModel.h"
#include "app/shell/AppModelFixture.h"
#include "app/shell/WindowActions.h"
#include "app/shell/WindowRestoration.h"
#include "app/updates/UpdateGate.h"
#include "queue/QueueFixture.h"
#include "support/QuietUpkeep.h"
#include "support/RecordingFiles.h"
#include "support/TestMain.h"
#include "ui/main_window/MainWindow.h"
#include "app/settings/SettingsRouter.h"
#include "tools/EngineManager.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/shell/ShellWindows.h"
#include "ui/windows/OnScreenKeeper.h"
#include "ui/windows/WindowPlacement.h"

#include <QApplication>
#include <QScreen>
#include <QTemporaryDir>

#include <functional>

namespace {

bool shown(QWidget &window)
{
    window.show();
    return QTest::qWaitForWindowExposed(&window);
}

QRect available()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// A window that grows when asked, as the settings window does with its panes.
class GrowingWindow : public QWidget
{
public:
    GrowingWindow() { setFixedSize(560, 300); }
    void grow(int height) { setFixedSize(560, height); }
};

// A settings window showing one pane, and media-information windows made
// by a function of the test; no main window, no browser.
class PlacedWindows final : public ShellWindows::Windows
{
public:
    QWidget settings;
    QString pane;
    std::function<QWidget *()> makeMediaInfo;

    PlacedWindows() { settings.setFixedSize(560, 380); }

    QWidget *mainWidget() const override { return nullptr; }
    QWidget *settingsWidget() const override { return const_cast<QWidget *>(&settings); }
    QString settingsPane() const override { return QStringLiteral("format"); }
    bool showSettings(const QString &shownPane) override
    {
        pane = shownPane;
        return shown(settings);
    }
    void showQuickAdd() override {}
    void openBrowser(const std::optional<QUrl> &, bool) override {}
    void showBrowser() override {}
    QList<WindowRestoration::Window> openBrowserWindows() const override { return {}; }
    void restoreBrowserWindow(const WindowRestoration::Window &) override {}
    QWidget *makeMediaInfoWindow(const QUrl &) override { return makeMediaInfo(); }
};

} // namespace

class TestWindowPlacement : public QObject
{
    Q_OBJECT

private slots:
    void theWindowsHaveAFrame()
    {
        QWidget window;
        window.resize(300, 200);
        QVERIFY(shown(window));
        QVERIFY(window.frameGeometry() != window.geometry());
    }

    // Kept and placed again: the same content and the same frame.
    void aKeptFrameComesBack_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<bool>("keepSize");
        QTest::newRow("top left") << QRect(2, 32, 640, 480) << false;
        QTest::newRow("middle") << QRect(413, 227, 900, 700) << false;
        QTest::newRow("self-sized window") << QRect(500, 120, 560, 420) << true;
    }

    void aKeptFrameComesBack()
    {
        QFETCH(QRect, frame);
        QFETCH(bool, keepSize);
        QWidget left;
        left.setGeometry(frame);
        QVERIFY(shown(left));
        const QRect kept = WindowPlacement::frame(&left);
        QCOMPARE(kept, frame);

        QWidget again;
        again.resize(320, 240);
        WindowPlacement::place(&again, kept, keepSize);
        QVERIFY(shown(again));
        QCOMPARE(again.pos(), left.pos());
        QCOMPARE(again.geometry().topLeft(), left.geometry().topLeft());
        QCOMPARE(again.size(), keepSize ? QSize(320, 240) : left.size());
    }

    // A frame on a screen that is gone keeps its size; the window stays
    // where it can be seen.
    void aFrameOffTheScreensKeepsItsSize()
    {
        QWidget window;
        WindowPlacement::place(&window, QRect(5000, 4000, 500, 400));
        QVERIFY(shown(window));
        QCOMPARE(window.size(), QSize(500, 400));
        QVERIFY(QGuiApplication::primaryScreen()->geometry().intersects(window.frameGeometry()));
    }

    // Moved, and made smaller only as far as the window allows, to lie
    // within the area; the top-left corner wins.
    void aFrameIsFittedIntoTheArea_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QRect>("fitted");
        const QSize none(0, 0);
        QTest::newRow("inside stays") << QRect(100, 100, 500, 400) << none << QRect(100, 100, 500, 400);
        QTest::newRow("below the bottom") << QRect(100, 359, 560, 813) << none << QRect(100, 87, 560, 813);
        QTest::newRow("past the right edge") << QRect(1400, 50, 600, 400) << none << QRect(1000, 50, 600, 400);
        QTest::newRow("above and left of it") << QRect(-80, -20, 600, 400) << none << QRect(0, 0, 600, 400);
        QTest::newRow("wholly off it") << QRect(3000, 2000, 600, 400) << none << QRect(1000, 500, 600, 400);
        QTest::newRow("taller than the area") << QRect(50, 200, 600, 1300) << none << QRect(50, 0, 600, 900);
        QTest::newRow("taller, not that small")
            << QRect(50, 200, 600, 1300) << QSize(300, 1000) << QRect(50, 0, 600, 1000);
    }

    void aFrameIsFittedIntoTheArea()
    {
        QFETCH(QRect, frame);
        QFETCH(QSize, minimum);
        QFETCH(QRect, fitted);
        QCOMPARE(OnScreenKeeper::fitted(frame, QRect(0, 0, 1600, 900), minimum), fitted);
        // An area that does not start at the corner of the screen (a panel
        // on top and on the left).
        QCOMPARE(OnScreenKeeper::fitted(frame.translated(40, 30), QRect(40, 30, 1600, 900), minimum),
                 fitted.translated(40, 30));
    }

    // A place kept on a taller screen comes back within this one, frame and all.
    void aKeptFrameBelowTheScreenComesBackWithinIt()
    {
        QWidget window;
        WindowPlacement::place(&window, QRect(300, available().bottom() - 100, 640, 480));
        QVERIFY(shown(window));
        QVERIFY(available().contains(window.frameGeometry()));
        QCOMPARE(window.size(), QSize(640, 480));
        QCOMPARE(window.frameGeometry().bottom(), available().bottom());
        QCOMPARE(window.geometry().x(), 300);
    }

    // A window that grows while it is shown does not grow past the screen;
    // where the user puts it afterwards is the user's business.
    void aWindowThatGrowsStaysOnTheScreen()
    {
        GrowingWindow window;
        WindowPlacement::place(&window, QRect(200, available().bottom() - 400, 560, 300), true);
        QVERIFY(shown(window));
        QVERIFY(available().contains(window.frameGeometry()));
        window.grow(813);
        QVERIFY(available().contains(window.frameGeometry()));
        QCOMPARE(window.frameGeometry().bottom(), available().bottom());
    }

    // The settings window comes back at a place kept below the screen (a
    // taller screen, or a smaller pane then) and opens on its tallest pane:
    // all of it is on the screen, its last switches within reach.
    void theSettingsWindowOpensWithinTheScreen_data()
    {
        QTest::addColumn<QString>("keptPane");
        QTest::newRow("kept on the general pane") << "general";
        QTest::newRow("kept on a short pane, opened on the general one") << "about";
    }

    void theSettingsWindowOpensWithinTheScreen()
    {
        QFETCH(QString, keptPane);
        QTemporaryDir folder;
        UserDefaults defaults(folder.filePath(QStringLiteral("settings.conf")));
        Settings::registerDefaults(defaults);
        EngineManager::Configuration configuration = EngineManager::Configuration::standard();
        configuration.searchDirectories = {};
        EngineManager engine(defaults, configuration);
        SettingsRouter router;
        SettingsWindow settings({.defaults = defaults,
                                 .engine = engine,
                                 .router = router,
                                 .advanced = {},
                                 .confirmClearing = [] { return false; },
                                 .chooseFolder = [](const QString &, QWidget *) { return std::optional<QString>(); },
                                 .openURL = [](const QUrl &) {},
                                 .relaunch = [] {},
                                 .requiredUpdate = {}});

        QueueTest::Queue q;
        q.make();
        TestSupport::QuietUpkeep upkeep;
        UpdateGate gate;
        WindowActions actions;
        AppModel model(AppTest::collaborators(q, upkeep, gate, actions));
        // The real settings window, and no other.
        class SettingsOnly final : public ShellWindows::Windows
        {
        public:
            SettingsOnly(SettingsWindow &window, SettingsRouter &paneRouter)
                : settings(window), router(paneRouter)
            {
            }
            SettingsWindow &settings;
            SettingsRouter &router;

            QWidget *mainWidget() const override { return nullptr; }
            QWidget *settingsWidget() const override { return &settings; }
            QString settingsPane() const override { return settings.currentTab(); }
            bool showSettings(const QString &pane) override
            {
                if (!pane.isEmpty())
                    router.setTab(pane);
                settings.showSettings();
                return true;
            }
            void showQuickAdd() override {}
            void openBrowser(const std::optional<QUrl> &, bool) override {}
            void showBrowser() override {}
            QList<WindowRestoration::Window> openBrowserWindows() const override { return {}; }
            void restoreBrowserWindow(const WindowRestoration::Window &) override {}
            QWidget *makeMediaInfoWindow(const QUrl &) override { return nullptr; }
        } placed(settings, router);
        ShellWindows windows(model, placed);
        const int keptTop = available().bottom() - 200;
        windows.restore({{QStringLiteral("settings"), keptPane, QRect(711, keptTop, 560, 300)}});
        QVERIFY(QTest::qWaitForWindowExposed(&settings));
        if (keptPane != QLatin1String("general"))
            router.setTab(QStringLiteral("general"));
        QCOMPARE(settings.currentTab(), QStringLiteral("general"));
        QVERIFY2(settings.height() > 400, qPrintable(QString::number(settings.height())));
        const QRect frame = settings.frameGeometry();
        QVERIFY2(available().contains(frame),
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())));
        QCOMPARE(frame.x(), 711 - 2);
    }

    // The main window saved as it closes and made again at the next start.
    void theMainWindowComesBackWhereItWasLeft()
    {
        QueueTest::Queue q;
        q.make();
        TestSupport::RecordingFiles files;
        TestSupport::RecordingPreviewer previewer;
        TestSupport::QuietUpkeep upkeep;
        UpdateGate gate;
        WindowActions actions;
        AppModel model(AppTest::collaborators(q, upkeep, gate, actions));
        const MainWindow::Services services{.files = files, .previewer = previewer};
        QRect frame;
        QRect content;
        {
            MainWindow first(model, *q.defaults, services);
            QVERIFY(shown(first));
            first.setGeometry(QRect(241, 163, 1010, 650));
            QTRY_COMPARE(first.geometry(), QRect(241, 163, 1010, 650));
            frame = first.frameGeometry();
            content = first.geometry();
            first.close();
        }
        for (int start = 1; start <= 3; ++start) {
            MainWindow next(model, *q.defaults, services);
            QVERIFY(shown(next));
            QCOMPARE(next.frameGeometry(), frame);
            QCOMPARE(next.geometry(), content);
            next.close();
        }
    }

    // Media information and settings: listed at quit, placed again at start.
    void otherWindowsComeBackWhereTheyWereLeft()
    {
        QueueTest::Queue q;
        q.make();
        TestSupport::QuietUpkeep upkeep;
        UpdateGate gate;
        WindowActions actions;
        AppModel model(AppTest::collaborators(q, upkeep, gate, actions));
        const QUrl file = QUrl::fromLocalFile(q.path(QStringLiteral("clip.mp4")));
        QList<WindowRestoration::Window> kept;
        QRect mediaFrame;
        QRect settingsFrame;
        {
            PlacedWindows placed;
            QWidget &settings = placed.settings;
            QList<QWidget *> made;
            placed.makeMediaInfo = [&made] {
                made.append(new QWidget);
                made.last()->setAttribute(Qt::WA_DeleteOnClose);
                return made.last();
            };
            ShellWindows windows(model, placed);
            windows.openMediaInfo(file);
            QVERIFY(QTest::qWaitForWindowExposed(made.first()));
            made.first()->setGeometry(QRect(333, 222, 480, 520));
            QTRY_COMPARE(made.first()->geometry(), QRect(333, 222, 480, 520));
            mediaFrame = made.first()->frameGeometry();
            QVERIFY(windows.showSettings(QStringLiteral("format")));
            settings.move(711, 95);
            QTRY_COMPARE(settings.pos(), QPoint(711, 95));
            settingsFrame = settings.frameGeometry();
            kept = windows.openWindows();
            QCOMPARE(kept.size(), 2);
            QCOMPARE(kept.at(1).identifier, QStringLiteral("settings"));
            QCOMPARE(kept.at(1).value, QStringLiteral("format"));
            for (const WindowRestoration::Window &window : kept)
                QVERIFY(WindowRestoration::isRestorable(window));
            qDeleteAll(made);
        }

        PlacedWindows placed;
        QWidget &settings = placed.settings;
        const QString &pane = placed.pane;
        QWidget *media = nullptr;
        placed.makeMediaInfo = [&media] { return media = new QWidget; };
        ShellWindows windows(model, placed);
        windows.restore(kept);
        QVERIFY(media);
        QVERIFY(QTest::qWaitForWindowExposed(media));
        QCOMPARE(media->frameGeometry(), mediaFrame);
        QCOMPARE(pane, QStringLiteral("format"));
        QCOMPARE(settings.frameGeometry(), settingsFrame);
        delete media;
    }
};

MIVELO_FRAMED_GUI_TEST_MAIN(TestWindowPlacement)
#include "tst_WindowPlacement.moc"
