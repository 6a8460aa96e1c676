// The share program: which address it finds among what it is given, the
// program itself handing it to the application (a stand-in script beside a
// copy of it), the language of its messages, and its desktop entry.
#include "app/shell/SharedItems.h"
#include "model/Settings.h"
#include "platform/HandOffDelivery.h"
#include "platform/UserDefaults.h"
#include "support/DataRows.h"
#include "support/LaunchRecorder.h"
#include "support/RunProcess.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

using TestSupport::optionalText;
using TestSupport::recordedLaunches;

namespace {

// The path is worked out from the folder of the test binary, so the test needs the build tree's
// layout, with the Mivelo folder next to this test's own. The program is not run from there:
// initTestCase() copies it into folders where the test decides what lies beside it.
QString builtShare()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../Mivelo/mivelo-share"));
}

// What a Mivelo without a display writes as it ends (Qt's warning first),
// and what a running one with a full store answers.
const QString noScreen = QStringLiteral("Mivelo non può aprire la finestra: nessuno schermo raggiungibile (DISPLAY, "
                                        "WAYLAND_DISPLAY).");
const QString fullStore = QStringLiteral("Ci sono già troppi indirizzi in attesa della finestra di aggiunta: questo "
                                         "non è stato accettato.");

// Builds an item for firstURL(). A null text leaves the item's text reader unset, while an empty
// but non-null text would still install a reader. The reader holds its own copy of the text, so it
// stays valid after the caller's temporary string is gone.
SharedItems::Item item(const QString &url, const QString &text)
{
    SharedItems::Item item;
    item.url = optionalText(url);
    if (!text.isNull())
        item.text = [text] { return std::optional<QString>(text); };
    return item;
}

} // namespace

// The data rows share one temporary folder and one launches file, which is why runShare() clears
// that file before each start, and why a test compares what was recorded straight after its own
// run.
class TestShareProgram : public QObject
{
    Q_OBJECT

private:
    // Holds one folder per situation (with, failing, refusing, without), the empty folder used as
    // the search path, and link.url, which program() writes. It goes away with the test object.
    QTemporaryDir m_dir;
    QString m_launches;

    // An exit code of -1 means that the program did not start or did not end in time. No row
    // expects that value, so such a run fails at the comparison of the exit code.
    struct Run
    {
        int exitCode = -1;
        QByteArray error;
    };

