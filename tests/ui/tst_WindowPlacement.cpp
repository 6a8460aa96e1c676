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
#include "ui/shell/ShellWindows.h"
#include "ui/theme/WindowPlacement.h"

#include <QApplication>
#include <QScreen>

#include <functional>

namespace {

bool shown(QWidget &window)
{
    window.show();
    return QTest::qWaitForWindowExposed(&window);
}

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
