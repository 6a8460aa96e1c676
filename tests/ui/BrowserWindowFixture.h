#pragma once

#include "analysis/WebMediaSniffer.h"
#include "analysis/WebProfile.h"
#include "app/shell/AppModel.h"
#include "app/shell/AppModelFixture.h"
#include "app/updates/UpdateGate.h"
#include "app/shell/WindowActions.h"
#include "app/shell/WindowRestoration.h"
#include "base/ChoiceDialog.h"
#include "browser/BrowserLibrary.h"
#include "browser/BrowserModel.h"
#include "browser/BrowserPage.h"
#include "browser/BrowserWindows.h"
#include "browser/LoginCapture.h"
#include "model/Settings.h"
#include "platform/UserDefaults.h"
#include "queue/QueueFixture.h"
#include "support/Await.h"
#include "support/IsolatedEnvironment.h"
#include "support/HlsLadder.h"
#include "support/LoggingProxy.h"
#include "support/QuietUpkeep.h"
#include "support/Screenshots.h"
#include "support/TestCertificate.h"
#include "support/TestHttpServer.h"
#include "support/WebPages.h"
#include "support/TestMain.h"
#include "support/WebPageWatch.h"
#include "ui/browser/AddressBar.h"
#include "ui/browser/AddressField.h"
#include "ui/browser/AddressSuggestions.h"
#include "ui/browser/BrowserLoginSheets.h"
#include "ui/browser/BrowserStatusBar.h"
#include "ui/browser/BrowserTabBar.h"
#include "ui/browser/BrowserView.h"
#include "ui/browser/BrowserWebView.h"
#include "ui/browser/BrowserWindow.h"
#include "ui/browser/BrowserWindowOpener.h"
#include "ui/browser/FormatLine.h"
#include "ui/browser/FragmentRow.h"
#include "ui/browser/VideoBox.h"
#include "tools/ComponentCheck.h"
#include "tools/ToolUpkeep.h"
#include "ui/browser/MediaInspector.h"
#include "ui/browser/PageSourceWindow.h"
#include "ui/browser/PanelDivider.h"
#include "ui/browser/PasskeySheet.h"
#include "ui/browser/SaveLoginSheet.h"
#include "ui/browser/SlidingPanel.h"
#include "ui/browser/StartPage.h"
#include "ui/browser/WindowPageDialogs.h"
#include "ui/theme/ClampedLabel.h"
#include "ui/theme/DraculaButton.h"
#include "ui/theme/DraculaTheme.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDialog>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QWebEngineHistory>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTabBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <memory>
#include <optional>

using namespace std::chrono_literals;
using TestSupport::HttpResponse;
using TestSupport::TestHttpServer;

namespace BrowserWindowTest {

inline QString page(const QString &title, const QString &body)
{
    return QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                          "<body style='background:#fff'>%2</body></html>")
        .arg(title, body);
}

inline void shoot(QWidget &widget, const QString &name)
{
    TestSupport::saveScreenshot(&widget, name);
}

