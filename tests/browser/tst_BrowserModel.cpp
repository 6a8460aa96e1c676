// test-options: integration web timeout=600
#include "analysis/WebProfile.h"
#include "browser/BrowserContextMenu.h"
#include "browser/BrowserLibrary.h"
#include "browser/BrowserModel.h"
#include "browser/BrowserPage.h"
#include "platform/UserDefaults.h"
#include "support/IsolatedEnvironment.h"
#include "support/TestHttpServer.h"
#include "support/TestMain.h"
#include "support/WebPageWatch.h"
#include "support/WebPages.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <atomic>
#include <functional>
#include <memory>
#include <signal.h>
#include <utility>

using namespace std::chrono_literals;
using TestSupport::HttpRequest;
using TestSupport::HttpResponse;
using TestSupport::TestHttpServer;
using TestSupport::evaluate;
using TestSupport::htmlPage;

namespace {

// Panels answered by the test: each answer is taken from the front of the
// list; what was shown is kept. Holding, an alert stays open (`pending`
// answers it) until the test answers it or takes it away.
class ScriptedDialogs : public PageDialogs
{
public:
    QList<Alert> shown;
    QList<Response> answers;
    bool holds = false;
    std::function<void(const Response &)> pending;
    int closed = 0;

    void openAlert(const Alert &alert, std::function<void(const Response &)> answered) override
    {
        shown.append(alert);
        if (holds)
            pending = std::move(answered);
        else
            answered(answers.isEmpty() ? Response{} : answers.takeFirst());
    }
    void closeAlert() override
    {
        ++closed;
        pending = {};
    }
    // Runs while a file choice is under way (the user has not answered).
    std::function<void()> whileChoosing;
    int choices = 0;
    std::optional<QStringList> chooseFiles(const FileChoice &) override
    {
        ++choices;
        if (whileChoosing)
            std::exchange(whileChoosing, {})();
        return std::nullopt;
    }
};

// Runs `act` once the page waits for the alert the dialogs hold, from a
// timer while the test waits for the page's script.
void whileAlertHeld(ScriptedDialogs &dialogs, QObject *context, std::function<void()> act)
{
    auto *poll = new QTimer(context);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, &dialogs, act = std::move(act)] {
        if (!dialogs.pending)
            return;
        poll->stop();
        poll->deleteLater();
        const std::function<void()> run = act;
        run();
        // Steps that stopped at a failure leave no page waiting.
        if (dialogs.pending)
            std::exchange(dialogs.pending, {})(PageDialogs::Response{});
    });
    poll->start();
}

QByteArray pngIcon()
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// Browser windows with the real web engine against a local server: typed
// addresses, searches, visits, suggestions, links for new windows, page
// panels, the mouse's back and forward buttons, a crashed renderer and the
// site icon.
class TestBrowserModel : public QObject
{
    Q_OBJECT

    TestHttpServer m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<BrowserLibrary> m_library;
    std::atomic<int> m_videoPageServed{0};
    // The models and pages of a row, gone with their renderers when it ends.
    TestSupport::WebPageWatch m_pages;

    std::unique_ptr<BrowserModel> newWindow()
    {
        auto model = std::make_unique<BrowserModel>(*m_library, WebProfile::shared());
        m_pages.follow(model.get());
        m_pages.followPage(model->page());
        return model;
    }

    bool waitForPage(BrowserModel &model, const QString &path, const QString &title)
    {
        return QTest::qWaitFor(
            [&] {
                return model.hasPage() && !model.isLoading() && model.currentURL() == m_server.url(path)
                    && model.title() == title;
            },
            20000);
    }

    // A window on page C whose dialogs hold every alert until the test
    // answers it; none when the page does not load.
    std::unique_ptr<BrowserModel> windowOnPageC(ScriptedDialogs &dialogs)
    {
        auto model = newWindow();
        dialogs.holds = true;
        model->setDialogs(&dialogs);
        model->go(m_server.urlText("/c.html"));
        if (!waitForPage(*model, "/c.html", "Pagina C"))
            return nullptr;
        return model;
    }

