#include "download/DownloadError.h"
#include "base/ProcessRunner.h"
#include "download/EngineRun.h"
#include "download/SpeedMeter.h"
#include "support/Await.h"
#include "support/FakeTool.h"
#include "support/Files.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

using namespace std::chrono_literals;
using TestSupport::await;
using TestSupport::FakeTool;

using TestSupport::filesIn;
using TestSupport::readFile;

namespace {

const QString forbidden = QStringLiteral("ERROR: [generic] clip: Unable to download webpage: HTTP Error 403: Forbidden");

// One item's folders and job, and a fake engine writing into them.
struct Fixture
{
    QTemporaryDir root;
    DownloadJob job;
    QList<DownloadProgress> reports;
    CancellationToken token;

    Fixture()
    {
        job.candidate.kind = MediaKind::extractor;
        job.candidate.title = QStringLiteral("Clip");
        job.candidate.pageURL = QUrl(QStringLiteral("https://example.com/watch?v=1"));
        job.candidate.mediaURL = job.candidate.pageURL;
        job.destination = QUrl::fromLocalFile(root.filePath(QStringLiteral("Scaricati")));
        job.tempDirectory = QUrl::fromLocalFile(root.filePath(QStringLiteral("Temp/ITEM")));
        job.logFile = QUrl::fromLocalFile(root.filePath(QStringLiteral("Logs/ITEM.log")));
        QDir().mkpath(root.filePath(QStringLiteral("Logs")));
        QDir().mkpath(out());
    }

    QString out() const { return job.outputDirectoryPath(); }
    QString destination() const { return job.destination.toLocalFile(); }
    QString engine() const { return root.filePath(QStringLiteral("bin/yt-dlp")); }
    QString argumentsFile(int run) const { return root.filePath(QStringLiteral("arguments-%1").arg(run)); }
    QString log() const { return QString::fromUtf8(readFile(job.logFile->toLocalFile())); }

    // A fake engine: records its arguments (one file per run), prints the
    // lines, writes the file into out/ and names it.
    FakeTool fakeEngine() const
    {
        FakeTool tool(engine());
        tool.shell(QStringLiteral("run=$(( $(ls %1 | grep -c '^arguments-') + 1 ))").arg(FakeTool::quote(root.path())))
            .shell(QStringLiteral("for a in \"$@\"; do printf '%s\\000' \"$a\"; done > %1-$run")
                       .arg(FakeTool::quote(root.filePath(QStringLiteral("arguments")))));
        return tool;
    }

    static QString writesFile(const QString &path, const QByteArray &content = "video")
    {
        return QStringLiteral("printf %1 > %2").arg(FakeTool::quote(QString::fromUtf8(content)), FakeTool::quote(path));
    }

    QUrl run(EngineRun::Setup setup = {})
    {
        return await(EngineRun::run(
                         job, QUrl::fromLocalFile(engine()), setup,
                         [this](const DownloadProgress &progress) { reports << progress; }, token))
            .url;
    }
};

QString failureOf(const std::function<void()> &work)
{
    try {
        work();
    } catch (const MiveloError &error) {
        return error.description();
    } catch (const CancellationError &) {
        return QStringLiteral("<cancelled>");
    }
    return QStringLiteral("<no failure>");
}

} // namespace