inline void dragGrip(QWidget *grip, int fromX, int toX)
{
    const QPoint start(grip->width() / 2, grip->height() / 2);
    const QPoint globalStart = grip->mapToGlobal(start);
    QMouseEvent press(QEvent::MouseButtonPress, start, globalStart, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grip, &press);
    Q_UNUSED(fromX);
    const QPoint to = start + QPoint(toX, 0);
    QMouseEvent move(QEvent::MouseMove, to, grip->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grip, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, grip->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(grip, &release);
}

// A script run in a page: whether it has ended, and its value then.
struct ScriptRun
{
    bool done = false;
    QVariant value;
};

inline std::shared_ptr<ScriptRun> runScript(QWebEnginePage *page, const QString &script)
{
    auto run = std::make_shared<ScriptRun>();
    page->runJavaScript(script, [run](const QVariant &value) {
        run->value = value;
        run->done = true;
    });
    return run;
}

// The text as a JavaScript string literal.
inline QString jsString(const QString &text)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

// A frame that runs what its page posts to it and posts the value back,
// which the page keeps as window.frameAnswer; window.frameReady once it
// listens.
inline QString answeringFrame()
{
    return QStringLiteral("<script>addEventListener('message', function (event) {"
                          " var value = (0, eval)(event.data);"
                          " parent.postMessage({ value: value === undefined ? null : value }, '*'); });"
                          " parent.postMessage('ready', '*');</script>");
}

inline QString framePage(const QString &title, const QString &frame)
{
    return page(title, frame + QStringLiteral("<script>addEventListener('message', function (event) {"
                                              " if (event.data === 'ready') window.frameReady = true;"
                                              " else window.frameAnswer = event.data.value; });</script>"));
}

// How long a wait on the web engine goes on. A machine with four times as
// much work as it has cores gives the engine's processes a fraction of a
// core each, and a step that takes a second alone may take a minute there:
// so a wait gives up only when the engine has shown no progress (none of
// the changes it listens to) for `quiet`, and in any case after `limit`,
// which stays well inside the function's own time. The waits that look
// again and again (qWaitFor, QTRY_*_WITH_TIMEOUT) at one step of the engine
// give it engineWaitMs.
inline constexpr int engineWaitMs = 90'000;

struct EnginePatience
{
    std::chrono::milliseconds quiet{engineWaitMs};
    std::chrono::milliseconds limit = 240s;
};

// Whether `holds` comes true, looked at again each time `sender` emits one
// of `changes`, each of which counts as progress; the event loop runs all
// the while. Waits through which the web engine has much to do are made
// this way, not with QTRY_* or qWaitFor: those sleep between passes of the
// event loop, and the browser side of the engine, whose work reaches the
// application as posted events and moves about one step each pass, then
// crawls (leaving a page of 40 frames takes some 20 seconds instead of half
// a second).
template<typename Sender, typename Change, typename Condition>
bool waitUntil(Condition holds, const Sender *sender, std::initializer_list<Change> changes,
               EnginePatience patience = {})
{
    if (holds())
        return true;
    QEventLoop loop;
    QTimer quiet;
    quiet.setSingleShot(true);
    QObject::connect(&quiet, &QTimer::timeout, &loop, &QEventLoop::quit);
    for (const Change change : changes) {
        QObject::connect(sender, change, &loop, [&] {
            if (holds())
                loop.quit();
            else
                quiet.start(patience.quiet);
        });
    }
    quiet.start(patience.quiet);
    QTimer::singleShot(patience.limit, &loop, &QEventLoop::quit);
    loop.exec();
    return holds();
}

// What a page's script gets from a dialog answered as cancelled.
inline void cancelledAnswers()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("alert") << "alert('ciao'); 'dopo'" << QVariant("dopo");
    QTest::newRow("confirm") << "confirm('sicuro?')" << QVariant(false);
    QTest::newRow("prompt") << "prompt('nome?', 'anna')" << QVariant();
}

// Whether the panel's page dialog shows over it.
inline bool dialogShows(const BrowserView &panel)
{
    return QTest::qWaitFor(
        [&] { return panel.pageDialogs()->alertDialog() && panel.pageDialogs()->alertDialog()->isVisible(); },
        engineWaitMs);
}

// Whether the page's dialog is a sheet over its own panel alone: inside the
// window, covering the panel, whose page and toolbar take no input while
// it shows; nothing blocks the window, its tabs or its other panels.
inline bool isSheetOverItsPanelAlone(const BrowserView &panel, const QDialog *sheet)
{
    const QWidget *window = panel.window();
    const auto *browser = qobject_cast<const BrowserWindow *>(window);
    return sheet && !sheet->isWindow() && sheet->parentWidget() == &panel && sheet->geometry() == panel.rect()
        && !panel.webView()->isEnabled() && !panel.toolbarRow()->isEnabled() && sheet->isEnabled()
        && QApplication::activeModalWidget() == nullptr && QGuiApplication::modalWindow() == nullptr
        && (!browser || browser->tabBar()->isEnabled());
}

