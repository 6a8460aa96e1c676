/*
 * Checks how command line arguments become a request for the running instance. Each case hands a
 * list of arguments and a base folder to parse and compares either the resulting request or the
 * error text. The folder takes the place of the working directory: its two files are created once
 * at the start, and whether a name exists there decides if an argument turns into a file address
 * or stays as typed.
 */
#include "app/LaunchArguments.h"
#include "support/TestMain.h"

#include <QTemporaryDir>

class TestLaunchArguments : public QObject
{
    Q_OBJECT

private:
    // Passed to parse as the base for relative names, so the results do not depend on where the
    // test is started.
    QTemporaryDir m_folder;

private slots:
    // Runs once before the tables are built. Opening for writing is enough to create the empty
    // files, since only their existence matters.
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        QFile file(m_folder.filePath(QStringLiteral("clip one.mp4")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The leading dash makes the name look like an option, which is what the "--" row needs.
        QFile dashed(m_folder.filePath(QStringLiteral("-x.mkv")));
        QVERIFY(dashed.open(QIODevice::WriteOnly));
    }

    void parse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<InstanceRequest>("request");

        // The expected address is fully encoded, so the space in the name appears as %20.
        const QString file = QUrl::fromLocalFile(m_folder.filePath(QStringLiteral("clip one.mp4"))).toString(QUrl::FullyEncoded);
        const QString dashed = QUrl::fromLocalFile(m_folder.filePath(QStringLiteral("-x.mkv"))).toString(QUrl::FullyEncoded);
        // The inner address is percent-encoded. It has to come out exactly as it went in: decoding
        // it once would turn %26 into & and split off b=2 as a parameter of the link.
        const QString link = QStringLiteral("mivelo://download?url=http%3A%2F%2F127.0.0.1%3A8000%2Fv.mp4%3Fa%3D1%26b%3D2");

        QTest::newRow("nothing") << QStringList() << InstanceRequest::activation();
        QTest::newRow("hand-off link, as written") << QStringList{link} << InstanceRequest::opening({link});
        // Order and spelling are both kept; the capitals in the second address are not normalised.
        QTest::newRow("addresses in order")
            << QStringList{QStringLiteral("https://a.test/1"), QStringLiteral("HTTP://B.test/2")}
            << InstanceRequest::opening({QStringLiteral("https://a.test/1"), QStringLiteral("HTTP://B.test/2")});
        QTest::newRow("relative file") << QStringList{QStringLiteral("clip one.mp4")} << InstanceRequest::opening({file});
        // A name without a file is not an error at this stage; it is passed on unchanged.
        QTest::newRow("missing file stays as written")
            << QStringList{QStringLiteral("nope.mp4")} << InstanceRequest::opening({QStringLiteral("nope.mp4")});
        // After "--" nothing is an option any more, so the dashed name is looked up as a file.
        QTest::newRow("after --") << QStringList{QStringLiteral("--"), QStringLiteral("-x.mkv")}
                                  << InstanceRequest::opening({dashed});
        QTest::newRow("text") << QStringList{QStringLiteral("--text"), QStringLiteral("vedi https://a.test/v")}
                              << InstanceRequest::actionNamed(QStringLiteral("text"), {QStringLiteral("vedi https://a.test/v")});
        // Only the first equals sign separates option and value: "--text=a=b" gives "a=b".
        QTest::newRow("text=") << QStringList{QStringLiteral("--text=a=b")}
                               << InstanceRequest::actionNamed(QStringLiteral("text"), {QStringLiteral("a=b")});
        QTest::newRow("action") << QStringList{QStringLiteral("--action"), QStringLiteral("pause-all")}
                                << InstanceRequest::actionNamed(QStringLiteral("pause-all"));
        // Further arguments become the parameters of the action instead of addresses to open. With
        // --text they are refused, as the errors table shows.
        QTest::newRow("action with a parameter")
            << QStringList{QStringLiteral("--action=download"), QStringLiteral("https://a.test/v")}
            << InstanceRequest::actionNamed(QStringLiteral("download"), {QStringLiteral("https://a.test/v")});
        // The login start is a flag on top of the request, not a kind of its own, so it combines
        // with an activation as well as with addresses.
        InstanceRequest login = InstanceRequest::activation();
        login.loginStart = true;
        QTest::newRow("autostart") << QStringList{QStringLiteral("--autostart")} << login;
        InstanceRequest loginWithAddress = InstanceRequest::opening({QStringLiteral("https://a.test/v")});
        loginWithAddress.loginStart = true;
        // The option is recognised after an address too, so its position does not matter.
        QTest::newRow("autostart with an address")
            << QStringList{QStringLiteral("https://a.test/v"), QStringLiteral("--autostart")} << loginWithAddress;
    }

    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(InstanceRequest, request);
        const LaunchArguments parsed = LaunchArguments::parse(arguments, m_folder.path());
        // Checked before the request, so that a failing row prints the parser's own message.
        // value_or supplies an empty text when there is no error.
        QVERIFY2(!parsed.error, qPrintable(parsed.error.value_or(QString())));
        QCOMPARE(parsed.request, request);
        QVERIFY(!parsed.showHelp);
    }

    void errors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        // The message quotes the whole argument, including the part after the equals sign.
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--exec=rm")}
                                        << QStringLiteral("Opzione sconosciuta: --exec=rm");
        // The option is the last argument, so there is nothing left to take as its value.
        QTest::newRow("text without value") << QStringList{QStringLiteral("--text")}
                                            << QStringLiteral("Manca il valore di --text.");
        QTest::newRow("text and action")
            << QStringList{QStringLiteral("--text"), QStringLiteral("a"), QStringLiteral("--action"), QStringLiteral("b")}
            << QStringLiteral("--text e --action non vanno insieme.");
        QTest::newRow("text and addresses") << QStringList{QStringLiteral("--text=a"), QStringLiteral("https://a.test")}
                                            << QStringLiteral("Con --text non si danno altri indirizzi.");
        // Here the value is present but empty, which has its own message, different from that of a
        // missing value.
        QTest::newRow("empty action") << QStringList{QStringLiteral("--action=")}
                                      << QStringLiteral("Manca il nome dell'azione.");
    }

    void errors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        // The exact text is compared, so a change of wording in the parser has to be repeated in
        // this table. An absent error fails too, as an empty optional never equals one with a
        // value.
        QCOMPARE(LaunchArguments::parse(arguments, m_folder.path()).error, std::optional<QString>(message));
    }

    void help()
    {
        QVERIFY(LaunchArguments::parse({QStringLiteral("--help")}, m_folder.path()).showHelp);
        QVERIFY(LaunchArguments::usage().contains(QStringLiteral("--text")));
    }
};

Q_DECLARE_METATYPE(InstanceRequest)
MIVELO_TEST_MAIN(TestLaunchArguments)
#include "tst_LaunchArguments.moc"