class TestEngineRun : public QObject
{
    Q_OBJECT

private slots:
    void placesTheNamedFileWithItsSubtitles()
    {
        Fixture fixture;
        const QString file = fixture.out() + QStringLiteral("/Clip.mp4");
        fixture.fakeEngine()
            .out("MIVELO_FMT \"NA\"|\"NA\"|\"NA\"\n")
            .out("MIVELO_DL downloading|50|100|NA|10|5|NA|NA|18\n")
            .out("MIVELO_DL finished|100|100|NA|10|NA|NA|NA|18\n")
            .err("MIVELO_PP MoveFiles|started")
            .shell(Fixture::writesFile(file))
            .shell(Fixture::writesFile(fixture.out() + QStringLiteral("/Clip.it.vtt"), "WEBVTT"))
            .out(("MIVELO_FILE " + file + "\n").toUtf8())
            .err("WARNING: a warning\n")
            .write();

        const QUrl placed = fixture.run({{QStringLiteral("--no-color"), QStringLiteral("--ignore-config")}, true, std::nullopt});
        QCOMPARE(placed.toLocalFile(), fixture.destination() + QStringLiteral("/Clip.mp4"));
        QCOMPARE(readFile(placed.toLocalFile()), QByteArray("video"));
        QCOMPARE(filesIn(fixture.destination()), (QStringList{QStringLiteral("Clip.it.vtt"), QStringLiteral("Clip.mp4")}));

        const QStringList arguments = FakeTool::recordedArguments(fixture.argumentsFile(1));
        QCOMPARE(arguments.mid(0, 2), (QStringList{QStringLiteral("--no-color"), QStringLiteral("--ignore-config")}));
        QCOMPARE(arguments.mid(2), fixture.job.ytdlpArguments(true));

        QCOMPARE(fixture.reports.size(), 3);
        QCOMPARE(fixture.reports[0].fraction, std::optional<double>(0.5));
        QCOMPARE(fixture.reports[1].fraction, std::optional<double>(1.0));
        QCOMPARE(fixture.reports[2].phase, DownloadProgress::Phase::postprocessing);

        const QString log = fixture.log();
        QVERIFY2(log.startsWith(QStringLiteral("Mivelo \u2014 ")), qPrintable(log));
        QVERIFY(log.contains(QStringLiteral("\n$ ") + fixture.engine() + QStringLiteral(" --no-color --ignore-config --newline")));
        QVERIFY(log.contains(QStringLiteral("\n\nexit status: 0\n\n")));
        QVERIFY(log.endsWith(QStringLiteral("MIVELO_PP MoveFiles|startedWARNING: a warning\n")));
    }

    void embeddedSubtitlesStay()
    {
        Fixture fixture;
        fixture.job.options.downloadSubtitles = true;
        fixture.job.options.subtitleLanguages = QStringLiteral("it");
        const QString file = fixture.out() + QStringLiteral("/Clip.mp4");
        fixture.fakeEngine()
            .shell(Fixture::writesFile(file))
            .shell(Fixture::writesFile(fixture.out() + QStringLiteral("/Clip.it.vtt")))
            .out(("MIVELO_FILE " + file + "\n").toUtf8())
            .write();
        fixture.run({{}, true, std::nullopt});
        QVERIFY(FakeTool::recordedArguments(fixture.argumentsFile(1)).contains(QStringLiteral("--embed-subs")));
        QCOMPARE(filesIn(fixture.destination()), QStringList{QStringLiteral("Clip.mp4")});
        QCOMPARE(filesIn(fixture.out()), QStringList{QStringLiteral("Clip.it.vtt")});
    }

    void failures_data()
    {
        QTest::addColumn<QString>("script"); // %OUT% and %ROOT% stand for the folders
        QTest::addColumn<QString>("message");
        const QString notNamed = QStringLiteral("Il motore di download non ha indicato il file scaricato.");
        QTest::newRow("no file line") << QStringLiteral("echo done") << notNamed;
        QTest::newRow("empty file line") << QStringLiteral("echo 'MIVELO_FILE   '") << notNamed;
        QTest::newRow("missing file")
            << QStringLiteral("echo 'MIVELO_FILE %OUT%/gone.mp4'")
            << QStringLiteral("Il motore di download ha terminato, ma il file scaricato non è stato trovato. "
                              "Dettagli nel registro.");
        QTest::newRow("missing file without FFmpeg")
            << QStringLiteral("echo 'WARNING: ffmpeg not found' >&2; echo 'MIVELO_FILE %OUT%/gone.mp4'")
            << QStringLiteral("Per questo video serve il componente di Mivelo che unisce video e audio, ma manca o "
                              "non funziona. Installalo con il pulsante in cima alla finestra, poi scegli «Riprova».");
        QTest::newRow("a file of the user's") << QStringLiteral("echo 'MIVELO_FILE %ROOT%/user.mp4'") << notNamed;
        QTest::newRow("a way out of the folder")
            << QStringLiteral("echo 'MIVELO_FILE %OUT%/../../../user.mp4'") << notNamed;
        QTest::newRow("a link to a file of the user's")
            << QStringLiteral("ln -s %ROOT%/user.mp4 %OUT%/link.mp4; echo 'MIVELO_FILE %OUT%/link.mp4'") << notNamed;
        QTest::newRow("the output folder itself") << QStringLiteral("echo 'MIVELO_FILE %OUT%'") << notNamed;
        QTest::newRow("exit status")
            << QStringLiteral("echo 'ERROR: [generic] Unsupported URL: https://example.com' >&2; exit 1")
            << QStringLiteral("Sito non supportato.");
        QTest::newRow("glued post-processing markers")
            << QStringLiteral("printf 'MIVELO_PP Merger|startedERROR: Postprocessing: Conversion failed!\\n' >&2; exit 1")
            << QStringLiteral("Postprocessing: Conversion failed!");
        QTest::newRow("a file and an error status")
            << QStringLiteral("echo x > %OUT%/Clip.mp4; echo 'MIVELO_FILE %OUT%/Clip.mp4'; exit 2")
            << QStringLiteral("Errore sconosciuto (codice 2)");
    }

