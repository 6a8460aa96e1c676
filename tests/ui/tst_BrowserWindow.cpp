// test-options: gui web timeout=300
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
#include "support/IsolatedEnvironment.h"
#include "support/HlsLadder.h"
#include "support/QuietUpkeep.h"
#include "support/Screenshots.h"
#include "support/TestHttpServer.h"
#include "support/TestMain.h"
#include "ui/browser/AddressBar.h"
#include "ui/browser/AddressField.h"
#include "ui/browser/AddressSuggestions.h"
#include "ui/browser/BrowserLoginSheets.h"
#include "ui/browser/BrowserStatusBar.h"
#include "ui/browser/BrowserView.h"
#include "ui/browser/BrowserWebView.h"
#include "ui/browser/BrowserWindow.h"
#include "ui/browser/BrowserWindowOpener.h"
#include "ui/browser/FormatLine.h"
#include "ui/browser/VideoBox.h"
#include "tools/ComponentCheck.h"
#include "tools/ToolUpkeep.h"
#include "ui/browser/MediaInspector.h"
#include "ui/browser/PanelDivider.h"
#include "ui/browser/PasskeySheet.h"
#include "ui/browser/SaveLoginSheet.h"
#include "ui/browser/SlidingPanel.h"
#include "ui/browser/StartPage.h"
#include "ui/theme/DraculaButton.h"
#include "ui/theme/DraculaTheme.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTabBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <memory>

using namespace std::chrono_literals;
using TestSupport::HttpResponse;
using TestSupport::TestHttpServer;

namespace {

QString page(const QString &title, const QString &body)
{
    return QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                          "<body style='background:#fff'>%2</body></html>")
        .arg(title, body);
}

void shoot(QWidget &widget, const QString &name)
{
    TestSupport::saveScreenshot(&widget, name);
}

void dragGrip(QWidget *grip, int fromX, int toX)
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

} // namespace

// Browser windows with the real web engine against a local server: the
// start page, the address field and its suggestions, the address shown
// while a load is pending, the star across windows, the status bar, the
// divider, new panels, and screenshots.
class TestBrowserWindow : public QObject
{
    Q_OBJECT

    TestHttpServer m_server;
    // Accepts connections and never answers: a load that does not commit.
    QTcpServer m_silent;
    QList<QTcpSocket *> m_held;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<BrowserLibrary> m_library;
    const std::chrono::milliseconds m_slideDuration = SlidingPanel::duration();

    BrowserView::Services services()
    {
        BrowserView::Services services{.defaults = *m_defaults};
        services.makeModel = [this] { return std::make_unique<BrowserModel>(*m_library, WebProfile::shared()); };
        return services;
    }

    static bool waitForPage(BrowserModel &model, const QUrl &url)
    {
        return QTest::qWaitFor(
            [&] { return model.hasPage() && !model.isLoading() && model.currentURL() == url && !model.title().isEmpty(); },
            20000);
    }

    std::unique_ptr<BrowserWindow> shownWindow(const BrowserLaunch &launch = {})
    {
        auto window = std::make_unique<BrowserWindow>(services());
        window->addPanel(launch);
        window->show();
        window->activateWindow();
        if (!QTest::qWaitForWindowExposed(window.get()))
            qWarning("the window was not exposed");
        return window;
    }

private slots:
    void initTestCase()
    {
        DraculaTheme::apply(*qApp);
        AddressField::setEndEditingDelay(60ms);
        BrowserView::setAddressFocusDelay(50ms);
        m_server.route("/a.html", HttpResponse::html(page("Pagina A", "<p>A</p><a href='/b.html'>B</a>")));
        m_server.route("/b.html", HttpResponse::html(page("Pagina B", "<p>B</p>")));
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

    void init()
    {
        BrowserWindows::reset();
        m_dir = std::make_unique<QTemporaryDir>();
        m_defaults = std::make_unique<UserDefaults>(m_dir->filePath("defaults.conf"));
        m_library = std::make_unique<BrowserLibrary>(m_dir->path(), *m_defaults, QString());
    }

    void cleanup()
    {
        SlidingPanel::setDuration(m_slideDuration);
        QApplication::closeAllWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_library.reset();
        m_defaults.reset();
        m_dir.reset();
    }

    void aSentLoginAsksOverTheWindow()
    {
        auto window = shownWindow();
        BrowserView *view = window->currentPanel();
        LoginCapture &logins = *view->model().logins();
        QSignalSpy prompts(&logins, &LoginCapture::savePromptChanged);
        logins.didReceiveScriptMessage(
            QStringLiteral("miveloLogin"),
            QJsonObject{{"kind", "login"}, {"frameOrigin", "https://example.com"}, {"mainFrame", "1"},
                        {"username", "anna"}, {"password", "segreta"}});
        QTRY_COMPARE(prompts.size(), 1);
        SaveLoginSheet *sheet = view->loginSheets()->saveSheet();
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->isVisible());
        QCOMPARE(sheet->window()->parentWidget()->window(), window.get());
        QCOMPARE(sheet->titleText(), QStringLiteral("Salvare la password per example.com?"));
        sheet->notNowButton()->click();
        QVERIFY(!logins.savePrompt());
    }