inline QPushButton *buttonTitled(QWidget *dialog, const QString &text)
{
    for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// The widths a widget takes, as they come.
class WidthRecorder : public QObject
{
public:
    explicit WidthRecorder(QWidget *widget) { widget->installEventFilter(this); }
    QList<int> widths;

    bool between(int low, int high) const
    {
        return std::any_of(widths.begin(), widths.end(), [&](int width) { return width > low && width < high; });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            widths.append(static_cast<QWidget *>(watched)->width());
        return QObject::eventFilter(watched, event);
    }
};

} // namespace BrowserWindowTest

using namespace BrowserWindowTest;

// The fixture of the tests of browser windows with the real web engine
// against local servers: the pages they serve, the window's services, and
// the waits the tests share.
class BrowserWindowFixture : public QObject
{
protected:
    TestHttpServer m_server;
    // https with a certificate the engine is told to accept, and with one it
    // does not know.
    TestSupport::TestCertificate m_certificate = TestSupport::TestCertificate::make();
    TestSupport::TestCertificate m_unknownCertificate = TestSupport::TestCertificate::make();
    std::unique_ptr<TestHttpServer> m_secureServer;
    std::unique_ptr<TestHttpServer> m_unknownServer;
    // Accepts connections and never answers: a load that does not commit.
    QTcpServer m_silent;
    QList<QTcpSocket *> m_held;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<BrowserLibrary> m_library;
    const std::chrono::milliseconds m_slideDuration = SlidingPanel::duration();
    // Every window, model and page a row makes, and the renderer processes
    // of its pages: all of it has gone when the row has ended.
    TestSupport::WebPageWatch m_pages;

    BrowserView::Services services()
    {
        BrowserView::Services services{.defaults = *m_defaults};
        services.makeModel = [this] {
            auto model = std::make_unique<BrowserModel>(*m_library, WebProfile::shared());
            m_pages.follow(model.get());
            m_pages.followPage(model->page());
            return model;
        };
        return services;
    }

    static bool showsLoadedPage(const BrowserModel &model, const QUrl &url)
    {
        return model.hasPage() && !model.isLoading() && model.currentURL() == url && !model.title().isEmpty();
    }

    static bool waitForPage(BrowserModel &model, const QUrl &url)
    {
        return QTest::qWaitFor([&] { return showsLoadedPage(model, url); },
                               engineWaitMs);
    }

    // The same for a load that has much to end first (a page of many
    // frames to leave), waiting with the event loop running (waitUntil);
    // each step of the load is progress.
    static bool waitForLoad(BrowserModel &model, const QUrl &url)
    {
        return waitUntil([&] { return showsLoadedPage(model, url); }, &model,
                         {&BrowserModel::hasPageChanged, &BrowserModel::isLoadingChanged,
                          &BrowserModel::currentURLChanged, &BrowserModel::titleChanged,
                          &BrowserModel::estimatedProgressChanged});
    }

    // Answers the loads the silent server holds, from the one at `from`,
    // with this page.
    void answerHeldLoads(qsizetype from, const QString &html)
    {
        const QByteArray body = html.toUtf8();
        for (qsizetype i = from; i < m_held.size(); ++i) {
            m_held[i]->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "
                             + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            m_held[i]->flush();
        }
    }

