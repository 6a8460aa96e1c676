// test-options: gui web integration timeout=300
// The application as main() builds it, offscreen, with a home of its own, the
// tools' publishers on a local server and a local site, reached through the
// widgets a user touches: the tool banner installs the engine, the
// media-information window installs FFmpeg, a finished VP9 video is converted
// from the list's context menu, the first browser window runs the component
// check (the windows that come back at launch do not), the mouse's back
// button stays out of the page, a Safari cookie file signs the browser and
// the engine in, the menus' keys work in every window and while the add
// sheet is open, and a required update covers the page-source and
// media-information windows. Every window the application shows on the way
// (dialogs and file panels too) is placed within its screen as it shows.
//
// Each test function makes what it needs (the tools installed or not, a
// browser window, a page) and cleanup() takes away what it leaves, so any
// function runs alone and a failing one leaves the others theirs.
#include "app/add_sheet/AddURLSheet.h"
#include "app/main_window/DownloadListModel.h"
#include "app/shell/AddressRouter.h"
#include "app/shell/AppModel.h"
#include "app/shell/IncomingRequests.h"
#include "app/updates/UpdateGate.h"
#include "base/AsyncTask.h"
#include "base/HandOff.h"
#include "base/SupportFolders.h"
#include "browser/BrowserModel.h"
#include "model/DownloadItem.h"
#include "model/DownloadOptions.h"
#include "model/MediaCandidate.h"
#include "app/settings/SettingsRouter.h"
#include "model/Settings.h"
#include "platform/InstanceRequest.h"
#include "platform/UserDefaults.h"
#include "queue/DownloadManager.h"
#include "support/CapturedStreams.h"
#include "support/FakeOpener.h"
#include "support/ExceptionsFailTheRow.h"
#include "support/IsolatedEnvironment.h"
#include "support/Screenshots.h"
#include "support/TestArchive.h"
#include "support/TestHttpServer.h"
#include "support/TestMedia.h"
#include "tools/ComponentInstaller.h"
#include "tools/EngineManager.h"
#include "tools/ReleaseFixture.h"
#include "tools/StartupComponentCheck.h"
#include "ui/add_sheet/AddSheetPresenter.h"
#include "ui/add_sheet/AddURLSheetDialog.h"
#include "ui/browser/AddressBar.h"
#include "ui/browser/AddressField.h"
#include "ui/browser/BrowserLoginSheets.h"
#include "ui/browser/BrowserStatusBar.h"
#include "ui/browser/BrowserView.h"
#include "ui/browser/BrowserWebView.h"
#include "ui/browser/BrowserWindow.h"
#include "ui/browser/BrowserWindowOpener.h"
#include "ui/browser/PageSourceWindow.h"
#include "ui/browser/PasskeySheet.h"
#include "ui/main_window/DownloadListView.h"
#include "ui/main_window/DownloadListWidget.h"
#include "ui/main_window/EngineBanner.h"
#include "ui/main_window/MainWindow.h"
#include "ui/main_window/SidebarView.h"
#include "ui/main_window/SupportButton.h"
#include "ui/media_info/MediaInfoWindow.h"
#include "ui/settings/GeneralPane.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/sheets/ChoiceDialogPanel.h"
#include "ui/shell/ApplicationAssembly.h"
#include "ui/shell/ShellWindows.h"
#include "ui/theme/DraculaButton.h"
#include "ui/updates/RequiredUpdateView.h"
#include "ui/windows/WindowPlacement.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

using namespace std::chrono_literals;
using TestSupport::HttpRequest;
using TestSupport::HttpResponse;
using TestSupport::TestHttpServer;

namespace {

constexpr int toolTimeout = 90'000;
const QString itemTitle = QStringLiteral("Tramonto sul lago");

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The first line a program prints for `--version` or `-version`.
QString versionLine(const QString &program, const QString &flag)
{
    QProcess process;
    process.start(program, {flag});
    process.waitForFinished(60'000);
    return QString::fromUtf8(process.readAllStandardOutput()).section(u'\n', 0, 0).trimmed();
}

// A zip holding one real program under its own name.
QByteArray programZip(const QString &name, const QString &folder)
{
    const QString program = QStandardPaths::findExecutable(name);
    const QString zip = folder + QLatin1Char('/') + name + QStringLiteral(".zip");
    TestSupport::writeArchive(zip, {TestSupport::ArchiveEntry::file(name, readFile(program))});
    return readFile(zip);
}

// Answers the application's questions as they come: each runs modally, in
// an event loop of its own, so the answer has to come from inside it. Every
// question's texts are kept; the last button ("Più tardi", the cancel
// choice) answers.
class QuestionAnswerer : public QObject
{
public:
    QList<QStringList> questions;

    QuestionAnswerer()
    {
        m_timer.setInterval(50);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto *panel = qobject_cast<ChoiceDialogPanel *>(QApplication::activeModalWidget());
            if (!panel || panel->buttons().isEmpty())
                return;
            QStringList texts;
            for (const QLabel *label : panel->findChildren<QLabel *>()) {
                if (!label->text().isEmpty())
                    texts << label->text();
            }
            questions << texts;
            panel->buttons().constLast()->click();
        });
        m_timer.start();
    }

private:
    QTimer m_timer;
};

// Every window the application shows on the desktop (not its menus and
// tooltips) that was not placed within its screen as it showed, by class
// and title.
class UnplacedWindows : public QObject
{
public:
    QStringList windows;

    UnplacedWindows() { QCoreApplication::instance()->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Sent once the window is shown, whoever placed it.
        if (event->type() == QEvent::ShowToParent && watched->isWidgetType()) {
            const auto *widget = static_cast<QWidget *>(watched);
            if (widget->isWindow() && widget->windowType() != Qt::Popup && widget->windowType() != Qt::ToolTip
                && !WindowPlacement::isPlaced(widget))
                windows << QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(widget->metaObject()->className()),
                                                       widget->windowTitle());
        }
        return QObject::eventFilter(watched, event);
    }
};