    void aFailedPasskeyRequestExplainsItselfOverTheWindow()
    {
        // The page asks for a passkey the way sites do; the built-in browser
        // cannot give one, so the request fails and the window explains why.
        m_server.route("/passkey.html", HttpResponse::html(page("Accesso", R"(<script>
            function ask() {
                return navigator.credentials.get({ publicKey: { challenge: new Uint8Array(16), timeout: 2000,
                                                                userVerification: 'preferred' } })
                    .catch(function (e) { document.title = 'Rifiutata ' + e.name; });
            }
            ask();
            </script>)")));
        BrowserLaunch launch;
        launch.url = m_server.url("/passkey.html");
        auto window = shownWindow(launch);
        BrowserView *view = window->currentPanel();
        BrowserModel &model = view->model();
        QTRY_VERIFY_WITH_TIMEOUT(model.passkeyPrompt(), 20000);
        QCOMPARE(model.passkeyPrompt()->host, QStringLiteral("127.0.0.1"));
        QTRY_VERIFY(view->loginSheets()->passkeySheet());
        PasskeySheet *sheet = view->loginSheets()->passkeySheet();
        QTRY_VERIFY(sheet->isVisible());
        QCOMPARE(sheet->parentWidget()->window(), window.get());
        QCOMPARE(sheet->host(), QStringLiteral("127.0.0.1"));
        QVERIFY(sheet->openButton()->isEnabled());
        shoot(*sheet, "browser-passkey-sheet.png");

        // Closing the sheet clears the prompt; the same site asking again
        // only brings the note back, not the sheet.
        sheet->closeButton()->click();
        QVERIFY(!model.passkeyPrompt());
        QTRY_VERIFY(!view->loginSheets()->passkeySheet());
        QTest::qWait(1100);
        model.page()->runJavaScript(QStringLiteral("ask()"));
        QTRY_VERIFY_WITH_TIMEOUT(model.title().startsWith(QLatin1String("Rifiutata")), 10000);
        QTRY_COMPARE(model.statusNote(), std::optional<QString>(BrowserModel::passkeyNote()));
        QVERIFY(!model.passkeyPrompt());
        QVERIFY(!view->loginSheets()->passkeySheet());
    }

    void emptyPanelShowsStartPageAndTakesTheFocus()
    {
        auto window = shownWindow();
        BrowserView *view = window->currentPanel();
        QVERIFY(view);
        QCOMPARE(window->windowTitle(), QStringLiteral("Nuovo pannello"));
        QVERIFY(view->startPage()->isVisible());
        QVERIFY(!view->webView()->isVisible());
        QVERIFY(!view->backButton()->isEnabled());
        QVERIFY(!view->forwardButton()->isEnabled());
        QVERIFY(!view->startPageButton()->isEnabled());
        // Nothing to reload or star yet; the sign is the magnifying glass.
        QVERIFY(!view->addressBar()->starButton()->isVisible());
        QVERIFY(!view->addressBar()->reloadButton()->isVisible());
        QTRY_VERIFY(view->addressBar()->field()->hasFocus());
        // One panel: no tab bar.
        QVERIFY(!window->tabBar()->isVisible());
        // Only the closing note and the empty state: no section headers.
        const QStringList texts = view->startPage()->texts();
        QVERIFY(texts.contains("Apri una pagina con un video"));
        QVERIFY(!texts.contains("Preferiti"));
        QVERIFY(!texts.contains("Visitati di recente"));
        QVERIFY(view->inspector()->isVisible());
        QCOMPARE(view->inspector()->state(), MediaInspector::State::empty);
        // No page: the analyse button is not offered.
        QVERIFY(!view->inspector()->analyzeButton()->isVisible());
        shoot(*window, "browser-start-empty.png");
    }

    void launchAddressLoadsAndFollowsThePage()
    {
        BrowserLaunch launch;
        launch.url = m_server.url("/a.html");
        auto window = shownWindow(launch);
        BrowserView *view = window->currentPanel();
        QSignalSpy launches(view, &BrowserView::launchChanged);
        QVERIFY(waitForPage(view->model(), m_server.url("/a.html")));
        QTRY_COMPARE(window->windowTitle(), QStringLiteral("Pagina A"));
        QVERIFY(view->webView()->isVisible());
        QVERIFY(view->startPageButton()->isEnabled());
        QCOMPARE(view->addressBar()->field()->text(), m_server.urlText("/a.html"));
        // An http page: the warning sign, not the padlock.
        QCOMPARE(view->addressBar()->connectionButton()->toolTip(), QStringLiteral("Connessione non sicura"));
        QVERIFY(view->addressBar()->starButton()->isVisible());
        QVERIFY(view->addressBar()->reloadButton()->isVisible());
        // Typing hides the page's buttons; with no suggestion to close,
        // Escape puts the page's address back at once.
        AddressField *field = view->addressBar()->field();
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClicks(field, "zzz qq");
        QVERIFY(view->model().isEditingAddress());
        QVERIFY(!view->addressBar()->starButton()->isVisible());
        QVERIFY(!view->addressBar()->reloadButton()->isVisible());
        QVERIFY(view->addressBar()->connectionButton()->toolTip().isEmpty());
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(!view->model().isEditingAddress());
        QCOMPARE(field->text(), m_server.urlText("/a.html"));
        QVERIFY(view->addressBar()->starButton()->isVisible());

        view->model().go(m_server.urlText("/b.html"));
        QVERIFY(waitForPage(view->model(), m_server.url("/b.html")));
        QTRY_COMPARE(view->launch().url, std::optional<QUrl>(m_server.url("/b.html")));
        QVERIFY(!launches.isEmpty());
        QCOMPARE(launches.last().first().value<BrowserLaunch>().url, std::optional<QUrl>(m_server.url("/b.html")));
        QVERIFY(view->backButton()->isEnabled());
        QCOMPARE(view->launch().id, launches.last().first().value<BrowserLaunch>().id);
    }

    void suggestionsWalkAndEscapeTwice()
    {
        m_library->recordVisit(m_server.url("/a.html"), "Pagina A");
        m_library->recordVisit(m_server.url("/b.html"), "Pagina B");
        auto window = shownWindow();
        BrowserView *view = window->currentPanel();
        AddressField *field = view->addressBar()->field();
        QTRY_VERIFY(field->hasFocus());
        BrowserModel &model = view->model();

        QTest::keyClicks(field, "127");
        QVERIFY(model.isEditingAddress());
        QCOMPARE(model.typedAddress(), QStringLiteral("127"));
        QCOMPARE(model.suggestions().size(), 2);
        QTRY_VERIFY(view->suggestions()->isVisible());
        QCOMPARE(view->suggestions()->rows().size(), 2);
        QCOMPARE(view->suggestions()->width(), view->addressBar()->width() + 24);
        // The host is completed inline, its added part selected.
        const QString host = QStringLiteral("127.0.0.1:%1").arg(m_server.port());
        QCOMPARE(field->text(), host);
        QCOMPARE(field->selectedText(), host.mid(3));
        QCOMPARE(model.addressText(), host);
        shoot(*window, "browser-suggestions.png");

        // ↓ selects the first suggestion and puts its address in the field.
        QTest::keyClick(field, Qt::Key_Down);
        QCOMPARE(model.selectedSuggestion(), std::optional<int>(0));
        const QString first = model.suggestions().first().url.toString(QUrl::FullyEncoded);
        QCOMPARE(field->text(), first);
        QCOMPARE(field->cursorPosition(), int(first.size()));
        QVERIFY(!field->hasSelectedText());
        // ↑ from the first row brings back the text as typed.
        QTest::keyClick(field, Qt::Key_Up);
        QCOMPARE(model.selectedSuggestion(), std::optional<int>());
        QCOMPARE(field->text(), QStringLiteral("127"));
        QTest::keyClick(field, Qt::Key_Down);

        // The first Escape closes the list and keeps the text.
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(model.suggestions().isEmpty());
        QVERIFY(!view->suggestions()->isVisible());
        QCOMPARE(field->text(), first);
        QVERIFY(model.isEditingAddress());
        // The second puts the address back (none: no page) and leaves.
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(!model.isEditingAddress());
        QCOMPARE(field->text(), QString());

        // Backspace over the completed part offers no completion at once.
        field->setFocus();
        QTest::keyClicks(field, "127");
        QCOMPARE(field->text(), host);
        QTest::keyClick(field, Qt::Key_Backspace);
        QCOMPARE(field->text(), QStringLiteral("127"));
        QTest::keyClicks(field, ".");
        QCOMPARE(field->text(), host);
    }

    void returnShowsTheAddressBeingLoaded()
    {
        auto window = shownWindow();
        BrowserView *view = window->currentPanel();
        BrowserModel &model = view->model();
        QSignalSpy committed(&model, &BrowserModel::navigationCommitted);
        model.go(m_server.urlText("/a.html"));
        QVERIFY(waitForPage(model, m_server.url("/a.html")));
        // The page's own scripts have reported it.
        QTRY_COMPARE(committed.count(), 1);
        AddressField *field = view->addressBar()->field();
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());

        const QString silent = QStringLiteral("http://127.0.0.1:%1/slow").arg(m_silent.serverPort());
        field->selectAll();
        QTest::keyClicks(field, silent);
        QCOMPARE(field->text(), silent);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(model.pendingLoad(), std::optional<QUrl>(QUrl(silent)));
        // Past the end of the editing: the old page is still shown, the
        // field names the one that is coming.
        QTest::qWait(int(AddressField::endEditingDelay().count()) * 4);
        QVERIFY(model.pendingLoad());
        QCOMPARE(model.currentURL(), std::optional<QUrl>(m_server.url("/a.html")));
        QVERIFY(!model.isEditingAddress());
        QCOMPARE(field->text(), silent);
        QCOMPARE(model.addressText(), silent);
        model.page()->triggerAction(QWebEnginePage::Stop);
    }

    void starFollowsTheLibraryInEveryWindow()
    {
        BrowserLaunch launch;
        launch.url = m_server.url("/a.html");
        auto first = shownWindow(launch);
        auto second = shownWindow(launch);
        BrowserView *one = first->currentPanel();
        BrowserView *two = second->currentPanel();
        QVERIFY(waitForPage(one->model(), m_server.url("/a.html")));
        QVERIFY(waitForPage(two->model(), m_server.url("/a.html")));
        QCOMPARE(two->addressBar()->starButton()->toolTip(), QStringLiteral("Aggiungi ai preferiti (Ctrl+D)"));

        one->addressBar()->starButton()->click();
        QVERIFY(m_library->isFavorite(m_server.url("/a.html")));
        // At once, without waiting for anything.
        QCOMPARE(two->addressBar()->starButton()->toolTip(), QStringLiteral("Togli dai preferiti (Ctrl+D)"));
        QCOMPARE(one->addressBar()->starButton()->toolTip(), QStringLiteral("Togli dai preferiti (Ctrl+D)"));

        two->addressBar()->starButton()->click();
        QVERIFY(!m_library->isFavorite(m_server.url("/a.html")));
        QCOMPARE(one->addressBar()->starButton()->toolTip(), QStringLiteral("Aggiungi ai preferiti (Ctrl+D)"));
    }

    void statusBarShowsTheLoadingText()
    {
        auto window = shownWindow();
        BrowserView *view = window->currentPanel();
        view->model().go(m_server.urlText("/drip.html"));
        const QString prefix = QString::fromUtf8("Caricamento di 127.0.0.1…");
        QTRY_VERIFY_WITH_TIMEOUT(view->statusBar()->statusText().startsWith(prefix), 10000);
        QVERIFY(view->statusBar()->statusText().endsWith(QStringLiteral(" %")));
        // The progress line comes in while the page loads.
        AddressBar *bar = view->addressBar();
        QTRY_COMPARE(bar->progressOpacity(), 1.0);
        QVERIFY(bar->drawnProgress() >= 0.04 && bar->drawnProgress() < 1.0);
        // A note hides the loading text.
        view->model().setStatusNote(QStringLiteral("Nota"), true, 5);
        QCOMPARE(view->statusBar()->statusText(), QStringLiteral("Nota"));
        QTRY_VERIFY_WITH_TIMEOUT(!view->model().isLoading(), 20000);
        view->model().setStatusNote(QStringLiteral("Nota"), false, 0);
        QTRY_COMPARE(view->statusBar()->statusText(), QString());
        // And fades out at the end, drawn to its full length.
        QTRY_COMPARE(bar->progressOpacity(), 0.0);
        QCOMPARE(bar->drawnProgress(), 1.0);
    }

    void dividerKeepsThePanelWithinItsRange()
    {
        auto window = shownWindow();
        BrowserView *view = window->currentPanel();
        QWidget *grip = view->divider()->grip();
        QVERIFY(grip->isVisible());
        QCOMPARE(grip->width(), PanelDivider::gripWidth);
        QCOMPARE(view->panelWidth(), 380.0);

        dragGrip(grip, 0, -100);
        QCOMPARE(m_defaults->real(BrowserView::panelWidthKey), 480.0);
        QTRY_COMPARE(view->inspector()->width(), 480);
        // The second drag starts where the first one left.
        dragGrip(grip, 0, -300);
        QCOMPARE(m_defaults->real(BrowserView::panelWidthKey), 560.0);
        dragGrip(grip, 0, 600);
        QCOMPARE(m_defaults->real(BrowserView::panelWidthKey), 280.0);
        QTRY_COMPARE(view->inspector()->width(), 280);

        // Another window follows the stored width.
        auto other = shownWindow();
        dragGrip(view->divider()->grip(), 0, -120);
        QTRY_COMPARE(other->currentPanel()->inspector()->maximumWidth(), 400);

        // The toggle slides the panel out and hides its divider at once.
        SlidingPanel *holder = view->inspectorHolder();
        const int full = holder->width();
        QCOMPARE(full, 400);
        auto slide = std::make_unique<WidthRecorder>(holder);
        view->inspectorButton()->click();
        QVERIFY(!grip->isVisible());
        QVERIFY(holder->isSliding());
        QTRY_VERIFY(!view->inspector()->isVisible());
        QCOMPARE(holder->width(), 0);
        QVERIFY(slide->between(0, full));
        // The panel keeps its width while it slides: it is cut, not squeezed.
        QCOMPARE(view->inspector()->width(), full);
        QVERIFY(!view->showsInspector());
        // And in again.
        slide = std::make_unique<WidthRecorder>(holder);
        view->inspectorButton()->click();
        QVERIFY(view->inspector()->isVisible());
        QVERIFY(grip->isVisible());
        QTRY_VERIFY(!holder->isSliding());
        QCOMPARE(holder->width(), full);
        QVERIFY(slide->between(0, full));
        // Turned round midway, it goes back from where it was (a slow slide,
        // so that a busy machine still turns it round midway).
        SlidingPanel::setDuration(3s);
        view->inspectorButton()->click();
        QTRY_VERIFY(holder->width() < full - 50);
        slide = std::make_unique<WidthRecorder>(holder);
        view->inspectorButton()->click();
        QTRY_VERIFY(!holder->isSliding());
        QCOMPARE(holder->width(), full);
        QVERIFY(!slide->widths.isEmpty());
        QVERIFY(!slide->widths.contains(0));
        QVERIFY(view->inspector()->isVisible());
    }

    void ctrlTOpensAPanelAndTheOpenerJoinsTheFrontWindow()
    {
        BrowserWindowOpener opener(services());
        opener.openBrowser(std::nullopt, false);
        QCOMPARE(opener.windows().size(), 1);
        BrowserWindow *window = opener.windows().first();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QCOMPARE(window->panelCount(), 1);

        QTest::keyClick(window->currentPanel()->addressBar()->field(), Qt::Key_T, Qt::ControlModifier);
        QCOMPARE(window->panelCount(), 2);
        QVERIFY(window->tabBar()->isVisible());
        QCOMPARE(window->tabBar()->currentIndex(), 1);
        QCOMPARE(window->tabBar()->tabText(1), QStringLiteral("Nuovo pannello"));

        // "Nuovo pannello" through the opener joins the front window too.
        window->currentPanel()->newPanelButton()->click();
        QCOMPARE(opener.windows().size(), 1);
        QCOMPARE(window->panelCount(), 3);
        // A new window stands on its own.
        opener.openBrowser(m_server.url("/a.html"), false);
        QCOMPARE(opener.windows().size(), 2);
        BrowserWindow *second = opener.windows().last();
        QVERIFY(waitForPage(second->currentPanel()->model(), m_server.url("/a.html")));
        QTRY_COMPARE(second->windowTitle(), QStringLiteral("Pagina A"));

        // Closing a panel keeps the window; the last one closes it.
        QSignalSpy destroyed(second, &QObject::destroyed);
        window->closePanel(0);
        QCOMPARE(window->panelCount(), 2);
        second->closePanel(0);
        QTRY_COMPARE(destroyed.count(), 1);
        QCOMPARE(opener.windows().size(), 1);
    }

    void aWindowComesBackWithAllItsPanels()
    {
        BrowserWindowOpener opener(services());
        opener.openBrowser(m_server.url("/a.html"), false);
        BrowserWindow *window = opener.windows().first();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        BrowserLaunch second;
        second.url = m_server.url("/b.html");
        window->addPanel(second);
        window->addPanel({});
        window->setCurrentIndex(1);
        QVERIFY(waitForPage(window->currentPanel()->model(), m_server.url("/b.html")));

        const QList<WindowRestoration::Window> records = opener.openWindows();
        QCOMPARE(records.size(), 1);
        const WindowRestoration::Window record = records.first();
        QCOMPARE(record.panels, QStringList({m_server.urlText("/a.html"), m_server.urlText("/b.html"), QString()}));
        QCOMPARE(record.currentPanel, 1);
        QCOMPARE(record.value, m_server.urlText("/b.html"));
        QVERIFY(WindowRestoration::isRestorable(record));

        window->close();
        QTRY_COMPARE(opener.windows().size(), 0);
        opener.restoreWindow(record);
        QCOMPARE(opener.windows().size(), 1);
        BrowserWindow *restored = opener.windows().first();
        QCOMPARE(restored->panelCount(), 3);
        QCOMPARE(restored->currentIndex(), 1);
        QCOMPARE(restored->panel(0)->launch().url, std::optional<QUrl>(m_server.url("/a.html")));
        QCOMPARE(restored->panel(2)->launch().url, std::nullopt);
        QVERIFY(waitForPage(restored->currentPanel()->model(), m_server.url("/b.html")));
        QTRY_COMPARE(restored->windowTitle(), QStringLiteral("Pagina B"));
        QVERIFY(restored->tabBar()->isVisible());
    }

    void mediaPanelListsTheVideoAndQueuesAFormat()
    {
        QueueTest::Queue queue;
        queue.defaults->setBoolean(SettingsKey::analyzeBeforeDownload, false);
        DownloadManager &manager = queue.make();
        TestSupport::QuietUpkeep upkeep;
        UpdateGate gate;
        WindowActions windows;
        AppModel app(AppTest::collaborators(queue, upkeep, gate, windows));
        BrowserView::Services services = this->services();
        services.app = &app;
        BrowserWindow window(services);
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        BrowserLaunch launch;
        launch.url = m_server.url("/player.html");
        window.addPanel(launch);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        BrowserView *view = window.currentPanel();
        MediaInspector *inspector = view->inspector();

        const auto formatsShown = [inspector] {
            return inspector->videoBoxes().size() == 1 && inspector->videoBoxes().first()->lines().size() == 5;
        };
        QTRY_VERIFY_WITH_TIMEOUT(formatsShown(), 30000);
        QCOMPARE(inspector->state(), MediaInspector::State::list);
        VideoBox *box = inspector->videoBoxes().first();
        if (!view->model().groups().first().name)
            QCOMPARE(box->name(), QStringLiteral("Video 1"));
        const QList<FormatLine *> lines = box->lines();
        QCOMPARE(FormatLine::title(lines[0]->format()), QString::fromUtf8("Qualità migliore"));
        QVERIFY(lines[0]->format().recommended);
        QVERIFY(lines[0]->findChild<QLabel *>("recommendedBadge"));
        QCOMPARE(lines[0]->findChild<QLabel *>("recommendedBadge")->text(), QStringLiteral("Consigliato"));
        int qualities = 0;
        FormatLine *line480 = nullptr;
        for (FormatLine *line : lines) {
            if (line->format().kind == VideoFormat::Kind::quality) {
                ++qualities;
                if (line->format().height == 480)
                    line480 = line;
            }
        }
        QCOMPARE(qualities, 3);
        QVERIFY(line480);
        QCOMPARE(FormatLine::title(lines.last()->format()), QStringLiteral("Solo audio"));
        QTRY_COMPARE(view->statusBar()->statusText(), QStringLiteral("1 video trovati nella pagina"));
        shoot(window, "browser-window-panel.png");

        // A click queues the download of that quality of the master.
        line480->downloadButton()->click();
        QCOMPARE(manager.items().size(), 1);
        DownloadItem *item = manager.items().first();
        QVERIFY(item->candidate());
        QCOMPARE(item->candidate()->mediaURL, m_server.url("/hls/master.m3u8"));
        QCOMPARE(item->options().formatID, std::optional<QString>(QStringLiteral("height:480")));
        // The check mark, then the arrow again.
        QVERIFY(line480->isAdded());
        QVERIFY(!line480->downloadButton()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!line480->isAdded(), 15000); // a loaded machine may be slow to fire the timer

        // "Svuota" empties the list: the empty state, the count gone.
        view->inspector()->findChild<QToolButton *>("clearMedia")->click();
        QCOMPARE(inspector->state(), MediaInspector::State::empty);
        QCOMPARE(view->statusBar()->statusText(), QString());
        for (DownloadItem *queued : manager.items())
            manager.cancel(queued);
    }

    void startPageListsTilesAndOpensThem()
    {
        const QUrl a = m_server.url("/a.html");
        const QUrl b = m_server.url("/b.html");
        m_library->toggleFavorite(QUrl("https://uno.example.com/serie/1"), "Serie");
        m_library->toggleFavorite(QUrl("https://due.example.com/serie/2"), "Serie");
        m_library->recordVisit(a, "Pagina A");
        m_library->recordVisit(b, "Pagina B");
        auto window = shownWindow();
        BrowserView *view = window->currentPanel();
        StartPage *start = view->startPage();
        QTRY_COMPARE(start->favoriteTiles().size(), 2);
        QCOMPARE(start->recentTiles().size(), 2);
        const QStringList texts = start->texts();
        QVERIFY(texts.contains("Preferiti"));
        QVERIFY(texts.contains("Visitati di recente"));
        QVERIFY(texts.contains("Cancella"));
        QVERIFY(!texts.contains("Apri una pagina con un video"));
        // Two favourites named alike both get a second line.
        QVERIFY(start->favoriteTiles()[0]->hint().has_value());
        QVERIFY(start->favoriteTiles()[1]->hint().has_value());
        QVERIFY(!start->recentTiles()[0]->hint().has_value());
        // The remove button: recent tiles only, while hovered.
        QCOMPARE(start->favoriteTiles()[0]->removeButton(), nullptr);
        SiteTile *recent = start->recentTiles()[0];
        QVERIFY(!recent->removeButton()->isVisible());
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), recent->mapToGlobal(QPointF(10, 10)));
        QApplication::sendEvent(recent, &enter);
        QVERIFY(recent->removeButton()->isVisible());
        shoot(*window, "browser-start-page.png");

