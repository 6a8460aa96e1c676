/*
 * Checks how command-line arguments become an InstanceRequest, a usage error or the help flag, and
 * which text a finished request prints. The tests are table-driven: each _data function fills rows
 * that the slot of the same name fetches and compares. Every parse runs against one temporary
 * folder, filled before the first table is built, so that file names can be told from plain
 * addresses. Expected messages are the Italian source texts, except in the last test, which
 * installs the English catalogue for the length of each row.
 */
#include "app/shell/InterfaceTranslation.h"
#include "app/shell/LaunchArguments.h"
#include "support/TestMain.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTranslator>

// Declared before the tables use them (a later declaration is an error for clang).
Q_DECLARE_METATYPE(InstanceRequest)
Q_DECLARE_METATYPE(InstanceReply)

class TestLaunchArguments : public QObject
{
    Q_OBJECT

private:
    // Stands in for the directory the program is started from: it is passed to each parse, so
    // relative names resolve here and not in the test's real working directory. As a member it
    // outlives all the rows and is deleted with the test object.
    QTemporaryDir m_folder;

private slots:
    // Qt Test runs this once before any table or test, so the files exist when rows build their
    // URLs and when parse looks for them.
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        QFile file(m_folder.filePath(QStringLiteral("clip one.mp4")));
        // Opening for writing is enough to create the file; it stays empty, since only its
        // existence matters here.
        QVERIFY(file.open(QIODevice::WriteOnly));
        QFile dashed(m_folder.filePath(QStringLiteral("-x.mkv")));
        QVERIFY(dashed.open(QIODevice::WriteOnly));
        // A file named like a verb.
        QFile verb(m_folder.filePath(QStringLiteral("download")));
        QVERIFY(verb.open(QIODevice::WriteOnly));
    }

    // Arguments that must be accepted, each with the exact request they give.
    void parse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<InstanceRequest>("request");

        // The expected address is fully encoded: the space in "clip one.mp4" becomes %20, so the
        // row fails if the URL is handed on in its readable form.
        const QString file = QUrl::fromLocalFile(m_folder.filePath(QStringLiteral("clip one.mp4"))).toString(QUrl::FullyEncoded);
        const QString dashed = QUrl::fromLocalFile(m_folder.filePath(QStringLiteral("-x.mkv"))).toString(QUrl::FullyEncoded);
        const QString link = QStringLiteral("mivelo://download?url=http%3A%2F%2F127.0.0.1%3A8000%2Fv.mp4%3Fa%3D1%26b%3D2");

        QTest::newRow("nothing") << QStringList() << InstanceRequest::activation();
        QTest::newRow("hand-off link, as written") << QStringList{link} << InstanceRequest::opening({link});
        // Order and spelling are both kept: the upper-case scheme and host are not normalised.
        QTest::newRow("addresses in order")
            << QStringList{QStringLiteral("https://a.test/1"), QStringLiteral("HTTP://B.test/2")}
            << InstanceRequest::opening({QStringLiteral("https://a.test/1"), QStringLiteral("HTTP://B.test/2")});
        // The name exists in the folder given to parse, so it becomes a file URL; the next row
        // shows a name that does not exist there and is left alone.
        QTest::newRow("relative file") << QStringList{QStringLiteral("clip one.mp4")} << InstanceRequest::opening({file});
        QTest::newRow("missing file stays as written")
            << QStringList{QStringLiteral("nope.mp4")} << InstanceRequest::opening({QStringLiteral("nope.mp4")});
        // After -- a leading dash no longer marks an option, and the name is still looked up as a
        // file.
        QTest::newRow("after --") << QStringList{QStringLiteral("--"), QStringLiteral("-x.mkv")}
                                  << InstanceRequest::opening({dashed});
        QTest::newRow("text") << QStringList{QStringLiteral("--text"), QStringLiteral("vedi https://a.test/v")}
                              << InstanceRequest::actionNamed(QStringLiteral("text"), {QStringLiteral("vedi https://a.test/v")});
        // Only the first = separates option and value: --text=a=b gives "a=b".
        QTest::newRow("text=") << QStringList{QStringLiteral("--text=a=b")}
                               << InstanceRequest::actionNamed(QStringLiteral("text"), {QStringLiteral("a=b")});
        QTest::newRow("action") << QStringList{QStringLiteral("--action"), QStringLiteral("pause-all")}
                                << InstanceRequest::actionNamed(QStringLiteral("pause-all"));
        // With --action, the remaining arguments become the action's parameters instead of
        // addresses to open.
        QTest::newRow("action with a parameter")
            << QStringList{QStringLiteral("--action=download"), QStringLiteral("https://a.test/v")}
            << InstanceRequest::actionNamed(QStringLiteral("download"), {QStringLiteral("https://a.test/v")});
        // The login mark is set on top of an ordinary request, so --autostart changes neither its
        // kind nor its addresses.
        InstanceRequest login = InstanceRequest::activation();
        login.loginStart = true;
        QTest::newRow("autostart") << QStringList{QStringLiteral("--autostart")} << login;
        InstanceRequest loginWithAddress = InstanceRequest::opening({QStringLiteral("https://a.test/v")});
        loginWithAddress.loginStart = true;
        // The verbs of scripts and of the desktop entry: the first argument;
        // the address goes on exactly as written.
        QTest::newRow("download") << QStringList{QStringLiteral("download"), QStringLiteral("http://127.0.0.1:8000/a")}
                                  << InstanceRequest::actionNamed(QStringLiteral("download"),
                                                                  {QStringLiteral("http://127.0.0.1:8000/a")});
        // The -- itself is dropped and does not count as the address; "-weird" follows it as a
        // plain parameter.
        QTest::newRow("choose, address after --")
            << QStringList{QStringLiteral("choose"), QStringLiteral("--"), QStringLiteral("-weird")}
            << InstanceRequest::actionNamed(QStringLiteral("choose"), {QStringLiteral("-weird")});
        // This file exists in the folder, yet a verb's parameter is not turned into a file URL as
        // a bare argument is.
        QTest::newRow("browse") << QStringList{QStringLiteral("browse"), QStringLiteral("clip one.mp4")}
                                << InstanceRequest::actionNamed(QStringLiteral("browse"), {QStringLiteral("clip one.mp4")});
        QTest::newRow("pause-all") << QStringList{QStringLiteral("pause-all")}
                                   << InstanceRequest::actionNamed(QStringLiteral("pause-all"));
        QTest::newRow("resume-all") << QStringList{QStringLiteral("resume-all")}
                                    << InstanceRequest::actionNamed(QStringLiteral("resume-all"));
        const QString verbFile = QUrl::fromLocalFile(m_folder.filePath(QStringLiteral("download"))).toString(QUrl::FullyEncoded);
        QTest::newRow("a file named like a verb, after --")
            << QStringList{QStringLiteral("--"), QStringLiteral("download")} << InstanceRequest::opening({verbFile});
        QTest::newRow("a verb that is not first is an address")
            << QStringList{QStringLiteral("https://a.test/v"), QStringLiteral("pause-all")}
            << InstanceRequest::opening({QStringLiteral("https://a.test/v"), QStringLiteral("pause-all")});
        // The option is recognised after an address as well as alone.
        QTest::newRow("autostart with an address")
            << QStringList{QStringLiteral("https://a.test/v"), QStringLiteral("--autostart")} << loginWithAddress;
    }

    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(InstanceRequest, request);
        const LaunchArguments parsed = LaunchArguments::parse(arguments, m_folder.path());
        // The error is checked first so that a failing row shows the parser's own message;
        // value_or keeps that expression valid when there is none.
        QVERIFY2(!parsed.error, qPrintable(parsed.error.value_or(QString())));
        QCOMPARE(parsed.request, request);
        QVERIFY(!parsed.showHelp);
    }

    void errors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        // The message repeats the whole argument, value included.
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--exec=rm")}
                                        << QStringLiteral("Opzione sconosciuta: --exec=rm");
        QTest::newRow("text without value") << QStringList{QStringLiteral("--text")}
                                            << QStringLiteral("Manca il valore di --text.");
        QTest::newRow("text and action")
            << QStringList{QStringLiteral("--text"), QStringLiteral("a"), QStringLiteral("--action"), QStringLiteral("b")}
            << QStringLiteral("--text e --action non vanno insieme.");
        QTest::newRow("text and addresses") << QStringList{QStringLiteral("--text=a"), QStringLiteral("https://a.test")}
                                            << QStringLiteral("Con --text non si danno altri indirizzi.");
        // An empty value after = is reported differently from a missing one: compare the message
        // for --text with nothing after it.
        QTest::newRow("empty action") << QStringList{QStringLiteral("--action=")}
                                      << QStringLiteral("Manca il nome dell'azione.");
        QTest::newRow("download without address") << QStringList{QStringLiteral("download")}
                                                  << QStringLiteral("Uso: mivelo download INDIRIZZO");
        // The verb takes exactly one address: none and two both end in its usage line.
        QTest::newRow("browse with two addresses")
            << QStringList{QStringLiteral("browse"), QStringLiteral("https://a.test/1"), QStringLiteral("https://a.test/2")}
            << QStringLiteral("Uso: mivelo browse INDIRIZZO");
        QTest::newRow("pause-all with an argument") << QStringList{QStringLiteral("pause-all"), QStringLiteral("x")}
                                                    << QStringLiteral("Uso: mivelo pause-all");
    }

    void errors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        // Comparing with a filled optional also fails a row whose arguments are accepted without
        // an error.
        QCOMPARE(LaunchArguments::parse(arguments, m_folder.path()).error, std::optional<QString>(message));
    }

    void answerText_data()
    {
        QTest::addColumn<InstanceRequest>("request");
        QTest::addColumn<InstanceReply>("reply");
        QTest::addColumn<QString>("text");
        const InstanceRequest download =
            InstanceRequest::actionNamed(QStringLiteral("download"), {QStringLiteral("http://127.0.0.1:8000/a")});
        QTest::newRow("download over the bus") << download << InstanceReply::success() << "Download aggiunto a Mivelo.";
        // A text carried by the reply, on success or failure, takes the place of the verb's
        // built-in answer.
        QTest::newRow("download with its own text") << download << InstanceReply::success(QStringLiteral("Fatto."))
                                                    << "Fatto.";
        QTest::newRow("download refused") << download << InstanceReply::failure(QStringLiteral("No."))
                                          << "No.";
        // Over the bus a verb's success carries no text: the verb's own
        // answer is printed, the same the socket carries.
        QTest::newRow("pause-all over the bus") << InstanceRequest::actionNamed(QStringLiteral("pause-all"))
                                                << InstanceReply::success() << "Download messi in pausa.";
        QTest::newRow("resume-all over the bus") << InstanceRequest::actionNamed(QStringLiteral("resume-all"))
                                                 << InstanceReply::success() << "Download ripresi.";
        // No built-in answer exists for this verb or for a plain address, so success prints
        // nothing.
        QTest::newRow("choose") << InstanceRequest::actionNamed(QStringLiteral("choose"), {QStringLiteral("https://a.test")})
                                << InstanceReply::success() << "";
        QTest::newRow("an address") << InstanceRequest::opening({QStringLiteral("https://a.test")})
                                    << InstanceReply::success() << "";
    }

    void answerText()
    {
        QFETCH(InstanceRequest, request);
        QFETCH(InstanceReply, reply);
        QFETCH(QString, text);
        QCOMPARE(LaunchArguments::answerText(request, reply), text);
    }

    void help()
    {
        QVERIFY(LaunchArguments::parse({QStringLiteral("--help")}, m_folder.path()).showHelp);
        QVERIFY(LaunchArguments::usage().contains(QStringLiteral("--text")));
        QVERIFY(LaunchArguments::usage().contains(QStringLiteral("mivelo download INDIRIZZO")));
    }

    // With the English catalogue installed, the help and every usage error
    // read in English: each of their texts is in the catalogue.
    void englishWithTheEnglishCatalogue_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--exec=rm")}
                                        << QStringLiteral("Unknown option: --exec=rm");
        QTest::newRow("text without value") << QStringList{QStringLiteral("--text")}
                                            << QStringLiteral("--text needs a value.");
        QTest::newRow("text and action")
            << QStringList{QStringLiteral("--text"), QStringLiteral("a"), QStringLiteral("--action"), QStringLiteral("b")}
            << QStringLiteral("--text and --action cannot be used together.");
        QTest::newRow("text and addresses") << QStringList{QStringLiteral("--text=a"), QStringLiteral("https://a.test")}
                                            << QStringLiteral("--text takes no other addresses.");
        QTest::newRow("empty action") << QStringList{QStringLiteral("--action=")}
                                      << QStringLiteral("The action's name is missing.");
        QTest::newRow("download without address") << QStringList{QStringLiteral("download")}
                                                  << QStringLiteral("Usage: mivelo download ADDRESS");
        QTest::newRow("pause-all with an argument") << QStringList{QStringLiteral("pause-all"), QStringLiteral("x")}
                                                    << QStringLiteral("Usage: mivelo pause-all");
    }

    void englishWithTheEnglishCatalogue()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        QTranslator english;
        // The catalogue must be loaded and installed before parse and usage are called, because
        // the row compares the texts they produce.
        QVERIFY(english.load(QString::fromLatin1(InterfaceTranslation::englishCatalogue)));
        QVERIFY(QCoreApplication::installTranslator(&english));
        // A failed check returns from the function at once, so removal is left to the guard. It is
        // declared after the translator and therefore runs before the translator is destroyed;
        // later tests then find the source texts again.
        const auto uninstall = qScopeGuard([&english] { QCoreApplication::removeTranslator(&english); });
        QCOMPARE(LaunchArguments::parse(arguments, m_folder.path()).error, std::optional<QString>(message));
        const QString usage = LaunchArguments::usage();
        QVERIFY2(usage.startsWith(QStringLiteral("Usage: mivelo [ADDRESS | FILE …]\n")), qPrintable(usage));
        // The spaces are part of the check: the translation must keep the indentation and the
        // column of the descriptions.
        QVERIFY(usage.contains(QStringLiteral("  --help            shows this help\n")));
    }
};

MIVELO_TEST_MAIN(TestLaunchArguments)
#include "tst_LaunchArguments.moc"
