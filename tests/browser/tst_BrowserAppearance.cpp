// test-options: web timeout=120
#include "browser/BrowserAppearance.h"
#include "platform/UserDefaults.h"
#include "support/TestMain.h"
#include "support/WebPages.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>

// The dark-pages setting: the web engine's flags it leads to, and pages of
// the real engine started with them.
class TestBrowserAppearance : public QObject
{
    Q_OBJECT

private slots:
    void flags_data()
    {
        QTest::addColumn<QByteArray>("flags");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("light, nothing set") << QByteArray() << false << QByteArray();
        QTest::newRow("dark, nothing set") << QByteArray() << true << QByteArray("--force-dark-mode");
        QTest::newRow("dark beside other flags") << QByteArray("--foo=1  --bar") << true
                                                 << QByteArray("--foo=1  --bar --force-dark-mode");
        QTest::newRow("already there") << QByteArray("--a --force-dark-mode --b") << true
                                       << QByteArray("--a --force-dark-mode --b");
        QTest::newRow("a longer switch is another switch") << QByteArray("--force-dark-mode-x") << true
                                                           << QByteArray("--force-dark-mode-x --force-dark-mode");
        QTest::newRow("light keeps the user's flags") << QByteArray("--force-dark-mode") << false
                                                      << QByteArray("--force-dark-mode");
    }

    void flags()
    {
        QFETCH(QByteArray, flags);
        QFETCH(bool, dark);
        QFETCH(QByteArray, expected);
        QCOMPARE(BrowserAppearance::flagsWith(flags, dark), expected);
    }

    // Runs last: it starts the web engine, which reads its flags once.
    void pagesOfAnEngineStartedDarkAreDark()
    {
        qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath("defaults.conf"));
        BrowserAppearance::prepareProcess(defaults);
        QVERIFY(!BrowserAppearance::pagesAreDark());
        defaults.setBoolean(BrowserAppearance::darkPagesKey, true);
        QVERIFY(BrowserAppearance::changesAfterReopening(defaults));
        BrowserAppearance::prepareProcess(defaults);
        QVERIFY(BrowserAppearance::pagesAreDark());
        QVERIFY(!BrowserAppearance::changesAfterReopening(defaults));
        // Prepared twice: still one switch.
        BrowserAppearance::prepareProcess(defaults);
        QCOMPARE(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), QByteArray("--force-dark-mode"));

        QWebEnginePage page;
        QSignalSpy loaded(&page, &QWebEnginePage::loadFinished);
        page.setHtml(TestSupport::htmlPage(
            QStringLiteral("Pagina"), QStringLiteral("x"),
            QStringLiteral("<style>body { background: rgb(255, 255, 255); }"
                           "@media (prefers-color-scheme: dark) { body { background: rgb(1, 2, 3); } }</style>")));
        QVERIFY(loaded.wait(30000));
        const QVariant background =
            TestSupport::evaluate(&page, QStringLiteral("getComputedStyle(document.body).backgroundColor"));
        QVERIFY(background.isValid());
        QCOMPARE(background.toString(), QStringLiteral("rgb(1, 2, 3)"));

        // Turned off now, the pages stay dark until Mivelo is reopened.
        defaults.setBoolean(BrowserAppearance::darkPagesKey, false);
        QVERIFY(BrowserAppearance::changesAfterReopening(defaults));
    }
};

MIVELO_WEB_TEST_MAIN(TestBrowserAppearance)
#include "tst_BrowserAppearance.moc"
