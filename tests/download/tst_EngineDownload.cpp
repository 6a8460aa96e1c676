// test-options: integration timeout=900
#include "analysis/CandidateRefinement.h"
#include "download/DownloadError.h"
#include "download/SoundCheck.h"
#include "base/UserAgent.h"
#include "download/EngineRun.h"
#include "tools/EngineManager.h"
#include "support/Await.h"
#include "support/BareMaster.h"
#include "support/RunProcess.h"
#include "support/TestHttpServer.h"
#include "support/Files.h"
#include "support/TestMain.h"
#include "support/TestMedia.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using TestSupport::await;
using TestSupport::HttpResponse;
using TestSupport::TestHttpServer;
using TestSupport::TestMedia;

using TestSupport::filesIn;
using TestSupport::readFile;

namespace {

// The ways a stream reaches a download, as each gives its candidate.
enum class Road { engine, browser, page };

// The candidate of the master at `master` (TestSupport::routeBareMaster())
// as the road gives it: the engine's reading of the address typed in the
// sheet, the same reading of a stream picked in the browser on its page,
// or the analysis's own reading of a master found in a page's code.
MediaCandidate bareMaster(const TestHttpServer &server, Road road, const QByteArray &text)
{
    const QUrl master = server.url(QStringLiteral("/hls/bare.m3u8"));
    MediaCandidate candidate;
    candidate.title = QStringLiteral("Diretta");
    candidate.mediaURL = master;
    candidate.pageURL = road == Road::engine ? master : server.url(QStringLiteral("/pagina.html?id=3&token=Segreto"));
    if (road == Road::page) {
        candidate.kind = MediaKind::hls;
        candidate.origin = MediaOrigin::html;
        candidate.formats = CandidateRefinement::masterFormats(QString::fromUtf8(text), master);
        return candidate;
    }
    candidate.kind = MediaKind::extractor;
    candidate.origin = road == Road::engine ? MediaOrigin::ytdlp : MediaOrigin::browser;
    // As the analysis reads the engine's document of that master.
    for (const TestSupport::HlsVariantFacts &variant : TestMedia::HlsVariants) {
        MediaFormat format;
        format.id = QStringLiteral("height:%1").arg(variant.height);
        format.label = QStringLiteral("%1p").arg(variant.height);
        format.height = variant.height;
        format.ext = QStringLiteral("mp4");
        format.hasVideo = true;
        format.hasAudio = true;
        format.audioURL = server.url(QStringLiteral("/hls/") + QLatin1String(TestMedia::HlsSeparateAudioPlaylist));
        format.audioLanguage = QStringLiteral("it");
        candidate.formats << format;
    }
    MediaFormat audio;
    audio.id = QStringLiteral("audio");
    audio.hasAudio = true;
    candidate.formats << audio;
    return candidate;
}

// Runs of the real engine against the local server.
class Runs
{
public:
    Runs()
    {
        destination = QUrl::fromLocalFile(root.filePath(QStringLiteral("Scaricati")));
        QDir().mkpath(destination.toLocalFile());
    }

    static QString engine() { return QStandardPaths::findExecutable(QStringLiteral("yt-dlp")); }
    static QString ffmpeg() { return QStandardPaths::findExecutable(QStringLiteral("ffmpeg")); }

    // The arguments the tool manager gives every engine run here, and the
    // master's reading the download step gives it.
    static EngineRun::Setup setup()
    {
        static EngineManager *const manager = [] {
            auto *engine = new EngineManager(QCoreApplication::instance());
            await(engine->refresh());
            return engine;
        }();
        EngineRun::Setup common = EngineRun::setupFrom(*manager);
        common.readMaster = &CandidateRefinement::readVariantSounds;
        return common;
    }