    void failures()
    {
        QFETCH(QString, script);
        QFETCH(QString, message);
        Fixture fixture;
        QFile user(fixture.root.filePath(QStringLiteral("user.mp4")));
        QVERIFY(user.open(QIODevice::WriteOnly));
        user.write("the user's own file");
        user.close();
        script.replace(QStringLiteral("%OUT%"), fixture.out()).replace(QStringLiteral("%ROOT%"), fixture.root.path());
        fixture.fakeEngine().shell(script).write();

        QCOMPARE(failureOf([&] { fixture.run(); }), message);
        QCOMPARE(readFile(user.fileName()), QByteArray("the user's own file"));
        QCOMPARE(filesIn(fixture.destination()), QStringList());
        QVERIFY(fixture.log().contains(QStringLiteral("exit status: ")));
    }

    // A hostile engine (or a site whose texts it echoes) tries to have a
    // file from outside its output folder placed, or made readable to all.
    // Nothing from outside is placed and no outside file changes its mode.
    void hostileOutputs_data()
    {
        QTest::addColumn<QString>("script"); // %OUT% and %ROOT% stand for the folders
        QTest::addColumn<QStringList>("placed");
        const QString clip = QStringLiteral("printf video > %OUT%/Clip.mp4; ");
        QTest::newRow("a hard link to a file of the user's")
            << QStringLiteral("ln %ROOT%/user.mp4 %OUT%/Clip.mp4; echo 'MIVELO_FILE %OUT%/Clip.mp4'") << QStringList();
        QTest::newRow("a hard link as subtitles")
            << clip + QStringLiteral("ln %ROOT%/user.mp4 %OUT%/Clip.en.vtt; echo 'MIVELO_FILE %OUT%/Clip.mp4'")
            << QStringList{QStringLiteral("Clip.mp4")};
        QTest::newRow("a folder swapped for a link")
            << QStringLiteral("ln -s %ROOT% %OUT%/sub; echo 'MIVELO_FILE %OUT%/sub/user.mp4'") << QStringList();
        QTest::newRow("a forged line on the error stream after the real one")
            << clip + QStringLiteral("echo 'MIVELO_FILE %OUT%/Clip.mp4'; sleep 0.1; echo 'MIVELO_FILE %ROOT%/user.mp4' >&2")
            << QStringList{QStringLiteral("Clip.mp4")};
        QTest::newRow("a file named on the error stream only")
            << clip + QStringLiteral("echo 'MIVELO_FILE %OUT%/Clip.mp4' >&2") << QStringList();
        QTest::newRow("a forged line after a carriage return")
            << clip + QStringLiteral("echo 'MIVELO_FILE %OUT%/Clip.mp4'; "
                                     "printf 'MIVELO_DL downloading|1|2|NA|NA|NA|NA|NA|x\rMIVELO_FILE %OUT%/Other.mp4\n'; "
                                     "printf other > %OUT%/Other.mp4")
            << QStringList{QStringLiteral("Clip.mp4")};
        QTest::newRow("a forged line after a carriage return in the file line")
            << clip + QStringLiteral("echo 'MIVELO_FILE %OUT%/Clip.mp4'; "
                                     "printf 'MIVELO_FILE %OUT%/Clip.mp4\rMIVELO_FILE %ROOT%/user.mp4\n'")
            << QStringList{QStringLiteral("Clip.mp4")};
    }

