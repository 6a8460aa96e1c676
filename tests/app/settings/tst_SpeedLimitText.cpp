#include "app/settings/SpeedLimitText.h"
#include "model/Settings.h"
#include "platform/UserDefaults.h"
#include "support/TestMain.h"
#include "tools/EngineManager.h"

#include <QTemporaryDir>

#include <limits>
#include <memory>

// The speed limit from the typed text to the engine's argument: a number is
// kept as typed, in either decimal mark, and reaches the engine as whole
// kilobytes by one rounding; a text that is no number is never read as one,
// and a number the field could not show whole is refused.
class TestSpeedLimitText : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("number");
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("refusal"); // SpeedLimitText::Refusal; none for a number
        using enum SpeedLimitText::Refusal;

        QTest::newRow("whole") << "5" << true << 5.0 << int(none);
        QTest::newRow("decimal comma") << "12,5" << true << 12.5 << int(none);
        QTest::newRow("decimal point") << "12.5" << true << 12.5 << int(none);
        QTest::newRow("below the stepper, point") << "0.2" << true << 0.2 << int(none);
        QTest::newRow("two decimals, comma") << "0,03" << true << 0.03 << int(none);
        // In an Italian interface the point is the group separator: read as
        // a decimal mark all the same, never as 3.
        QTest::newRow("two decimals, point") << "0.03" << true << 0.03 << int(none);
        QTest::newRow("no limit") << "0" << true << 0.0 << int(none);
        QTest::newRow("above the stepper") << "750" << true << 750.0 << int(none);
        QTest::newRow("mark first") << ",5" << true << 0.5 << int(none);
        QTest::newRow("mark last") << "5," << true << 5.0 << int(none);
        QTest::newRow("spaces around") << "  2,5 " << true << 2.5 << int(none);
        QTest::newRow("three decimals") << "0,001" << true << 0.001 << int(none);
        QTest::newRow("zeros after the decimals") << "2,5000" << true << 2.5 << int(none);
        QTest::newRow("zeros before the number") << "000750" << true << 750.0 << int(none);
        QTest::newRow("the largest") << "999999,999" << true << 999999.999 << int(none);

        QTest::newRow("empty") << "" << false << 0.0 << int(empty);
        QTest::newRow("only spaces") << "   " << false << 0.0 << int(empty);
        QTest::newRow("a word") << "veloce" << false << 0.0 << int(notANumber);
        QTest::newRow("a unit") << "5MB" << false << 0.0 << int(notANumber);
        QTest::newRow("only a mark") << "," << false << 0.0 << int(notANumber);
        QTest::newRow("two marks") << "1.000,5" << false << 0.0 << int(notANumber);
        QTest::newRow("two commas") << "1,2,3" << false << 0.0 << int(notANumber);
        QTest::newRow("negative") << "-2" << false << 0.0 << int(notANumber);
        QTest::newRow("a sign") << "+2" << false << 0.0 << int(notANumber);
        QTest::newRow("exponent") << "1e3" << false << 0.0 << int(notANumber);
        QTest::newRow("infinity") << "inf" << false << 0.0 << int(notANumber);
        QTest::newRow("space inside") << "1 5" << false << 0.0 << int(notANumber);
        QTest::newRow("other digits") << QStringLiteral("\u0665") << false << 0.0 << int(notANumber);
        // Numbers the field could not show whole.
        QTest::newRow("four decimals") << "0,0001" << false << 0.0 << int(tooManyDecimals);
        QTest::newRow("a ten-millionth") << "0.0000001" << false << 0.0 << int(tooManyDecimals);
        QTest::newRow("a million") << "1000000" << false << 0.0 << int(tooLarge);
        QTest::newRow("a billion, point") << "1000000000.5" << false << 0.0 << int(tooLarge);
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, number);
        QFETCH(double, value);
        QFETCH(int, refusal);
        const std::optional<double> parsed = SpeedLimitText::parse(text);
        QCOMPARE(parsed.has_value(), number);
        if (number)
            QCOMPARE(*parsed, value);
        QCOMPARE(int(SpeedLimitText::read(text).refusal), refusal);
    }

    void format_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("italian");
        QTest::addColumn<QString>("english");

        QTest::newRow("whole") << 5.0 << "5" << "5";
        QTest::newRow("a step") << 2.5 << "2,5" << "2.5";
        QTest::newRow("typed below the stepper") << 0.2 << "0,2" << "0.2";
        // As typed, not rounded to one digit (that would read as no limit).
        QTest::newRow("two decimals") << 0.03 << "0,03" << "0.03";
        QTest::newRow("no limit") << 0.0 << "0" << "0";
        // No group separator, which the field would read as a decimal mark.
        QTest::newRow("thousands") << 1500.0 << "1500" << "1500";
        QTest::newRow("the largest the field takes") << 999999.999 << "999999,999" << "999999.999";
    }

    void format()
    {
        QFETCH(double, value);
        QFETCH(QString, italian);
        QFETCH(QString, english);
        QCOMPARE(SpeedLimitText::format(value, QLocale(QLocale::Italian, QLocale::Italy)), italian);
        QCOMPARE(SpeedLimitText::format(value, QLocale(QLocale::English, QLocale::UnitedStates)), english);
        // What is shown reads back as the same number.
        QCOMPARE(SpeedLimitText::parse(italian), std::optional<double>(value));
    }

    // A value stored by hand (or before the field refused it) that the
    // field would not take shows whole all the same, never as a rounded
    // "0,000000" that reads as no limit while the engine limits.
    void formatShowsWhatIsStored_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("italian");
        QTest::newRow("a ten-millionth") << 0.0000001 << "0,0000001";
        QTest::newRow("a billion") << 1e9 << "1000000000";
        QTest::newRow("many decimals") << 1.2345678 << "1,2345678";
    }

    void formatShowsWhatIsStored()
    {
        QFETCH(double, value);
        QFETCH(QString, italian);
        const QString shown = SpeedLimitText::format(value, QLocale(QLocale::Italian, QLocale::Italy));
        QCOMPARE(shown, italian);
        QCOMPARE(QLocale(QLocale::Italian).toDouble(shown), value);
    }

    // Typed, stored and handed to the engine: value × 1024, rounded once.
    void typedValueReachesTheEngine_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("rate"); // empty: no limit

        QTest::newRow("0.2") << "0.2" << 0.2 << "205K";
        QTest::newRow("0,03") << "0,03" << 0.03 << "31K";
        QTest::newRow("12,5") << "12,5" << 12.5 << "12800K";
        QTest::newRow("0,001, about a kilobyte") << "0,001" << 0.001 << "1K";
        QTest::newRow("750, above the stepper") << "750" << 750.0 << "768000K";
        QTest::newRow("0, no limit") << "0" << 0.0 << "";
    }

    void typedValueReachesTheEngine()
    {
        QFETCH(QString, typed);
        QFETCH(double, stored);
        QFETCH(QString, rate);
        UserDefaults defaults(m_dir.filePath(QStringLiteral("speed-%1.conf").arg(QTest::currentDataTag())));
        Settings::registerDefaults(defaults);
        defaults.setBoolean(SettingsKey::speedLimitEnabled, true);
        const std::optional<double> value = SpeedLimitText::parse(typed);
        QVERIFY(value);
        defaults.setReal(SettingsKey::speedLimitMB, *value);
        QCOMPARE(defaults.real(SettingsKey::speedLimitMB), stored);

        EngineManager::Configuration configuration = EngineManager::Configuration::standard();
        configuration.searchDirectories = {m_dir.filePath(QStringLiteral("no-tools"))};
        EngineManager engine(defaults, configuration);
        const QStringList arguments = engine.commonArguments();
        const qsizetype at = arguments.indexOf(QStringLiteral("--limit-rate"));
        if (rate.isEmpty()) {
            QCOMPARE(at, -1);
            QCOMPARE(Settings::speedLimit(defaults), std::nullopt);
        } else {
            QVERIFY(at >= 0 && at + 1 < arguments.size());
            QCOMPARE(arguments.at(at + 1), rate);
        }
    }

    void kilobytes_data()
    {
        QTest::addColumn<double>("megabytes");
        QTest::addColumn<qint64>("kilobytes");
        QTest::newRow("5") << 5.0 << qint64(5120);
        QTest::newRow("half up") << 0.5 / 1024 << qint64(1);
        QTest::newRow("1.5 kilobytes, halves away from zero") << 1.5 / 1024 << qint64(2);
        QTest::newRow("2.5 kilobytes, halves away from zero") << 2.5 / 1024 << qint64(3);
        QTest::newRow("below one kilobyte") << 0.0001 << qint64(1);
        QTest::newRow("absurd") << 1e300 << Settings::maximumSpeedLimitKilobytes;
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << Settings::maximumSpeedLimitKilobytes;
    }

    void kilobytes()
    {
        QFETCH(double, megabytes);
        QFETCH(qint64, kilobytes);
        QCOMPARE(Settings::speedLimitKilobytes(megabytes), kilobytes);
    }
};

MIVELO_TEST_MAIN(TestSpeedLimitText)
#include "tst_SpeedLimitText.moc"
