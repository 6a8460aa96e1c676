// test-options: integration
#include "analysis/StreamProbe.h"
#include "model/Settings.h"
#include "platform/UserDefaults.h"
#include "support/Await.h"
#include "support/LoggingProxy.h"
#include "support/LoggingSocksProxy.h"
#include "support/SubtitleFiles.h"
#include "support/TestHttpServer.h"
#include "support/TestMain.h"
#include "support/TestMedia.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>

using namespace std::chrono_literals;
using TestSupport::HttpResponse;
using TestSupport::TestHttpServer;
using TestSupport::TestMedia;

namespace {

const QUrl page(QStringLiteral("http://127.0.0.1/watch/page.html"));

std::optional<QString> ffprobe()
{
    const QString path = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    return path.isEmpty() ? std::nullopt : std::optional(path);
}

} // namespace

class TestStreamProbe : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        StreamProbe::setRequestTimeout(5s);
    }

    // A master playlist: its qualities, the best one's picture and codec,
    // and duration and liveness from the best variant's own playlist.
    void masterPlaylist()
    {
        const QString folder = TestMedia::hlsMasterDirectory();
        QVERIFY(!folder.isEmpty());
        TestHttpServer server;
        server.routeDirectory(QStringLiteral("/hls/"), folder);
        server.route(QStringLiteral("/hls/main.m3u8"), HttpResponse::text(QStringLiteral(
            "#EXTM3U\n"
            "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"subs\",LANGUAGE=\"it\",NAME=\"Italiano\",URI=\"subs/it.m3u8\"\n"
            "#EXT-X-STREAM-INF:BANDWIDTH=300000,RESOLUTION=256x144,CODECS=\"avc1.42c00c,mp4a.40.2\"\n"
            "v1/index.m3u8\n"
            "#EXT-X-STREAM-INF:BANDWIDTH=600000,AVERAGE-BANDWIDTH=500000,RESOLUTION=426x240,"
            "CODECS=\"avc1.42c015,mp4a.40.2\"\n"
            "v0/index.m3u8\n"), "application/vnd.apple.mpegurl"));
        server.route(QStringLiteral("/live/main.m3u8"), HttpResponse::text(QStringLiteral(
            "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=600000,RESOLUTION=426x240,CODECS=\"avc1.42c015\"\n"
            "now.m3u8\n"), "application/vnd.apple.mpegurl"));
        server.route(QStringLiteral("/live/now.m3u8"), HttpResponse::text(QStringLiteral(
            "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\nlive0.ts\n#EXTINF:2.0,\nlive1.ts\n"),
            "application/vnd.apple.mpegurl"));

        const auto outcome = TestSupport::await(StreamProbe::probePlaylist(server.url(QStringLiteral("/hls/main.m3u8")), page));
        QVERIFY(outcome);
        const StreamDetails &details = outcome->details;
        QCOMPARE(details.qualities, std::optional(2));
        QCOMPARE(details.width, std::optional(426));
        QCOMPARE(details.height, std::optional(240));
        QCOMPARE(details.bandwidth, std::optional<qint64>(600000));
        QCOMPARE(details.averageBandwidth, std::optional<qint64>(500000));
        QCOMPARE(details.videoCodec, std::optional<QString>(QStringLiteral("H.264")));
        QVERIFY(!details.audioOnly);
        QVERIFY(!details.isLive);
        QVERIFY(details.duration);
        QVERIFY2(qAbs(*details.duration - TestMedia::HlsDurationSeconds) < 0.2, qPrintable(QString::number(*details.duration)));
        QCOMPARE(details.subtitles, std::optional<QStringList>(QStringList{QStringLiteral("IT")}));
        QCOMPARE(outcome->variants.size(), 2);
        QCOMPARE(outcome->variants.first().url, server.url(QStringLiteral("/hls/v0/index.m3u8")));
        // The page is named to the server, and the application's user agent.
        const auto requests = server.requestsFor("/hls/v0/index.m3u8");
        QVERIFY(!requests.isEmpty());
        QCOMPARE(requests.first().header("referer"), page.toString().toUtf8());
        QVERIFY(requests.first().header("user-agent").contains("Safari"));

        const auto live = TestSupport::await(StreamProbe::probePlaylist(server.url(QStringLiteral("/live/main.m3u8")), page));
        QVERIFY(live);
        QVERIFY(live->details.isLive);
        QCOMPARE(live->details.duration, std::nullopt);

        // A playlist that cannot be fetched gives nothing.
        QCOMPARE(TestSupport::await(StreamProbe::probePlaylist(server.url(QStringLiteral("/hls/missing.m3u8")), page)),
                 std::nullopt);
    }

    // A media file: size from the one-byte answer, container from the
    // address or the media type, and what ffprobe reads of it.
    void file()
    {
        const auto probe = ffprobe();
        if (!probe)
            QSKIP("ffprobe is not installed");
        const QString video = TestMedia::h264Mp4();
        const QString sound = TestMedia::aacAudioM4a();
        QVERIFY(!video.isEmpty() && !sound.isEmpty());
        TestHttpServer server;
        server.route(QStringLiteral("/media/clip.mp4"), HttpResponse::file(video, "application/octet-stream"));
        server.route(QStringLiteral("/media/movie"), HttpResponse::file(video, "video/quicktime").withoutRange());
        server.route(QStringLiteral("/media/sound"), HttpResponse::file(sound, "audio/mp4"));

        const StreamProbe::Outcome clip =
            TestSupport::await(StreamProbe::probeFile(server.url(QStringLiteral("/media/clip.mp4")), page, probe));
        QCOMPARE(clip.details.size, std::optional<qint64>(QFileInfo(video).size()));
        QCOMPARE(clip.details.container, std::optional<QString>(QStringLiteral("MP4")));
        QCOMPARE(clip.details.videoCodec, std::optional<QString>(QStringLiteral("H.264")));
        QCOMPARE(clip.details.width, std::optional(TestMedia::H264Mp4Facts.width));
        QCOMPARE(clip.details.height, std::optional(TestMedia::H264Mp4Facts.height));
        QVERIFY(clip.details.duration);
        QVERIFY(qAbs(*clip.details.duration - TestMedia::H264Mp4Facts.durationSeconds) < 0.15);
        QVERIFY(!clip.details.audioOnly);
        QVERIFY(!clip.details.isLive);
        QVERIFY(clip.variants.isEmpty());
        // The first request asked for one byte; ffprobe's own requests name
        // the page and carry the application's user agent.
        const auto requests = server.requestsFor("/media/clip.mp4");
        QVERIFY(requests.size() >= 2);
        QCOMPARE(requests.first().header("range"), QByteArray("bytes=0-0"));
        for (const auto &request : requests) {
            QCOMPARE(request.header("referer"), page.toString().toUtf8());
            QVERIFY(request.header("user-agent").contains("Safari"));
        }

        // No extension: the media type names the container; a whole-file
        // answer gives its length as the size.
        const StreamProbe::Outcome movie =
            TestSupport::await(StreamProbe::probeFile(server.url(QStringLiteral("/media/movie")), page, probe));
        QCOMPARE(movie.details.container, std::optional<QString>(QStringLiteral("MOV")));
        QCOMPARE(movie.details.size, std::optional<qint64>(QFileInfo(video).size()));

        const StreamProbe::Outcome audio =
            TestSupport::await(StreamProbe::probeFile(server.url(QStringLiteral("/media/sound")), page, probe));
        QVERIFY(audio.details.audioOnly);
        QCOMPARE(audio.details.videoCodec, std::nullopt);
        QCOMPARE(audio.details.height, std::nullopt);
        QCOMPARE(audio.details.container, std::nullopt);

        // A missing file: the container from the address, nothing else.
        const StreamProbe::Outcome missing =
            TestSupport::await(StreamProbe::probeFile(server.url(QStringLiteral("/media/gone.webm")), page, probe));
        QCOMPARE(missing.details.container, std::optional<QString>(QStringLiteral("WebM")));
        QCOMPARE(missing.details.size, std::nullopt);
        QCOMPARE(missing.details.duration, std::nullopt);
    }

    // A subtitle file is no stream: its type tells, or ffprobe reading only
    // subtitles in it; a video or a sound file is one.
    void subtitleFiles_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("textTrack");

        QTest::newRow("WebVTT by its type") << "/subs/typed" << true;
        QTest::newRow("WebVTT read by ffprobe") << "/subs/captions.bin" << true;
        QTest::newRow("SubRip read by ffprobe") << "/subs/videoplayback?fmt=srt" << true;
        QTest::newRow("video") << "/media/clip" << false;
        QTest::newRow("sound") << "/media/sound" << false;
        QTest::newRow("missing") << "/media/gone" << false;
    }

    void subtitleFiles()
    {
        QFETCH(QString, path);
        QFETCH(bool, textTrack);
        const auto probe = ffprobe();
        if (!probe)
            QSKIP("ffprobe is not installed");
        TestHttpServer server;
        server.route(QStringLiteral("/subs/typed"), HttpResponse::bytes("Ciao", "text/vtt; charset=utf-8"));
        server.route(QStringLiteral("/subs/captions.bin"),
                     HttpResponse::bytes(TestSupport::SubtitleFiles::webVtt, "application/octet-stream"));
        server.route(QStringLiteral("/subs/videoplayback"),
                     HttpResponse::bytes(TestSupport::SubtitleFiles::subRip, "text/plain"));
        server.route(QStringLiteral("/media/clip"), HttpResponse::file(TestMedia::h264Mp4(), "video/mp4"));
        server.route(QStringLiteral("/media/sound"), HttpResponse::file(TestMedia::aacAudioM4a(), "audio/mp4"));

        const StreamProbe::Outcome outcome = TestSupport::await(StreamProbe::probeFile(server.url(path), page, probe));
        QCOMPARE(outcome.isTextTrack, textTrack);
    }

    // A file probed with a proxy in the settings: the one-byte request and
    // ffprobe's own requests all go through an http:// proxy, also with a
    // no_proxy in the environment that names the site (ffprobe does not get
    // it). ffprobe reaches no SOCKS5 proxy: then only the one-byte request
    // is made, through the proxy, and ffprobe is not run.
    void aFileIsProbedThroughTheProxy_data()
    {
        QTest::addColumn<bool>("socks");
        QTest::addColumn<QByteArray>("noProxy");
        QTest::addColumn<bool>("probed"); // ffprobe ran
        QTest::newRow("http") << false << QByteArray() << true;
        QTest::newRow("http, no_proxy in the environment") << false << QByteArray("127.0.0.1") << true;
        QTest::newRow("socks5") << true << QByteArray() << false;
    }

    void aFileIsProbedThroughTheProxy()
    {
        QFETCH(bool, socks);
        QFETCH(QByteArray, noProxy);
        QFETCH(bool, probed);
        const auto probe = ffprobe();
        if (!probe)
            QSKIP("ffprobe is not installed");
        const QString video = TestMedia::h264Mp4();
        QVERIFY(!video.isEmpty());
        TestHttpServer server;
        server.route(QStringLiteral("/media/clip.mp4"), HttpResponse::file(video, "video/mp4"));
        TestSupport::LoggingProxy httpProxy;
        httpProxy.requireCredentials(QStringLiteral("utente"), QStringLiteral("s3gr3t0"));
        TestSupport::LoggingSocksProxy socksProxy;
        UserDefaults &defaults = UserDefaults::standard();
        defaults.setString(SettingsKey::proxy, socks ? socksProxy.address() : httpProxy.address());
        const QByteArray savedNoProxy = qgetenv("no_proxy");
        qputenv("no_proxy", noProxy);
        const auto restore = qScopeGuard([&] {
            defaults.remove(SettingsKey::proxy);
            qputenv("no_proxy", savedNoProxy);
        });

        const StreamProbe::Outcome clip =
            TestSupport::await(StreamProbe::probeFile(server.url(QStringLiteral("/media/clip.mp4")), page, probe));
        QCOMPARE(clip.details.size, std::optional<qint64>(QFileInfo(video).size()));
        QCOMPARE(bool(clip.details.duration), probed);
        QCOMPARE(clip.details.videoCodec,
                 probed ? std::optional<QString>(QStringLiteral("H.264")) : std::optional<QString>());
        const int asked = int(server.requests().size());
        QVERIFY(probed ? asked >= 2 : asked == 1);
        if (socks) {
            QCOMPARE(int(socksProxy.requestLines().size()), asked);
            QCOMPARE(httpProxy.requests().size(), 0);
        } else {
            QList<QByteArray> carried = httpProxy.forwardedPaths();
            QCOMPARE(int(carried.size()), asked);
            QCOMPARE(carried.count("/media/clip.mp4"), asked);
        }
    }

    // ffprobe is never pointed at anything but the web.
    void localFilesAreNotRead()
    {
        const auto probe = ffprobe();
        if (!probe)
            QSKIP("ffprobe is not installed");
        const QString video = TestMedia::h264Mp4();
        const StreamProbe::Outcome outcome =
            TestSupport::await(StreamProbe::probeFile(QUrl::fromLocalFile(video), page, probe));
        QCOMPARE(outcome.details.duration, std::nullopt);
        QCOMPARE(outcome.details.size, std::nullopt);
        QCOMPARE(outcome.details.container, std::optional<QString>(QStringLiteral("MP4")));
    }
};

MIVELO_TEST_MAIN(TestStreamProbe)
#include "tst_StreamProbe.moc"