    DownloadJob job(const MediaCandidate &candidate, const QString &item)
    {
        DownloadJob job;
        job.candidate = candidate;
        job.options.preferCompatibleCodecs = false;
        job.destination = destination;
        job.tempDirectory = QUrl::fromLocalFile(root.filePath(QStringLiteral("Temp/") + item));
        job.logFile = QUrl::fromLocalFile(root.filePath(item + QStringLiteral(".log")));
        return job;
    }

    QUrl run(const DownloadJob &job)
    {
        reports.clear();
        const EngineRun::Setup common = setup();
        return await(EngineRun::run(job, QUrl::fromLocalFile(engine()), common,
                                    [this](const DownloadProgress &progress) { reports << progress; }))
            .url;
    }

    // A run whose failure fails the calling row alone: the placed file, or
    // the failure's text.
    struct Outcome
    {
        std::optional<QUrl> placed;
        QString failure;
    };
    Outcome attempt(const DownloadJob &job)
    {
        try {
            return {run(job), QString()};
        } catch (const MiveloError &error) {
            return {std::nullopt, error.description()};
        } catch (const std::exception &error) {
            return {std::nullopt, QString::fromLocal8Bit(error.what())};
        }
    }

    QString log(const DownloadJob &job) const
    {
        QFile file(job.logFile->toLocalFile());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir root;
    QUrl destination;
    QList<DownloadProgress> reports;
};

} // namespace

class TestEngineDownload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (Runs::engine().isEmpty() || Runs::ffmpeg().isEmpty())
            QSKIP("yt-dlp or ffmpeg is not installed");
        QVERIFY(!TestMedia::h264Mp4().isEmpty());
    }

    // A file found in a page's HTML, with the whole command line: the
    // progress lines become fractions, the after-move line the file, and
    // the file lands under its name, then beside itself.
    void fileFoundInAPage()
    {
        TestHttpServer server;
        server.route(QStringLiteral("/media/clip.mp4"), HttpResponse::file(TestMedia::h264Mp4()));
        Runs runs;
        MediaCandidate candidate;
        candidate.kind = MediaKind::direct;
        candidate.origin = MediaOrigin::html;
        candidate.title = QStringLiteral("Prova: video");
        candidate.pageURL = server.url(QStringLiteral("/page.html"));
        candidate.mediaURL = server.url(QStringLiteral("/media/clip.mp4"));

        const DownloadJob first = runs.job(candidate, QStringLiteral("A"));
        const QUrl placed = runs.run(first);
        QCOMPARE(placed.toLocalFile(), runs.destination.toLocalFile() + QStringLiteral("/Prova video.mp4"));
        QCOMPARE(QFileInfo(placed.toLocalFile()).size(), QFileInfo(TestMedia::h264Mp4()).size());

        QList<DownloadProgress> downloading;
        for (const DownloadProgress &report : std::as_const(runs.reports)) {
            if (report.phase == DownloadProgress::Phase::downloading)
                downloading << report;
        }
        QVERIFY(!downloading.isEmpty());
        QCOMPARE(downloading.constLast().fraction, std::optional<double>(1.0));
        for (const DownloadProgress &report : std::as_const(downloading)) {
            QVERIFY(report.fraction && *report.fraction >= 0 && *report.fraction <= 1);
            QCOMPARE(report.total, std::optional<qint64>(QFileInfo(TestMedia::h264Mp4()).size()));
        }

        const auto request = server.requestsFor("/media/clip.mp4").constLast();
        QCOMPARE(request.header("referer"), candidate.pageURL.toString().toUtf8());
        QCOMPARE(request.header("user-agent"), safariUserAgent().toUtf8());

        const QString log = runs.log(first);
        QVERIFY2(log.startsWith(QStringLiteral("Mivelo \u2014 ")), qPrintable(log));
        const QRegularExpression commandLine(QStringLiteral("\n\\$ ") + QRegularExpression::escape(Runs::engine())
                                             + QStringLiteral(" --no-color --ignore-config --ffmpeg-location \\S*ffmpeg "
                                                              "--newline --progress "));
        QVERIFY2(log.contains(commandLine), qPrintable(log));
        QVERIFY(log.contains(QStringLiteral(" -o 'Prova video.%(ext)s' --referer ")));
        QVERIFY(log.contains(QStringLiteral(" -- ") + candidate.mediaURL.toString() + QStringLiteral("\n\nexit status: 0\n\n")));

        // The same download again: beside the first.
        const QUrl second = runs.run(runs.job(candidate, QStringLiteral("B")));
        QCOMPARE(second.toLocalFile(), runs.destination.toLocalFile() + QStringLiteral("/Prova video (2).mp4"));
        QCOMPARE(filesIn(runs.destination.toLocalFile()),
                 (QStringList{QStringLiteral("Prova video (2).mp4"), QStringLiteral("Prova video.mp4")}));
    }

    // A page the engine understands (its generic extractor finds the video
    // element), named by the engine's own template, with metadata embedded.
    void enginePage()
    {
        TestHttpServer server;
        server.route(QStringLiteral("/media/clip.mp4"), HttpResponse::file(TestMedia::h264Mp4()));
        server.route(QStringLiteral("/page.html"),
                     HttpResponse::html(QStringLiteral("<html><head><title>Bella Pagina</title></head><body>"
                                                       "<video src=\"media/clip.mp4\" controls></video></body></html>")));
        Runs runs;
        MediaCandidate candidate;
        candidate.kind = MediaKind::extractor;
        candidate.origin = MediaOrigin::ytdlp;
        candidate.title = QStringLiteral("ignored");
        candidate.pageURL = server.url(QStringLiteral("/page.html"));
        candidate.mediaURL = candidate.pageURL;
        const DownloadJob job = runs.job(candidate, QStringLiteral("C"));
        const QUrl placed = runs.run(job);
        QCOMPARE(placed.fileName(), QStringLiteral("Bella Pagina.mp4"));
        QVERIFY(runs.log(job).contains(QStringLiteral(" --embed-metadata --embed-chapters --embed-thumbnail -- ")));
        QCOMPARE(filesIn(job.outputDirectoryPath()), QStringList());
    }

    // A page behind a password, its address holding the user name and
    // password: the engine signs in with them, and neither reaches the
    // saved file's metadata, which keeps the page's address without them.
    void credentialsStayOutOfTheMetadata()
    {
        const QByteArray expected = "Basic " + QByteArray("user:S3cretPw").toBase64();
        const auto guarded = [expected](HttpResponse response) {
            return [expected, response](const TestSupport::HttpRequest &request) {
                if (request.header("authorization") != expected)
                    return HttpResponse::error(401).withHeader("WWW-Authenticate", "Basic realm=\"prova\"");
                return response;
            };
        };
        TestHttpServer server;
        server.route(QStringLiteral("/media/clip.mp4"), guarded(HttpResponse::file(TestMedia::h264Mp4())));
        server.route(QStringLiteral("/page.html"),
                     guarded(HttpResponse::html(QStringLiteral("<html><head><title>Riservata</title></head><body>"
                                                               "<video src=\"media/clip.mp4\"></video></body></html>"))));
        Runs runs;
        MediaCandidate candidate;
        candidate.kind = MediaKind::extractor;
        candidate.origin = MediaOrigin::ytdlp;
        candidate.title = QStringLiteral("ignored");
        const QUrl plain = server.url(QStringLiteral("/page.html"));
        candidate.pageURL = QUrl(QStringLiteral("http://user:S3cretPw@127.0.0.1:%1/page.html").arg(plain.port()));
        candidate.mediaURL = candidate.pageURL;
        const DownloadJob job = runs.job(candidate, QStringLiteral("E"));
        const QUrl placed = runs.run(job);
        QVERIFY(server.requestsFor("/media/clip.mp4").constLast().header("authorization") == expected);

        QProcess probe;
        probe.start(QStandardPaths::findExecutable(QStringLiteral("ffprobe")),
                    {QStringLiteral("-v"), QStringLiteral("quiet"), QStringLiteral("-print_format"), QStringLiteral("json"),
                     QStringLiteral("-show_format"), QStringLiteral("-show_streams"), placed.toLocalFile()});
        QVERIFY(probe.waitForFinished(30000));
        const QByteArray metadata = probe.readAllStandardOutput();
        const QJsonObject tags = QJsonDocument::fromJson(metadata).object().value(QStringLiteral("format")).toObject()
                                     .value(QStringLiteral("tags")).toObject();
        QCOMPARE(tags.value(QStringLiteral("comment")).toString(), plain.toString());
        QVERIFY2(!metadata.contains("S3cretPw") && !metadata.contains("user:"), metadata.constData());
        // The file as a whole holds it nowhere either.
        QVERIFY(!readFile(placed.toLocalFile()).contains("S3cretPw"));
    }

    // A page whose address carries secrets in its query: the engine fetches
    // it with them, the saved file's metadata keeps the address without
    // them, and the log shows them masked.
    void querySecretsStayOutOfTheMetadataAndTheLog()
    {
        TestHttpServer server;
        server.route(QStringLiteral("/media/clip.mp4"), HttpResponse::file(TestMedia::h264Mp4()));
        server.route(QStringLiteral("/page.html"),
                     HttpResponse::html(QStringLiteral("<html><head><title>Con gettone</title></head><body>"
                                                       "<video src=\"media/clip.mp4\"></video></body></html>")));
        Runs runs;
        MediaCandidate candidate;
        candidate.kind = MediaKind::extractor;
        candidate.origin = MediaOrigin::ytdlp;
        candidate.title = QStringLiteral("ignored");
        candidate.pageURL = server.url(QStringLiteral("/page.html?id=7&token=T0kenSecret&X-Amz-Signature=S1gSecret&lang=it"));
        candidate.mediaURL = candidate.pageURL;
        const DownloadJob job = runs.job(candidate, QStringLiteral("F"));
        const QUrl placed = runs.run(job);
        QCOMPARE(server.requestsFor("/page.html").constLast().query(),
                 QByteArray("id=7&token=T0kenSecret&X-Amz-Signature=S1gSecret&lang=it"));

        QProcess probe;
        probe.start(QStandardPaths::findExecutable(QStringLiteral("ffprobe")),
                    {QStringLiteral("-v"), QStringLiteral("quiet"), QStringLiteral("-print_format"), QStringLiteral("json"),
                     QStringLiteral("-show_format"), QStringLiteral("-show_streams"), placed.toLocalFile()});
        QVERIFY(probe.waitForFinished(30000));
        const QByteArray metadata = probe.readAllStandardOutput();
        const QJsonObject tags = QJsonDocument::fromJson(metadata).object().value(QStringLiteral("format")).toObject()
                                     .value(QStringLiteral("tags")).toObject();
        QCOMPARE(tags.value(QStringLiteral("comment")).toString(),
                 server.url(QStringLiteral("/page.html?id=7&lang=it")).toString());
        QVERIFY2(!metadata.contains("T0kenSecret") && !metadata.contains("S1gSecret"), metadata.constData());
        const QByteArray bytes = readFile(placed.toLocalFile());
        QVERIFY(!bytes.contains("T0kenSecret") && !bytes.contains("S1gSecret"));

        const QString log = runs.log(job);
        QVERIFY2(log.contains(QStringLiteral("?id=7&token=***&X-Amz-Signature=***&lang=it")), qPrintable(log));
        QVERIFY2(!log.contains(QStringLiteral("T0kenSecret")) && !log.contains(QStringLiteral("S1gSecret")),
                 qPrintable(log));
    }

    // A master whose variants name the audio group of their sound but
    // declare no CODECS, which the engine reads as variants with a sound of
    // their own: by every road, at the automatic quality and at one picked,
    // the file has the picture of its variant and the sound.
    void aMasterWithoutCodecsKeepsItsSound_data()
    {
        QTest::addColumn<int>("road");
        QTest::addColumn<QString>("format"); // the format choice; "variant:N": the variant of N lines
        QTest::addColumn<int>("height");

        const int high = TestMedia::HlsVariants[0].height;
        const int low = TestMedia::HlsVariants[1].height;
        const QString lowHeight = QStringLiteral("height:%1").arg(low);
        QTest::newRow("typed in the sheet, automatic quality") << int(Road::engine) << QString() << high;
        QTest::newRow("typed in the sheet, quality picked") << int(Road::engine) << lowHeight << low;
        QTest::newRow("picked in the browser") << int(Road::browser) << lowHeight << low;
        QTest::newRow("picked in the browser, automatic quality") << int(Road::browser) << QString() << high;
        QTest::newRow("found in a page, automatic quality") << int(Road::page) << QString() << high;
        QTest::newRow("found in a page, variant picked")
            << int(Road::page) << QStringLiteral("variant:%1").arg(low) << low;
    }

    void aMasterWithoutCodecsKeepsItsSound()
    {
        QFETCH(int, road);
        QFETCH(QString, format);
        QFETCH(int, height);
        TestHttpServer server;
        const QByteArray master = TestSupport::routeBareMaster(server);
        QVERIFY(!master.isEmpty());
        QVERIFY(!master.contains("CODECS"));
        Runs runs;
        DownloadJob job = runs.job(bareMaster(server, Road(road), master), QStringLiteral("H"));
        if (format.startsWith(QLatin1String("variant:"))) {
            for (const MediaFormat &variant : std::as_const(job.candidate.formats)) {
                if (variant.height == format.mid(8).toInt())
                    job.options.formatID = variant.id;
            }
            QVERIFY(job.options.formatID);
        } else if (!format.isEmpty()) {
            job.options.formatID = format;
        }
        const QUrl placed = runs.run(job);
        QCOMPARE(TestMedia::streamsOf(placed.toLocalFile()),
                 (QStringList{QStringLiteral("audio"), QStringLiteral("video,%1").arg(height)}));
        QVERIFY(!server.requestsFor("/hls/v2/index.m3u8").isEmpty());
        // Nothing stays in the working folder but what the engine left of its parts.
        QCOMPARE(filesIn(job.outputDirectoryPath()), QStringList());
    }

    // A download whose candidate says the sound is kept apart, from a master
    // that no longer lists that sound: the engine ends well with the picture
    // alone, and the download fails rather than complete without sound.
    void aFileWithoutTheSoundItsVariantDeclaresFails_data()
    {
        QTest::addColumn<int>("road");
        QTest::newRow("typed in the sheet") << int(Road::engine);
        QTest::newRow("found in a page") << int(Road::page);
    }

    void aFileWithoutTheSoundItsVariantDeclaresFails()
    {
        QFETCH(int, road);
        TestHttpServer server;
        // The candidate as the analysis gave it while the master listed its sound.
        const QByteArray before = TestSupport::routeBareMaster(server);
        QVERIFY(!before.isEmpty());
        const MediaCandidate candidate = bareMaster(server, Road(road), before);
        QVERIFY(candidate.formats.first().audioURL);
        QVERIFY(!TestSupport::routeBareMaster(server, true).contains("EXT-X-MEDIA"));
        Runs runs;
        const DownloadJob job = runs.job(candidate, QStringLiteral("S"));
        try {
            runs.run(job);
            QFAIL("a file without its sound was placed");
        } catch (const DownloadError &error) {
            QCOMPARE(error.description(), SoundCheck::lostSoundMessage());
        }
        QCOMPARE(filesIn(runs.destination.toLocalFile()), QStringList());
        QCOMPARE(filesIn(job.outputDirectoryPath()), QStringList());
    }

    // The analysis' own reading of a master found in a page's code joins a
    // rendition only to a variant whose audio group plays it apart: a
    // master whose default sound (English, two channels) is inside its
    // variants keeps it rather than take the German rendition (one
    // channel); a variant that names no group (a picture without sound,
    // beside one whose Italian sound is apart) is saved as it is.
    void aPageMasterKeepsTheSoundOfItsVariant_data()
    {
        QTest::addColumn<bool>("muxed"); // the default inside; else a variant without group
        QTest::addColumn<int>("height");  // the variant picked; 0: the automatic quality
        QTest::addColumn<QStringList>("streams"); // kind, channels, height

        const int high = TestMedia::HlsVariants[0].height;
        const int low = TestMedia::HlsVariants[1].height;
        const auto video = [](int height) { return QStringLiteral("video,%1").arg(height); };
        QTest::newRow("default inside, automatic quality")
            << true << 0 << QStringList{QStringLiteral("audio,2"), video(high)};
        QTest::newRow("default inside, variant picked")
            << true << low << QStringList{QStringLiteral("audio,2"), video(low)};
        QTest::newRow("a variant without group picked") << false << low << QStringList{video(low)};
        QTest::newRow("the variant with its sound apart picked")
            << false << high << QStringList{QStringLiteral("audio,2"), video(high)};
    }

    void aPageMasterKeepsTheSoundOfItsVariant()
    {
        QFETCH(bool, muxed);
        QFETCH(int, height);
        QFETCH(QStringList, streams);
        TestHttpServer server;
        const TestSupport::RoutedMaster master = TestSupport::routeSoundMaster(
            server, muxed ? TestSupport::SoundMaster::muxedDefault : TestSupport::SoundMaster::mixed);
        QVERIFY(!master.text.isEmpty());
        const MediaCandidate candidate = TestSupport::pageMasterCandidate(master, server.url(QStringLiteral("/pagina.html")));
        Runs runs;
        DownloadJob job = runs.job(candidate, QStringLiteral("V"));
        for (const MediaFormat &variant : std::as_const(candidate.formats)) {
            if (height && variant.height == height) {
                job.options.formatID = variant.id;
                // As the download step gives the engine a variant picked
                // whose sound is not apart: by its address.
                if (!job.separateAudio()) {
                    job.candidate.mediaURL = *variant.url;
                    job.options.formatID.reset();
                }
            }
        }
        const Runs::Outcome outcome = runs.attempt(job);
        QVERIFY2(outcome.placed, qPrintable(outcome.failure));
        QCOMPARE(TestMedia::streamsOf(outcome.placed->toLocalFile(), QStringLiteral("codec_type,channels,height")),
                 streams);
    }

    // The engine's reading kept for a download holds no trace of the page's
    // address nor of the address the engine read, with their queries (a
    // secret among them); the download from it still fetches the stream,
    // its page named as the referrer of its requests.
    void theKeptReadingHoldsNoPageAddress_data()
    {
        QTest::addColumn<int>("road");
        QTest::newRow("typed in the sheet") << int(Road::engine);
        QTest::newRow("picked in the browser") << int(Road::browser);
    }

    void theKeptReadingHoldsNoPageAddress()
    {
        QFETCH(int, road);
        TestHttpServer server;
        const QByteArray master = TestSupport::routeBareMaster(server);
        QVERIFY(!master.isEmpty());
        MediaCandidate candidate = bareMaster(server, Road(road), master);
        candidate.mediaURL = server.url(QStringLiteral("/hls/bare.m3u8?sessione=Segret0"));
        if (Road(road) == Road::engine)
            candidate.pageURL = candidate.mediaURL;
        Runs runs;
        const DownloadJob job = runs.job(candidate, QStringLiteral("R"));
        QVERIFY(job.readsTheStreamFirst());
        const Runs::Outcome outcome = runs.attempt(job);
        QVERIFY2(outcome.placed, qPrintable(outcome.failure));
        QCOMPARE(TestMedia::streamsOf(outcome.placed->toLocalFile()),
                 (QStringList{QStringLiteral("audio"), QStringLiteral("video,%1").arg(TestMedia::HlsVariants[0].height)}));

        const QByteArray kept = readFile(job.readingPath());
        QVERIFY(kept.contains("\"formats\""));
        for (const QByteArray &trace : {QByteArray("Segret0"), QByteArray("Segreto"), QByteArray("sessione"),
                                        QByteArray("token"), QByteArray("bare.m3u8"), QByteArray("pagina")})
            QVERIFY2(!kept.contains(trace), (trace + " in " + kept).constData());
        // The stream's requests named the page it was picked on as their
        // referrer all the same (the engine names none for an address typed).
        const QList<TestSupport::HttpRequest> segments = server.requestsFor("/hls/v0/segment0.ts");
        QVERIFY(!segments.isEmpty());
        QCOMPARE(segments.constLast().header("referer"),
                 Road(road) == Road::browser ? candidate.pageURL.toEncoded() : QByteArray());
    }

    // A stream picked in the browser, downloaded by the engine: the file's
    // comment is the page it was picked on, as for every other download (its
    // secrets masked), never the stream's own address.
    void aBrowserPickNamesItsPage_data()
    {
        QTest::addColumn<bool>("soundApart");
        QTest::newRow("a master keeping its sound apart") << true;
        QTest::newRow("a master with the sound in its variants") << false;
    }

    void aBrowserPickNamesItsPage()
    {
        QFETCH(bool, soundApart);
        TestHttpServer server;
        MediaCandidate candidate;
        if (soundApart) {
            const QByteArray master = TestSupport::routeBareMaster(server);
            QVERIFY(!master.isEmpty());
            candidate = bareMaster(server, Road::browser, master);
        } else {
            server.routeDirectory(QStringLiteral("/hls/"), TestMedia::hlsMasterDirectory());
            candidate.kind = MediaKind::extractor;
            candidate.origin = MediaOrigin::browser;
            candidate.title = QStringLiteral("Diretta");
            candidate.mediaURL = server.url(QStringLiteral("/hls/") + QLatin1String(TestMedia::HlsMasterPlaylist));
            candidate.pageURL = server.url(QStringLiteral("/pagina.html?id=3&token=Segreto"));
        }
        Runs runs;
        const DownloadJob job = runs.job(candidate, QStringLiteral("P"));
        QVERIFY(job.options.embedMetadata);
        const QUrl placed = runs.run(job);
        QCOMPARE(TestMedia::formatTag(placed.toLocalFile(), QStringLiteral("comment")), server.url(QStringLiteral("/pagina.html?id=3")).toString());
        QVERIFY(!readFile(placed.toLocalFile()).contains("Segreto"));
    }

    void engineFailure()
    {
        TestHttpServer server;
        Runs runs;
        MediaCandidate candidate;
        candidate.kind = MediaKind::direct;
        candidate.title = QStringLiteral("Assente");
        candidate.pageURL = server.url(QStringLiteral("/page.html"));
        candidate.mediaURL = server.url(QStringLiteral("/missing.mp4"));
        const DownloadJob job = runs.job(candidate, QStringLiteral("D"));
        try {
            runs.run(job);
            QFAIL("the download succeeded");
        } catch (const DownloadError &error) {
            QCOMPARE(error.description(), QStringLiteral("Contenuto non trovato (HTTP 404)."));
        }
        const QString log = runs.log(job);
        QVERIFY2(log.contains(QStringLiteral("\n\nexit status: 1\n\n")), qPrintable(log));
        QVERIFY(log.contains(QStringLiteral("HTTP Error 404")));
    }
};

MIVELO_TEST_MAIN(TestEngineDownload)
#include "tst_EngineDownload.moc"