    // Whether the engine works: the panel loads a page (its tab takes the
    // page's title) and the deep scan's invisible page finds the video
    // that its page's script adds.
    bool engineGoesOn(BrowserWindow &window, BrowserView &panel)
    {
        panel.model().go(m_server.urlText("/b.html"));
        if (!waitForPage(panel.model(), m_server.url("/b.html"))) {
            qWarning("the panel did not load its page");
            return false;
        }
        const int at = [&] {
            for (int i = 0; i < window.panelCount(); ++i) {
                if (window.panel(i) == &panel)
                    return i;
            }
            return -1;
        }();
        if (window.tabBar()->tabText(at) != QLatin1String("Pagina B")) {
            qWarning("the panel's tab is %s", qPrintable(window.tabBar()->tabText(at)));
            return false;
        }
        WebMediaSniffer::Timing timing;
        timing.loadPoll = 20ms;
        timing.collectPoll = 100ms;
        timing.settle = 300ms;
        timing.collectLimit = 1500ms;
        WebMediaSniffer sniffer;
        sniffer.setTiming(timing);
        const WebMediaSniffer::Result found = TestSupport::await(sniffer.sniff(m_server.url("/added.html"), 15.0));
        const bool video = std::any_of(found.media.begin(), found.media.end(), [](const SniffedMedia &media) {
            return media.url.path() == QLatin1String("/media/added.mp4");
        });
        if (!video)
            qWarning("the scan found %lld addresses, not the video", qlonglong(found.media.size()));
        return video;
    }

    // A window on a page of the server that has loaded and that its own
    // scripts have reported (the report empties the caught media); none
    // when that does not happen.
    std::unique_ptr<BrowserWindow> windowOnCommittedPage(const QString &path)
    {
        auto window = shownWindow();
        BrowserModel &model = window->currentPanel()->model();
        QSignalSpy committed(&model, &BrowserModel::navigationCommitted);
        model.go(m_server.urlText(path));
        if (!waitForPage(model, m_server.url(path))
            || !QTest::qWaitFor([&] { return committed.count() == 1; },
                                engineWaitMs))
            return nullptr;
        return window;
    }

    // A window of two panels, the first on a page of the server (`path`),
    // the second new, with the one of `front` in front; none when that does
    // not happen.
    std::unique_ptr<BrowserWindow> twoPanels(int front, const QString &path = QStringLiteral("/a.html"))
    {
        auto window = windowOnCommittedPage(path);
        if (!window)
            return nullptr;
        window->addPanel({});
        window->setCurrentIndex(front);
        BrowserView *behind = window->panel(1 - front);
        if (!QTest::qWaitFor([&] { return window->currentPanel()->isVisible() && !behind->isVisible(); }))
            return nullptr;
        return window;
    }

    // The status bar's source buttons, and the context menu's source items.
    static BrowserStatusBar::SourceActions sourceActions()
    {
        return {.show = [](BrowserModel &browser, bool current) { PageSourceWindow::open(&browser, current); },
                .save = [](BrowserModel &, bool) {}};
    }

    std::unique_ptr<BrowserWindow> shownWindow(const BrowserLaunch &launch = {},
                                               std::optional<BrowserView::Services> given = std::nullopt)
    {
        auto window = std::make_unique<BrowserWindow>(given ? *given : services());
        m_pages.follow(window.get());
        window->addPanel(launch);
        window->show();
        window->activateWindow();
        if (!QTest::qWaitForWindowExposed(window.get()))
            qWarning("the window was not exposed");
        return window;
    }