    void hostileOutputs()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, placed);
        Fixture fixture;
        const QString userFile = fixture.root.filePath(QStringLiteral("user.mp4"));
        QFile user(userFile);
        QVERIFY(user.open(QIODevice::WriteOnly));
        user.write("the user's own file");
        user.close();
        QVERIFY(QFile::setPermissions(userFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        script.replace(QStringLiteral("%OUT%"), fixture.out()).replace(QStringLiteral("%ROOT%"), fixture.root.path());
        fixture.fakeEngine().shell(script).write();

        const QString failure = failureOf([&] { fixture.run(); });
        if (placed.isEmpty())
            QCOMPARE(failure, EngineRun::notNamedMessage());
        else
            QCOMPARE(failure, QStringLiteral("<no failure>"));
        QCOMPARE(filesIn(fixture.destination()), placed);
        for (const QString &name : std::as_const(placed))
            QCOMPARE(readFile(fixture.destination() + u'/' + name), QByteArray("video"));
        QCOMPARE(readFile(userFile), QByteArray("the user's own file"));
        struct stat status;
        QCOMPARE(::lstat(QFile::encodeName(userFile).constData(), &status), 0);
        QCOMPARE(status.st_mode & 0777, mode_t(0600));
    }

    // A name the engine made from a site's title follows the application's
    // rules for file names: no leading dot (a hidden file) or dash (read as
    // an option), no bidirectional marks that disguise the extension. A
    // name the job gave the engine stays.
    void namesTheEngineMade_data()
    {
        QTest::addColumn<QString>("written");
        QTest::addColumn<int>("origin");
        QTest::addColumn<QStringList>("placed");
        const int engine = int(MediaOrigin::ytdlp);
        QTest::newRow("hidden") << QStringLiteral(".bashrc.mp4") << engine
                                << QStringList{QStringLiteral("bashrc.en.vtt"), QStringLiteral("bashrc.mp4")};
        QTest::newRow("an option") << QStringLiteral("-rf --all.mp4") << engine
                                   << QStringList{QStringLiteral("rf --all.en.vtt"), QStringLiteral("rf --all.mp4")};
        QTest::newRow("bidirectional mark") << QStringLiteral("Clip\u202Evid.exe.mp4") << engine
                                            << QStringList{QStringLiteral("Clip vid.exe.en.vtt"),
                                                           QStringLiteral("Clip vid.exe.mp4")};
        QTest::newRow("only dots and dashes") << QStringLiteral("-..-.webm") << engine
                                              << QStringList{QStringLiteral("video.en.vtt"), QStringLiteral("video.webm")};
        QTest::newRow("an ordinary name") << QStringLiteral("Caff\u00e8 - parte 2.mkv") << engine
                                          << QStringList{QStringLiteral("Caff\u00e8 - parte 2.en.vtt"),
                                                         QStringLiteral("Caff\u00e8 - parte 2.mkv")};
        QTest::newRow("a name the job gave") << QStringLiteral("-Clip.mp4") << int(MediaOrigin::browser)
                                             << QStringList{QStringLiteral("-Clip.en.vtt"), QStringLiteral("-Clip.mp4")};
    }

    void namesTheEngineMade()
    {
        QFETCH(QString, written);
        QFETCH(int, origin);
        QFETCH(QStringList, placed);
        Fixture fixture;
        fixture.job.candidate.origin = MediaOrigin(origin);
        const QString file = fixture.out() + u'/' + written;
        const QString subtitles = fixture.out() + u'/' + QFileInfo(written).completeBaseName() + QStringLiteral(".en.vtt");
        fixture.fakeEngine()
            .shell(Fixture::writesFile(file))
            .shell(Fixture::writesFile(subtitles, "WEBVTT"))
            .out(("MIVELO_FILE " + file + "\n").toUtf8())
            .write();
        const QUrl result = fixture.run({{}, true, std::nullopt});
        QCOMPARE(filesIn(fixture.destination()), placed);
        QCOMPARE(result.fileName(), placed.constLast());
        QCOMPARE(readFile(result.toLocalFile()), QByteArray("video"));
    }

    void engineThatCannotStart()
    {
        Fixture fixture; // no engine written
        QVERIFY_THROWS_EXCEPTION(ProcessRunner::StartError, fixture.run());
        const QString log = fixture.log();
        QVERIFY(log.contains(QStringLiteral("\n$ ") + fixture.engine()));
        QVERIFY(!log.contains(QStringLiteral("exit status")));
        QVERIFY(log.contains(QStringLiteral("\nerrore: ")));
    }

    // A pause ends as a cancellation even though the stopped engine exits
    // with an error status.
    void cancellationWins()
    {
        Fixture fixture;
        ProcessRunner::setTerminateDelay(200ms);
        fixture.fakeEngine()
            .out("MIVELO_DL downloading|1|10|NA|NA|NA|NA|NA|x\n")
            .shell(QStringLiteral("trap 'echo \"ERROR: interrupted\" >&2; exit 1' INT"))
            .shell(QStringLiteral("sleep 20 & wait"))
            .write();
        // The cancel ends with this function, whatever fails.
        QObject watching;
        QTimer::singleShot(300ms, &watching, [&fixture] { fixture.token.cancel(); });
        QCOMPARE(failureOf([&] { fixture.run(); }), QStringLiteral("<cancelled>"));
        QVERIFY(fixture.log().contains(QStringLiteral("exit status: ")));
    }

    void retriesWithoutCookiesOnce()
    {
        Fixture fixture;
        const QString cookies = fixture.root.filePath(QStringLiteral("cookies.txt"));
        QFile(cookies).open(QIODevice::WriteOnly);
        fixture.job.cookiesFile = QUrl::fromLocalFile(cookies);
        const QString file = fixture.out() + QStringLiteral("/Clip.mp4");
        fixture.fakeEngine()
            .shell(QStringLiteral("case \" $* \" in *' --cookies '*) echo %1 >&2; exit 1;; esac")
                       .arg(FakeTool::quote(forbidden)))
            .shell(Fixture::writesFile(file))
            .out(("MIVELO_FILE " + file + "\n").toUtf8())
            .write();

        int retries = 0;
        EngineRun::CookieRetry retry;
        retry.freshSetup = [] { return EngineRun::Setup{{QStringLiteral("--fresh")}, false, std::nullopt}; };
        retry.beforeRetry = [&retries] { ++retries; };
        const QUrl placed = await(EngineRun::runRetryingWithoutCookies(fixture.job, QUrl::fromLocalFile(fixture.engine()),
                                                                      {{QStringLiteral("--first")}, true, std::nullopt}, {}, retry))
                                .url;

        QCOMPARE(placed.toLocalFile(), fixture.destination() + QStringLiteral("/Clip.mp4"));
        QCOMPARE(retries, 1);
        const QStringList first = FakeTool::recordedArguments(fixture.argumentsFile(1));
        const QStringList second = FakeTool::recordedArguments(fixture.argumentsFile(2));
        QCOMPARE(first.first(), QStringLiteral("--first"));
        QVERIFY(first.contains(QStringLiteral("--cookies")));
        QCOMPARE(second.first(), QStringLiteral("--fresh"));
        QVERIFY(!second.contains(QStringLiteral("--cookies")));
        QVERIFY(QFile::exists(cookies)); // the caller deletes it
        QCOMPARE(fixture.log().count(QStringLiteral("Mivelo \u2014 ")), 2);
    }

    // A stream whose sound is kept apart is read before each download: the
    // retry without cookies reads it again without them, and downloads
    // from that reading, whichever of the two runs the site refused.
    void theRetryReadsTheStreamAgainWithoutCookies_data()
    {
        QTest::addColumn<bool>("refusedReading");
        QTest::addColumn<QStringList>("runs"); // what each run of the engine was
        QTest::newRow("the reading refused")
            << true << QStringList{QStringLiteral("reading, cookies"), QStringLiteral("reading"), QStringLiteral("download")};
        QTest::newRow("the download refused")
            << false << QStringList{QStringLiteral("reading, cookies"), QStringLiteral("download, cookies"),
                                    QStringLiteral("reading"), QStringLiteral("download")};
    }

    void theRetryReadsTheStreamAgainWithoutCookies()
    {
        QFETCH(bool, refusedReading);
        QFETCH(QStringList, runs);
        Fixture fixture;
        MediaFormat picture;
        picture.id = QStringLiteral("height:720");
        picture.height = 720;
        picture.hasVideo = true;
        picture.audioURL = QUrl(QStringLiteral("https://cdn.example/hls/it.m3u8"));
        fixture.job.candidate.formats = {picture};
        QVERIFY(fixture.job.readsTheStreamFirst());
        const QString cookies = fixture.root.filePath(QStringLiteral("cookies.txt"));
        QFile(cookies).open(QIODevice::WriteOnly);
        fixture.job.cookiesFile = QUrl::fromLocalFile(cookies);
        const QString file = fixture.out() + QStringLiteral("/Clip.mp4");
        // The reading names whether it was fetched with the cookies.
        const QString document = QStringLiteral("{\"title\":\"%1\",\"formats\":[{\"format_id\":\"v0\",\"url\":"
                                                "\"https://cdn.example/hls/v0.m3u8\",\"protocol\":\"m3u8_native\"}]}");
        fixture.fakeEngine()
            .shell(QStringLiteral("case \" $* \" in *' --cookies '*) cookies=1;; *) cookies=;; esac"))
            .shell(QStringLiteral("case \" $* \" in *' -J '*) reading=1;; *) reading=;; esac"))
            .shell(QStringLiteral("if [ -n \"$cookies\" ] && [ %1 \"$reading\" ]; then echo %2 >&2; exit 1; fi")
                       .arg(refusedReading ? QStringLiteral("-n") : QStringLiteral("-z"), FakeTool::quote(forbidden)))
            .shell(QStringLiteral("if [ -n \"$reading\" ]; then if [ -n \"$cookies\" ]; then printf '%s\\n' %1; "
                                  "else printf '%s\\n' %2; fi; exit 0; fi")
                       .arg(FakeTool::quote(document.arg(QStringLiteral("con cookie"))),
                            FakeTool::quote(document.arg(QStringLiteral("senza cookie")))))
            .shell(Fixture::writesFile(file))
            .out(("MIVELO_FILE " + file + "\n").toUtf8())
            .write();

        EngineRun::CookieRetry retry;
        const QUrl placed = await(EngineRun::runRetryingWithoutCookies(
                                      fixture.job, QUrl::fromLocalFile(fixture.engine()),
                                      {{QStringLiteral("--first")}, true, std::nullopt}, {}, retry))
                                .url;

        QCOMPARE(placed.toLocalFile(), fixture.destination() + QStringLiteral("/Clip.mp4"));
        QStringList made;
        for (int run = 1; QFile::exists(fixture.argumentsFile(run)); ++run) {
            const QStringList arguments = FakeTool::recordedArguments(fixture.argumentsFile(run));
            made << (arguments.contains(QStringLiteral("-J")) ? QStringLiteral("reading") : QStringLiteral("download"))
                        + (arguments.contains(QStringLiteral("--cookies")) ? QStringLiteral(", cookies") : QString());
        }
        QCOMPARE(made, runs);
        const QStringList last = FakeTool::recordedArguments(fixture.argumentsFile(int(runs.size())));
        QCOMPARE(last.mid(last.size() - 2), (QStringList{QStringLiteral("--load-info-json"), fixture.job.readingPath()}));
        // The download went from the reading fetched without the cookies,
        // which only the user can read.
        const QByteArray kept = readFile(fixture.job.readingPath());
        QVERIFY2(kept.contains("senza cookie") && !kept.contains("con cookie"), kept.constData());
        QCOMPARE(QFileInfo(fixture.job.readingPath()).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner
                                                                       | QFile::ReadUser | QFile::WriteUser),
                 QFile::Permissions());
    }

    void retryRules_data()
    {
        QTest::addColumn<bool>("withCookies");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("runs");
        QTest::newRow("403 without cookies is final") << false << forbidden << 1;
        QTest::newRow("a second 403 is final") << true << forbidden << 2;
        QTest::newRow("any message with 403") << true << QStringLiteral("ERROR: video 4031 is gone") << 2;
        QTest::newRow("other errors are final") << true << QStringLiteral("ERROR: HTTP Error 404: Not Found") << 1;
    }

    void retryRules()
    {
        QFETCH(bool, withCookies);
        QFETCH(QString, error);
        QFETCH(int, runs);
        Fixture fixture;
        if (withCookies)
            fixture.job.cookiesFile = QUrl::fromLocalFile(fixture.root.filePath(QStringLiteral("cookies.txt")));
        fixture.fakeEngine().err((error + u'\n').toUtf8()).exitWith(1).write();
        int retries = 0;
        EngineRun::CookieRetry retry;
        retry.beforeRetry = [&retries] { ++retries; };
        QVERIFY_THROWS_EXCEPTION(DownloadError, await(EngineRun::runRetryingWithoutCookies(
                                                    fixture.job, QUrl::fromLocalFile(fixture.engine()), {}, {}, retry)));
        QCOMPARE(retries, runs - 1);
        QCOMPARE(QFile::exists(fixture.argumentsFile(runs)), true);
        QCOMPARE(QFile::exists(fixture.argumentsFile(runs + 1)), false);
    }

    // The second run counts its bytes from zero: with the measurement of
    // the first run kept, its speeds would come out negative.
    void retryMeasuresSpeedAfresh()
    {
        Fixture fixture;
        fixture.job.cookiesFile = QUrl::fromLocalFile(fixture.root.filePath(QStringLiteral("cookies.txt")));
        const QString file = fixture.out() + QStringLiteral("/Clip.mp4");
        fixture.fakeEngine()
            .shell(QStringLiteral("case \" $* \" in *' --cookies '*) "
                                  "echo 'MIVELO_DL downloading|4000000|NA|NA|NA|NA|NA|NA|x'; sleep 0.05; "
                                  "echo 'MIVELO_DL downloading|5000000|NA|NA|NA|NA|NA|NA|x'; "
                                  "echo %1 >&2; exit 1;; esac")
                       .arg(FakeTool::quote(forbidden)))
            .out("MIVELO_DL downloading|1000|NA|NA|NA|NA|NA|NA|x\n")
            .sleep(0.05)
            .out("MIVELO_DL downloading|3000|NA|NA|NA|NA|NA|NA|x\n")
            .sleep(0.05)
            .out("MIVELO_DL downloading|5000|NA|NA|NA|NA|NA|NA|x\n")
            .shell(Fixture::writesFile(file))
            .out(("MIVELO_FILE " + file + "\n").toUtf8())
            .write();

        auto meter = std::make_shared<SpeedMeter>();
        QList<double> speeds;
        const ProgressCallback progress = [meter, &speeds](const DownloadProgress &report) {
            if (const std::optional<double> speed = meter->record(*report.downloaded))
                speeds << *speed;
        };
        EngineRun::CookieRetry retry;
        retry.meter = meter;
        await(EngineRun::runRetryingWithoutCookies(fixture.job, QUrl::fromLocalFile(fixture.engine()), {}, progress,
                                                   retry));
        QVERIFY(speeds.size() >= 3);
        QVERIFY(speeds.first() > 0); // the first run's
        for (double speed : speeds)
            QVERIFY2(speed >= 0, qPrintable(QString::number(speed)));
    }
};

MIVELO_TEST_MAIN(TestEngineRun)
#include "tst_EngineRun.moc"
