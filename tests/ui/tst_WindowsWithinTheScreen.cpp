// test-options: gui web
// Every window of the application opens within the available area of the
// screen it opens on, frame and all, made smaller where its own size does
// not fit: at its first opening and when it comes back on a place kept from
// a larger screen, or framed by the window manager only after it shows; and
// so does a window no code of the application places. The offscreen desktop
// here has three screens side by side (1366 × 768, 1024 × 700 and
// 1440 × 900) with frames around the windows; a window opens on the screen
// under the pointer, where each case puts it.
#include "analysis/WebProfile.h"
#include "app/settings/SettingsRouter.h"
#include "app/shell/AppModel.h"
#include "app/shell/AppModelFixture.h"
#include "app/shell/WindowActions.h"
#include "app/shell/WindowManagement.h"
#include "app/shell/WindowRestoration.h"
#include "app/updates/UpdateGate.h"
#include "browser/PageDialogBridge.h"
#include "queue/QueueFixture.h"
#include "support/IsolatedEnvironment.h"
#include "support/MediaInfoFixture.h"
#include "support/QuietUpkeep.h"
#include "support/RecordingFiles.h"
#include "support/TestHttpServer.h"
#include "support/TestMain.h"
#include "ui/add_sheet/QuickAddWindow.h"
#include "ui/browser/BrowserView.h"
#include "ui/browser/BrowserWindow.h"
#include "ui/browser/BrowserWindowOpener.h"
#include "ui/browser/PageSourceWindow.h"
#include "ui/main_window/MainWindow.h"
#include "ui/media_info/MediaInfoWindow.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/sheets/ChoiceDialogPanel.h"
#include "ui/sheets/WidgetChoiceDialog.h"
#include "ui/shell/ShellWindows.h"
#include "ui/theme/DraculaButton.h"
#include "ui/updates/UpdateGateFrame.h"
#include "ui/windows/OnScreenKeeper.h"
#include "ui/windows/WindowPlacement.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include <functional>
#include <memory>

using TestSupport::HttpResponse;
using TestSupport::TestHttpServer;

namespace {

const QList<QSize> screenSizes{{1366, 768}, {1024, 700}, {1440, 900}};

// The desktop of this test: the screens side by side, the first the primary.
QByteArray screensPlatform()
{
    QByteArray screens;
    int x = 0;
    for (const QSize &size : screenSizes) {
        if (!screens.isEmpty())
            screens += ", ";
        screens += QStringLiteral(R"({"name": "%1x%2", "x": %3, "y": 0, "width": %1, "height": %2,)"
                                  R"( "logicalDpiX": 96, "logicalDpiY": 96, "dpr": 1})")
                       .arg(size.width())
                       .arg(size.height())
                       .arg(x)
                       .toUtf8();
        x += size.width();
    }
    const QString path = QDir::temp().filePath(QStringLiteral("screens.json"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(R"({"windowFrameMargins": true, "screens": [)" + screens + "]}");
    return "offscreen:configfile=" + path.toUtf8();
}

QScreen *screenOfSize(const QSize &size)
{
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen->geometry().size() == size)
            return screen;
    }
    return nullptr;
}

// The screen of that size, under the pointer: new windows open on it.
QScreen *pointedScreen(const QSize &size)
{
    QScreen *screen = screenOfSize(size);
    if (screen)
        QCursor::setPos(screen->geometry().center());
    return screen;
}

// The rows of a test: each kind of window on each screen.
void eachKindOnEachScreen(const QStringList &kinds)
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QSize>("screen");
    for (const QString &kind : kinds) {
        for (const QSize &size : screenSizes)
            QTest::addRow("%s on %d×%d", qPrintable(kind), size.width(), size.height()) << kind << size;
    }
}

