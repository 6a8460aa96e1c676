// test-options: web timeout=300
// A page's renderer process ends with the page, and only a renderer of ours
// that nothing else uses. Under the user's engine flags for one process
// ("--single-process") the engine names this program itself as the
// renderer: the end of a page (a plain page, a browser window's, the
// analysis' invisible one) leaves it running, and its engine goes on
// working. With several processes the closed page's renderer ends at once,
// though its script never yields and a request it sent is kept alive past
// the page (the engine would keep the process running for half a minute); a
// renderer that another page shows (one it opened) stays, and so does one
// that holds a frame of another page (with a process per site); a frame of
// another site does not keep it.
//
// Each case runs this program again as a child with the flags (the engine
// reads them once per process), which serves its own pages, says what it
// saw on its output as "name=value" lines, and ends by itself.
#include "analysis/WebMediaSniffer.h"
#include "analysis/WebProfile.h"
#include "browser/BrowserLibrary.h"
#include "browser/BrowserModel.h"
#include "browser/BrowserPage.h"
#include "browser/PageDialogBridge.h"
#include "platform/ProcessTree.h"
#include "platform/UserDefaults.h"
#include "platform/WebPage.h"
#include "support/Await.h"
#include "support/ExceptionsFailTheRow.h"
#include "support/IsolatedEnvironment.h"
#include "support/RunProcess.h"
#include "support/TestHttpServer.h"
#include "support/WebPages.h"

#include <QGuiApplication>
#include <QMap>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineNewWindowRequest>

#include <algorithm>
#include <cstdio>
#include <memory>

using TestSupport::HttpResponse;
using TestSupport::TestHttpServer;
using TestSupport::htmlPage;