    // Shows the window's page at `path` in the view, ready for the mouse.
    bool showInView(QWebEngineView &view, BrowserModel &model, const QString &path, const QString &title)
    {
        view.setPage(model.page());
        view.resize(800, 600);
        view.show();
        if (!QTest::qWaitForWindowExposed(&view))
            return false;
        model.go(m_server.urlText(path));
        if (!waitForPage(model, path, title) || !QTest::qWaitFor([&] { return view.focusProxy() != nullptr; }))
            return false;
        QTest::qWait(200);
        return true;
    }

private slots:
    void initTestCase()
    {
        BrowserModel::Timing timing;
        timing.crashWindow = 10s;
        timing.firstCrashDelay = 200ms;
        timing.maxCrashDelay = 1s;
        timing.passkeyReportInterval = 300ms;
        BrowserModel::setDefaultTiming(timing);
        BrowserModel::setSearchEndpoint(m_server.url("/"));

        const QString icon = QString::fromLatin1(pngIcon().toBase64());
        m_server.route("/a.html",
                       HttpResponse::html(htmlPage("Pagina A",
                                               "<a id='blank' target='_blank' href='/b.html' style='display:block;"
                                               "position:absolute;left:0;top:0;width:400px;height:200px'>B</a>",
                                               "<link rel='icon' sizes='16x16' href='/icon.png'>")));
        m_server.route("/b.html", HttpResponse::html(htmlPage("Pagina B", "<p>B</p>")));
        m_server.route("/c.html", HttpResponse::html(htmlPage("Pagina C", "<p>C</p>")));
        m_server.route("/keep.html", HttpResponse::html(htmlPage(
                                         "Tienimi", "<script>"
                                                    "addEventListener('beforeunload', function (event) {"
                                                    " event.preventDefault(); event.returnValue = 'resta'; });"
                                                    "addEventListener('mousedown', function () {"
                                                    " document.title = 'Toccata'; });"
                                                    "</script>")));
        m_server.route("/upload.html",
                       HttpResponse::html(htmlPage("Carica", "<input type='file' style='position:absolute;left:0;"
                                                             "top:0;width:400px;height:200px'>")));
        m_server.route("/icon.png", HttpResponse::bytes(pngIcon(), "image/png"));
        m_server.route("/", HttpResponse::html(htmlPage("Ricerca", "<p>risultati</p>")));
        m_server.route("/media/clip.mp4", HttpResponse::bytes(QByteArray(64, 'x'), "video/mp4"));
        m_server.route("/video.html", [this](const HttpRequest &) {
            // Only the first visit's player asks for its video.
            const bool first = m_videoPageServed.fetch_add(1) == 0;
            return HttpResponse::html(htmlPage("Video", first ? "<script>fetch('/media/clip.mp4')</script>" : "<p>ora</p>"));
        });
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_defaults = std::make_unique<UserDefaults>(m_dir->filePath("defaults.conf"));
        m_library = std::make_unique<BrowserLibrary>(m_dir->path(), *m_defaults, QString());
    }

    void cleanup()
    {
        const bool gone = m_pages.waitUntilGone();
        m_library.reset();
        m_defaults.reset();
        m_dir.reset();
        QVERIFY2(gone, "the row's models and pages did not all go");
    }

    void newWindowHasNoPage()
    {
        auto model = newWindow();
        QVERIFY(!model->hasPage());
        QVERIFY(model->addressText().isEmpty());
        QVERIFY(!model->currentURL());
        QVERIFY(m_library->history().isEmpty());
    }