QString text(const QRect &rect)
{
    return QStringLiteral("%1,%2 %3×%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

UpdateGate::Required requiredUpdate()
{
    UpdateGate::Required required;
    required.latestVersion = QStringLiteral("9.0");
    required.latestBuild = 900;
    required.minimumBuild = 800;
    required.releases = {{QStringLiteral("9.0"), 900, true, QStringLiteral("- Correzioni importanti")}};
    return required;
}

// The notes of a release with much to say, as the update question shows them.
QString longNotes()
{
    QStringList lines{QStringLiteral("La versione installata è 1.0."), QString()};
    for (int line = 1; line <= 60; ++line)
        lines << QStringLiteral("- Correzione numero %1 di questa versione").arg(line);
    return lines.join(u'\n');
}

// The windows the shell reaches in one case: the settings window the case
// made, media-information windows made as the application makes them.
class CaseWindows final : public ShellWindows::Windows
{
public:
    SettingsWindow *settings = nullptr;
    SettingsRouter *router = nullptr;
    TestSupport::MediaInfoFixture *media = nullptr;
    QList<QPointer<QWidget>> made;

    QWidget *mainWidget() const override { return nullptr; }
    QWidget *settingsWidget() const override { return settings; }
    QString settingsPane() const override { return settings ? settings->currentTab() : QString(); }
    bool showSettings(const QString &pane) override
    {
        if (!settings)
            return false;
        if (!pane.isEmpty())
            router->setTab(pane);
        settings->showSettings();
        return true;
    }
    void showQuickAdd() override {}
    void openBrowser(const std::optional<QUrl> &, bool) override {}
    void showBrowser() override {}
    QList<WindowRestoration::Window> openBrowserWindows() const override { return {}; }
    void restoreBrowserWindow(const WindowRestoration::Window &) override {}
    QWidget *makeMediaInfoWindow(const QUrl &file) override
    {
        QWidget *window = MediaInfoWindow::make(file, *media->engine, media->files,
                                                [](ManagedComponent) -> QCoro::Task<void> { co_return; });
        made.append(window);
        return window;
    }
};

// A window the case opened, and the size it has of its own (or was kept
// with); none when it could not be opened.
struct Opened
{
    QWidget *window = nullptr;
    QSize ownSize;
};

// The windows on the desktop the user works in: not menus or tooltips.
QList<QWidget *> shownWindows()
{
    QList<QWidget *> windows;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->windowType() != Qt::Popup && widget->windowType() != Qt::ToolTip)
            windows.append(widget);
    }
    return windows;
}

// A window manager that frames windows only once they are on the screen,
// as a busy application sees it: no window has a frame until frameAll().
class LateFrames
{
public:
    // A title bar, a grip below (openbox's is 5 pixels high), and sides as
    // wide as this desktop's own frames.
    static constexpr QMargins frame{2, 20, 2, 5};

    LateFrames()
    {
        OnScreenKeeper::setFrameSource([framed = m_framed](const QWindow &) { return *framed ? frame : QMargins(); });
    }
    ~LateFrames() { OnScreenKeeper::setFrameSource({}); }
    LateFrames(const LateFrames &) = delete;
    LateFrames &operator=(const LateFrames &) = delete;

    void frameAll() { *m_framed = true; }

private:
    std::shared_ptr<bool> m_framed = std::make_shared<bool>(false);
};

} // namespace

class TestWindowsWithinTheScreen : public QObject
{
    Q_OBJECT

    TestHttpServer m_server;
    std::unique_ptr<QueueTest::Queue> m_queue;
    TestSupport::QuietUpkeep m_upkeep;
    UpdateGate m_gate;
    WindowActions m_actions;
    std::unique_ptr<AppModel> m_model;
    TestSupport::MediaInfoFixture m_media;
    TestSupport::RecordingFiles m_files;
    TestSupport::RecordingPreviewer m_previewer;
    QString m_file;

    // What a case made, taken away after it.
    SettingsRouter m_router;
    CaseWindows m_windows;
    std::unique_ptr<ShellWindows> m_shell;
    std::unique_ptr<SettingsWindow> m_settings;
    std::unique_ptr<BrowserWindowOpener> m_browsers;
    std::unique_ptr<QWidget> m_own;

