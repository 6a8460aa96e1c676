/*
 * Checks how an autostart entry is quoted, built and kept on disk. The quoting table tests one
 * program path at a time, contents() checks the text that carries such a path, and the last two
 * tests work on the autostart folder under the config location. Status follows what is in the
 * file, so the calls there depend on their order: install, edit, install again, remove.
 */
#include "platform/AutostartEntry.h"
#include "support/TestMain.h"

#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

class TestAutostartEntry : public QObject
{
    Q_OBJECT

private slots:
    void quoting_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("plain") << "/usr/bin/mivelo" << "/usr/bin/mivelo";
        QTest::newRow("space") << "/opt/My Apps/mivelo" << "\"/opt/My Apps/mivelo\"";
        QTest::newRow("dollar") << "/opt/$HOME/mivelo" << "\"/opt/\\$HOME/mivelo\"";
        QTest::newRow("quote and backtick") << "/a\"b`c" << "\"/a\\\"b\\`c\"";
        QTest::newRow("backslash") << "/a\\b" << "\"/a\\\\b\"";
        // A percent sign starts a field code in an Exec line, so it is doubled; that alone needs
        // no quotes, and /a%fb becomes /a%%fb.
        QTest::newRow("percent") << "/a%fb" << "/a%%fb";
        QTest::newRow("percent quoted") << "/a b%u" << "\"/a b%%u\"";
        QTest::newRow("semicolon") << "/a;rm" << "\"/a;rm\"";
        // Without the pair of quotes an empty argument would vanish from the command line.
        QTest::newRow("empty") << "" << "\"\"";
    }
    void quoting()
    {
        QFETCH(QString, argument);
        QFETCH(QString, quoted);
        QCOMPARE(AutostartEntry::quotedArgument(argument), quoted);
    }

    // The file holds the Exec line escaped once more as a string value.
    void contents()
    {
        const AutostartEntry entry(QStringLiteral("mivelo"), QStringLiteral("/opt/My Apps/a\\b/mivelo"), QStringLiteral("Mivelo"));
        const QString text = entry.contents();
        QVERIFY(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
        QVERIFY(text.contains(QStringLiteral("\nType=Application\n")));
        // One backslash in the path becomes two by the quoting and four by the string escaping;
        // the literal here spells those four as eight. The line breaks at both ends pin the whole
        // line, with --autostart outside the quotes.
        QVERIFY2(text.contains(QStringLiteral("\nExec=\"/opt/My Apps/a\\\\\\\\b/mivelo\" --autostart\n")), qPrintable(text));
    }

    void installAndRemove()
    {
        const QString program = QStringLiteral("/opt/Mivelo App/mivelo");
        const AutostartEntry entry(QStringLiteral("mivelo"), program, QStringLiteral("Mivelo"));
        const QString expectedPath = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                                   + QStringLiteral("/autostart/mivelo.desktop");
        QCOMPARE(entry.filePath(), expectedPath);
        QVERIFY(expectedPath.startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
        QCOMPARE(entry.status(), AutostartEntry::Status::notRegistered);
        QVERIFY(!entry.remove()); // nothing to remove is no error

        QCOMPARE(entry.install(), std::nullopt);
        QVERIFY(QFile::exists(expectedPath));
        QCOMPARE(entry.status(), AutostartEntry::Status::enabled);
        QSettings desktop(expectedPath, QSettings::IniFormat);
        QCOMPARE(desktop.value(QStringLiteral("Desktop Entry/Type")).toString(), QStringLiteral("Application"));

        // A user who switched the entry off in the desktop's own settings.
        {
            // The block closes the file, so the added line is on disk before status() reads it.
            // Appended at the end, it falls into the last group of the file.
            QFile file(expectedPath);
            QVERIFY(file.open(QIODevice::Append));
            file.write("Hidden=true\n");
        }
        QCOMPARE(entry.status(), AutostartEntry::Status::disabled);
        QCOMPARE(entry.install(), std::nullopt); // rewritten whole
        QCOMPARE(entry.status(), AutostartEntry::Status::enabled);

        QCOMPARE(entry.remove(), std::nullopt);
        QVERIFY(!QFile::exists(expectedPath));
        QCOMPARE(entry.status(), AutostartEntry::Status::notRegistered);
    }

    void installFailsWithMessage()
    {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
        // An earlier test can leave the folder behind, and a plain file cannot take its name while
        // it stands.
        QDir(folder).removeRecursively();
        QDir().mkpath(QFileInfo(folder).absolutePath());
        {
            QFile blocker(folder); // a file where the folder should be
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        const AutostartEntry entry(QStringLiteral("mivelo"), QStringLiteral("/usr/bin/mivelo"), QStringLiteral("Mivelo"));
        const std::optional<QString> error = entry.install();
        // QVERIFY returns from the test on failure, so the next line does not read an empty
        // optional.
        QVERIFY(error);
        QVERIFY(error->contains(QStringLiteral("autostart")));
        QCOMPARE(entry.status(), AutostartEntry::Status::notRegistered);
        QFile::remove(folder);
    }
};

MIVELO_TEST_MAIN(TestAutostartEntry)
#include "tst_AutostartEntry.moc"