    void typedAddressLoadsAndRecordsOnce()
    {
        auto model = newWindow();
        const QString address = m_server.urlText("/a.html");
        QSignalSpy committed(model.get(), &BrowserModel::navigationCommitted);
        model->setEditingAddress(true);
        model->go("  " + address + "\n");
        QCOMPARE(model->pendingLoad(), std::optional<QUrl>(QUrl(address)));
        QVERIFY(!model->isEditingAddress());
        QVERIFY(waitForPage(*model, "/a.html", "Pagina A"));
        QTRY_VERIFY(!model->pendingLoad());
        QCOMPARE(model->addressText(), address);
        QCOMPARE(committed.count(), 1);
        QCOMPARE(m_library->recents().size(), 1);
        QCOMPARE(m_library->recents().first().url, QUrl(address));
        QCOMPARE(m_library->recents().first().title, QString("Pagina A"));
        QVERIFY(QFile::exists(m_library->filePath()));

        // A reload records nothing.
        QSignalSpy recents(m_library.get(), &BrowserLibrary::recentsChanged);
        QSignalSpy finished(model.get(), &BrowserModel::pageFinished);
        model->page()->triggerAction(QWebEnginePage::Reload);
        QVERIFY(finished.wait(20000));
        QTRY_COMPARE(committed.count(), 2);
        QCOMPARE(recents.count(), 0);

        // Another window suggests the page and completes it inline.
        auto other = newWindow();
        other->setTypedAddress("127");
        other->updateSuggestions();
        QCOMPARE(other->suggestions().size(), 1);
        QCOMPARE(other->suggestions().first().url, QUrl(address));
        QCOMPARE(other->inlineCompletion(), std::optional<QString>(QStringLiteral("127.0.0.1:%1").arg(m_server.port())));
        other->moveSuggestionSelection(1);
        QCOMPARE(other->selectedSuggestion(), std::optional<int>(0));
        other->submitAddress("127");
        QVERIFY(waitForPage(*other, "/a.html", "Pagina A"));

        // The site icon the page declares is stored once.
        const QString iconFile = QDir(m_library->iconsDirectory()).filePath("127.0.0.1.icon");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(iconFile), 20000);
        QTest::qWait(500);
        QTRY_COMPARE(m_library->runningIconDownloads(), 0);
        QVERIFY(!m_library->icon(QUrl(address)).isNull());
        // Within seven days another page of the site fetches no icon.
        const qsizetype iconRequests = m_server.requestsFor("/icon.png").size();
        QVERIFY(iconRequests >= 1);
        model->go(m_server.urlText("/b.html"));
        QVERIFY(waitForPage(*model, "/b.html", "Pagina B"));
        QTest::qWait(500);
        QTRY_COMPARE(m_library->runningIconDownloads(), 0);
        QCOMPARE(m_server.requestsFor("/icon.png").size(), iconRequests);
    }

    void wordsWithoutDotSearch_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("query");
        QTest::newRow("word") << "gatti" << "q=gatti";
        QTest::newRow("plus and space") << "c++ e c" << "q=c%2B%2B%20e%20c";
        QTest::newRow("dot and space") << "vai a example.com" << "q=vai%20a%20example.com";
        QTest::newRow("local name with port") << "localhost:8080" << "q=localhost%3A8080";
    }

    void wordsWithoutDotSearch()
    {
        QFETCH(QString, typed);
        QFETCH(QString, query);
        auto model = newWindow();
        m_server.clearRequests();
        model->go(typed);
        QVERIFY(model->pendingLoad());
        QCOMPARE(model->pendingLoad()->query(QUrl::FullyEncoded), query);
        QTRY_VERIFY_WITH_TIMEOUT(!m_server.requestsFor("/").isEmpty(), 20000);
        QCOMPARE(m_server.requestsFor("/").first().query(), query.toUtf8());
    }

    void suggestionSelectionMoves()
    {
        for (int i = 0; i < 4; ++i)
            m_library->recordVisit(QUrl(QStringLiteral("https://s%1.example/").arg(i)), QStringLiteral("S%1").arg(i));
        auto model = newWindow();
        model->setTypedAddress("s");
        model->updateSuggestions();
        QCOMPARE(model->suggestions().size(), 4);
        model->moveSuggestionSelection(1);
        model->moveSuggestionSelection(1);
        QCOMPARE(model->selectedSuggestion(), std::optional<int>(1));
        for (int i = 0; i < 3; ++i)
            model->moveSuggestionSelection(-1);
        QCOMPARE(model->selectedSuggestion(), std::nullopt);
        for (int i = 0; i < 5; ++i)
            model->moveSuggestionSelection(1);
        QCOMPARE(model->selectedSuggestion(), std::optional<int>(3));
        model->endAddressEditing();
        QVERIFY(model->suggestions().isEmpty());
        QCOMPARE(model->selectedSuggestion(), std::nullopt);
    }

    void blankTargetLinkLoadsInPlace()
    {
        auto model = newWindow();
        int opened = 0;
        model->setBrowserOpener([&](const std::optional<QUrl> &, bool) { ++opened; });
        QWebEngineView view;
        QVERIFY(showInView(view, *model, "/a.html", "Pagina A"));
        QTest::mouseClick(view.focusProxy(), Qt::LeftButton, {}, QPoint(50, 50));
        QVERIFY(waitForPage(*model, "/b.html", "Pagina B"));
        QCOMPARE(opened, 0);
        QVERIFY(model->canGoBack());

        // Asked for a new panel, the next such link opens one and this page stays.
        model->page()->triggerAction(QWebEnginePage::Back);
        QVERIFY(waitForPage(*model, "/a.html", "Pagina A"));
        QStringList openedAddresses;
        model->setBrowserOpener([&](const std::optional<QUrl> &url, bool asTab) {
            QVERIFY(asTab);
            openedAddresses.append(url ? url->toString() : QString());
        });
        model->setOpenNextInNewTab(true);
        QTest::qWait(200);
        QTest::mouseClick(view.focusProxy(), Qt::LeftButton, {}, QPoint(50, 50));
        QTRY_COMPARE_WITH_TIMEOUT(openedAddresses, QStringList{m_server.urlText("/b.html")}, 10000);
        QVERIFY(!model->openNextInNewTab());
        QTest::qWait(300);
        QCOMPARE(model->currentURL(), std::optional<QUrl>(m_server.url("/a.html")));
        view.setPage(nullptr);
    }

    void pagePanels()
    {
        auto model = newWindow();
        ScriptedDialogs dialogs;
        model->setDialogs(&dialogs);
        model->go(m_server.urlText("/c.html"));
        QVERIFY(waitForPage(*model, "/c.html", "Pagina C"));

        evaluate(model->page(), "alert('ciao')");
        QCOMPARE(dialogs.shown.size(), 1);
        QCOMPARE(dialogs.shown[0].messageText, QString("127.0.0.1 dice"));
        QCOMPARE(dialogs.shown[0].informativeText, QString("ciao"));
        QCOMPARE(dialogs.shown[0].buttons, QStringList{"OK"});

        dialogs.answers = {PageDialogs::Response{1, QString()}};
        QCOMPARE(evaluate(model->page(), "confirm('sicuro?')"), QVariant(false));
        QCOMPARE(dialogs.shown.last().buttons, QStringList({"OK", "Annulla"}));
        dialogs.answers = {PageDialogs::Response{0, QString()}};
        QCOMPARE(evaluate(model->page(), "confirm('sicuro?')"), QVariant(true));

        dialogs.answers = {PageDialogs::Response{0, QStringLiteral("risposta")}};
        QCOMPARE(evaluate(model->page(), "prompt('nome?', 'predefinito')"), QVariant(QStringLiteral("risposta")));
        QCOMPARE(dialogs.shown.last().field, std::optional<QString>(QStringLiteral("predefinito")));
        dialogs.answers = {PageDialogs::Response{1, QStringLiteral("cambiato")}};
        QCOMPARE(evaluate(model->page(), "prompt('nome?')"), QVariant());
        QCOMPARE(dialogs.shown.last().field, std::optional<QString>(QString()));

        QCOMPARE(PageDialogQueue::alertMessageText(QUrl()), QString("La pagina dice"));

        // A plain http page has no certificate to show.
        QSignalSpy chains(model.get(), &BrowserModel::certificateChainReady);
        model->showCertificate();
        QCOMPARE(model->statusNote(),
                 std::optional<QString>(QStringLiteral("Connessione non cifrata: questo sito non ha un certificato")));
        QVERIFY(model->statusNoteIsWarning());
        QCOMPARE(chains.count(), 0);
    }

    // The page in front waits for its dialog's answer as long as the user
    // takes: the answer given later reaches the page's script; the panel
    // closing (its dialogs leave the model) or going behind takes the dialog
    // away and answers it as cancelled: the alert returns, confirm is false,
    // prompt null.
    void aWaitingAlertTakesItsAnswerOrIsCancelledWithItsPanel_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("ending");
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("fieldText");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("alert, panel closes") << "alert('ciao'); 'dopo'" << "closes" << -1 << "" << QVariant("dopo");
        QTest::newRow("confirm, panel closes") << "confirm('sicuro?')" << "closes" << -1 << "" << QVariant(false);
        QTest::newRow("prompt, panel closes") << "prompt('nome?', 'anna')" << "closes" << -1 << "" << QVariant();
        QTest::newRow("alert, panel goes behind") << "alert('ciao'); 'dopo'" << "behind" << -1 << "" << QVariant("dopo");
        QTest::newRow("confirm, panel goes behind") << "confirm('sicuro?')" << "behind" << -1 << "" << QVariant(false);
        QTest::newRow("prompt, panel goes behind") << "prompt('nome?', 'anna')" << "behind" << -1 << "" << QVariant();
        QTest::newRow("alert, OK") << "alert('ciao'); 'dopo'" << "answer" << 0 << "" << QVariant("dopo");
        QTest::newRow("confirm, OK") << "confirm('sicuro?')" << "answer" << 0 << "" << QVariant(true);
        QTest::newRow("prompt, OK") << "prompt('nome?', 'anna')" << "answer" << 0 << "bruno" << QVariant("bruno");
        QTest::newRow("prompt, Annulla") << "prompt('nome?', 'anna')" << "answer" << 1 << "bruno" << QVariant();
    }

    void aWaitingAlertTakesItsAnswerOrIsCancelledWithItsPanel()
    {
        QFETCH(QString, script);
        QFETCH(QString, ending);
        QFETCH(int, button);
        QFETCH(QString, fieldText);
        QFETCH(QVariant, expected);
        ScriptedDialogs dialogs;
        auto model = windowOnPageC(dialogs);
        QVERIFY(model);

        bool pageWaited = false;
        whileAlertHeld(dialogs, model.get(), [&] {
            pageWaited = model->pageDialogs().isAwaiting();
            if (ending == QLatin1String("closes"))
                model->setDialogs(nullptr);
            else if (ending == QLatin1String("behind"))
                model->pageDialogs().setPanelInFront(false);
            else
                std::exchange(dialogs.pending, {})(PageDialogs::Response{button, fieldText});
        });
        bool done = false;
        QVariant result;
        model->page()->runJavaScript(script, [&](const QVariant &value) {
            result = value;
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        QVERIFY(pageWaited);
        QCOMPARE(result, expected);
        QCOMPARE(dialogs.shown.size(), 1);
        QCOMPARE(dialogs.closed, ending == QLatin1String("answer") ? 0 : 1);
        QVERIFY(!model->pageDialogs().isAwaiting());
        // A dialog the user saw is not held to be shown again.
        QVERIFY(model->pageDialogs().heldAlerts().isEmpty());
    }

    // A page behind another panel gets its dialogs' answers at once: an
    // alert returns and its message is held (the first few of them) until
    // the panel comes forward, when it shows; confirm is false and prompt
    // null, and they show nothing then either.
    void aBackgroundPanelsDialogIsAnsweredAtOnce_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<QStringList>("held");
        QTest::newRow("alert") << "alert('ciao'); 'dopo'" << QVariant("dopo") << QStringList{"ciao"};
        QTest::newRow("five alerts") << "for (var i = 1; i <= 5; i++) alert('n' + i); 'dopo'" << QVariant("dopo")
                                     << QStringList{"n1", "n2", "n3"};
        QTest::newRow("confirm") << "confirm('sicuro?')" << QVariant(false) << QStringList();
        QTest::newRow("prompt") << "prompt('nome?', 'anna')" << QVariant() << QStringList();
    }

    void aBackgroundPanelsDialogIsAnsweredAtOnce()
    {
        QFETCH(QString, script);
        QFETCH(QVariant, expected);
        QFETCH(QStringList, held);
        ScriptedDialogs dialogs;
        auto model = windowOnPageC(dialogs);
        QVERIFY(model);
        QSignalSpy heldChanges(&model->pageDialogs(), &PageDialogQueue::heldAlertsChanged);
        model->pageDialogs().setPanelInFront(false);

        QCOMPARE(evaluate(model->page(), script), expected);
        QVERIFY(dialogs.shown.isEmpty());
        QVERIFY(!model->pageDialogs().isAwaiting());
        QStringList heldMessages;
        for (const PageDialogs::Alert &alert : model->pageDialogs().heldAlerts()) {
            QCOMPARE(alert.messageText, QStringLiteral("127.0.0.1 dice"));
            heldMessages.append(alert.informativeText);
        }
        QCOMPARE(heldMessages, held);
        QCOMPARE(model->pageDialogs().hasHeldAlerts(), !held.isEmpty());
        QCOMPARE(heldChanges.count(), held.isEmpty() ? 0 : 1);

        // Forward, the messages show one after another, as they were said.
        model->pageDialogs().setPanelInFront(true);
        QVERIFY(model->pageDialogs().heldAlerts().isEmpty());
        QCOMPARE(heldChanges.count(), held.isEmpty() ? 0 : 2);
        QStringList shown;
        while (dialogs.pending) {
            shown.append(dialogs.shown.last().informativeText);
            QCOMPARE(dialogs.shown.last().buttons, QStringList{"OK"});
            std::exchange(dialogs.pending, {})(PageDialogs::Response{0, QString()});
        }
        QCOMPARE(shown, held);
    }

    // The engine's own dialog calls, which frames the page's script does not
    // reach make, are answered before they return: in front an alert
    // returns and its message shows all the same, confirm is false and
    // prompt null, with nothing shown.
    void theEnginesOwnDialogsAreAnsweredAtOnce_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<int>("shown");
        QTest::newRow("alert") << "alert('ciao'); 'dopo'" << QVariant("dopo") << 1;
        QTest::newRow("confirm") << "confirm('sicuro?')" << QVariant(false) << 0;
        QTest::newRow("prompt") << "prompt('nome?', 'anna')" << QVariant() << 0;
    }

    void theEnginesOwnDialogsAreAnsweredAtOnce()
    {
        QFETCH(QString, call);
        QFETCH(QVariant, expected);
        QFETCH(int, shown);
        ScriptedDialogs dialogs;
        auto model = windowOnPageC(dialogs);
        QVERIFY(model);

        // A frame just added holds the engine's first empty document, which
        // no script of the browser has reached yet.
        const QString script = QStringLiteral("(function () { var frame = document.createElement('iframe');"
                                              " document.body.appendChild(frame);"
                                              " return frame.contentWindow.eval(\"%1\"); })()")
                                   .arg(call);
        QCOMPARE(evaluate(model->page(), script), expected);
        QCOMPARE(dialogs.shown.size(), shown);
        if (shown) {
            QCOMPARE(dialogs.shown.first().informativeText, QStringLiteral("ciao"));
            QVERIFY(dialogs.pending);
            std::exchange(dialogs.pending, {})(PageDialogs::Response{0, QString()});
        }
        QVERIFY(!model->pageDialogs().isAwaiting());
    }

    // A sandboxed frame shows a dialog only when its sandbox allows dialogs:
    // without "allow-modals" its confirm() is false and nothing shows.
    void aSandboxedFrameAsksOnlyWhenItMay_data()
    {
        QTest::addColumn<QString>("sandbox");
        QTest::addColumn<bool>("shows");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("without allow-modals") << "allow-scripts allow-same-origin" << false << QVariant(false);
        QTest::newRow("with allow-modals") << "allow-scripts allow-same-origin allow-modals" << true << QVariant(true);
    }

    void aSandboxedFrameAsksOnlyWhenItMay()
    {
        QFETCH(QString, sandbox);
        QFETCH(bool, shows);
        QFETCH(QVariant, expected);
        ScriptedDialogs dialogs;
        auto model = windowOnPageC(dialogs);
        QVERIFY(model);
        evaluate(model->page(), QStringLiteral("var frame = document.createElement('iframe'); frame.sandbox = '%1';"
                                               " frame.srcdoc = '<p>riquadro</p>'; document.body.appendChild(frame);")
                                    .arg(sandbox));
        QTRY_COMPARE(evaluate(model->page(), "frame.contentDocument.body.textContent"), QVariant("riquadro"));

        whileAlertHeld(dialogs, model.get(),
                       [&] { std::exchange(dialogs.pending, {})(PageDialogs::Response{0, QString()}); });
        QCOMPARE(evaluate(model->page(), "frame.contentWindow.confirm('sicuro?')"), expected);
        QCOMPARE(dialogs.shown.size(), shows ? 1 : 0);
    }

    // A page that asks to be kept (its beforeunload handler) is left when
    // the user goes elsewhere: the browser does not ask again.
    void aPageThatAsksToBeKeptIsLeft()
    {
        auto model = newWindow();
        ScriptedDialogs dialogs;
        dialogs.holds = true;
        model->setDialogs(&dialogs);
        QWebEngineView view;
        QVERIFY(showInView(view, *model, "/keep.html", "Tienimi"));
        // The handler counts only after the user has touched the page.
        QTest::mouseClick(view.focusProxy(), Qt::LeftButton, {}, QPoint(50, 50));
        QTRY_COMPARE(evaluate(model->page(), "document.title"), QVariant("Toccata"));
        model->go(m_server.urlText("/b.html"));
        QVERIFY(waitForPage(*model, "/b.html", "Pagina B"));
        QVERIFY(dialogs.shown.isEmpty());
        view.setPage(nullptr);
    }

    // A closed panel's model whose page waits for its dialog goes at once
    // with its page (nothing of it is under way below); the dialog is taken
    // away.
    void aDisposedModelWhosePageWaitsGoesAtOnce()
    {
        ScriptedDialogs dialogs;
        auto model = windowOnPageC(dialogs);
        QVERIFY(model);
        const QPointer<BrowserModel> alive = model.get();
        const QPointer<BrowserPage> page = model->page();

        bool goneAtOnce = false;
        // The look for the alert ends with this function, whatever fails.
        QObject watching;
        whileAlertHeld(dialogs, &watching, [&] {
            model->setDialogs(nullptr);
            BrowserModel::dispose(std::move(model));
            goneAtOnce = !alive && !page;
        });
        page->runJavaScript(QStringLiteral("confirm('sicuro?')"));
        QTRY_VERIFY_WITH_TIMEOUT(!alive, 10000);
        QVERIFY(goneAtOnce);
        QCOMPARE(dialogs.closed, 1);
    }

    // A closed panel's model whose page is inside a file choice (the user
    // has not answered it) stays until that call has returned, then goes
    // with its page.
    void aDisposedModelGoesOnceItsPagesFileChoiceHasReturned()
    {
        auto model = newWindow();
        ScriptedDialogs dialogs;
        model->setDialogs(&dialogs);
        QWebEngineView view;
        QVERIFY(showInView(view, *model, "/upload.html", "Carica"));
        const QPointer<BrowserModel> alive = model.get();
        const QPointer<BrowserPage> page = model->page();

        bool keptDuringTheCall = false;
        dialogs.whileChoosing = [&] {
            // As the closing panel does: its view lets the page go first.
            view.setPage(nullptr);
            model->setDialogs(nullptr);
            BrowserModel::dispose(std::move(model));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            keptDuringTheCall = alive && page;
        };
        QTest::mouseClick(view.focusProxy(), Qt::LeftButton, {}, QPoint(50, 50));
        QTRY_VERIFY_WITH_TIMEOUT(dialogs.choices == 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!alive, 10000);
        QVERIFY(keptDuringTheCall);
        QVERIFY(!page);
    }

    void newerStatusNoteRestartsTheTime()
    {
        auto model = newWindow();
        model->setStatusNote("uno", true, 1.5);
        QTest::qWait(500);
        model->setStatusNote("due", false, 1.5);
        QCOMPARE(model->statusNote(), std::optional<QString>(QStringLiteral("due")));
        QVERIFY(!model->statusNoteIsWarning());
        // Its whole time is left, however long the first one showed.
        QVERIFY2(model->statusNoteTimeLeft() > 1200ms, qPrintable(QString::number(model->statusNoteTimeLeft().count())));
        QTRY_VERIFY_WITH_TIMEOUT(!model->statusNote(), 10000);
        QCOMPARE(model->statusNoteTimeLeft(), 0ms);
    }

    void mouseButtonsActOnTheirOwnWindow()
    {
        auto first = newWindow();
        auto second = newWindow();
        QObject firstView;
        QObject firstInside(&firstView);
        QObject secondView;
        first->watchNavigationButtons(&firstView);
        second->watchNavigationButtons(&secondView);
        for (BrowserModel *model : {first.get(), second.get()}) {
            model->go(m_server.urlText("/b.html"));
            QVERIFY(waitForPage(*model, "/b.html", "Pagina B"));
            model->go(m_server.urlText("/c.html"));
            QVERIFY(waitForPage(*model, "/c.html", "Pagina C"));
        }

        QMouseEvent back(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::BackButton, Qt::BackButton,
                         Qt::NoModifier);
        QVERIFY(QCoreApplication::sendEvent(&firstInside, &back));
        // Its release is taken from the page too; other buttons pass.
        QMouseEvent backReleased(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::BackButton,
                                 Qt::NoButton, Qt::NoModifier);
        QVERIFY(QCoreApplication::sendEvent(&firstInside, &backReleased));
        QMouseEvent middleReleased(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::MiddleButton,
                                   Qt::NoButton, Qt::NoModifier);
        QVERIFY(!QCoreApplication::sendEvent(&firstInside, &middleReleased));
        QVERIFY(waitForPage(*first, "/b.html", "Pagina B"));
        QTest::qWait(300);
        QCOMPARE(second->currentURL(), std::optional<QUrl>(m_server.url("/c.html")));

        QMouseEvent forward(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::ForwardButton,
                            Qt::ForwardButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&firstView, &forward);
        QVERIFY(waitForPage(*first, "/c.html", "Pagina C"));

        // Nowhere to go: the press is still taken from the page.
        QVERIFY(!second->canGoForward());
        QVERIFY(second->handleNavigationButton(Qt::ForwardButton));
        QVERIFY(!second->handleNavigationButton(Qt::MiddleButton));
    }

    void scriptMessages()
    {
        auto model = newWindow();
        model->go(m_server.urlText("/c.html"));
        QVERIFY(waitForPage(*model, "/c.html", "Pagina C"));
        const auto media = [](const QString &url) {
            return QJsonObject{{"type", "media"}, {"url", url}, {"how", "fetch"}, {"page", "https://v.example/"},
                               {"title", ""}, {"top", true}, {"sure", true}, {"mime", "video/mp4"}};
        };

        // Without "type", a media address is still taken; the same text once.
        model->didReceiveScriptMessage("mivelo", QJsonObject{{"url", "https://v.example/a.m3u8"}});
        model->didReceiveScriptMessage("mivelo", media("https://v.example/a.m3u8"));
        QCOMPARE(model->media().size(), 1);
        QCOMPARE(model->media().first().kind, MediaKind::hls);
        QCOMPARE(model->media().first().pageURL, std::optional<QUrl>(m_server.url("/c.html")));

        // Segments: 60 at most; the 61st is remembered all the same.
        for (int i = 0; i < 61; ++i)
            model->didReceiveScriptMessage("mivelo", media(QStringLiteral("https://v.example/v.mp4?range=%1-").arg(i)));
        QCOMPARE(model->addressFragments(), 60);
        QCOMPARE(model->media().size(), 61);
        // A manifest with "/segment" in it is no segment.
        model->didReceiveScriptMessage("mivelo", media("https://v.example/segment/master.m3u8"));
        QCOMPARE(model->media().size(), 62);
        QCOMPARE(model->media().first().title, std::optional<QString>(QString()));

        // 300 at most; the one beyond is not remembered.
        for (int i = 0; model->media().size() < 300; ++i)
            model->didReceiveScriptMessage("mivelo", media(QStringLiteral("https://v.example/%1.mp4").arg(i)));
        model->didReceiveScriptMessage("mivelo", media("https://v.example/last.mp4"));
        QCOMPARE(model->media().size(), 300);
        model->clearMedia();
        QCOMPARE(model->addressFragments(), 0);
        model->didReceiveScriptMessage("mivelo", media("https://v.example/last.mp4"));
        QCOMPARE(model->media().size(), 1);

        // Protected playback notifies once.
        QSignalSpy protectedChanges(model.get(), &BrowserModel::protectedPlaybackChanged);
        model->didReceiveScriptMessage("mivelo", QJsonObject{{"type", "drm"}, {"keySystem", "com.widevine.alpha"}});
        model->didReceiveScriptMessage("mivelo", QJsonObject{{"type", "drm"}});
        QVERIFY(model->protectedPlayback());
        QCOMPARE(protectedChanges.count(), 1);

        // Links under the pointer: web links as sent, anything else none.
        model->didReceiveScriptMessage("miveloStatus", QJsonObject{{"link", "https://x.example/a b"}});
        QCOMPARE(model->hoveredLink(), std::optional<QString>(QStringLiteral("https://x.example/a b")));
        for (const QJsonValue &body : {QJsonValue(QJsonObject{{"link", ""}}), QJsonValue(QJsonObject{{"link", "mailto:a@b.c"}}),
                                       QJsonValue(QJsonObject{{"link", "ftp://x.example/"}}), QJsonValue(QJsonObject{}),
                                       QJsonValue(3)}) {
            model->didReceiveScriptMessage("miveloStatus", QJsonObject{{"link", "https://x.example/"}});
            model->didReceiveScriptMessage("miveloStatus", body);
            QCOMPARE(model->hoveredLink(), std::nullopt);
        }

        // Passkeys: the note every time, the sheet once per site; frames of
        // other sites and reports in a quick row are not heard.
        QSignalSpy prompts(model.get(), &BrowserModel::passkeyPromptChanged);
        model->didReceiveScriptMessage("miveloStatus", QJsonObject{{"passkey", "get"}, {"error", "NotAllowedError"},
                                                                   {"from", "http://localhost:8080"}});
        QCOMPARE(prompts.count(), 0);
        QCOMPARE(model->statusNote(), std::nullopt);
        model->didReceiveScriptMessage("miveloStatus", QJsonObject{{"passkey", "get"}, {"error", "NotAllowedError"},
                                                                   {"from", ""}});
        QCOMPARE(prompts.count(), 1);
        model->setStatusNote("altro", false, 10);
        model->didReceiveScriptMessage("miveloStatus", QJsonObject{{"passkey", "get"}, {"error", "NotAllowedError"}});
        QCOMPARE(model->statusNote(), std::optional<QString>("altro"));
        QTest::qWait(350);
        // A frame of the page's own site.
        model->didReceiveScriptMessage("miveloStatus",
                                       QJsonObject{{"passkey", "create"}, {"link", "https://x.example/"},
                                                   {"from", QString("http://127.0.0.1:%1").arg(m_server.port())}});
        QCOMPARE(model->statusNote(), std::optional<QString>(BrowserModel::passkeyNote()));
        QVERIFY(model->statusNoteIsWarning());
        QCOMPARE(prompts.count(), 1);
        QVERIFY(model->passkeyPrompt());
        QCOMPARE(model->passkeyPrompt()->host, QString("127.0.0.1"));
        QCOMPARE(model->hoveredLink(), std::nullopt);
    }

    void contextMenuHasNoNewWindowsOrDownloads()
    {
        auto model = newWindow();
        QWebEnginePage *page = model->page();
        QAction own(QStringLiteral("Apri in un nuovo pannello"));
        QAction save(QStringLiteral("Salva la pagina…"));
        QAction source(QStringLiteral("Mostra il codice sorgente"));
        const BrowserContextMenu::OwnItems items{.openInNewTab = &own, .savePage = &save, .viewSource = &source};
        QAction separators[4];
        for (QAction &separator : separators)
            separator.setSeparator(true);
        QAction *back = page->action(QWebEnginePage::Back);
        QAction *copy = page->action(QWebEnginePage::Copy);
        const QList<QAction *> linkMenu{back, page->action(QWebEnginePage::OpenLinkInThisWindow),
                                        page->action(QWebEnginePage::OpenLinkInNewWindow), copy};
        QCOMPARE(BrowserContextMenu::rewrite(linkMenu, page, items), QList<QAction *>{&own});

        // The engine's items under the interface's titles; its saving and
        // source give way to the window's own; the inspector is left out.
        QAction suggestion(QStringLiteral("parola"));
        const QList<QAction *> imageMenu{&separators[0], back, page->action(QWebEnginePage::DownloadImageToDisk),
                                         &separators[1], &separators[2], copy,
                                         page->action(QWebEnginePage::DownloadMediaToDisk),
                                         page->action(QWebEnginePage::InspectElement), &suggestion,
                                         page->action(QWebEnginePage::SavePage),
                                         page->action(QWebEnginePage::ViewSource), &separators[3]};
        QCOMPARE(BrowserContextMenu::rewrite(imageMenu, page, items),
                 (QList<QAction *>{back, &separators[1], copy, &suggestion, &save, &source}));
        QCOMPARE(back->text(), QStringLiteral("Indietro"));
        QCOMPARE(copy->text(), QStringLiteral("Copia"));
        QCOMPARE(suggestion.text(), QStringLiteral("parola"));
        // Without the window's own items their places are left out.
        QCOMPARE(BrowserContextMenu::rewrite(imageMenu, page, {}),
                 (QList<QAction *>{back, &separators[1], copy, &suggestion}));
        QCOMPARE(BrowserContextMenu::rewrite({}, page, items), QList<QAction *>{});
    }

    void crashedRendererReloadsWithMediaCleared()
    {
        auto model = newWindow();
        QSignalSpy committed(model.get(), &BrowserModel::navigationCommitted);
        model->go(m_server.urlText("/video.html"));
        QVERIFY(waitForPage(*model, "/video.html", "Video"));
        QTRY_COMPARE_WITH_TIMEOUT(model->media().size(), 1, 20000);
        QCOMPARE(model->media().first().url, m_server.url("/media/clip.mp4"));
        QCOMPARE(committed.count(), 1);

        // A history push is no new document: nothing is cleared.
        QSignalSpy mediaChanges(model.get(), &BrowserModel::mediaChanged);
        evaluate(model->page(), "history.pushState({}, '', '/video.html?seite=2'); 1");
        QTRY_COMPARE(model->currentURL(), std::optional<QUrl>(m_server.url("/video.html?seite=2")));
        QTest::qWait(500);
        QCOMPARE(model->media().size(), 1);
        QCOMPARE(mediaChanges.count(), 0);
        QCOMPARE(committed.count(), 1);

        const qint64 pid = model->page()->renderProcessPid();
        QVERIFY(pid > 0);
        const int served = m_videoPageServed.load();
        QSignalSpy finished(model.get(), &BrowserModel::pageFinished);
        QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);
        QTRY_VERIFY_WITH_TIMEOUT(model->media().isEmpty(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(model->crashReloads(), 1, 10000);
        // The reload may have finished while the lines above waited: what
        // counts is that it did, from the server's second answer.
        QTRY_VERIFY_WITH_TIMEOUT(finished.count() >= 1, 20000);
        QCOMPARE(m_videoPageServed.load(), served + 1);
        QVERIFY(model->hasPage());
        QTest::qWait(300);
        QVERIFY(model->media().isEmpty());
    }
};

MIVELO_WEB_GUI_TEST_MAIN(TestBrowserModel)

#include "tst_BrowserModel.moc"