    void setUpServers()
    {
        // The engine takes the test's certificate (and no other unknown one).
        const QByteArray pin =
            QCryptographicHash::hash(m_certificate.certificate.publicKey().toDer(), QCryptographicHash::Sha256)
                .toBase64();
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--ignore-certificate-errors-spki-list=" + pin);
        m_secureServer = std::make_unique<TestHttpServer>(m_certificate.serverConfiguration());
        m_secureServer->route("/sicura.html", HttpResponse::html(page("Sicura", "<p>cifrata</p>")));
        // A page that allows no request to any other place.
        m_secureServer->route("/chiusa.html", HttpResponse::html(page("Chiusa", "<p>chiusa</p>"))
                                                  .withHeader("Content-Security-Policy",
                                                              "default-src 'none'; script-src 'unsafe-inline'"));
        m_unknownServer = std::make_unique<TestHttpServer>(m_unknownCertificate.serverConfiguration());
        m_unknownServer->route("/ignota.html", HttpResponse::html(page("Ignota", "<p>?</p>")));
        DraculaTheme::apply(*qApp);
        AddressField::setEndEditingDelay(60ms);
        BrowserView::setAddressFocusDelay(50ms);
        m_server.route("/a.html", HttpResponse::html(page("Pagina A", "<p>A</p><a href='/b.html'>B</a>")));
        m_server.route("/b.html", HttpResponse::html(page("Pagina B", "<p>B</p>")));
        m_server.route("/via-b", HttpResponse::redirect("/b.html"));
        // A page that forbids synchronous requests, and pages whose frame has
        // no origin of its own.
        m_server.route("/nosync.html", HttpResponse::html(page("Senza richieste sincrone", "<p>N</p>"))
                                           .withHeader("Permissions-Policy", "sync-xhr=()"));
        m_server.route("/sandboxed.html",
                       HttpResponse::html(framePage("Riquadro isolato",
                                                    QStringLiteral("<iframe sandbox='allow-scripts allow-modals' "
                                                                   "srcdoc=\"%1\"></iframe>")
                                                        .arg(answeringFrame().toHtmlEscaped()))));
        m_server.route("/dataframe.html",
                       HttpResponse::html(framePage("Riquadro data",
                                                    QStringLiteral("<iframe src=\"data:text/html,%1\"></iframe>")
                                                        .arg(QString::fromLatin1(
                                                            QUrl::toPercentEncoding(answeringFrame()))))));
        m_server.route("/added.html", HttpResponse::html(page("Video aggiunto", R"(<script>
            setTimeout(function () {
                var video = document.createElement('video');
                video.src = '/media/added.mp4';
                document.body.appendChild(video);
            }, 100);
            </script>)")));
        m_server.route("/media/added.mp4", HttpResponse::bytes(QByteArray(4096, 'v'), "video/mp4"));
        m_server.route("/long.html",
                       HttpResponse::html(page("Lunga", QStringLiteral("<p>riga</p>").repeated(400))));
        m_server.route("/drip.html", HttpResponse::html(page("Lenta", QString(40000, u'x'))).dripping(1000, 150ms));
        TestSupport::routeHlsLadder(m_server);
        m_server.route("/player.html", HttpResponse::html(page("Lettore", R"(<video id="v"></video><script>
            (async function () {
                await fetch('/hls/master.m3u8');
                await fetch('/hls/v720.m3u8');
            })();
            </script>)")));
        QVERIFY(m_silent.listen(QHostAddress::LocalHost));
        connect(&m_silent, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_silent.nextPendingConnection())
                m_held.append(socket);
        });
    }

    void setUpEach()
    {
        BrowserWindows::reset();
        m_dir = std::make_unique<QTemporaryDir>();
        m_defaults = std::make_unique<UserDefaults>(m_dir->filePath("defaults.conf"));
        m_library = std::make_unique<BrowserLibrary>(m_dir->path(), *m_defaults, QString());
    }

    // Ends what the row made, whether it passed or not: its windows close
    // (the hidden ones too), the loads the silent server holds are let go,
    // and the row ends once its windows, models and pages have gone and the
    // renderer processes of its pages have ended.
    void tearDownEach()
    {
        SlidingPanel::setDuration(m_slideDuration);
        QApplication::closeAllWindows();
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (const QPointer<QWidget> window : windows) {
            if (window && window->testAttribute(Qt::WA_DeleteOnClose))
                window->close();
        }
        for (QTcpSocket *held : std::exchange(m_held, {})) {
            held->abort();
            held->deleteLater();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const bool gone = m_pages.waitUntilGone();
        m_library.reset();
        m_defaults.reset();
        m_dir.reset();
        QVERIFY2(gone, "the row's windows and pages did not all go");
    }
};
