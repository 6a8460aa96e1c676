// test-options: web timeout=180
// What a page writes on its console never reaches Mivelo's error stream as
// it is: a page that writes escape sequences (a new terminal title, a
// colour) and a line of its own that looks like Mivelo's gets nothing onto
// the error stream by default, and, where the user's logging rules ask for
// the pages' console, its text escaped on one line. For every page of the
// application: a browser panel's and the analysis' invisible page.
//
// Each case runs this program again as a child that loads the page (the
// test framework keeps the messages of its own process for itself), and
// reads what the child wrote on its error stream.
#include "analysis/WebMediaSniffer.h"
#include "analysis/WebProfile.h"
#include "browser/BrowserLibrary.h"
#include "browser/BrowserModel.h"
#include "browser/PageDialogBridge.h"
#include "platform/UserDefaults.h"
#include "platform/WebPage.h"
#include "support/Await.h"
#include "support/ExceptionsFailTheRow.h"
#include "support/IsolatedEnvironment.h"
#include "support/TestHttpServer.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>

using TestSupport::HttpResponse;
using TestSupport::TestHttpServer;

namespace {

// The child's instructions: which page to load, and in what.
constexpr char childPage[] = "MIVELO_CONSOLE_CHILD_PAGE";
constexpr char childKind[] = "MIVELO_CONSOLE_CHILD_KIND";

// The page's console, as a hostile page would write it: a new title and a
// colour for the terminal, and a line that looks like Mivelo's own.
const QString hostile = QStringLiteral("\x1b]0;Terminale rubato\x07\x1b[31mrosso\x1b[0m\nMivelo: download completato");
constexpr char hostileScript[] = R"(
    console.error("\x1b]0;Terminale rubato\x07\x1b[31mrosso\x1b[0m\nMivelo: download completato");
    console.warn("avviso \x1b[2J della pagina");
    console.log("registro \x1b[1m della pagina");
    document.title = "Scritto";
)";

// Loads the page in a browser panel's page, or through the analysis'
// invisible page, and ends once the page has written its console.
int runChild(const QUrl &page, const QByteArray &kind)
{
    if (kind == "browser") {
        QTemporaryDir folder;
        UserDefaults defaults(folder.filePath(QStringLiteral("settings.conf")));
        BrowserLibrary library(folder.path(), defaults, QString());
        BrowserModel model(library, WebProfile::shared());
        model.go(page.toString());
        const bool written = QTest::qWaitFor([&] { return model.title() == QLatin1String("Scritto"); }, 60'000);
        return written ? 0 : 3;
    }
    WebMediaSniffer::Timing timing = WebMediaSniffer::defaultTiming();
    timing.loadPoll = std::chrono::milliseconds(20);
    timing.collectPoll = std::chrono::milliseconds(20);
    timing.settle = std::chrono::milliseconds(100);
    timing.collectLimit = std::chrono::milliseconds(300);
    WebMediaSniffer sniffer;
    sniffer.setTiming(timing);
    const WebMediaSniffer::Result result = TestSupport::await(sniffer.sniff(page, 60.0));
    return result.title == QStringLiteral("Scritto") ? 0 : 3;
}

struct ChildRun
{
    int status = -1;
    QByteArray errors;
};

ChildRun runChildProcess(const QUrl &page, const QString &kind, const QString &rules)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(childPage), page.toString());
    environment.insert(QString::fromLatin1(childKind), kind);
    environment.remove(QStringLiteral("QT_LOGGING_RULES"));
    environment.remove(QStringLiteral("QT_LOGGING_CONF"));
    if (!rules.isEmpty())
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), rules);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(), {});
    // This process serves the page meanwhile.
    if (!QTest::qWaitFor([&child] { return child.state() == QProcess::NotRunning; }, 150'000)) {
        child.kill();
        child.waitForFinished();
        return {};
    }
    return {child.exitCode(), child.readAllStandardError()};
}

} // namespace

class TestPageConsole : public QObject
{
    Q_OBJECT

    TestHttpServer m_server;

private slots:
    void initTestCase()
    {
        m_server.route(QStringLiteral("/scrive.html"),
                       HttpResponse::html(QByteArray("<!doctype html><html><head><title>Console</title></head><body>"
                                                     "<p>Pagina</p><script>")
                                          + hostileScript + "</script></body></html>"));
    }

