#include "download/DownloadError.h"
#include "download/JobLog.h"
#include "base/Errors.h"
#include "support/Files.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

#include <sys/stat.h>

class TestJobLog : public QObject
{
    Q_OBJECT

private slots:
    // The text of a failure, as the item keeps and shows it, names no
    // address's user part, whatever the error.
    void descriptionsShowNoUserPart_data()
    {
        QTest::addColumn<int>("kind"); // 0 the program's error, 1 another exception
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("described");
        QTest::newRow("program error")
            << 0 << QStringLiteral("Errore nel trasferimento di https://mario:segreto@cdn.example.com/a.mp4")
            << QStringLiteral("Errore nel trasferimento di https://***@cdn.example.com/a.mp4");
        QTest::newRow("other exception") << 1 << QStringLiteral("cannot open ftp://mario@files.example.com/a")
                                         << QStringLiteral("cannot open ftp://***@files.example.com/a");
        QTest::newRow("mail address stays") << 0 << QStringLiteral("Scrivi a mario@example.com")
                                            << QStringLiteral("Scrivi a mario@example.com");
    }

    void descriptionsShowNoUserPart()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(QString, described);
        const std::exception_ptr error = kind == 0 ? std::make_exception_ptr(GenericError(text))
                                                   : std::make_exception_ptr(std::runtime_error(text.toStdString()));
        QCOMPARE(JobLog::describe(error), described);
    }

    void quoting_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << QStringLiteral("--no-mtime") << QStringLiteral("--no-mtime");
        QTest::newRow("path and address") << QStringLiteral("https://a.example/x/y.mp4?b=1,c%20")
                                          << QStringLiteral("'https://a.example/x/y.mp4?b=1,c%20'");
        QTest::newRow("slashes, dots, colons, percent") << QStringLiteral("temp:/data/Temp/ID/parts%2")
                                                        << QStringLiteral("temp:/data/Temp/ID/parts%2");
        QTest::newRow("letters beyond ASCII") << QStringLiteral("Caffè") << QStringLiteral("Caffè");
        QTest::newRow("space") << QStringLiteral("My Clip") << QStringLiteral("'My Clip'");
        QTest::newRow("template with parentheses") << QStringLiteral("%(title).180B.%(ext)s")
                                                   << QStringLiteral("'%(title).180B.%(ext)s'");
        QTest::newRow("single quote") << QStringLiteral("l'arte") << QStringLiteral("'l'\\''arte'");
        QTest::newRow("empty") << QString() << QStringLiteral("''");
        QTest::newRow("line break") << QStringLiteral("Referer: x\r\n") << QStringLiteral("'Referer: x\r\n'");
        QTest::newRow("backslash and backquote") << QStringLiteral("a\\b`c`") << QStringLiteral("'a\\b`c`'");
        QTest::newRow("tilde and hash") << QStringLiteral("~#") << QStringLiteral("'~#'");
        QTest::newRow("brackets and braces") << QStringLiteral("bv[height<=720]+ba/{}")
                                             << QStringLiteral("'bv[height<=720]+ba/{}'");
    }

    void quoting()
    {
        QFETCH(QString, argument);
        QFETCH(QString, expected);
        QCOMPARE(JobLog::quoted(argument), expected);
    }

    // What the log shows is what a shell reads back as the same arguments.
    void quotingSurvivesTheShell()
    {
        const QStringList arguments{QStringLiteral("l'arte $HOME"), QString(), QStringLiteral("a\"b\\c`d`"),
                                    QStringLiteral("*?;|&<>()"), QStringLiteral("~user"), QStringLiteral("x\ny")};
        QStringList words;
        for (const QString &argument : arguments)
            words << JobLog::quoted(argument);
        QProcess shell;
        shell.start(QStringLiteral("/bin/sh"),
                    {QStringLiteral("-c"), QStringLiteral("for a in ") + words.join(u' ')
                                               + QStringLiteral("; do printf '%s\\0' \"$a\"; done")});
        QVERIFY(shell.waitForFinished());
        QList<QByteArray> pieces = shell.readAllStandardOutput().split('\0');
        pieces.removeLast();
        QStringList readBack;
        for (const QByteArray &piece : std::as_const(pieces))
            readBack << QString::fromUtf8(piece);
        QCOMPARE(readBack, arguments);
    }

    void redaction_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("expected");
        const auto list = [](const char *text) { return QString::fromUtf8(text).split(u' '); };
        QTest::newRow("passwords") << list("--password hunter2 -p s3cret --video-password v --ap-password a -u me")
                                   << list("--password *** -p *** --video-password *** --ap-password *** -u me");
        QTest::newRow("attached forms") << list("--password=hunter2 -phunter2 --twofactor=123456 -2 654321")
                                        << list("--password=*** -p*** --twofactor=*** -2 ***");
        QTest::newRow("headers")
            << QStringList{QStringLiteral("--add-header"), QStringLiteral("Authorization: Bearer abc"),
                           QStringLiteral("--add-header"), QStringLiteral("cookie:SID=1"),
                           QStringLiteral("--add-header"), QStringLiteral("User-Agent:Moz"),
                           QStringLiteral("--add-header=Proxy-Authorization:Basic x")}
            << QStringList{QStringLiteral("--add-header"), QStringLiteral("Authorization:***"),
                           QStringLiteral("--add-header"), QStringLiteral("cookie:***"),
                           QStringLiteral("--add-header"), QStringLiteral("User-Agent:Moz"),
                           QStringLiteral("--add-header=Proxy-Authorization:***")};
        // Credentials travel in headers of other names too.
        QTest::newRow("credential headers of other names")
            << QStringList{QStringLiteral("--add-header"), QStringLiteral("X-Api-Key: k1"),
                           QStringLiteral("--add-header"), QStringLiteral("X-Auth-Token:t2"),
                           QStringLiteral("--add-header=Private-Token: p3"),
                           QStringLiteral("--add-header"), QStringLiteral("x-session-id: s4"),
                           QStringLiteral("--add-header"), QStringLiteral("X-Client-Secret: c5"),
                           QStringLiteral("--add-header"), QStringLiteral("X_Password: w6"),
                           QStringLiteral("--add-header"), QStringLiteral("apikey: a7"),
                           QStringLiteral("--add-header"), QStringLiteral("Accept-Language: it"),
                           QStringLiteral("--add-header"), QStringLiteral("Keyboard-Layout: us")}
            << QStringList{QStringLiteral("--add-header"), QStringLiteral("X-Api-Key:***"),
                           QStringLiteral("--add-header"), QStringLiteral("X-Auth-Token:***"),
                           QStringLiteral("--add-header=Private-Token:***"),
                           QStringLiteral("--add-header"), QStringLiteral("x-session-id:***"),
                           QStringLiteral("--add-header"), QStringLiteral("X-Client-Secret:***"),
                           QStringLiteral("--add-header"), QStringLiteral("X_Password:***"),
                           QStringLiteral("--add-header"), QStringLiteral("apikey:***"),
                           QStringLiteral("--add-header"), QStringLiteral("Accept-Language: it"),
                           QStringLiteral("--add-header"), QStringLiteral("Keyboard-Layout: us")};
        QTest::newRow("proxies")
            << list("--proxy http://user:pw@proxy.lan:3128 --proxy=socks5://u@h:1080/ --proxy host:8080 "
                    "--geo-verification-proxy us:pa@ss@geo:1")
            << list("--proxy http://***@proxy.lan:3128 --proxy=socks5://***@h:1080/ --proxy host:8080 "
                    "--geo-verification-proxy ***@geo:1");
        QTest::newRow("after the end of options")
            << list("--cookies /tmp/c.txt -- -pvideo https://u:p@example.com/v")
            << list("--cookies /tmp/c.txt -- -pvideo https://***@example.com/v");
        QTest::newRow("option without value at the end") << list("-f b --password") << list("-f b --password");
        // The engine reads any unique prefix of a long option's name.
        QTest::newRow("abbreviated options")
            << list("--passw hunter2 --video-pass v --twofa 123456 --proxy=http://u:p@h:1 --geo-ver us:pw@g:1")
            << list("--passw *** --video-pass *** --twofa *** --proxy=http://***@h:1 --geo-ver ***@g:1");
        QTest::newRow("abbreviated header options")
            << QStringList{QStringLiteral("--add-head"), QStringLiteral("Authorization: Bearer abc"),
                           QStringLiteral("--add-h=Cookie: SID=1")}
            << QStringList{QStringLiteral("--add-head"), QStringLiteral("Authorization:***"),
                           QStringLiteral("--add-h=Cookie:***")};
        QTest::newRow("abbreviated equals form") << list("--pass=hunter2 --ap-pass=x") << list("--pass=*** --ap-pass=***");
        QTest::newRow("a full option that begins a secret one keeps its value")
            << list("--client-certificate /c.pem --client-certificate-pass pw")
            << list("--client-certificate /c.pem --client-certificate-pass ***");
        QTest::newRow("grouped one-letter options")
            << list("-vpX -ip Y -vi2 123 -fp b -vu me")
            << list("-vp*** -ip *** -vi2 *** -fp b -vu me");
        QTest::newRow("secrets in the query of every address")
            << list("--referer https://site.example/p?session_id=s1&design=2&sig=s3 "
                    "-- https://cdn.example/v.mp4?v=1&X-Amz-Signature=s4&access_token=s5#t=5")
            << list("--referer https://site.example/p?session_id=***&design=2&sig=*** "
                    "-- https://cdn.example/v.mp4?v=1&X-Amz-Signature=***&access_token=***#t=5");
        QTest::newRow("user part of every address")
            << list("--referer https://me:pw@site.example/p --refer=http://a:b@x/ https://u@h.example/v")
            << list("--referer https://***@site.example/p --refer=http://***@x/ https://***@h.example/v");
    }

    void redaction()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, expected);
        QCOMPARE(JobLog::redacted(arguments, true), expected);
    }

    // The engine's debug output repeats its configuration and may print
    // the requests it sends: no secret of them reaches the log.
    void outputRedaction_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("expected");
        QTest::newRow("command-line config")
            << QStringLiteral("[debug] Command-line config: ['-v', '--passw', 'hunter2', '-pX', "
                              "'--add-header', 'Cookie: SID=1', '--', 'https://u:p@h/v', \"it's\"]\n")
            << QStringLiteral("[debug] Command-line config: ['-v', '--passw', '***', '-p***', "
                              "'--add-header', 'Cookie:***', '--', 'https://***@h/v', 'it\\'s']\n");
        QTest::newRow("user config")
            << QStringLiteral("[debug] User config \"/home/u/.config/yt-dlp/config\": ['--password', 'pw']")
            << QStringLiteral("[debug] User config \"/home/u/.config/yt-dlp/config\": ['--password', '***']");
        QTest::newRow("config that does not read") << QStringLiteral("[debug] Command-line config: ['--password', 'pw]")
                                                   << QStringLiteral("[debug] Command-line config: [***]");
        QTest::newRow("proxy map")
            << QStringLiteral("[debug] Proxy map: {'all': 'me:pw@proxy.lan:3128', 'https': 'http://a:b@p:1'}")
            << QStringLiteral("[debug] Proxy map: {'all': '***@proxy.lan:3128', 'https': 'http://***@p:1'}");
        QTest::newRow("printed request")
            << QStringLiteral("send: b'GET /v HTTP/1.1\\r\\nHost: h\\r\\nCookie: SID=1; b=2\\r\\n"
                              "Authorization: Basic eA==\\r\\nAccept: */*\\r\\n\\r\\n'")
            << QStringLiteral("send: b'GET /v HTTP/1.1\\r\\nHost: h\\r\\nCookie: ***\\r\\n"
                              "Authorization: ***\\r\\nAccept: */*\\r\\n\\r\\n'");
        QTest::newRow("printed answer") << QStringLiteral("header: Set-Cookie: token=abc; Path=/")
                                        << QStringLiteral("header: Set-Cookie: ***");
        QTest::newRow("headers as a dictionary")
            << QStringLiteral("[debug] headers {'Cookie': 'SID=1', \"authorization\": \"Bearer x\", 'Accept': 'a'}")
            << QStringLiteral("[debug] headers {'Cookie': '***', \"authorization\": \"***\", 'Accept': 'a'}");
        QTest::newRow("printed request with credential headers of other names")
            << QStringLiteral("send: b'GET /v HTTP/1.1\\r\\nX-Api-Key: k1\\r\\nX-Auth-Token:t2\\r\\n"
                              "Accept: */*\\r\\n\\r\\n'")
            << QStringLiteral("send: b'GET /v HTTP/1.1\\r\\nX-Api-Key: ***\\r\\nX-Auth-Token:***\\r\\n"
                              "Accept: */*\\r\\n\\r\\n'");
        QTest::newRow("credential headers of other names as a dictionary")
            << QStringLiteral("[debug] headers {'X-Api-Key': 'k1', \"X-Session-Id\": \"s2\", 'Accept': 'a'}")
            << QStringLiteral("[debug] headers {'X-Api-Key': '***', \"X-Session-Id\": \"***\", 'Accept': 'a'}");
        QTest::newRow("a header after another on one line")
            << QStringLiteral("header: X-Api-Key: k1") << QStringLiteral("header: X-Api-Key: ***");
        QTest::newRow("an error named like a key stays")
            << QStringLiteral("KeyError: 'formats'") << QStringLiteral("KeyError: 'formats'");
        QTest::newRow("an address in an error")
            << QStringLiteral("ERROR: unable to download https://me:secret@host.example/v: 403")
            << QStringLiteral("ERROR: unable to download https://***@host.example/v: 403");
        QTest::newRow("secrets in the query of an address")
            << QStringLiteral("[generic] Extracting URL: https://h.example/p?id=7&token=abc&apiKey=k9")
            << QStringLiteral("[generic] Extracting URL: https://h.example/p?id=7&token=***&apiKey=***");
        QTest::newRow("ordinary output") << QStringLiteral("[youtube] abc: Downloading webpage\nWARNING: cookies are old")
                                         << QStringLiteral("[youtube] abc: Downloading webpage\nWARNING: cookies are old");
    }

    void outputRedaction()
    {
        QFETCH(QString, output);
        QFETCH(QString, expected);
        QCOMPARE(JobLog::redactedOutput(output), expected);
    }

    // What reaches the log file: no secret of the arguments or the output.
    void theLogHoldsNoSecret()
    {
        QTemporaryDir folder;
        const QUrl log = QUrl::fromLocalFile(folder.filePath(QStringLiteral("ITEM.log")));
        ProcessRunner::Output output;
        output.status = 1;
        output.stderr = QStringLiteral("[debug] Command-line config: ['--passw', 'SECRET1']\n"
                                       "[debug] Proxy map: {'all': 'http://user:SECRET2@p:1'}\n"
                                       "ERROR: https://u:SECRET3@h/v\n");
        appendToLog(log, QUrl::fromLocalFile(QStringLiteral("/usr/bin/yt-dlp")),
                    {QStringLiteral("-vpSECRET4"), QStringLiteral("--add-head=Authorization: SECRET5"),
                     QStringLiteral("--add-header"), QStringLiteral("X-Api-Key: SECRET8"),
                     QStringLiteral("--referer"), QStringLiteral("https://h/p?password=SECRET10"),
                     QStringLiteral("--"), QStringLiteral("https://u:SECRET6@h/v?token=SECRET9")},
                    output, std::make_exception_ptr(GenericError(QStringLiteral("https://u:SECRET7@h/v?sig=SECRET11"))));
        const QString text = QString::fromUtf8(TestSupport::readFile(log.toLocalFile()));
        QVERIFY(text.contains(QStringLiteral("exit status: 1")));
        QVERIFY2(!text.contains(QStringLiteral("SECRET")), qPrintable(text));
    }

    // The values of query parameters named like secrets, in any text, by
    // the naming rule of the credential headers; other parameters, and
    // names that only look alike, stay.
    void querySecrets_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("token") << QStringLiteral("https://a.example/p?token=abc")
                               << QStringLiteral("https://a.example/p?token=***");
        QTest::newRow("each secret of a query")
            << QStringLiteral("https://a.example/p?v=1&password=pw&key=k&secret=s&session=x&sig=g&Auth=z")
            << QStringLiteral("https://a.example/p?v=1&password=***&key=***&secret=***&session=***&sig=***&Auth=***");
        QTest::newRow("names with parts")
            << QStringLiteral("http://h/x?X-Amz-Security-Token=t&api_key=k&user-pwd=p")
            << QStringLiteral("http://h/x?X-Amz-Security-Token=***&api_key=***&user-pwd=***");
        QTest::newRow("value up to the fragment, a quote or a space")
            << QStringLiteral("'http://h/x?token=a#frag' and http://h/y;sig=b c")
            << QStringLiteral("'http://h/x?token=***#frag' and http://h/y;sig=*** c");
        QTest::newRow("look-alikes stay") << QStringLiteral("http://h/x?design=1&signal=2&keyboard=3&tok=4")
                                          << QStringLiteral("http://h/x?design=1&signal=2&keyboard=3&tok=4");
        QTest::newRow("an empty value stays empty") << QStringLiteral("http://h/x?token=&a=1")
                                                    << QStringLiteral("http://h/x?token=&a=1");
        QTest::newRow("not a query") << QStringLiteral("token=abc in plain words")
                                     << QStringLiteral("token=abc in plain words");
    }

    void querySecrets()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(JobLog::withoutQuerySecrets(text), expected);
    }

    // FFmpeg's options are whole words: "-progress" is no password.
    void ffmpegOptionsStay()
    {
        const QStringList arguments{QStringLiteral("-protocol_whitelist"), QStringLiteral("http"),
                                    QStringLiteral("-progress"), QStringLiteral("pipe:1")};
        QCOMPARE(JobLog::redacted(arguments, false), arguments);
    }

    void entries()
    {
        ProcessRunner::Output output;
        output.status = 1;
        output.stderr = QStringLiteral("ERROR: boom\n");
        const QDateTime when(QDate(2024, 3, 5), QTime(14, 7, 9));
        const QString text = JobLog::entry(QStringLiteral("/usr/bin/yt-dlp"),
                                           {QStringLiteral("-o"), QStringLiteral("My Clip.%(ext)s"),
                                            QStringLiteral("--password"), QStringLiteral("x y")},
                                           output, std::nullopt, when);
        const QStringList lines = text.split(u'\n');
        QVERIFY2(lines[0].startsWith(QStringLiteral("Mivelo \u2014 ")), qPrintable(lines[0]));
        QVERIFY2(lines[0].contains(QStringLiteral("07")) && lines[0].contains(QStringLiteral("09")), qPrintable(lines[0]));
        QCOMPARE(lines.mid(1),
                 (QStringList{QStringLiteral("$ /usr/bin/yt-dlp -o 'My Clip.%(ext)s' --password '***'"), QString(),
                              QStringLiteral("exit status: 1"), QString(), QStringLiteral("ERROR: boom"), QString()}));

        const QString failed = JobLog::entry(QStringLiteral("/opt/my tools/ffmpeg"), {QStringLiteral("-y")},
                                             std::nullopt, QStringLiteral("Nessun file"), when);
        QCOMPARE(failed.section(u'\n', 1),
                 QStringLiteral("$ '/opt/my tools/ffmpeg' -y\n\n\nerrore: Nessun file\n"));

        // A note on why the run was made stands under the header, without
        // the secrets of an address it names.
        ProcessRunner::Output copied;
        const QString noted = JobLog::entry(QStringLiteral("/usr/bin/ffmpeg"), {QStringLiteral("-y")}, copied,
                                            std::nullopt, when,
                                            QStringLiteral("rifatta per https://u:p@cdn.example/v.mpd?token=abc"));
        QCOMPARE(noted.section(u'\n', 1),
                 QStringLiteral("nota: rifatta per https://***@cdn.example/v.mpd?token=***\n$ /usr/bin/ffmpeg -y\n\n"
                                "exit status: 0\n\n"));
    }

    void fileEntries()
    {
        QTemporaryDir folder;
        const QUrl log = QUrl::fromLocalFile(folder.filePath(QStringLiteral("ITEM.log")));
        ProcessRunner::Output output;
        output.status = 0;
        output.stderr = QStringLiteral("warning text");

        appendToLog(std::nullopt, QUrl::fromLocalFile(QStringLiteral("/bin/true")), {}, output);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList());

        appendToLog(log, QUrl::fromLocalFile(QStringLiteral("/bin/true")), {QStringLiteral("a")}, output);
        struct stat status;
        QCOMPARE(::stat(QFile::encodeName(log.toLocalFile()).constData(), &status), 0);
        QCOMPARE(status.st_mode & 0777, mode_t(0600));

        appendToLog(log, QUrl::fromLocalFile(QStringLiteral("/bin/false")), {QStringLiteral("b")}, std::nullopt,
                    std::make_exception_ptr(DownloadError::http(404)));
        QFile file(log.toLocalFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY2(text.startsWith(QStringLiteral("Mivelo \u2014 ")), qPrintable(text));
        const QStringList entries = text.split(QStringLiteral("\n\nMivelo \u2014 "));
        QCOMPARE(entries.size(), 2);
        QVERIFY(entries[0].endsWith(QStringLiteral("$ /bin/true a\n\nexit status: 0\n\nwarning text")));
        QVERIFY(entries[1].endsWith(
            QStringLiteral("$ /bin/false b\n\n\nerrore: Il server ha risposto con errore HTTP 404.\n")));
        QVERIFY(!entries[1].contains(QStringLiteral("exit status")));
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("ITEM.log")});
    }

    void unwritableLogIsIgnored()
    {
        appendToLog(QUrl::fromLocalFile(QStringLiteral("/nonexistent-folder/x.log")),
                    QUrl::fromLocalFile(QStringLiteral("/bin/true")), {}, ProcessRunner::Output());
        QVERIFY(!QFile::exists(QStringLiteral("/nonexistent-folder/x.log")));
    }
};

MIVELO_TEST_MAIN(TestJobLog)
#include "tst_JobLog.moc"