        // A favourite dropped on another favourite takes its place; a drop
        // on a recent tile, or of an address that is no favourite, is refused.
        const QList<BrowserLibrary::Site> before = m_library->favorites();
        bool accepted = true;
        emit start->recentTiles()[0]->dropped(before[1].url, &accepted);
        QVERIFY(!accepted);
        emit start->favoriteTiles()[0]->dropped(a, &accepted);
        QVERIFY(!accepted);
        QCOMPARE(m_library->favorites(), before);
        emit start->favoriteTiles()[0]->dropped(before[1].url, &accepted);
        QVERIFY(accepted);
        QCOMPARE(m_library->favorites().first().url, before[1].url);
        QTRY_COMPARE(start->favoriteTiles().first()->site().url, before[1].url);

        // A click on a tile opens its site in this panel.
        const QUrl opened = start->recentTiles().last()->site().url;
        QTest::mouseClick(start->recentTiles().last(), Qt::LeftButton);
        QCOMPARE(view->model().pendingLoad(), std::optional<QUrl>(opened));
        QVERIFY(waitForPage(view->model(), opened));
        QVERIFY(!start->isVisible());
    }
};

MIVELO_WEB_GUI_TEST_MAIN(TestBrowserWindow)

#include "tst_BrowserWindow.moc"
