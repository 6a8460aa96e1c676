/*
 * Checks how the update settings present an Updater with and without a feed address, and how a
 * past moment is put into words. Both switch tests go through configure() and then read the
 * model's switches and texts. The model writes through to the updater's controller, which exists
 * when a feed is configured. The time texts come from a static function and need no updater.
 */
#include "app/settings/UpdateSettingsModel.h"
#include "platform/UserDefaults.h"
#include "support/TestMain.h"

#include <QTemporaryDir>
#include <QTest>

class TestUpdateSettingsModel : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // An empty address leaves the updater without a controller. The key is the Base64 form of 32
    // equal bytes, made up for the test. The defaults are passed by address, so callers declare
    // them before the updater and they outlive it.
    void configure(Updater &updater, UserDefaults &defaults, bool withFeed)
    {
        Updater::Configuration configuration;
        configuration.feedAddress = withFeed ? QStringLiteral("https://example.org/feed.xml") : QString();
        configuration.publicKey = QString::fromLatin1(QByteArray(32, 'k').toBase64());
        configuration.defaults = &defaults;
        updater.configure(configuration);
    }

private slots:
    void withoutController()
    {
        UserDefaults defaults(m_dir.filePath(QStringLiteral("a.conf")));
        Updater updater;
        configure(updater, defaults, false);
        UpdateSettingsModel model(updater);
        QVERIFY(!model.hasController());
        QVERIFY(!model.checks());
        QVERIFY(!model.downloads());
        QCOMPARE(model.lastCheckText(), QStringLiteral("Mai"));
        model.setChecks(true); // nothing stored without a controller
        QVERIFY(!defaults.hasStoredValue(QStringLiteral("SUEnableAutomaticChecks")));
        // No promise of checks this build never makes.
        QVERIFY(!model.checksCriticalUpdates());
        QVERIFY(!model.criticalText().contains(QStringLiteral("6 ore")));
        QVERIFY(model.criticalText().contains(QStringLiteral("non li cerca")));
    }

    void switchesAndFooter()
    {
        UserDefaults defaults(m_dir.filePath(QStringLiteral("b.conf")));
        Updater updater;
        configure(updater, defaults, true);
        // Sets a known starting point: with checks off, the downloads switch is disabled.
        updater.controller()->setAutomaticallyChecksForUpdates(false);
        UpdateSettingsModel model(updater);
        QVERIFY(model.hasController());
        QVERIFY(model.checksCriticalUpdates());
        QVERIFY(model.criticalText().contains(QStringLiteral("all'avvio e ogni 6 ore")));
        QVERIFY(!model.checks());
        QVERIFY(!model.downloadsEnabled());
        model.setDownloads(true); // keeps its value while disabled
        QCOMPARE(model.footer(), QStringLiteral("Quando c'è una nuova versione Mivelo la mostra con le note e chiede se installarla."));
        // Turning checks on lets the stored downloads choice take effect without setting it again,
        // so the footer changes from asking to installing on quit.
        model.setChecks(true);
        QCOMPARE(model.footer(), QStringLiteral("Gli aggiornamenti si scaricano da soli e si installano quando chiudi Mivelo."));
        QVERIFY(updater.controller()->automaticallyChecksForUpdates());
        QVERIFY(updater.controller()->automaticallyDownloadsUpdates());
    }

    void relativeTimes_data()
    {
        QTest::addColumn<int>("secondsAgo");
        QTest::addColumn<QString>("text");
        // Units are rounded down: 61 seconds is one minute, and 400 days is one year.
        QTest::newRow("now") << 5 << "adesso";
        QTest::newRow("a minute") << 61 << "1 minuto fa";
        QTest::newRow("minutes") << 600 << "10 minuti fa";
        QTest::newRow("days") << 5 * 86400 << "5 giorni fa";
        QTest::newRow("months") << 65 * 86400 << "2 mesi fa";
        QTest::newRow("a year") << 400 * 86400 << "1 anno fa";
    }
    void relativeTimes()
    {
        QFETCH(int, secondsAgo);
        QFETCH(QString, text);
        // A fixed present keeps the month and year rows stable. From 15 June 2026, 65 days back is
        // 11 April, two full months; 400 days back is 11 May 2025, one full year.
        const QDateTime now = QDateTime(QDate(2026, 6, 15), QTime(12, 0), Qt::LocalTime).toUTC();
        QCOMPARE(UpdateSettingsModel::relativeTime(now.addSecs(-secondsAgo), now), text);
    }
};

MIVELO_TEST_MAIN(TestUpdateSettingsModel)
#include "tst_UpdateSettingsModel.moc"
