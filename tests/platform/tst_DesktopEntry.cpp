/*
 * Checks the builder that turns keys and a command into the text of a desktop entry and writes it
 * to a file. The argument table covers the quoting of a single Exec argument; fileText() then
 * shows such an argument inside a whole entry. refused() feeds bad input to the same setters and
 * looks for the refusal afterwards, at text() and write(). The last test follows a good entry onto
 * the disk.
 */
#include "platform/DesktopEntry.h"
#include "support/TestMain.h"

class TestDesktopEntry : public QObject
{
    Q_OBJECT

private slots:
    // How one Exec argument is written (before the value's own escaping).
    void execArgument_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain path") << QStringLiteral("/usr/bin/mivelo-share") << QStringLiteral("/usr/bin/mivelo-share");
        QTest::newRow("space") << QStringLiteral("/home/a b/mivelo") << QStringLiteral("\"/home/a b/mivelo\"");
        QTest::newRow("quote") << QStringLiteral("/x/\"q\"") << QStringLiteral("\"/x/\\\"q\\\"\"");
        QTest::newRow("dollar and backtick") << QStringLiteral("/x/$HOME/`id`") << QStringLiteral("\"/x/\\$HOME/\\`id\\`\"");
        QTest::newRow("backslash") << QStringLiteral("/x/a\\b") << QStringLiteral("\"/x/a\\\\b\"");
        // A percent sign is doubled, since a single one starts a field code; this needs no quotes,
        // while the space in the next row does.
        QTest::newRow("percent") << QStringLiteral("/x/100%/y") << QStringLiteral("/x/100%%/y");
        QTest::newRow("percent in quotes") << QStringLiteral("/x/50% off") << QStringLiteral("\"/x/50%% off\"");
        // These characters force the quotes but get no backslash, unlike the dollar, backtick,
        // double quote and backslash above.
        QTest::newRow("semicolon and ampersand") << QStringLiteral("/x;rm -rf ~&") << QStringLiteral("\"/x;rm -rf ~&\"");
        QTest::newRow("single quote") << QStringLiteral("/x/it's") << QStringLiteral("\"/x/it's\"");
        // Quotes keep an empty argument in its place; without them it would vanish.
        QTest::newRow("empty") << QString() << QStringLiteral("\"\"");
    }
    void execArgument()
    {
        QFETCH(QString, argument);
        QFETCH(QString, expected);
        QCOMPARE(DesktopEntry::quotedExecArgument(argument), expected);
    }

    void fileText()
    {
        DesktopEntry entry;
        entry.set(QStringLiteral("Type"), QStringLiteral("Application"));
        entry.set(QStringLiteral("Name"), QStringLiteral("Scarica con Mivelo"));
        // The field code goes in by itself and keeps its single percent sign and no quotes; as
        // part of the program its percent sign would be doubled. The keys come out in the order
        // they were set, with Exec between Name and NoDisplay.
        entry.setExec(QStringLiteral("/opt/my apps/a\\b/mivelo-share"), {}, {QStringLiteral("%U")});
        entry.set(QStringLiteral("NoDisplay"), QStringLiteral("true"));
        // The Exec value is escaped once more as a string: a backslash that
        // the quoting doubled is doubled again.
        QCOMPARE(entry.text(), std::optional<QByteArray>("[Desktop Entry]\n"
                                                         "Type=Application\n"
                                                         "Name=Scarica con Mivelo\n"
                                                         "Exec=\"/opt/my apps/a\\\\\\\\b/mivelo-share\" %U\n"
                                                         "NoDisplay=true\n"));
    }

    // A line break or another control character anywhere refuses the entry.
    void refused_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("code");
        // Written as it stands, this path would end its line and add a second Exec line.
        QTest::newRow("line break in the path") << QStringLiteral("/x\nExec=/bin/evil") << QStringLiteral("M") << QStringLiteral("%U");
        QTest::newRow("carriage return in the path") << QStringLiteral("/x\r") << QStringLiteral("M") << QStringLiteral("%U");
        QTest::newRow("line break in a value") << QStringLiteral("/x") << QStringLiteral("M\n[Desktop Action x]") << QStringLiteral("%U");
        QTest::newRow("tab in a value") << QStringLiteral("/x") << QStringLiteral("M\t") << QStringLiteral("%U");
        // A field code is written unquoted, so text after %U would reach the command line as it
        // is.
        QTest::newRow("a field code that is not one") << QStringLiteral("/x") << QStringLiteral("M") << QStringLiteral("%U; rm");
    }
    void refused()
    {
        QFETCH(QString, program);
        QFETCH(QString, name);
        QFETCH(QString, code);
        DesktopEntry entry;
        entry.set(QStringLiteral("Name"), name);
        entry.setExec(program, {}, {code});
        QCOMPARE(entry.text(), std::nullopt);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("applications/x.desktop"));
        QString error;
        // A refused entry must fail with a message and create no file at the path.
        QVERIFY(!entry.write(path, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!QFileInfo::exists(path));
    }

    // Written whole, into a folder made for it, replacing an older entry.
    void write()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("applications/mivelo-share.desktop"));
        DesktopEntry first;
        first.set(QStringLiteral("Name"), QStringLiteral("a"));
        QVERIFY(first.write(path));
        DesktopEntry second;
        second.set(QStringLiteral("Name"), QStringLiteral("b"));
        QVERIFY(second.write(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The exact match shows that the first text is gone: an append would leave Name=a as well.
        QCOMPARE(file.readAll(), QByteArray("[Desktop Entry]\nName=b\n"));
        QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files), QStringList{QStringLiteral("mivelo-share.desktop")});
    }
};

MIVELO_TEST_MAIN(TestDesktopEntry)
#include "tst_DesktopEntry.moc"