    SettingsWindow &makeSettings()
    {
        m_settings = std::make_unique<SettingsWindow>(SettingsWindow::Dependencies{
            .defaults = *m_queue->defaults,
            .engine = *m_queue->engine,
            .router = m_router,
            .advanced = {},
            .confirmClearing = [] { return false; },
            .chooseFolder = [](const QString &, QWidget *) { return std::optional<QString>(); },
            .openURL = [](const QUrl &) {},
            .relaunch = [] {},
            .updateGate = &m_gate,
            .requiredUpdate = {}});
        m_windows.settings = m_settings.get();
        return *m_settings;
    }

    BrowserWindowOpener &browsers()
    {
        m_browsers = std::make_unique<BrowserWindowOpener>(BrowserView::Services{.defaults = *m_queue->defaults});
        return *m_browsers;
    }

    MainWindow *makeMainWindow()
    {
        auto *window = new MainWindow(*m_model, *m_queue->defaults,
                                      MainWindow::Services{.files = m_files, .previewer = m_previewer});
        m_own.reset(window);
        return window;
    }

    // Opens a window of a kind as the application does, on `screen`.
    Opened open(const QString &kind, const QRect &screen)
    {
        const QString file = QUrl::fromLocalFile(m_file).toString(QUrl::FullyEncoded);
        if (kind == QLatin1String("main")) {
            m_queue->defaults->remove(QString::fromLatin1(WindowManagement::windowFrameKey));
            MainWindow *window = makeMainWindow();
            window->show();
            return {window, MainWindow::defaultSize};
        }
        if (kind == QLatin1String("main, kept")) {
            const QRect kept(screen.x() + 200, screen.y() + 150, 1500, 950);
            m_queue->defaults->setString(QString::fromLatin1(WindowManagement::windowFrameKey),
                                         QStringLiteral("%1 %2 %3 %4 0 0 2560 1440")
                                             .arg(kept.x())
                                             .arg(kept.y())
                                             .arg(kept.width())
                                             .arg(kept.height()));
            MainWindow *window = makeMainWindow();
            window->show();
            return {window, kept.size()};
        }
        if (kind == QLatin1String("main, required update")) {
            m_queue->defaults->remove(QString::fromLatin1(WindowManagement::windowFrameKey));
            m_gate.setRequired(requiredUpdate());
            MainWindow *window = makeMainWindow();
            UpdateGateFrame::wrapCentralWidget(*window, m_gate, {});
            window->show();
            return {window, MainWindow::defaultSize};
        }
        if (kind == QLatin1String("browser")) {
            browsers().openBrowser(std::nullopt, false);
            return {m_browsers->windows().value(0), BrowserWindow::defaultSize};
        }
        if (kind == QLatin1String("browser, kept")) {
            const QRect kept(screen.x() + 100, screen.y() + 120, 1300, 860);
            browsers().restoreWindow({QStringLiteral("browser"), QString(), kept});
            return {m_browsers->windows().value(0), kept.size()};
        }
        if (kind == QLatin1String("page source")) {
            const QUrl page(m_server.url(QStringLiteral("/pagina.html")));
            return {PageSourceWindow::open(page, QStringLiteral("Pagina"), WebProfile::shared()),
                    PageSourceWindow::initialWindowSize};
        }
        if (kind == QLatin1String("media information")) {
            m_shell->openMediaInfo(QUrl(file));
            return {m_windows.made.value(0), MediaInfoWindow::initialWindowSize};
        }
        if (kind == QLatin1String("media information, kept")) {
            // Kept low on a taller screen.
            const QRect kept(screen.x() + 300, screen.bottom() - 100, 620, 640);
            m_shell->restore({{QStringLiteral("mediainfo"), file, kept}});
            return {m_windows.made.value(0), kept.size()};
        }
        if (kind.startsWith(QLatin1String("settings"))) {
            SettingsWindow &settings = makeSettings();
            if (kind.endsWith(QLatin1String("required update")))
                m_gate.setRequired(requiredUpdate());
            if (kind.endsWith(QLatin1String("kept")))
                m_shell->restore({{QStringLiteral("settings"), QStringLiteral("general"),
                                   QRect(screen.x() + 300, screen.bottom() - 200, 560, 300)}});
            else if (kind.endsWith(QLatin1String("about")))
                m_shell->showSettings(QStringLiteral("about"));
            else if (kind.endsWith(QLatin1String("advanced")))
                m_shell->showSettings(QStringLiteral("advanced"));
            else
                m_shell->showSettings(QStringLiteral("general"));
            return {&settings, settings.size()};
        }
        if (kind.startsWith(QLatin1String("quick add"))) {
            if (kind.endsWith(QLatin1String("required update")))
                m_gate.setRequired(requiredUpdate());
            auto *window = new QuickAddWindow([](const QStringList &) {}, &m_gate);
            m_own.reset(window);
            window->present();
            return {window, window->size()};
        }
        return {};
    }

private slots:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::screens().size(), screenSizes.size());
        m_server.route(QStringLiteral("/pagina.html"),
                       HttpResponse::html("<!doctype html><html><head><title>Pagina</title></head>"
                                          "<body><p>Testo</p></body></html>"));
        m_queue = std::make_unique<QueueTest::Queue>();
        m_queue->make();
        m_model = std::make_unique<AppModel>(AppTest::collaborators(*m_queue, m_upkeep, m_gate, m_actions));
        m_file = m_queue->path(QStringLiteral("clip.mp4"));
        QFile clip(m_file);
        QVERIFY(clip.open(QIODevice::WriteOnly));
        clip.write("not a video");
        m_windows.router = &m_router;
        m_windows.media = &m_media;
    }

    void init()
    {
        m_shell = std::make_unique<ShellWindows>(*m_model, m_windows);
    }

    void cleanup()
    {
        m_gate.setRequired(std::nullopt);
        for (QWidget *window : QApplication::topLevelWidgets())
            window->close();
        m_own.reset();
        m_browsers.reset();
        m_shell.reset();
        m_windows.settings = nullptr;
        m_settings.reset();
        for (const QPointer<QWidget> &window : std::as_const(m_windows.made))
            delete window.data();
        m_windows.made.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_VERIFY(!QApplication::activeWindow());
    }

    // The geometry alone: a window of each kind's own size and minimum, on
    // each area (the screen less a panel), with and without a title bar,
    // placed by the desktop, kept, or centred.
    void aWindowOpensWithinTheArea_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QMargins>("margins");
        QTest::addColumn<int>("position");
        const QList<std::tuple<const char *, QSize, QSize>> kinds{
            {"main", MainWindow::defaultSize, MainWindow::minimumWindowSize},
            {"browser", BrowserWindow::defaultSize, QSize(BrowserView::minimumWidthWithoutPanel, 480)},
            {"page source", PageSourceWindow::initialWindowSize, PageSourceWindow::minimumWindowSize},
            {"media information", MediaInfoWindow::initialWindowSize, MediaInfoWindow::minimumWindowSize},
            {"kept from a larger screen", QSize(1800, 1100), QSize(400, 300)},
        };
        const QList<std::pair<const char *, QRect>> areas{
            {"1366×768, panel on top", QRect(0, 27, 1366, 741)},
            {"1024×700, panel at the bottom", QRect(0, 0, 1024, 670)},
            {"1024×700, right of another", QRect(1366, 0, 1024, 700)},
            {"1440×900, panel on top", QRect(0, 24, 1440, 876)},
        };
        const QList<std::pair<const char *, QMargins>> frames{{"title bar", QMargins(1, 30, 1, 1)},
                                                              {"no frame", QMargins()}};
        const QList<std::pair<const char *, WindowPlacement::Position>> positions{
            {"by the desktop", WindowPlacement::Position::desktop},
            {"kept", WindowPlacement::Position::kept},
            {"centred", WindowPlacement::Position::centred}};
        for (const auto &[kind, size, minimum] : kinds) {
            for (const auto &[areaName, area] : areas) {
                for (const auto &[frameName, margins] : frames) {
                    for (const auto &[positionName, position] : positions) {
                        QTest::addRow("%s, %s, %s, %s", kind, areaName, frameName, positionName)
                            << size << minimum << area << margins << int(position);
                    }
                }
            }
        }
    }

    void aWindowOpensWithinTheArea()
    {
        QFETCH(QSize, size);
        QFETCH(QSize, minimum);
        QFETCH(QRect, area);
        QFETCH(QMargins, margins);
        QFETCH(int, position);
        const auto how = WindowPlacement::Position(position);
        // Where the desktop would put it; a kept place low and right, partly
        // below the area.
        const QRect content = how == WindowPlacement::Position::kept
                                ? QRect(area.x() + 300, area.bottom() - 100, size.width(), size.height())
                                : QRect(area.topLeft() + QPoint(40, 60), size);
        const QRect placed = WindowPlacement::opened(content, margins, area, minimum, how);
        const QRect frame = placed.marginsAdded(margins);
        const QSize room = area.size() - QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
        // Its own size where it fits, else just as large as the area.
        QCOMPARE(placed.size(), size.boundedTo(room).expandedTo(minimum));
        if (how == WindowPlacement::Position::desktop) {
            // The desktop chooses the place.
            QCOMPARE(placed.topLeft(), content.topLeft());
            QVERIFY(frame.width() <= area.width() && frame.height() <= area.height());
        } else {
            QVERIFY2(area.contains(frame), qPrintable(text(frame)));
        }
        if (how == WindowPlacement::Position::centred)
            QVERIFY(qAbs(frame.center().x() - area.center().x()) <= 1 && qAbs(frame.center().y() - area.center().y()) <= 1);
        // A kept place partly outside the area moves only as far as it must.
        if (how == WindowPlacement::Position::kept) {
            const auto start = [](int start, int length, int areaStart, int areaLength) {
                return std::max(areaStart, std::min(start, areaStart + areaLength - length));
            };
            QCOMPARE(frame.x(), start(content.x() - margins.left(), frame.width(), area.x(), area.width()));
            QCOMPARE(frame.y(), start(content.y() - margins.top(), frame.height(), area.y(), area.height()));
        }
    }

    // A window larger than the area than its minimum allows: as small as it
    // can be, its top-left corner (its title bar) in the area.
    void aWindowThatCannotShrinkKeepsItsTitleBarInTheArea()
    {
        const QRect area(0, 0, 1024, 700);
        const QMargins margins(1, 30, 1, 1);
        const QSize minimum(1100, 720);
        for (const auto how : {WindowPlacement::Position::kept, WindowPlacement::Position::centred}) {
            const QRect placed =
                WindowPlacement::opened(QRect(200, 300, 1400, 900), margins, area, minimum, how);
            QCOMPARE(placed.size(), minimum);
            QCOMPARE(placed.marginsAdded(margins).topLeft(), area.topLeft());
        }
    }

    // Each kind of window, opened as the application opens it, on each screen.
    void everyWindowOpensWithinItsScreen_data()
    {
        eachKindOnEachScreen({QStringLiteral("main"),
                              QStringLiteral("main, kept"),
                              QStringLiteral("main, required update"),
                              QStringLiteral("browser"),
                              QStringLiteral("browser, kept"),
                              QStringLiteral("page source"),
                              QStringLiteral("media information"),
                              QStringLiteral("media information, kept"),
                              QStringLiteral("settings"),
                              QStringLiteral("settings, about"),
                              // Its tallest pane, which scrolls where the screen is short.
                              QStringLiteral("settings, advanced"),
                              QStringLiteral("settings, kept"),
                              QStringLiteral("settings, required update"),
                              QStringLiteral("quick add"),
                              QStringLiteral("quick add, required update")});
    }

    void everyWindowOpensWithinItsScreen()
    {
        QFETCH(QString, kind);
        QFETCH(QSize, screen);
        QScreen *target = pointedScreen(screen);
        QVERIFY(target);
        const QRect area = target->availableGeometry();

        const Opened opened = open(kind, area);
        QWidget *window = opened.window;
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // The frame is known once the window is on the screen.
        QTRY_VERIFY(!window->windowHandle()->frameMargins().isNull()
                    || (window->windowFlags() & Qt::FramelessWindowHint));
        QTRY_VERIFY2(area.contains(window->frameGeometry()),
                     qPrintable(text(window->frameGeometry()) + QStringLiteral(" on ") + text(area)));
        QCOMPARE(window->screen(), target);
        // Its own size where it fits, else as large as the screen allows.
        const QMargins margins = window->windowHandle()->frameMargins();
        const QSize room = area.size() - QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
        const QSize least = window->minimumSize();
        QCOMPARE(window->size(), opened.ownSize.boundedTo(room).expandedTo(least));
        // And every other window that came with it.
        for (QWidget *shown : shownWindows()) {
            QVERIFY2(WindowPlacement::isPlaced(shown), shown->metaObject()->className());
            QTRY_VERIFY2(area.contains(shown->frameGeometry()),
                         qPrintable(QString::fromLatin1(shown->metaObject()->className()) + QStringLiteral(": ")
                                    + text(shown->frameGeometry())));
        }
    }

    // A window kept on a larger screen comes back on this one before any
    // window has a frame, and the window manager frames it only once it is
    // on the screen: placed again then, frame and all.
    void aKeptWindowIsPlacedAgainOnceFramed_data()
    {
        eachKindOnEachScreen({QStringLiteral("main, kept"), QStringLiteral("browser, kept"),
                              QStringLiteral("media information, kept"), QStringLiteral("settings, kept")});
    }

    void aKeptWindowIsPlacedAgainOnceFramed()
    {
        QFETCH(QString, kind);
        QFETCH(QSize, screen);
        QScreen *target = pointedScreen(screen);
        QVERIFY(target);
        const QRect area = target->availableGeometry();
        LateFrames frames;

        const Opened opened = open(kind, area);
        QWidget *window = opened.window;
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // Kept partly below the area, or larger than it, and placed as if
        // it had no frame: with the frame it runs past the area.
        QVERIFY2(!area.contains(window->geometry().marginsAdded(LateFrames::frame)),
                 qPrintable(text(window->geometry())));

        frames.frameAll();
        QTRY_VERIFY2(area.contains(window->geometry().marginsAdded(LateFrames::frame)),
                     qPrintable(text(window->geometry().marginsAdded(LateFrames::frame)) + QStringLiteral(" on ")
                                + text(area)));
        // Moved up no further than the frame asks.
        QCOMPARE(window->geometry().marginsAdded(LateFrames::frame).bottom(), area.bottom());
        QCOMPARE(window->screen(), target);
    }

    // A window that no code of the application places, shown as Qt shows
    // it: placed as it shows, on the screen it opens on, within it.
    void aWindowNobodyPlacesOpensWithinItsScreen_data()
    {
        eachKindOnEachScreen({QStringLiteral("window larger than the screens"),
                              QStringLiteral("window put below the screen"), QStringLiteral("tool window"),
                              QStringLiteral("dialog over its window"), QStringLiteral("message box over its window"),
                              QStringLiteral("file panel over its window")});
    }

    void aWindowNobodyPlacesOpensWithinItsScreen()
    {
        QFETCH(QString, kind);
        QFETCH(QSize, screen);
        QScreen *target = pointedScreen(screen);
        QVERIFY(target);
        const QRect area = target->availableGeometry();
        const QSize tooLarge(1600, 1000);

        QWidget *window = nullptr;
        if (kind.startsWith(QLatin1String("window"))) {
            m_own = std::make_unique<QWidget>();
            window = m_own.get();
            if (kind.endsWith(QLatin1String("screens")))
                window->resize(tooLarge);
            else
                window->setGeometry(QRect(area.x() + 100, area.bottom() - 150, 600, 400));
            window->show();
        } else if (kind == QLatin1String("tool window")) {
            m_own = std::make_unique<QWidget>(nullptr, Qt::Tool);
            window = m_own.get();
            window->resize(tooLarge);
            window->show();
        } else {
            // Over a window of the application, itself left to the entry point.
            m_own = std::make_unique<QWidget>();
            m_own->resize(600, 400);
            m_own->show();
            QVERIFY(QTest::qWaitForWindowExposed(m_own.get()));
            if (kind.startsWith(QLatin1String("dialog"))) {
                auto *dialog = new QDialog(m_own.get());
                dialog->resize(tooLarge);
                window = dialog;
            } else if (kind.startsWith(QLatin1String("message"))) {
                window = new QMessageBox(QMessageBox::Warning, QStringLiteral("Avviso"),
                                         QStringLiteral("Il file non è stato salvato."), QMessageBox::Ok, m_own.get());
            } else {
                auto *panel = new QFileDialog(m_own.get(), QStringLiteral("Scegli un file"));
                panel->setOption(QFileDialog::DontUseNativeDialog);
                panel->resize(tooLarge);
                window = panel;
            }
            window->show();
        }
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY(WindowPlacement::isPlaced(window));
        QTRY_VERIFY2(area.contains(window->frameGeometry()),
                     qPrintable(text(window->frameGeometry()) + QStringLiteral(" on ") + text(area)));
        QCOMPARE(window->screen(), target);
    }

    // The question before installing an update, with long notes: its
    // buttons are on the screen, and the notes scroll.
    void theUpdateQuestionFitsItsScreen_data()
    {
        QTest::addColumn<QSize>("screen");
        for (const QSize &size : screenSizes)
            QTest::addRow("%d×%d", size.width(), size.height()) << size;
    }

    void theUpdateQuestionFitsItsScreen()
    {
        QFETCH(QSize, screen);
        QScreen *target = pointedScreen(screen);
        QVERIFY(target);
        const QRect area = target->availableGeometry();
        QRect frame;
        QRect lastButton;
        bool scrolls = false;
        QScreen *shownOn = nullptr;
        // The question runs in an event loop of its own: looked at from inside.
        std::function<void()> look;
        QElapsedTimer waited;
        waited.start();
        // The looks end with this function, whatever fails.
        QObject watching;
        look = [&] {
            auto *panel = qobject_cast<ChoiceDialogPanel *>(QApplication::activeModalWidget());
            const bool framed = panel && panel->isVisible() && !panel->windowHandle()->frameMargins().isNull();
            if (!framed || (!area.contains(panel->frameGeometry()) && waited.elapsed() < 20'000)) {
                QTimer::singleShot(10, &watching, look);
                return;
            }
            frame = panel->frameGeometry();
            DraculaButton *button = panel->buttons().last();
            lastButton = QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
            scrolls = panel->messageScrolls();
            shownOn = panel->screen();
            panel->reject();
        };
        QTimer::singleShot(0, &watching, look);
        WidgetChoiceDialog dialog;
        const int answer = dialog.run(QStringLiteral("È disponibile Mivelo 9.0"), longNotes(),
                                      {{QStringLiteral("Installa"), ChoiceDialog::Choice::Style::prominent},
                                       {QStringLiteral("Più tardi"), ChoiceDialog::Choice::Style::secondary}});
        QCOMPARE(answer, 1);
        QCOMPARE(shownOn, target);
        QVERIFY2(area.contains(frame), qPrintable(text(frame) + QStringLiteral(" on ") + text(area)));
        QVERIFY2(area.contains(lastButton), qPrintable(text(lastButton)));
        // Sixty lines do not fit on any of these screens.
        QVERIFY(scrolls);
    }

    // A short question does not scroll.
    void aShortQuestionDoesNotScroll()
    {
        ChoiceDialogPanel panel(QStringLiteral("Titolo"), QStringLiteral("Due righe\ndi messaggio."),
                                {{QStringLiteral("OK"), ChoiceDialog::Choice::Style::prominent}});
        QVERIFY(!panel.messageScrolls());
    }
};

int main(int argc, char *argv[])
{
    TestSupport::IsolatedEnvironment isolatedEnvironment;
    const QByteArray screens = screensPlatform();
    qputenv("QT_QPA_PLATFORM", screens);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    PageDialogBridge::registerScheme();
    QApplication app(argc, argv);
    // As the application does.
    WindowPlacement::placeEveryWindow();
    TestSupport::ItalianPlurals italianPlurals(app);
    TestSupport::ExceptionsFailTheRow<TestWindowsWithinTheScreen> testObject;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&testObject, argc, argv);
}

#include "tst_WindowsWithinTheScreen.moc"