namespace {

// The child's case.
constexpr char childCase[] = "MIVELO_TEARDOWN_CHILD_CASE";

// How long a child waits for one thing it waits for. A renderer whose
// script never yields lives on for half a minute unless the teardown ends
// it, so its end within this time is the teardown's doing.
constexpr int childWait = 10'000;

// What the child saw, one "name=value" line each.
void say(const char *name, const QByteArray &value)
{
    std::printf("%s=%s\n", name, value.constData());
    std::fflush(stdout);
}

void say(const char *name, bool value)
{
    say(name, QByteArray(value ? "1" : "0"));
}

// The child's own server and pages.
class ChildPages
{
public:
    ChildPages()
    {
        // A page that, once asked, sends a request kept alive past the page
        // (its answer never ends) and runs a script that never yields: the
        // engine would keep its process running for half a minute.
        HttpResponse held = HttpResponse::bytes("tenuta", "text/plain");
        held.pauseAt = 0;
        m_server.route(QStringLiteral("/held"), held);
        m_server.route(QStringLiteral("/spins.html"), HttpResponse::html(htmlPage(QStringLiteral("Gira"), QStringLiteral(R"(<script>
            window.spin = function () {
                setTimeout(function () {
                    fetch('/held', {keepalive: true});
                    for (;;) {}
                }, 0);
                return true;
            };</script>)"))));
        m_server.route(QStringLiteral("/plain.html"),
                       HttpResponse::html(htmlPage(QStringLiteral("Altra"), QStringLiteral("<p>Altra</p>"))));
        m_server.route(QStringLiteral("/second.html"),
                       HttpResponse::html(htmlPage(QStringLiteral("Seconda"), QStringLiteral("<p>Seconda</p>"))));
        // A frame that answers every message with the same.
        m_server.route(QStringLiteral("/inner.html"),
                       HttpResponse::html(htmlPage(QStringLiteral("Cornice"), QStringLiteral(R"(<script>
                           window.addEventListener('message', function (event) {
                               event.source.postMessage(event.data, '*');
                           });</script>)"))));
        // The page's script alone gives the player its video.
        m_server.route(QStringLiteral("/film.html"),
                       HttpResponse::html(htmlPage(QStringLiteral("Film"), QStringLiteral(R"(<video id="player"></video>
                           <script>document.getElementById('player').src = '/film/' + ['main', 'mp4'].join('.');</script>)"))));
        m_server.route(QStringLiteral("/film/main.mp4"), HttpResponse::bytes(QByteArray(4096, 'v'), "video/mp4"));
    }

    // The page at `path` on the host, with its server's port.
    QUrl url(const QString &path, const QString &host = QStringLiteral("127.0.0.1")) const
    {
        QUrl address = m_server.url(path);
        address.setHost(host);
        return address;
    }

    // A page of `host` that holds a frame of `frameHost` (the answering
    // one), and asks it with ping(n): its title then says "risposta n".
    QUrl framing(const QString &host, const QString &frameHost)
    {
        const QString path = QStringLiteral("/outer-%1.html").arg(frameHost);
        m_server.route(path, HttpResponse::html(htmlPage(
                                 QStringLiteral("Esterna"),
                                 QStringLiteral(R"(<iframe id="inner" src="%1"></iframe><script>
                                     window.addEventListener('message', function (event) {
                                         document.title = 'risposta ' + event.data;
                                     });
                                     window.ping = function (n) {
                                         document.getElementById('inner').contentWindow.postMessage(n, '*');
                                     };</script>)")
                                     .arg(url(QStringLiteral("/inner.html"), frameHost).toString()))));
        return url(path, host);
    }

    // Whether the page's endless script has begun (its request came first).
    bool spinning() const { return !m_server.requestsFor("/held").isEmpty(); }

private:
    TestHttpServer m_server;
};

bool load(QWebEnginePage &page, const QUrl &url)
{
    bool loaded = false;
    bool done = false;
    const QMetaObject::Connection connection = QObject::connect(&page, &QWebEnginePage::loadFinished, &page, [&](bool ok) {
        loaded = ok;
        done = true;
    });
    page.load(url);
    const bool came = QTest::qWaitFor([&] { return done; }, childWait);
    QObject::disconnect(connection);
    return came && loaded;
}

// Whether the renderer ends within the child's wait.
bool ends(qint64 renderer)
{
    return QTest::qWaitFor([renderer] { return !TestSupport::isProcessRunning(renderer); }, childWait);
}

// Starts the page's endless script, in a renderer process of ours (in this
// program itself it would hold every page's script).
bool spin(QWebEnginePage &page, const ChildPages &pages)
{
    return TestSupport::evaluate(&page, QStringLiteral("spin()")).toBool()
           && QTest::qWaitFor([&pages] { return pages.spinning(); }, childWait);
}

// Says how the engine named the page's renderer.
void sayRenderer(qint64 renderer)
{
    say("itself", renderer == QCoreApplication::applicationPid());
    say("ours", ProcessTree().isOwnWebEngineRenderer(renderer));
}

// After a page has ended: the engine still loads and runs a page.
void sayEngineWorks(QWebEngineProfile *profile, const ChildPages &pages)
{
    WebPage page(profile);
    const bool loaded = load(page, pages.url(QStringLiteral("/plain.html")));
    say("engine-works", loaded && TestSupport::evaluate(&page, QStringLiteral("document.title")).toString()
                                      == QLatin1String("Altra"));
}

// A page alone; in a renderer of ours, its endless script runs.
void closeAPageAlone(QWebEngineProfile *profile, const ChildPages &pages)
{
    auto closing = std::make_unique<WebPage>(profile);
    say("loaded", load(*closing, pages.url(QStringLiteral("/spins.html"))));
    const qint64 renderer = closing->renderProcessPid();
    sayRenderer(renderer);
    const bool ours = ProcessTree().isOwnWebEngineRenderer(renderer);
    if (ours)
        say("spinning", spin(*closing, pages));
    closing.reset();
    if (ours)
        say("ended", ends(renderer));
    sayEngineWorks(profile, pages);
}

// A browser window's page, the same.
void closeABrowserWindow(QWebEngineProfile *profile, const ChildPages &pages)
{
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("settings.conf")));
    BrowserLibrary library(folder.path(), defaults, QString());
    auto model = std::make_unique<BrowserModel>(library, profile);
    model->go(pages.url(QStringLiteral("/spins.html")).toString());
    say("loaded", QTest::qWaitFor([&] { return model->title() == QLatin1String("Gira"); }, childWait));
    const QPointer<BrowserPage> page = model->page();
    const qint64 renderer = page->renderProcessPid();
    sayRenderer(renderer);
    const bool ours = ProcessTree().isOwnWebEngineRenderer(renderer);
    if (ours)
        say("spinning", spin(*page, pages));
    model.reset();
    say("page-gone", page.isNull());
    if (ours)
        say("ended", ends(renderer));
    sayEngineWorks(profile, pages);
}

// The analysis' invisible page finds the video its page's script adds, and
// ends with the scan.
void analyse(QWebEngineProfile *profile, const ChildPages &pages)
{
    WebMediaSniffer::Timing timing = WebMediaSniffer::defaultTiming();
    timing.loadPoll = std::chrono::milliseconds(20);
    timing.collectPoll = std::chrono::milliseconds(50);
    timing.settle = std::chrono::milliseconds(200);
    timing.collectLimit = std::chrono::milliseconds(3000);
    {
        WebMediaSniffer sniffer;
        sniffer.setTiming(timing);
        const WebMediaSniffer::Result result = TestSupport::await(sniffer.sniff(pages.url(QStringLiteral("/film.html")), 30.0));
        say("found", std::any_of(result.media.cbegin(), result.media.cend(), [](const SniffedMedia &media) {
                return media.url.path() == QLatin1String("/film/main.mp4");
            }));
    }
    say("page-gone", QTest::qWaitFor([] { return WebMediaSniffer::liveWebViews() == 0; }, childWait));
    sayEngineWorks(profile, pages);
}

// A page that opened another, which the engine shows in the same process.
void closeAnOpener(QWebEngineProfile *profile, const ChildPages &pages)
{
    auto opener = std::make_unique<WebPage>(profile);
    WebPage opened(profile);
    QObject::connect(opener.get(), &QWebEnginePage::newWindowRequested, opener.get(),
                     [&opened](QWebEngineNewWindowRequest &request) { request.openIn(&opened); });
    say("loaded", load(*opener, pages.url(QStringLiteral("/plain.html"))));
    TestSupport::evaluate(opener.get(), QStringLiteral("window.open('/second.html'); true"));
    say("opened", QTest::qWaitFor([&opened] { return opened.title() == QLatin1String("Seconda"); }, childWait));
    const qint64 renderer = opener->renderProcessPid();
    sayRenderer(renderer);
    say("shared", opened.renderProcessPid() == renderer);
    opener.reset();
    say("other-answers", TestSupport::evaluate(&opened, QStringLiteral("document.title = 'ancora'; document.title"))
                             .toString() == QLatin1String("ancora"));
    say("running", TestSupport::isProcessRunning(renderer));
    sayEngineWorks(profile, pages);
}

// A page, and another page that holds a frame of `frameHost`: of the
// closing page's site (the closing page's endless script would hold the
// frame too, so it stays idle), or of another (it runs).
void closeBesideAFrame(QWebEngineProfile *profile, ChildPages &pages, const QString &closingHost,
                       const QString &framingHost, const QString &frameHost)
{
    const bool sameSite = frameHost == closingHost;
    auto closing = std::make_unique<WebPage>(profile);
    say("loaded", load(*closing, pages.url(QStringLiteral("/spins.html"), closingHost)));
    WebPage framing(profile);
    const bool framed = load(framing, pages.framing(framingHost, frameHost));
    TestSupport::evaluate(&framing, QStringLiteral("ping(1)"));
    say("frame-answers",
        framed && QTest::qWaitFor([&framing] { return framing.title() == QLatin1String("risposta 1"); }, childWait));
    const qint64 renderer = closing->renderProcessPid();
    sayRenderer(renderer);
    say("shared", framing.renderProcessPid() == renderer);
    if (!sameSite)
        say("spinning", spin(*closing, pages));
    closing.reset();
    TestSupport::evaluate(&framing, QStringLiteral("ping(2)"));
    say("other-answers", QTest::qWaitFor([&framing] { return framing.title() == QLatin1String("risposta 2"); },
                                         childWait));
    if (sameSite)
        say("running", TestSupport::isProcessRunning(renderer));
    else
        say("ended", ends(renderer));
    sayEngineWorks(profile, pages);
}

int runChild(const QByteArray &name)
{
    ChildPages pages;
    QWebEngineProfile *profile = WebProfile::shared();
    if (name == "alone")
        closeAPageAlone(profile, pages);
    else if (name == "browser")
        closeABrowserWindow(profile, pages);
    else if (name == "analysis")
        analyse(profile, pages);
    else if (name == "opener")
        closeAnOpener(profile, pages);
    else if (name == "frame")
        closeBesideAFrame(profile, pages, QStringLiteral("127.0.0.1"), QStringLiteral("localhost"),
                          QStringLiteral("127.0.0.1"));
    else if (name == "frame of another site")
        closeBesideAFrame(profile, pages, QStringLiteral("localhost"), QStringLiteral("127.0.0.1"),
                          QStringLiteral("127.0.0.1"));
    else
        return 2;
    say("done", true);
    return 0;
}

struct ChildRun
{
    bool finished = false;
    QProcess::ExitStatus exitStatus = QProcess::NormalExit;
    int exitCode = -1;
    QMap<QByteArray, QByteArray> said;
    QByteArray errors;

    QByteArray describe() const
    {
        QByteArray text = exitStatus == QProcess::CrashExit ? "ended by signal " : "exit status ";
        text += QByteArray::number(exitCode) + "; said:";
        for (auto line = said.cbegin(); line != said.cend(); ++line)
            text += ' ' + line.key() + '=' + line.value();
        return text + "\n" + errors.right(4000);
    }
};

ChildRun runChildProcess(const QString &name, const QString &flags)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(childCase), name);
    if (flags.isEmpty())
        environment.remove(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"));
    else
        environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), flags);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    ChildRun run;
    run.finished = QTest::qWaitFor([&child] { return child.state() == QProcess::NotRunning; }, 150'000);
    if (!run.finished) {
        child.kill();
        child.waitForFinished();
    }
    run.exitStatus = child.exitStatus();
    run.exitCode = child.exitCode();
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals > 0)
            run.said.insert(line.left(equals), line.mid(equals + 1));
    }
    run.errors = child.readAllStandardError();
    return run;
}

} // namespace

class TestRendererTeardown : public QObject
{
    Q_OBJECT

private slots:
    void aPagesEndLeavesWhatOthersUse_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("flags");
        // What the child must have said.
        QTest::addColumn<QStringList>("seen");
        const QString one = QStringLiteral("--single-process");
        const QString perSite = QStringLiteral("--site-per-process");
        QTest::newRow("page, one process")
            << "alone" << one << QStringList{"loaded=1", "itself=1", "ours=0", "engine-works=1"};
        QTest::newRow("browser window, one process")
            << "browser" << one << QStringList{"loaded=1", "itself=1", "ours=0", "page-gone=1", "engine-works=1"};
        QTest::newRow("analysis page, one process")
            << "analysis" << one << QStringList{"found=1", "page-gone=1", "engine-works=1"};
        QTest::newRow("page, several processes")
            << "alone" << QString()
            << QStringList{"loaded=1", "itself=0", "ours=1", "spinning=1", "ended=1", "engine-works=1"};
        QTest::newRow("browser window, several processes")
            << "browser" << QString()
            << QStringList{"loaded=1", "itself=0", "ours=1", "spinning=1", "page-gone=1", "ended=1", "engine-works=1"};
        QTest::newRow("analysis page, several processes")
            << "analysis" << QString() << QStringList{"found=1", "page-gone=1", "engine-works=1"};
        QTest::newRow("page that opened another")
            << "opener" << QString()
            << QStringList{"loaded=1", "opened=1", "ours=1", "shared=1", "other-answers=1", "running=1", "engine-works=1"};
        QTest::newRow("frame of another page, process per site")
            << "frame" << perSite
            << QStringList{"loaded=1", "frame-answers=1", "ours=1", "shared=0", "other-answers=1", "running=1",
                           "engine-works=1"};
        QTest::newRow("frame of another site, process per site")
            << "frame of another site" << perSite
            << QStringList{"loaded=1", "frame-answers=1", "ours=1", "shared=0", "spinning=1", "other-answers=1",
                           "ended=1", "engine-works=1"};
    }

    void aPagesEndLeavesWhatOthersUse()
    {
        QFETCH(QString, name);
        QFETCH(QString, flags);
        QFETCH(QStringList, seen);
        const ChildRun run = runChildProcess(name, flags);
        QVERIFY2(run.finished, run.describe().constData());
        // Never ended by a signal (SIGKILL: status 137 in a shell).
        QVERIFY2(run.exitStatus == QProcess::NormalExit && run.exitCode == 0, run.describe().constData());
        for (const QString &fact : seen) {
            const QStringList parts = fact.split(u'=');
            QVERIFY2(run.said.value(parts[0].toUtf8()) == parts[1].toUtf8(),
                     (fact.toUtf8() + " expected; " + run.describe()).constData());
        }
        QCOMPARE(run.said.value("done"), QByteArray("1"));
    }

    // The site by which frames share processes, or a wider one: hosts of
    // one site give one; a document that takes its opener's process none.
    void processSite_data()
    {
        QTest::addColumn<QUrl>("address");
        QTest::addColumn<QString>("site");
        QTest::newRow("registrable domain") << QUrl("https://www.example.com/a") << "example.com";
        QTest::newRow("another host of it, a port") << QUrl("http://video.example.com:8080/b") << "example.com";
        QTest::newRow("upper case, trailing dot") << QUrl("https://WWW.Example.COM./") << "example.com";
        QTest::newRow("below a public suffix: wider") << QUrl("https://shop.example.co.uk/") << "co.uk";
        QTest::newRow("IP address") << QUrl("http://127.0.0.1:8000/x") << "127.0.0.1";
        QTest::newRow("IPv6 address") << QUrl("http://[::1]:8000/x") << "::1";
        QTest::newRow("one label") << QUrl("http://localhost:1/") << "localhost";
        QTest::newRow("international name") << QUrl("https://www.bücher.example/") << "xn--bcher-kva.example";
        QTest::newRow("blob") << QUrl("blob:https://video.example.com/1234-5678") << "example.com";
        QTest::newRow("filesystem") << QUrl("filesystem:https://a.example.com/temporary/x") << "example.com";
        QTest::newRow("blob in a blob") << QUrl("blob:blob:https://video.example.com/1234") << QString();
        QTest::newRow("local file") << QUrl("file:///tmp/a.html") << "file:";
        QTest::newRow("resource") << QUrl("qrc:/pagina.html") << "qrc:";
        QTest::newRow("about:blank") << QUrl("about:blank") << QString();
        QTest::newRow("data") << QUrl("data:text/html,<p>x</p>") << QString();
        QTest::newRow("javascript") << QUrl("javascript:void(0)") << QString();
        QTest::newRow("nothing") << QUrl() << QString();
    }

    void processSite()
    {
        QFETCH(QUrl, address);
        QFETCH(QString, site);
        QCOMPARE(WebPage::processSite(address), site.isEmpty() ? std::nullopt : std::optional<QString>(site));
    }
};

int main(int argc, char *argv[])
{
    TestSupport::IsolatedEnvironment isolatedEnvironment;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    PageDialogBridge::registerScheme();
    QGuiApplication app(argc, argv);
    const QByteArray name = qgetenv(childCase);
    if (!name.isEmpty())
        return runChild(name);
    TestSupport::ExceptionsFailTheRow<TestRendererTeardown> testObject;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&testObject, argc, argv);
}

#include "tst_RendererTeardown.moc"