    // Runs the share program from the folder of that name: "with" the
    // stand-in application beside it, "failing" with one that cannot start,
    // "without" a program "mivelo" beside it or on the search path.
    Run runShare(const QStringList &arguments, const QByteArray &input = {},
                 const QString &application = QStringLiteral("with"), const QString &desktopLanguage = {})
    {
        // Without this, lines recorded for an earlier row would be counted as starts of this one.
        QFile::remove(m_launches);
        const QString folder = m_dir.filePath(application);
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The search path is a single empty folder, so a Mivelo installed on the machine can
        // neither be started by the test nor spoil the "without" case, which needs the program to
        // be found nowhere.
        environment.insert(QStringLiteral("PATH"), m_dir.filePath(QStringLiteral("empty")));
        // An empty desktopLanguage keeps the language variables the test itself runs with.
        // Otherwise both are set, LANGUAGE without the encoding: "en_GB.UTF-8" gives
        // LANG=en_GB.UTF-8 and LANGUAGE=en_GB.
        if (!desktopLanguage.isEmpty()) {
            environment.insert(QStringLiteral("LANG"), desktopLanguage);
            environment.insert(QStringLiteral("LANGUAGE"), desktopLanguage.section(u'.', 0, 0));
        }
        process.setProcessEnvironment(environment);
        // The row "a file, then an address" passes the bare name link.url, which is only found
        // when the program runs in this folder.
        process.setWorkingDirectory(m_dir.path());
        process.start(QDir(folder).filePath(QStringLiteral("mivelo-share")), arguments);
        Run run;
        if (!process.waitForStarted(10000))
            return run;
        process.write(input);
        // Closing the channel gives the program the end of its input. Without it, a program
        // reading standard input to the end would wait until the time limit below.
        process.closeWriteChannel();
        // On a timeout the exit code stays -1, and the QProcess destructor kills the program that
        // is still running.
        if (!process.waitForFinished(10000))
            return run;
        run.exitCode = process.exitCode();
        run.error = process.readAllStandardError();
        return run;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY2(QFileInfo::exists(builtShare()), qPrintable(builtShare()));
        m_launches = m_dir.filePath(QStringLiteral("launches.txt"));
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("empty"))));
        for (const QString &name : {QStringLiteral("with"), QStringLiteral("failing"), QStringLiteral("refusing"),
                                    QStringLiteral("without")}) {
            QVERIFY(QDir().mkpath(m_dir.filePath(name)));
            // QFile::copy() carries the permissions over, so the copy can be executed. It does not
            // overwrite, which suits a temporary folder that starts empty.
            QVERIFY(QFile::copy(builtShare(), m_dir.filePath(name + QStringLiteral("/mivelo-share"))));
        }
        // The stand-in application: one line per start, holding its arguments.
        TestSupport::writeLaunchRecorder(m_dir.filePath(QStringLiteral("with/mivelo")), m_launches);
        // Two lines are written on purpose: noApplication() expects only the second, the reason,
        // to reach the user, and not Qt's warning before it.
        TestSupport::writeLaunchRecorder(m_dir.filePath(QStringLiteral("failing/mivelo")), m_launches, 0, false,
                                         QStringLiteral("qt.qpa.xcb: could not connect to display\n") + noScreen);
        TestSupport::writeLaunchRecorder(m_dir.filePath(QStringLiteral("refusing/mivelo")), m_launches, 1, true,
                                         fullStore);
    }

    // No Mivelo runs when a test begins, nor after it.
    void init() { TestSupport::endStandInApplication(); }
    void cleanup() { TestSupport::endStandInApplication(); }

    // The first web link of a text.
    void firstWebLink_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // A null string stands for "no link found"; firstWebLink() passes it through
        // optionalText() before comparing.
        const QString none;
        QTest::newRow("mail link, then web link") << QStringLiteral("mailto:x@y http://127.0.0.1/v")
                                                  << QStringLiteral("http://127.0.0.1/v");
        // Of the two links only the https one counts, and the full stop that ends the sentence is
        // not part of it: "w?x=1." gives "w?x=1".
        QTest::newRow("ftp, then https") << QStringLiteral("see ftp://files.example/a or https://v.example/w?x=1.")
                                         << QStringLiteral("https://v.example/w?x=1");
        // The scheme is recognised in capitals, and the address comes back as written, not in
        // lower case.
        QTest::newRow("capital scheme") << QStringLiteral("HTTPS://V.example/a") << QStringLiteral("HTTPS://V.example/a");
        QTest::newRow("www gets http") << QStringLiteral("guarda www.example.org/v!")
                                       << QStringLiteral("http://www.example.org/v");
        // Brackets are kept where they pair up inside the address: of the two closing ones at the
        // end, the first belongs to "(b" and stays, the second closes the bracket before "https"
        // and goes.
        QTest::newRow("in brackets") << QStringLiteral("(https://example.org/a_(b))")
                                     << QStringLiteral("https://example.org/a_(b)");
        QTest::newRow("link file") << QStringLiteral("[InternetShortcut]\nURL=https://example.org/v/1\n")
                                   << QStringLiteral("https://example.org/v/1");
        QTest::newRow("no web link") << QStringLiteral("file:///home/x mailto:a@b javascript:alert(1)") << none;
        // A web scheme alone is not enough: nothing stands between the second and third slash, so
        // there is no host.
        QTest::newRow("no host") << QStringLiteral("http:///nothing") << none;
        QTest::newRow("empty") << QString() << none;
    }
    void firstWebLink()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(SharedItems::firstWebLink(text), optionalText(expected));
    }

    // Items in order: an item's web address, else a web link in its text,
    // else the next item.
    void firstURL()
    {
        const QString none;
        using L = QList<SharedItems::Item>;
        // Both the address and the text hold a web link here, and the item's own address wins.
        QCOMPARE(SharedItems::firstURL(L{item(QStringLiteral("https://a.example/"), QStringLiteral("https://b.example/"))}),
                 optionalText(QStringLiteral("https://a.example/")));
        // An address that is not a web one does not end the search in this item; its text is tried
        // next.
        QCOMPARE(SharedItems::firstURL(L{item(QStringLiteral("file:///tmp/x.txt"), QStringLiteral("see https://b.example/"))}),
                 optionalText(QStringLiteral("https://b.example/")));
        // The order of the items counts for more than the kind of source: the link in the second
        // item's text is taken before the third item's address.
        QCOMPARE(SharedItems::firstURL(L{item(none, QStringLiteral("nothing")), item(none, QStringLiteral("http://c.example/")),
                                         item(QStringLiteral("http://d.example/"), none)}),
                 optionalText(QStringLiteral("http://c.example/")));
        QCOMPARE(SharedItems::firstURL(L{item(QStringLiteral("ftp://a.example/"), none), item(none, none)}), std::nullopt);
        QCOMPARE(SharedItems::firstURL(L{}), std::nullopt);

        // A later item's text is not read once an address is found.
        bool readLater = false;
        SharedItems::Item later;
        // The reader notes that it was called, which is the only way to see from outside whether
        // firstURL() asked for the text.
        later.text = [&readLater] {
            readLater = true;
            return std::optional<QString>(QStringLiteral("http://later.example/"));
        };
        QCOMPARE(SharedItems::firstURL(L{item(QStringLiteral("http://first.example/"), none), later}),
                 optionalText(QStringLiteral("http://first.example/")));
        QVERIFY(!readLater);
    }

    // The program: arguments, files and standard input, and what it starts
    // (no Mivelo runs: a plain start, then the start with the link).
    void program_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("input");
        // An empty launch means that nothing may be started and that the program reports an error.
        // Otherwise it is the second recorded line, where "1|" is followed by the single argument.
        // The page's address is percent-encoded inside the link, so its own "&" and "=" (%26 and
        // %3D) cannot be read as parts of the link's query.
        QTest::addColumn<QString>("launch");

        QTest::newRow("text with a mail link first")
            << QStringList{QStringLiteral("mailto:x@y http://127.0.0.1/v")} << QByteArray()
            << QStringLiteral("1|mivelo://download?url=http%3A%2F%2F127.0.0.1%2Fv|");
        QTest::newRow("an address") << QStringList{QStringLiteral("https://example.org/v?a=1&b=2")} << QByteArray()
                                    << QStringLiteral("1|mivelo://download?url=https%3A%2F%2Fexample.org%2Fv%3Fa%3D1%26b%3D2|");
        // The file comes first, so the address inside it is handed over and the second argument is
        // left unused.
        QTest::newRow("a file, then an address") << QStringList{QStringLiteral("link.url"), QStringLiteral("https://second.example/")}
                                                 << QByteArray()
                                                 << QStringLiteral("1|mivelo://download?url=https%3A%2F%2Ffirst.example%2Fv|");
        // program() puts the temporary folder in place of %1. That path begins with a slash, so
        // the argument becomes a file address with three slashes.
        QTest::newRow("a file address") << QStringList{QStringLiteral("file://%1/link.url")} << QByteArray()
                                        << QStringLiteral("1|mivelo://download?url=https%3A%2F%2Ffirst.example%2Fv|");
        // With no arguments the text is taken from standard input.
        QTest::newRow("standard input") << QStringList() << QByteArray("guarda qui: https://in.example/x\n")
                                        << QStringLiteral("1|mivelo://download?url=https%3A%2F%2Fin.example%2Fx|");
        // The program has no special answer to "--help": it is searched like any other text, holds
        // no link, and ends with exit code 1.
        QTest::newRow("an option is words") << QStringList{QStringLiteral("--help")} << QByteArray() << QString();
        QTest::newRow("nothing usable") << QStringList{QStringLiteral("mailto:x@y"), QStringLiteral("file:///nonexistent")}
                                        << QByteArray() << QString();
    }
    void program()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, input);
        QFETCH(QString, launch);

        // The file is written afresh for each row, with CRLF line ends as Windows writes them. The
        // expected link ends in "%2Fv", so the carriage return must not become part of the
        // address.
        QFile link(m_dir.filePath(QStringLiteral("link.url")));
        QVERIFY(link.open(QIODevice::WriteOnly));
        link.write("[InternetShortcut]\r\nURL=https://first.example/v\r\n");
        link.close();
        for (QString &argument : arguments)
            argument.replace(QStringLiteral("%1"), m_dir.path());

        const Run run = runShare(arguments, input);
        // Exit code 1 says that no web address was found. An address that was found but could not
        // be handed over gives 2, as noApplication() checks.
        QCOMPARE(run.exitCode, launch.isEmpty() ? 1 : 0);
        QCOMPARE(recordedLaunches(m_launches, launch.isEmpty() ? 0 : 2),
                 launch.isEmpty() ? QStringList() : (QStringList{QStringLiteral("0|"), launch}));
        if (launch.isEmpty())
            QVERIFY(!run.error.isEmpty());
    }

    // No application anywhere, one that cannot start (no display, say), and
    // a running one that refuses the page (its store full, say): each is
    // said, with Mivelo's own reason where it gave one, and ends with an
    // error.
    void noApplication_data()
    {
        QTest::addColumn<QString>("application");
        QTest::addColumn<bool>("running");
        QTest::addColumn<QStringList>("launches");
        QTest::addColumn<QString>("message");
        // The link's line without a "0|" line before it: with Mivelo already running, no plain
        // start is needed.
        const QString link = QStringLiteral("1|mivelo://download?url=https%3A%2F%2Fexample.org%2F|");
        QTest::newRow("none") << QStringLiteral("without") << false << QStringList()
                              << QStringLiteral("mivelo-share: Mivelo non si trova: il programma mivelo non è accanto a "
                                                "questo né nel percorso di ricerca.\n");
        // Only the plain start is recorded. As it fails, the link is not passed on.
        QTest::newRow("cannot start") << QStringLiteral("failing") << false << QStringList{QStringLiteral("0|")}
                                      << QStringLiteral("mivelo-share: %1\n").arg(noScreen);
        QTest::newRow("refused, the store full") << QStringLiteral("refusing") << true << QStringList{link}
                                                 << QStringLiteral("mivelo-share: %1\n").arg(fullStore);
    }
    void noApplication()
    {
        QFETCH(QString, application);
        QFETCH(bool, running);
        QFETCH(QStringList, launches);
        QFETCH(QString, message);
        // The running Mivelo: the instance lock, held by this live process.
        QLockFile instance(HandOffDelivery::instanceSocketPath() + QStringLiteral(".lock"));
        // The lock must be held before the share program starts, as that is how it learns of a
        // running Mivelo. Zero means not to wait for it. The lock is released when the test
        // function ends, also when a failed check returns early, so the next row begins without
        // one.
        if (running)
            QVERIFY(instance.tryLock(0));
        const Run run = runShare({QStringLiteral("https://example.org/")}, {}, application);
        QCOMPARE(run.exitCode, 2);
        // The whole error output is compared, so a warning from Qt passed on along with the reason
        // would fail the row.
        QCOMPARE(QString::fromUtf8(run.error), message);
        QCOMPARE(recordedLaunches(m_launches, launches.size()), launches);
    }

    // The messages follow the language chosen in the application's settings.
    void messagesInTheAppLanguage_data()
    {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("application");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("desktopLanguage");

        // The two arguments lead to the two kinds of message: this one holds no web address and
        // ends with 1, whatever lies beside the program, while the page below, used with the
        // "without" folder, ends with 2.
        const QString noPage = QStringLiteral("mailto:x@y");
        const QString page = QStringLiteral("https://example.org/");
        const QString with = QStringLiteral("with");
        const QString without = QStringLiteral("without");
        QTest::newRow("system, no address") << AppLanguage::system << noPage << with << 1
                                            << QStringLiteral("mivelo-share: nessun indirizzo di una pagina web.")
                                            << QString();
        QTest::newRow("Italian, no application") << AppLanguage::it << page << without << 2
                                                 << QStringLiteral("mivelo-share: Mivelo non si trova: il programma "
                                                                   "mivelo non è accanto a questo né nel percorso di "
                                                                   "ricerca.")
                                                 << QString();
        QTest::newRow("English, no address") << AppLanguage::en << noPage << with << 1
                                             << QStringLiteral("mivelo-share: no web page address.")
                                             << QString();
        QTest::newRow("English, no application") << AppLanguage::en << page << without << 2
                                                 << QStringLiteral("mivelo-share: Mivelo cannot be found: the mivelo "
                                                                   "program is neither beside this one nor on the "
                                                                   "search path.")
                                                 << QString();
        // With no language chosen, the desktop's decides.
        QTest::newRow("system on an English desktop") << AppLanguage::system << noPage << with << 1
                                                       << QStringLiteral("mivelo-share: no web page address.")
                                                       << QStringLiteral("en_GB.UTF-8");
        // German is not among the languages of the messages, so Italian is used.
        QTest::newRow("system on a German desktop") << AppLanguage::system << noPage << with << 1
                                                    << QStringLiteral("mivelo-share: nessun indirizzo di una pagina web.")
                                                    << QStringLiteral("de_DE.UTF-8");
        // A language chosen in the settings goes before the desktop's.
        QTest::newRow("Italian on an English desktop") << AppLanguage::it << noPage << with << 1
                                                       << QStringLiteral("mivelo-share: nessun indirizzo di una pagina web.")
                                                       << QStringLiteral("en_US.UTF-8");
    }
    void messagesInTheAppLanguage()
    {
        QFETCH(AppLanguage, language);
        QFETCH(QString, argument);
        QFETCH(QString, application);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QFETCH(QString, desktopLanguage);
        {
            // The share program is a separate process and learns the choice only from the settings
            // file, so the choice is applied, and the object destroyed at the closing brace,
            // before the program starts.
            UserDefaults defaults(UserDefaults::standardFilePath());
            Settings::applyAppLanguage(language, defaults);
        }
        const Run run = runShare({argument}, {}, application, desktopLanguage);
        {
            // The setting is put back before the comparisons, because a failed QCOMPARE leaves the
            // function at once and would hand this row's language on to the tests after it.
            UserDefaults defaults(UserDefaults::standardFilePath());
            Settings::applyAppLanguage(AppLanguage::system, defaults);
        }
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(QString::fromUtf8(run.error), message + u'\n');
    }

    // The installed entry of "Apri con": Italian, with English for an
    // English desktop, and valid where the validator is installed.
    void installedDesktopEntry()
    {
        const QString path = QDir(TestSupport::sourceDirectory()).filePath(QStringLiteral("MiveloShare/mivelo-share.desktop"));
        // A desktop entry is close enough to an INI file for QSettings to read it. QSettings
        // splits unquoted values at commas into a list, which toString() turns into an empty text,
        // so this check only suits texts without commas.
        QSettings entry(path, QSettings::IniFormat);
        entry.beginGroup(QStringLiteral("Desktop Entry"));
        QCOMPARE(entry.value(QStringLiteral("Name")).toString(), QStringLiteral("Scarica con Mivelo"));
        QCOMPARE(entry.value(QStringLiteral("Name[en]")).toString(), QStringLiteral("Download with Mivelo"));
        QCOMPARE(entry.value(QStringLiteral("Comment")).toString(),
                 QStringLiteral("Scarica con Mivelo il video della pagina indicata"));
        QCOMPARE(entry.value(QStringLiteral("Comment[en]")).toString(),
                 QStringLiteral("Download the video of the page with Mivelo"));
        const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        // Without the validator the test still passes, on the texts checked above.
        if (validator.isEmpty())
            return;
        const TestSupport::ProcessResult validated = TestSupport::runProcess(validator, {path}, 30000);
        // Success alone is not enough: anything the validator prints on standard output fails the
        // test too, and both outputs are then shown.
        QVERIFY2(validated.succeeded() && validated.standardOutput.isEmpty(),
                 (validated.standardOutput + validated.standardError).constData());
    }
};

MIVELO_TEST_MAIN(TestShareProgram)
#include "tst_ShareProgram.moc"