// The window with a popup menu drawn where it stands.
QImage windowWithMenu(QWidget &window, QMenu &menu)
{
    QImage picture = window.grab().toImage();
    QPainter painter(&picture);
    painter.drawPixmap(window.mapFromGlobal(menu.pos()), menu.grab());
    return picture;
}

void activate(QWidget &window)
{
    window.show();
    window.raise();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
}

template<typename Window>
Window *openWindowOf()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<Window *>(widget); window && window->isVisible())
            return window;
    }
    return nullptr;
}

QString page(const QString &title, const QString &body)
{
    return QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                          "<body style='background:#fff'>%2</body></html>")
        .arg(title, body);
}

} // namespace

class TestApplicationAssembly : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_tools;
    std::unique_ptr<ToolTest::Publishers> m_publishers;
    std::unique_ptr<TestHttpServer> m_site;
    std::unique_ptr<ApplicationAssembly> m_app;
    std::unique_ptr<QuestionAnswerer> m_answerer;
    std::unique_ptr<UnplacedWindows> m_unplaced;
    QString m_downloads;
    QString m_video;
    QString m_siteHost;

    AppModel &model() const { return m_app->model(); }
    EngineManager &engine() const { return m_app->model().engine(); }
    MainWindow &mainWindow() const { return m_app->mainWindow(); }

    // An address of the local site under a name of its own: "*.localhost"
    // leads to this computer for the web engine, and counts as a site.
    QString siteAddress(const QString &path) const
    {
        return QStringLiteral("http://%1:%2%3").arg(m_siteHost).arg(m_site->port()).arg(path);
    }

    DownloadItem *videoItem() const
    {
        for (DownloadItem *item : model().downloads().items()) {
            if (item->title() == itemTitle)
                return item;
        }
        return nullptr;
    }

    // Right-clicks the item's row; the list's context menu opens.
    QMenu *openContextMenu(DownloadItem *item)
    {
        DownloadListView *view = mainWindow().listView();
        DownloadListWidget *list = view->list();
        const QModelIndex index = mainWindow().rows().index(mainWindow().rows().rowOf(item->id()), 0);
        list->setCurrentIndex(index);
        const QPoint point = list->visualRect(index).center();
        const QList<QMenu *> before = view->findChildren<QMenu *>();
        QContextMenuEvent click(QContextMenuEvent::Mouse, point, list->viewport()->mapToGlobal(point));
        QApplication::sendEvent(list->viewport(), &click);
        for (QMenu *menu : view->findChildren<QMenu *>()) {
            if (!before.contains(menu) && menu->isVisible())
                return menu;
        }
        return nullptr;
    }

    static QAction *menuAction(QMenu *menu, const QString &text)
    {
        for (QAction *action : menu->actions()) {
            if (action->text() == text)
                return action;
        }
        return nullptr;
    }

    static void choose(QMenu *menu, QAction *action)
    {
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    }

    BrowserWindow *firstBrowserWindow() const
    {
        const QList<BrowserWindow *> windows = m_app->browserWindows().windows();
        return windows.isEmpty() ? nullptr : windows.constFirst();
    }

    // Types an address into the panel's address field, as a user does.
    static void typeAddress(BrowserView *view, const QString &address)
    {
        AddressField *field = view->addressBar()->field();
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, address);
        QTest::keyClick(field, Qt::Key_Return);
    }

    // The first browser window in front, its panel sent to a page of the
    // site by typing its address.
    BrowserView *visit(const QString &path)
    {
        BrowserWindow *browser = firstBrowserWindow();
        if (!browser)
            return nullptr;
        activate(*browser);
        BrowserView *view = browser->currentPanel();
        typeAddress(view, siteAddress(path));
        return view;
    }

    static QWidget *pageWidget(BrowserView *view)
    {
        QWidget *web = view->webView();
        return web->focusProxy() ? web->focusProxy() : web;
    }

    // --- What a test function needs, made whatever ran before ---------------

    // The first detection of the tools has ended.
    bool toolsDetected() const
    {
        return QTest::qWaitFor([this] { return !engine().ytdlpStatus().is(EngineManager::Status::unknown); }, 30'000);
    }

    // The engine installed from its publisher, or gone.
    bool withEngine(bool installed)
    {
        if (!toolsDetected())
            return false;
        const bool ready = engine().ytdlpStatus().is(EngineManager::Status::ready);
        if (installed && !ready) {
            Async::detach(engine().installYTDLP(), "installing the engine for a test");
        } else if (!installed && ready) {
            QFile::remove(EngineManager::managedYTDLPURL().toLocalFile());
            Async::detach(engine().refresh(true), "detecting the tools for a test");
        }
        return QTest::qWaitFor(
            [this, installed] {
                return !engine().ytdlpInstallTask()
                    && engine().ytdlpStatus().is(installed ? EngineManager::Status::ready : EngineManager::Status::missing);
            },
            toolTimeout);
    }

    // FFmpeg installed from its publisher, or gone.
    bool withFFmpeg(bool installed)
    {
        if (!toolsDetected())
            return false;
        if (installed && !engine().isAvailable(ManagedComponent::ffmpeg)) {
            Async::detach(engine().install(ManagedComponent::ffmpeg), "installing FFmpeg for a test");
        } else if (!installed && engine().isAvailable(ManagedComponent::ffmpeg)) {
            ComponentInstaller::remove(ManagedComponent::ffmpeg);
            Async::detach(engine().refresh(true), "detecting the tools for a test");
        }
        return QTest::qWaitFor(
            [this, installed] {
                return engine().installingComponents().isEmpty()
                    && engine().isAvailable(ManagedComponent::ffmpeg) == installed;
            },
            toolTimeout);
    }

    // A browser window, opened as the menu opens one when there is none.
    BrowserWindow *browserWindow()
    {
        if (!firstBrowserWindow())
            m_app->windows().openBrowser(std::nullopt, false);
        BrowserWindow *browser = firstBrowserWindow();
        return browser && QTest::qWaitForWindowExposed(browser) ? browser : nullptr;
    }

    bool withoutBrowserWindows()
    {
        for (BrowserWindow *window : m_app->browserWindows().windows())
            window->close();
        return QTest::qWaitFor([this] { return m_app->browserWindows().windows().isEmpty(); }, 10'000);
    }

    // The one-time component check not done yet, and not running.
    StartupComponentCheck *freshComponentCheck()
    {
        auto *check = dynamic_cast<StartupComponentCheck *>(&model().componentCheck());
        if (!check || !QTest::qWaitFor([check] { return !check->running(); }, toolTimeout))
            return nullptr;
        UserDefaults::standard().setBoolean(SettingsKey::componentCheckDone, false);
        return check;
    }

    // The first browser window in front on a page of the site.
    BrowserView *onAPage()
    {
        if (!browserWindow())
            return nullptr;
        BrowserView *view = firstBrowserWindow()->currentPanel();
        if (view->model().hasPage())
            return view;
        view = visit(QStringLiteral("/nav.html"));
        return view && QTest::qWaitFor([view] { return view->model().hasPage() && !view->model().isLoading(); }, 30'000)
                   ? view
                   : nullptr;
    }

    // The media-information window of the finished video, in front.
    QWidget *mediaInfoWindow()
    {
        m_app->windows().openMediaInfo(QUrl::fromLocalFile(m_video));
        if (!QTest::qWaitFor([this] { return !m_app->windows().mediaInfoWindows().isEmpty(); }, 10'000))
            return nullptr;
        QWidget *window = m_app->windows().mediaInfoWindows().constFirst();
        return QTest::qWaitForWindowExposed(window) ? window : nullptr;
    }

    // The page-source window of the first browser window's page.
    PageSourceWindow *pageSourceWindow()
    {
        BrowserView *view = onAPage();
        if (!view)
            return nullptr;
        activate(*firstBrowserWindow());
        QTest::mouseClick(view->statusBar()->sourceButton(), Qt::LeftButton);
        if (!QTest::qWaitFor([] { return openWindowOf<PageSourceWindow>() != nullptr; }, 10'000))
            return nullptr;
        PageSourceWindow *source = openWindowOf<PageSourceWindow>();
        return QTest::qWaitForWindowExposed(source) ? source : nullptr;
    }

    // Ctrl+, in a window: the settings window opens when the window answers
    // the menus' keys.
    bool answersTheMenusKeys(QWidget &window)
    {
        SettingsWindow &settings = m_app->settingsWindow();
        settings.close();
        activate(window);
        if (QTest::currentTestFailed())
            return false;
        QTest::keyClick(&window, Qt::Key_Comma, Qt::ControlModifier);
        return QTest::qWaitFor([&settings] { return settings.isVisible(); }, 5'000);
    }

    static UpdateGate::Required requiredUpdate()
    {
        UpdateGate::Required required;
        required.latestVersion = QStringLiteral("9.0");
        required.latestBuild = 900;
        required.minimumBuild = 900;
        required.releases = {{QStringLiteral("9.0"), 900, true, QStringLiteral("# Correzioni\n- I download ripresi non perdono l'audio")}};
        return required;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("yt-dlp")).isEmpty(), "yt-dlp is needed");
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty(), "ffmpeg is needed");
        const QString root = QDir::cleanPath(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/.."));
        const QString home = root + QStringLiteral("/home");
        m_downloads = home + QStringLiteral("/Scaricati");
        QVERIFY(QDir().mkpath(m_downloads));
        qputenv("HOME", QFile::encodeName(home));

        // The tools' publishers, with the real programs of this computer.
        m_tools = std::make_unique<QTemporaryDir>();
        m_publishers = std::make_unique<ToolTest::Publishers>();
        const QString engineVersion = versionLine(QStringLiteral("yt-dlp"), QStringLiteral("--version"));
        QVERIFY(!engineVersion.isEmpty());
        m_publishers->publishEngine(engineVersion,
                                    readFile(QStandardPaths::findExecutable(QStringLiteral("yt-dlp"))));
        const QString ffmpegVersion = versionLine(QStringLiteral("ffmpeg"), QStringLiteral("-version")).section(u' ', 2, 2);
        QVERIFY(!ffmpegVersion.isEmpty());
        m_publishers->publishFFmpeg(QStringLiteral("build_1_") + ffmpegVersion, ffmpegVersion.toUtf8(),
                                    programZip(QStringLiteral("ffmpeg"), m_tools->path()),
                                    programZip(QStringLiteral("ffprobe"), m_tools->path()));

        // A finished download in VP9, from an earlier run.
        m_video = m_downloads + QLatin1Char('/') + itemTitle + QStringLiteral(".webm");
        QVERIFY(QFile::copy(TestSupport::TestMedia::vp9Webm(), m_video));
        const QJsonObject item{
            {"id", "00000000-0000-4000-8000-0000000000a1"},
            {"createdAt", 790000000},
            {"sourceURL", "https://video.example.org/tramonto"},
            {"options",
             QJsonObject{{"quality", "best"}, {"container", "mp4"}, {"audioFormat", "m4a"},
                         {"preferCompatibleCodecs", true}, {"downloadSubtitles", false},
                         {"subtitleLanguages", "it,en"}, {"embedMetadata", true}}},
            {"state", QJsonObject{{"completed", QJsonObject{}}}},
            {"title", itemTitle},
            {"fileURL", QUrl::fromLocalFile(m_video).toString(QUrl::FullyEncoded)},
            {"completedAt", 790000100},
            {"totalBytes", QFileInfo(m_video).size()},
            {"videoCodec", "vp9"},
            {"videoWidth", 320},
            {"videoHeight", 180}};
        const QString support = supportDirectory();
        QFile list(support + QStringLiteral("/downloads.json"));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write(QJsonDocument(QJsonArray{item}).toJson());
        list.close();

        // What this user chose before: no automatic tool updates (the banner
        // offers them), converted videos keep their original, the About
        // pane was seen.
        UserDefaults &defaults = UserDefaults::standard();
        defaults.setBoolean(SettingsKey::autoUpdateEngine, false);
        defaults.setString(SettingsKey::av1KeepOriginal, QStringLiteral("keep"));
        defaults.setBoolean(SettingsKey::aboutShownAtLaunch, true);

        // The local site.
        m_site = std::make_unique<TestHttpServer>();
        m_siteHost = QStringLiteral("web.localhost");
        const QString clip = TestSupport::TestMedia::h264Mp4();
        m_site->route(QStringLiteral("/clip.mp4"), [clip](const HttpRequest &request) {
            if (!request.header("cookie").contains("sessione=ok"))
                return HttpResponse::error(403);
            return HttpResponse::file(clip, "video/mp4");
        });
        m_site->route(QStringLiteral("/nav.html"), HttpResponse::html(page(QStringLiteral("Prima"), QStringLiteral(R"(
            <p style="height: 600px">Storia</p>
            <script>
            var seen = [];
            ['mousedown', 'mouseup', 'auxclick', 'pointerdown'].forEach(function (type) {
                window.addEventListener(type, function (e) {
                    seen.push(type + ' ' + e.button);
                    document.title = 'Eventi:' + seen.join(',');
                }, true);
            });
            // A click of the user's adds a step to the history.
            document.addEventListener('click', function () {
                if (location.hash !== '#seconda')
                    history.pushState({}, '', '#seconda');
                document.title = 'Seconda:' + seen.join(',');
            });
            window.addEventListener('popstate', function () {
                document.title = (location.hash === '#seconda' ? 'Avanti:' : 'Tornata:') + seen.join(',');
            });
            </script>)"))));
        m_site->route(QStringLiteral("/passkey.html"), HttpResponse::html(page(QStringLiteral("Accesso"), QStringLiteral(R"(
            <script>
            navigator.credentials.get({ publicKey: { challenge: new Uint8Array(16), timeout: 2000,
                                                     userVerification: 'preferred' } })
                .catch(function (e) { document.title = 'Rifiutata ' + e.name; });
            </script>)"))));

        // The application as main() builds it, with this test's folders,
        // publishers and no tray.
        ApplicationAssembly::Configuration configuration = ApplicationAssembly::Configuration::standard();
        configuration.downloadFolder = m_downloads;
        configuration.tools = m_publishers->configuration({m_tools->filePath(QStringLiteral("nowhere"))});
        configuration.updateFeed.clear();
        configuration.updatePublicKey.clear();
        configuration.tray = false;
        m_answerer = std::make_unique<QuestionAnswerer>();
        m_unplaced = std::make_unique<UnplacedWindows>();
        m_app = std::make_unique<ApplicationAssembly>(configuration);
        QVERIFY(m_app->launch(false));
        QVERIFY(QTest::qWaitForWindowExposed(&mainWindow()));
    }

    void cleanupTestCase()
    {
        for (QWidget *window : QApplication::topLevelWidgets())
            window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_app.reset();
    }

    // What a test function leaves goes: no required update, no sheet, no
    // menu, no download of its own, no window but the main window and the
    // browser windows.
    void cleanup()
    {
        m_app->updateGate().setRequired(std::nullopt);
        while (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        // A file dialog or a sheet a failed function left open.
        for (int open = 0; open < 10 && QApplication::activeModalWidget(); ++open)
            QApplication::activeModalWidget()->close();
        if (AddURLSheetDialog *sheet = mainWindow().addSheet().dialog())
            sheet->reject();
        QTRY_VERIFY(!model().addSheetText());
        for (QWidget *window : m_app->windows().mediaInfoWindows())
            window->close();
        while (PageSourceWindow *source = openWindowOf<PageSourceWindow>())
            source->close();
        m_app->settingsWindow().close();
        UserDefaults::standard().setString(SettingsKey::proxy, QString());
        QList<DownloadItem *> added;
        for (DownloadItem *item : model().downloads().items()) {
            if (item->title() != itemTitle)
                added << item;
        }
        model().downloads().remove(added);
        m_site->releasePaused();
        // Whatever window a function opened, the application placed it
        // within its screen.
        const QStringList unplaced = std::exchange(m_unplaced->windows, {});
        QVERIFY2(unplaced.isEmpty(), qPrintable(unplaced.join(QStringLiteral(", "))));
    }

    // The banner offers the missing engine; its button installs it from the
    // publisher, then the banner offers FFmpeg.
    void theBannerInstallsTheMissingEngine()
    {
        QVERIFY(withEngine(false));
        QVERIFY(withFFmpeg(false));
        EngineBanner *banner = mainWindow().banner();
        QTRY_VERIFY_WITH_TIMEOUT(banner->button()->isVisible(), 30'000);
        QCOMPARE(banner->content().row, EngineBannerState::Row::engineMissing);
        QCOMPARE(banner->button()->text(), QStringLiteral("Installa"));
        QVERIFY(TestSupport::saveScreenshot(&mainWindow(), QStringLiteral("assembly-main-engine-banner.png")));

        QTest::mouseClick(banner->button(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(engine().ytdlpStatus().is(EngineManager::Status::ready), toolTimeout);
        QCOMPARE(engine().ytdlpURL(), std::optional<QUrl>(EngineManager::managedYTDLPURL()));
        QVERIFY(m_publishers->requestsFor(ToolTest::Publishers::releasePath(
                    QStringLiteral("download/%1/%2")
                        .arg(engine().ytdlpStatus().version(), ToolTest::Publishers::engineAsset())))
                > 0);
        // Next the component that joins video and audio.
        QTRY_COMPARE(banner->content().row, EngineBannerState::Row::componentMissing);
        QVERIFY(banner->button()->isVisible());
    }

    void theSidebarOffersTheSupportPage()
    {
        SupportButton *support = mainWindow().sidebar()->supportButton();
        QVERIFY(support->isVisible());
        QVERIFY(TestSupport::saveScreenshot(mainWindow().sidebar(), QStringLiteral("assembly-sidebar-support.png")));
    }

    // "Mostra specifiche" opens the window, which has no ffprobe to read the
    // file with; its "Installa" installs FFmpeg from the publisher and the
    // file's details follow.
    void theMediaInformationWindowInstallsFFmpeg()
    {
        QVERIFY(withEngine(true));
        QVERIFY(withFFmpeg(false));
        DownloadItem *item = videoItem();
        QVERIFY(item);
        activate(mainWindow());
        QMenu *menu = openContextMenu(item);
        QVERIFY(menu);
        QAction *specs = menuAction(menu, QStringLiteral("Mostra specifiche"));
        QVERIFY(specs);
        choose(menu, specs);

        QTRY_COMPARE(m_app->windows().mediaInfoWindows().size(), 1);
        auto *window = qobject_cast<MediaInfoWindow *>(m_app->windows().mediaInfoWindows().constFirst());
        QVERIFY(window);
        QTRY_COMPARE_WITH_TIMEOUT(window->currentPage(), window->failurePage(), 30'000);
        QVERIFY(window->installButton()->isVisible());
        QTest::mouseClick(window->installButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(window->currentPage(), window->specificationsPage(), toolTimeout);
        QCOMPARE(engine().ffmpegURL(),
                 std::optional<QUrl>(QUrl::fromLocalFile(EngineManager::engineDirectory() + QStringLiteral("/ffmpeg"))));
        QVERIFY(window->model().info());
        // Nothing is missing any more.
        QTRY_COMPARE(mainWindow().banner()->content().row, EngineBannerState::Row::none);
    }

    // The list offers the conversion of the VP9 video, which ends as HEVC
    // beside the original.
    void theContextMenuConvertsTheVP9Video()
    {
        QVERIFY(withFFmpeg(true));
        DownloadItem *item = videoItem();
        QVERIFY(item);
        QCOMPARE(item->videoCodec(), std::optional<QString>(QStringLiteral("vp9")));
        activate(mainWindow());
        QMenu *menu = openContextMenu(item);
        QVERIFY(menu);
        QAction *convert = menuAction(menu, QStringLiteral("Converti da VP9 a HEVC per i lettori più comuni"));
        QVERIFY2(convert, qPrintable([menu] {
                     QStringList texts;
                     for (QAction *action : menu->actions())
                         texts << action->text();
                     return texts.join(u'|');
                 }()));
        QVERIFY(windowWithMenu(mainWindow(), *menu)
                    .save(TestSupport::screenshotFolder() + QStringLiteral("/assembly-context-menu-convert.png")));
        choose(menu, convert);

        QTRY_COMPARE_WITH_TIMEOUT(item->videoCodec(), std::optional<QString>(QStringLiteral("hevc")), toolTimeout);
        QTRY_VERIFY(item->state().is(DownloadState::completed));
        const QString converted = m_downloads + QLatin1Char('/') + itemTitle + QStringLiteral(" (HEVC).mp4");
        QCOMPARE(item->fileURL(), std::optional<QUrl>(QUrl::fromLocalFile(converted)));
        QVERIFY(QFileInfo::exists(converted));
        QVERIFY(QFileInfo::exists(m_video));
    }

    // On a desktop where no browser opens the page, "Apri pagina nel
    // browser" says so in the application's dialog, and what the desktop's
    // opener printed stays off the application's streams.
    void aPageNoBrowserOpensIsTold()
    {
        TestSupport::FakeOpener opener(3);
        opener.putFirstOnPath();
        DownloadItem *item = videoItem();
        QVERIFY(item);
        activate(mainWindow());
        QMenu *menu = openContextMenu(item);
        QVERIFY(menu);
        QAction *open = menuAction(menu, QStringLiteral("Apri pagina nel browser"));
        QVERIFY(open);
        const qsizetype asked = m_answerer->questions.size();
        TestSupport::CapturedStreams streams;
        choose(menu, open);
        const bool told = QTest::qWaitFor([&] { return m_answerer->questions.size() > asked; }, 20'000);
        streams.restore();
        QVERIFY(told);
        const QString question = m_answerer->questions.at(asked).join(u'\n');
        QVERIFY2(question.contains(QStringLiteral("Nessun browser")), qPrintable(question));
        QVERIFY2(question.contains(QStringLiteral("https://video.example.org/tramonto")), qPrintable(question));
        QCOMPARE(opener.arguments(), QStringList{QStringLiteral("https://video.example.org/tramonto")});
        QVERIFY2(!streams.written().contains("fake-opener"), streams.written().constData());
    }

    // The first browser window (Ctrl+Maiusc+B from the main window) runs the
    // one-time component check, which asks about the missing component for
    // YouTube; a second window does not run it again.
    void aBrowserWindowRunsTheComponentCheckOnce()
    {
        QVERIFY(withEngine(true));
        QVERIFY(withFFmpeg(true));
        QVERIFY(withoutBrowserWindows());
        StartupComponentCheck *check = freshComponentCheck();
        QVERIFY(check);
        const qsizetype asked = m_answerer->questions.size();

        activate(mainWindow());
        QTest::keyClick(&mainWindow(), Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_VERIFY(firstBrowserWindow());
        BrowserWindow *browser = firstBrowserWindow();
        QVERIFY(QTest::qWaitForWindowExposed(browser));
        QTRY_COMPARE_WITH_TIMEOUT(m_answerer->questions.size(), asked + 1, 30'000);
        const QStringList question = m_answerer->questions.constLast();
        QVERIFY(question.contains(QStringLiteral("Aggiorna i componenti di Mivelo")));
        QVERIFY2(question.join(u'\n').contains(QStringLiteral("Componente per YouTube — manca")),
                 qPrintable(question.join(u'|')));
        QVERIFY(UserDefaults::standard().boolean(SettingsKey::componentCheckDone));
        QTRY_VERIFY(!check->running());

        activate(*browser);
        QTest::keyClick(browser, Qt::Key_N, Qt::ControlModifier | Qt::AltModifier);
        QTRY_COMPARE(m_app->browserWindows().windows().size(), 2);
        QVERIFY(!check->running());
        BrowserWindow *second = m_app->browserWindows().windows().constLast();
        QVERIFY(QTest::qWaitForWindowExposed(second));
        second->close();
        QTRY_COMPARE(m_app->browserWindows().windows().size(), 1);
        QCOMPARE(m_answerer->questions.size(), asked + 1);
    }

    // The browser windows that come back at launch (the shell restores them
    // from the records of the last quit) run no component check; a window
    // the user opens then does.
    void windowsRestoredAtLaunchRunNoComponentCheck()
    {
        QVERIFY(onAPage());
        const QList<WindowRestoration::Window> records = m_app->windows().openWindows();
        QVERIFY(std::any_of(records.cbegin(), records.cend(), [](const WindowRestoration::Window &record) {
            return record.identifier == QLatin1String("browser");
        }));
        QVERIFY(withoutBrowserWindows());
        StartupComponentCheck *check = freshComponentCheck();
        QVERIFY(check);
        const qsizetype asked = m_answerer->questions.size();

        m_app->windows().restore(records);
        QVERIFY(firstBrowserWindow());
        QVERIFY(QTest::qWaitForWindowExposed(firstBrowserWindow()));
        // The check would have started at once.
        QVERIFY(!check->running());
        QVERIFY(!UserDefaults::standard().boolean(SettingsKey::componentCheckDone));
        QCOMPARE(m_answerer->questions.size(), asked);

        m_app->windows().openBrowser(std::nullopt, false);
        QVERIFY(check->running());
        QTRY_COMPARE_WITH_TIMEOUT(m_answerer->questions.size(), asked + 1, 30'000);
        QTRY_VERIFY(!check->running());
        QVERIFY(UserDefaults::standard().boolean(SettingsKey::componentCheckDone));
    }

    // The mouse's back and forward buttons move in the panel's history and
    // never reach the page; other buttons do.
    void theMouseBackButtonGoesBackOutsideThePage()
    {
        QVERIFY(browserWindow());
        BrowserView *view = visit(QStringLiteral("/nav.html"));
        QVERIFY(view);
        BrowserModel &page = view->model();
        QTRY_COMPARE_WITH_TIMEOUT(page.title(), QStringLiteral("Prima"), 30'000);
        QTRY_VERIFY(!page.isLoading());
        QWidget *target = pageWidget(view);
        const QPoint middle = target->rect().center();
        const auto click = [target, middle](Qt::MouseButton button) {
            QTest::mousePress(target, button, {}, middle);
            QTest::mouseRelease(target, button, {}, middle);
        };
        // The page takes input once it has been drawn: click until it answers.
        for (int attempt = 0; attempt < 30 && !page.title().startsWith(QLatin1String("Seconda:")); ++attempt) {
            click(Qt::LeftButton);
            if (QTest::qWaitFor([&page] { return page.title().startsWith(QLatin1String("Seconda:")); }, 1000))
                break;
        }
        QVERIFY(page.title().startsWith(QLatin1String("Seconda:")));
        QTRY_VERIFY(page.canGoBack());
        const QString seen = page.title().mid(int(qstrlen("Seconda:")));
        QVERIFY2(seen.contains(QLatin1String("mousedown 0")), qPrintable(seen));

        click(Qt::BackButton);
        QTRY_COMPARE(page.title(), QStringLiteral("Tornata:") + seen);
        click(Qt::ForwardButton);
        QTRY_COMPARE(page.title(), QStringLiteral("Avanti:") + seen);
        // The page does see the other buttons.
        click(Qt::MiddleButton);
        QTRY_VERIFY2(page.title().startsWith(QLatin1String("Eventi:")) && page.title().contains(QLatin1String("mousedown 1")),
                     qPrintable(page.title()));
        QVERIFY(!page.title().contains(QLatin1String(" 3")) && !page.title().contains(QLatin1String(" 4")));
    }

    // A page that asks for a passkey brings up the sheet; its Safari import
    // reads the cookie file the user picks, and the site's cookie then goes
    // with the page and with the engine's requests.
    void theSafariImportSignsTheBrowserAndTheEngineIn()
    {
        QVERIFY(withEngine(true));
        QVERIFY(browserWindow());
        BrowserView *view = visit(QStringLiteral("/passkey.html"));
        QVERIFY(view);
        BrowserWindow *browser = firstBrowserWindow();
        QTRY_VERIFY_WITH_TIMEOUT(view->loginSheets()->passkeySheet(), 30'000);
        PasskeySheet *sheet = view->loginSheets()->passkeySheet();
        QTRY_VERIFY(sheet->isVisible());
        QCOMPARE(sheet->host(), m_siteHost);
        QVERIFY(sheet->importButton()->isVisible());
        QVERIFY(TestSupport::saveScreenshot(sheet, QStringLiteral("assembly-passkey-sheet-import.png")));

        m_site->clearRequests();
        QTest::mouseClick(sheet->importButton(), Qt::LeftButton);
        QTRY_VERIFY(sheet->fileDialog() && sheet->fileDialog()->isVisible());
        QFileDialog *dialog = sheet->fileDialog();
        dialog->selectFile(TestSupport::sourceDirectory() + QStringLiteral("/tests/ui/data/Cookies.binarycookies"));
        static_cast<QDialog *>(dialog)->accept();
        // One cookie of the site: the page loads again with it, the sheet goes.
        QTRY_VERIFY(!view->loginSheets()->passkeySheet());
        QTRY_VERIFY_WITH_TIMEOUT(!m_site->requestsFor("/passkey.html").isEmpty(), 30'000);
        QVERIFY(m_site->requestsFor("/passkey.html").constLast().header("cookie").contains("sessione=ok"));

        // Ctrl+N in the browser window: the add sheet opens on the clipboard's
        // address, and the engine analyses it with the site's cookie (through
        // the local server as its proxy: the site's name resolves only in the
        // web engine).
        UserDefaults::standard().setString(SettingsKey::proxy, m_site->urlText(QString()));
        const QString clip = siteAddress(QStringLiteral("/clip.mp4"));
        QGuiApplication::clipboard()->setText(clip);
        activate(*browser);
        QTest::keyClick(browser, Qt::Key_N, Qt::ControlModifier);
        QTRY_COMPARE(model().addSheetText(), std::optional<QString>(clip));
        QTRY_VERIFY(mainWindow().addSheet().dialog() && mainWindow().addSheet().dialog()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!m_site->requestsFor("/clip.mp4").isEmpty(), toolTimeout);
        for (const HttpRequest &request : m_site->requestsFor("/clip.mp4")) {
            const QByteArray cookies = request.header("cookie");
            QVERIFY2(cookies.contains("sessione=ok"), cookies.constData());
            QVERIFY(!cookies.contains("estraneo") && !cookies.contains("scaduto"));
        }
    }

    // The settings window answers the menus' keys (Ctrl+N opens the add
    // sheet) and closes with Ctrl+W and with Escape.
    void theSettingsWindowAnswersTheMenusKeys()
    {
        BrowserWindow *browser = browserWindow();
        QVERIFY(browser);
        activate(*browser);
        QTest::keyClick(browser, Qt::Key_Comma, Qt::ControlModifier);
        SettingsWindow &settings = m_app->settingsWindow();
        QTRY_VERIFY(settings.isVisible());

        QGuiApplication::clipboard()->clear();
        activate(settings);
        QTest::keyClick(&settings, Qt::Key_N, Qt::ControlModifier);
        QTRY_COMPARE(model().addSheetText(), std::optional<QString>(QString()));
        QTRY_VERIFY(mainWindow().addSheet().dialog() && mainWindow().addSheet().dialog()->isVisible());
        mainWindow().addSheet().dialog()->reject();
        QTRY_VERIFY(!model().addSheetText());

        activate(settings);
        QTest::keyClick(&settings, Qt::Key_W, Qt::ControlModifier);
        QTRY_VERIFY(!settings.isVisible());

        activate(mainWindow());
        QTest::keyClick(&mainWindow(), Qt::Key_Comma, Qt::ControlModifier);
        QTRY_VERIFY(settings.isVisible());
        activate(settings);
        QTest::keyClick(&settings, Qt::Key_Escape);
        QTRY_VERIFY(!settings.isVisible());
    }

    // "Scegli…" in the General pane asks for the folder in a dialog that
    // belongs to the settings window, which is in front again once it closes.
    void theFolderDialogBelongsToTheSettingsWindow()
    {
        SettingsWindow &settings = m_app->settingsWindow();
        SettingsRouter::shared().setTab(QString::fromLatin1(SettingsRouter::general));
        settings.showSettings();
        activate(settings);
        auto *pane = qobject_cast<GeneralPane *>(settings.pane(QString::fromLatin1(SettingsRouter::general)));
        QVERIFY(pane);
        QPointer<QWidget> parent;
        bool asked = false;
        QTimer waiter;
        connect(&waiter, &QTimer::timeout, &waiter, [&] {
            if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
                asked = true;
                parent = dialog->parentWidget();
                dialog->reject();
            }
        });
        waiter.start(10);
        pane->chooseButton()->click();
        waiter.stop();
        QVERIFY(asked);
        QCOMPARE(parent.data(), static_cast<QWidget *>(&settings));
        QTRY_VERIFY(settings.isActiveWindow());
        settings.close();
    }

    // The media-information window and the page-source window answer the
    // menus' keys too (Ctrl+, opens the settings).
    void theMediaInformationWindowAnswersTheMenusKeys()
    {
        QWidget *window = mediaInfoWindow();
        QVERIFY(window);
        QVERIFY(answersTheMenusKeys(*window));
    }

    void thePageSourceWindowAnswersTheMenusKeys()
    {
        PageSourceWindow *source = pageSourceWindow();
        QVERIFY(source);
        QVERIFY(answersTheMenusKeys(*source));
    }

    // While the add sheet is open the application's commands still work:
    // the sheet carries the menus and answers their keys. With a download
    // running, Ctrl+Q asks before quitting (and Mivelo stays, answered
    // "Annulla"), and Ctrl+Alt+P pauses the download.
    void theMenusWorkWhileTheAddSheetIsOpen()
    {
        // A download the site holds halfway.
        const QString clip = TestSupport::TestMedia::h264Mp4();
        HttpResponse held = HttpResponse::file(clip, "video/mp4");
        held.pauseAt = QFileInfo(clip).size() / 2;
        m_site->route(QStringLiteral("/held.mp4"), held);
        MediaCandidate candidate;
        candidate.title = QStringLiteral("Download trattenuto");
        candidate.pageURL = QUrl(m_site->urlText(QStringLiteral("/held.html")));
        candidate.mediaURL = QUrl(m_site->urlText(QStringLiteral("/held.mp4")));
        candidate.kind = MediaKind::direct;
        candidate.origin = MediaOrigin::html;
        model().downloads().addCandidates({candidate}, DownloadOptions::current(UserDefaults::standard()));
        DownloadItem *item = model().downloads().items().constFirst();
        QCOMPARE(item->title(), candidate.title);
        QTRY_VERIFY_WITH_TIMEOUT(item->state().is(DownloadState::downloading), 30'000);
        QCOMPARE(model().downloads().activeCount(), 1);

        QGuiApplication::clipboard()->clear();
        activate(mainWindow());
        QTest::keyClick(&mainWindow(), Qt::Key_N, Qt::ControlModifier);
        QTRY_VERIFY(mainWindow().addSheet().dialog() && mainWindow().addSheet().dialog()->isVisible());
        AddURLSheetDialog *sheet = mainWindow().addSheet().dialog();
        activate(*sheet);
        // The menus are in the sheet's own bar.
        auto *menuBar = sheet->findChild<QMenuBar *>();
        QVERIFY(menuBar && menuBar->isVisible());
        QStringList titles;
        for (const QAction *menu : menuBar->actions())
            titles << menu->text();
        QCOMPARE(titles, (QStringList{QStringLiteral("Mivelo"), QStringLiteral("File"), QStringLiteral("Download"),
                                      QStringLiteral("Browser")}));
        QVERIFY(TestSupport::saveScreenshot(sheet, QStringLiteral("assembly-add-sheet-menus.png")));

        const qsizetype asked = m_answerer->questions.size();
        QTest::keyClick(sheet, Qt::Key_Q, Qt::ControlModifier);
        QTRY_COMPARE(m_answerer->questions.size(), asked + 1);
        QVERIFY(!m_app->isTerminating());
        QVERIFY(sheet->isVisible());

        activate(*sheet);
        QTest::keyClick(sheet, Qt::Key_P, Qt::ControlModifier | Qt::AltModifier);
        QTRY_VERIFY(item->state().is(DownloadState::paused));
        QVERIFY(sheet->isVisible());
    }

    // A page handed over by a later start while the empty add sheet is open
    // (Ctrl+N) fills it; one handed over while the sheet is busy waits, kept
    // in the support folder, the sheet says so, and it opens the sheet once
    // this one closes.
    void handedOverPagesFillTheEmptySheetOrWait()
    {
        UserDefaults::standard().setBoolean(SettingsKey::analyzeBeforeDownload, true);
        QGuiApplication::clipboard()->clear();
        activate(mainWindow());
        QTest::keyClick(&mainWindow(), Qt::Key_N, Qt::ControlModifier);
        QTRY_VERIFY(mainWindow().addSheet().dialog() && mainWindow().addSheet().dialog()->isVisible());
        const QPointer<AddURLSheetDialog> dialog = mainWindow().addSheet().dialog();
        QVERIFY(dialog->addressField()->text().isEmpty());

        const QString first = m_site->urlText(QStringLiteral("/prima-pagina"));
        const QString second = m_site->urlText(QStringLiteral("/seconda-pagina"));
        const auto handOver = [this](const QString &page) {
            return m_app->requests().handle(InstanceRequest::opening({*HandOff::url(HandOff::Host::download, page)}));
        };
        QVERIFY(handOver(first).ok);
        QTRY_COMPARE(dialog->addressField()->text(), first);
        QVERIFY(dialog->isVisible());

        QVERIFY(handOver(second).ok);
        QTRY_VERIFY(dialog->waitingLabel()->isVisible());
        QCOMPARE(dialog->waitingLabel()->text(),
                 QStringLiteral("1 indirizzo in attesa: si apre quando chiudi questa finestra."));
        QCOMPARE(dialog->addressField()->text(), first);
        const QString store = QDir(supportDirectory()).filePath(QString::fromLatin1(AddressRouter::storeName));
        QCOMPARE(AddressRouter::readStore(store), (QStringList{first, second}));
        QVERIFY(TestSupport::saveScreenshot(dialog, QStringLiteral("assembly-add-sheet-waiting.png")));

        dialog->reject();
        QTRY_VERIFY(!dialog);
        QTRY_VERIFY(mainWindow().addSheet().dialog() && mainWindow().addSheet().dialog()->isVisible());
        QCOMPARE(mainWindow().addSheet().dialog()->addressField()->text(), second);
        QCOMPARE(AddressRouter::readStore(store), QStringList{second});
        mainWindow().addSheet().dialog()->reject();
        QTRY_VERIFY(!model().addSheetText());
        QVERIFY(!QFileInfo::exists(store));
    }

    // The page-source window, like every other, shows the required-update
    // view while an update is required.
    void thePageSourceWindowShowsTheRequiredUpdate()
    {
        PageSourceWindow *source = pageSourceWindow();
        QVERIFY(source);
        const auto covered = [](QWidget *window) {
            const auto *view = window->findChild<RequiredUpdateView *>();
            return view && view->isVisible();
        };
        QVERIFY(!covered(source));

        m_app->updateGate().setRequired(requiredUpdate());
        QTRY_VERIFY(covered(source));
        QVERIFY(TestSupport::saveScreenshot(source, QStringLiteral("assembly-page-source-required-update.png")));
        QTRY_VERIFY(mainWindow().findChild<RequiredUpdateView *>());
    }

    // So does the media-information window.
    void theMediaInformationWindowShowsTheRequiredUpdate()
    {
        QWidget *window = mediaInfoWindow();
        QVERIFY(window);
        const auto covered = [window] {
            const auto *view = window->findChild<RequiredUpdateView *>();
            return view && view->isVisible();
        };
        QVERIFY(!covered());

        m_app->updateGate().setRequired(requiredUpdate());
        QTRY_VERIFY(covered());
        QVERIFY(TestSupport::saveScreenshot(window, QStringLiteral("assembly-media-info-required-update.png")));
    }
};

int main(int argc, char *argv[])
{
    TestSupport::IsolatedEnvironment isolatedEnvironment;
    ApplicationAssembly::prepareProcess();
    QApplication app(argc, argv);
    ApplicationAssembly::prepareApplication(app);
    TestSupport::ExceptionsFailTheRow<TestApplicationAssembly> testObject;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&testObject, argc, argv);
}

#include "tst_ApplicationAssembly.moc"
