#include "model/NetworkSettings.h"
#include "model/Settings.h"
#include "support/TestMain.h"

#include <QTemporaryDir>

class TestNetworkSettings : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private slots:
    // The limit is the one the download engine gets: whole kilobytes of
    // 1024 bytes, none when it is off or 0; the proxy is the setting
    // trimmed of spaces and tabs.
    void theSettingsAsTheyAre_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<double>("megabytes");
        QTest::addColumn<QString>("proxy");
        QTest::addColumn<qint64>("kilobytes"); // 0: none
        QTest::addColumn<QString>("expectedProxy");
        QTest::newRow("off") << false << 5.0 << QString() << qint64(0) << QString();
        QTest::newRow("on") << true << 5.0 << QString() << qint64(5 << 10) << QString();
        QTest::newRow("0 is no limit") << true << 0.0 << QString() << qint64(0) << QString();
        QTest::newRow("64K") << true << 0.0625 << QString() << qint64(64) << QString();
        QTest::newRow("0.03 MB/s, rounded to 31K") << true << 0.03 << QString() << qint64(31) << QString();
        QTest::newRow("less than 1K is 1K") << true << 0.0000001 << QString() << qint64(1) << QString();
        QTest::newRow("a proxy") << false << 5.0 << QStringLiteral(" \thttp://u:p@127.0.0.1:3128 ") << qint64(0)
                                 << QStringLiteral("http://u:p@127.0.0.1:3128");
    }

    void theSettingsAsTheyAre()
    {
        QFETCH(bool, enabled);
        QFETCH(double, megabytes);
        QFETCH(QString, proxy);
        QFETCH(qint64, kilobytes);
        QFETCH(QString, expectedProxy);
        UserDefaults defaults(m_dir.filePath(QStringLiteral("%1.conf").arg(QTest::currentDataTag())));
        Settings::registerDefaults(defaults);
        defaults.setBoolean(SettingsKey::speedLimitEnabled, enabled);
        defaults.setReal(SettingsKey::speedLimitMB, megabytes);
        defaults.setString(SettingsKey::proxy, proxy);
        const NetworkSettings network = NetworkSettings::current(defaults);
        QCOMPARE(network.speedLimitKilobytes, kilobytes ? std::optional<qint64>(kilobytes) : std::nullopt);
        QCOMPARE(network.bytesPerSecond(), kilobytes ? std::optional<qint64>(kilobytes * 1024) : std::nullopt);
        QCOMPARE(network.proxy, expectedProxy);
    }
};

MIVELO_TEST_MAIN(TestNetworkSettings)
#include "tst_NetworkSettings.moc"