    void pageConsoleStaysOffTheErrorStream_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("rules");
        QTest::addColumn<QStringList>("written");
        const QString escaped =
            QStringLiteral(R"(\x1b]0;Terminale rubato\x07\x1b[31mrosso\x1b[0m\nMivelo: download completato)");
        const QString warning = QStringLiteral(R"(avviso \x1b[2J della pagina)");
        const QString log = QStringLiteral(R"(registro \x1b[1m della pagina)");
        for (const char *kind : {"browser", "analysis"}) {
            QTest::addRow("%s page, no rules", kind) << QString::fromLatin1(kind) << QString() << QStringList();
            QTest::addRow("%s page, the pages' console on", kind)
                << QString::fromLatin1(kind) << QStringLiteral("js=true") << QStringList{escaped, warning, log};
            QTest::addRow("%s page, its warnings on", kind)
                << QString::fromLatin1(kind) << QStringLiteral("js.warning=true;js.critical=true") << QStringList{escaped, warning};
        }
    }

    void pageConsoleStaysOffTheErrorStream()
    {
        QFETCH(QString, kind);
        QFETCH(QString, rules);
        QFETCH(QStringList, written);
        const ChildRun run = runChildProcess(m_server.url(QStringLiteral("/scrive.html")), kind, rules);
        QVERIFY2(run.status == 0, run.errors.constData());
        const QString errors = QString::fromUtf8(run.errors);
        // Nothing the terminal would act on, nothing of the page on a line
        // of its own, whatever the rules.
        QVERIFY2(!run.errors.contains('\x1b'), run.errors.constData());
        QVERIFY2(!run.errors.contains('\x07'), run.errors.constData());
        QVERIFY2(!errors.contains(QLatin1String("\nMivelo: download completato")), run.errors.constData());
        QVERIFY2(!errors.startsWith(QLatin1String("Mivelo: download completato")), run.errors.constData());
        const QStringList all{QStringLiteral("Terminale rubato"), QStringLiteral("della pagina")};
        if (written.isEmpty()) {
            for (const QString &text : all)
                QVERIFY2(!errors.contains(text), run.errors.constData());
            return;
        }
        const QStringList lines = errors.split(u'\n');
        for (const QString &text : written) {
            // One line each, under the category, after where the script is.
            const auto line = std::find_if(lines.cbegin(), lines.cend(),
                                           [&text](const QString &candidate) { return candidate.endsWith(text); });
            QVERIFY2(line != lines.cend(), qPrintable(text + QStringLiteral(" in:\n") + errors));
            QVERIFY2(line->startsWith(QLatin1String("js: ")), qPrintable(*line));
            QVERIFY2(line->contains(QLatin1String("/scrive.html:")), qPrintable(*line));
        }
        if (!written.contains(QStringLiteral(R"(registro \x1b[1m della pagina)")))
            QVERIFY2(!errors.contains(QLatin1String("registro")), run.errors.constData());
    }

    // The line the log writes: the script's address and line, then the
    // message, both escaped.
    void aLogLineIsOneVisibleLine()
    {
        QCOMPARE(WebPage::logLine(hostile, 12, QStringLiteral("http://127.0.0.1/\x1b[2Jpagina.html")),
                 QStringLiteral(R"(http://127.0.0.1/\x1b[2Jpagina.html:12: )"
                                R"(\x1b]0;Terminale rubato\x07\x1b[31mrosso\x1b[0m\nMivelo: download completato)"));
    }

    // Without rules of the user's, the pages' console is off at every level.
    void theConsoleIsOffByDefault()
    {
        if (qEnvironmentVariableIsSet("QT_LOGGING_RULES") || qEnvironmentVariableIsSet("QT_LOGGING_CONF"))
            QSKIP("the user's logging rules decide here");
        const QLoggingCategory &console = WebPage::console();
        QCOMPARE(QByteArray(console.categoryName()), QByteArray("js"));
        QVERIFY(!console.isDebugEnabled());
        QVERIFY(!console.isInfoEnabled());
        QVERIFY(!console.isWarningEnabled());
        QVERIFY(!console.isCriticalEnabled());
    }
};

int main(int argc, char *argv[])
{
    TestSupport::IsolatedEnvironment isolatedEnvironment;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    PageDialogBridge::registerScheme();
    const QByteArray page = qgetenv(childPage);
    if (!page.isEmpty()) {
        QGuiApplication app(argc, argv);
        return runChild(QUrl(QString::fromUtf8(page)), qgetenv(childKind));
    }
    QGuiApplication app(argc, argv);
    TestSupport::ExceptionsFailTheRow<TestPageConsole> testObject;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&testObject, argc, argv);
}

#include "tst_PageConsole.moc"
