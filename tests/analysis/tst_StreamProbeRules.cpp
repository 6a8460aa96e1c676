#include "analysis/StreamProbe.h"
#include "model/NetworkSettings.h"
#include "support/TestMain.h"

Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

HLSPlaylist::Variant variant(std::optional<QString> codecs, std::optional<qint64> height = 720)
{
    HLSPlaylist::Variant v;
    v.url = QUrl(QStringLiteral("https://cdn.example.org/720/index.m3u8"));
    v.bandwidth = 2'500'000;
    v.width = height ? std::optional<qint64>(*height * 16 / 9) : std::nullopt;
    v.height = height;
    v.codecs = std::move(codecs);
    v.averageBandwidth = 2'000'000;
    return v;
}

} // namespace

class TestStreamProbeRules : public QObject
{
    Q_OBJECT

private slots:
    void isoDuration_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<double>>("seconds");
        QTest::newRow("hours and minutes") << "PT1H30M" << std::optional(5400.0);
        QTest::newRow("day ignored") << "P1DT2H" << std::optional(7200.0);
        QTest::newRow("zero") << "PT0S" << std::optional<double>();
        QTest::newRow("trailing digits") << "PT10M5" << std::optional(600.0);
        QTest::newRow("unknown unit") << "PT1W" << std::optional<double>();
        QTest::newRow("fractions") << "PT1H2M3.5S" << std::optional(3723.5);
        QTest::newRow("no time part") << "P3D" << std::optional<double>();
    }

    void isoDuration()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<double>, seconds);
        QCOMPARE(StreamProbe::isoDuration(text), seconds);
    }

    void codecName_data()
    {
        QTest::addColumn<QString>("codecs");
        QTest::addColumn<std::optional<QString>>("name");
        QTest::newRow("audio first") << "mp4a.40.2,avc1.64001f" << std::optional<QString>(QStringLiteral("H.264"));
        QTest::newRow("vp8 is not named") << "vp8.00.41.08" << std::optional<QString>();
        QTest::newRow("hevc") << " hvc1.1.6.L93.B0 , mp4a.40.2" << std::optional<QString>(QStringLiteral("HEVC"));
        QTest::newRow("av1") << "av01.0.05M.08" << std::optional<QString>(QStringLiteral("AV1"));
        QTest::newRow("vp9") << "vp09.00.10.08" << std::optional<QString>(QStringLiteral("VP9"));
        QTest::newRow("empty") << "" << std::optional<QString>();
    }

    void codecName()
    {
        QFETCH(QString, codecs);
        QFETCH(std::optional<QString>, name);
        QCOMPARE(StreamProbe::codecName(codecs), name);
    }

    void videoCodecs()
    {
        QVERIFY(StreamProbe::isVideoCodec(QStringLiteral(" VP8.00.41.08")));
        QVERIFY(StreamProbe::isVideoCodec(QStringLiteral("dvh1.05.06")));
        QVERIFY(!StreamProbe::isVideoCodec(QStringLiteral("mp4a.40.2")));
    }

    void filled()
    {
        // Gaps are filled; what the details know stays.
        StreamDetails own;
        own.height = 1080;
        const StreamDetails details = own.filled(variant(QStringLiteral("avc1.64001f,mp4a.40.2")));
        QCOMPARE(details.height, std::optional(1080));
        QCOMPARE(details.width, std::optional(1280));
        QCOMPARE(details.bandwidth, std::optional<qint64>(2'500'000));
        QCOMPARE(details.averageBandwidth, std::optional<qint64>(2'000'000));
        QCOMPARE(details.videoCodec, std::optional<QString>(QStringLiteral("H.264")));
        QVERIFY(!details.audioOnly);

        // Only sound in the codec list.
        const StreamDetails audio = StreamDetails{}.filled(variant(QStringLiteral("mp4a.40.2"), std::nullopt));
        QVERIFY(audio.audioOnly);
        QCOMPARE(audio.videoCodec, std::nullopt);
        // An empty codec list names no video either.
        QVERIFY(StreamDetails{}.filled(variant(QString())).audioOnly);
        // No codec list: nothing is known about sound.
        QVERIFY(!StreamDetails{}.filled(variant(std::nullopt)).audioOnly);
    }

    void mediaPlaylist_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isLive");
        QTest::addColumn<std::optional<double>>("duration");
        QTest::addColumn<bool>("audioOnly");

        QString vod = QStringLiteral("#EXTM3U\n#EXT-X-TARGETDURATION:6\n");
        for (int i = 0; i < 10; ++i)
            vod += QStringLiteral("#EXTINF:6.0,\nseg%1.ts\n").arg(i);
        QTest::newRow("ten segments") << vod + QStringLiteral("#EXT-X-ENDLIST\n") << false << std::optional(60.0)
                                      << false;
        QTest::newRow("live") << vod << true << std::optional<double>() << false;
        QTest::newRow("odd durations")
            << QStringLiteral("#EXTM3U\r\n#EXTINF:9.009,\r\na.ts\r\n#EXTINF:abc,\r\nb.ts\r\n#EXT-X-ENDLIST")
            << false << std::optional(9.009) << false;
        QTest::newRow("audio segments")
            << QStringLiteral("#EXTM3U\n#EXTINF:4\nseg0.aac?x=1\n#EXT-X-ENDLIST\n") << false << std::optional(4.0)
            << true;
    }

    void mediaPlaylist()
    {
        QFETCH(QString, text);
        QFETCH(bool, isLive);
        QFETCH(std::optional<double>, duration);
        QFETCH(bool, audioOnly);
        const StreamDetails details = StreamProbe::mediaPlaylistDetails(text);
        QCOMPARE(details.isLive, isLive);
        QCOMPARE(details.duration.has_value(), duration.has_value());
        if (duration)
            QVERIFY(qAbs(*details.duration - *duration) < 1e-9);
        QCOMPARE(details.audioOnly, audioOnly);
        QCOMPARE(details.qualities, std::nullopt);
    }

    void dash()
    {
        const QString manifest = QStringLiteral(
            "<MPD type=\"static\" mediaPresentationDuration=\"PT1M30.5S\">"
            "<Representation id=\"a\" height=\"720\" width=\"1280\" bandwidth=\"1500000\" codecs=\"avc1.4d401f\"/>"
            "<Representation id=\"b\" height=\"1080\" width=\"1920\" bandwidth=\"2000000\" codecs=\"avc1.640028\"/>"
            "<Representation id='c' height='1080' width='1920' bandwidth='4500000' codecs='vp09.00.40.08'/>"
            "<Representation id=\"d\" mimeType=\"audio/mp4\" bandwidth=\"128000\"/></MPD>");
        const StreamDetails details = StreamProbe::dashDetails(manifest);
        QCOMPARE(details.qualities, std::optional(2));
        QCOMPARE(details.height, std::optional(1080));
        QCOMPARE(details.width, std::optional(1920));
        QCOMPARE(details.bandwidth, std::optional<qint64>(4'500'000));
        QCOMPARE(details.videoCodec, std::optional<QString>(QStringLiteral("VP9")));
        QCOMPARE(details.duration, std::optional(90.5));
        QVERIFY(!details.isLive);
        QVERIFY(!details.audioOnly);

        const StreamDetails live = StreamProbe::dashDetails(
            QStringLiteral("<MPD type=\"dynamic\" mediaPresentationDuration=\"PT10S\">"
                           "<Representation mimeType=\"video/mp4\" bandwidth=\"1\"/></MPD>"));
        QVERIFY(live.isLive);
        QCOMPARE(live.duration, std::optional(10.0));
        QVERIFY(!live.audioOnly);
        QCOMPARE(live.qualities, std::nullopt);
        QVERIFY(StreamProbe::dashDetails(QStringLiteral("<MPD><Representation mimeType=\"audio/mp4\"/></MPD>")).audioOnly);
    }

    // The analysis reads a manifest as the stream copy does (DashManifest):
    // a representation in a comment is none; one inherits the height, width
    // and codecs of its adaptation set; names may carry a namespace prefix;
    // a picture is a picture by its kind, a sound a sound, whatever text
    // stands elsewhere; a text that is no manifest tells nothing.
    void dashAsTheCopyReadsIt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("height");   // -1: none
        QTest::addColumn<int>("qualities"); // -1: none
        QTest::addColumn<QString>("codec"); // null: none
        QTest::addColumn<bool>("audioOnly");
        QTest::newRow("a representation in a comment")
            << QStringLiteral("<MPD><Period><AdaptationSet mimeType=\"video/mp4\">"
                              "<!-- <Representation height=\"2160\" bandwidth=\"9\"/> -->"
                              "<Representation height=\"720\" bandwidth=\"1\" codecs=\"avc1.64001f\"/>"
                              "</AdaptationSet></Period></MPD>")
            << 720 << -1 << QStringLiteral("H.264") << false;
        QTest::newRow("the adaptation set's height and codecs")
            << QStringLiteral("<MPD><Period><AdaptationSet mimeType=\"video/mp4\" codecs=\"hvc1.1.6.L93.B0\" "
                              "height=\"1080\" width=\"1920\"><Representation bandwidth=\"1\"/></AdaptationSet>"
                              "<AdaptationSet mimeType=\"video/mp4\" codecs=\"avc1.64001f\">"
                              "<Representation height=\"720\" bandwidth=\"2\"/></AdaptationSet></Period></MPD>")
            << 1080 << 2 << QStringLiteral("HEVC") << false;
        QTest::newRow("a namespace prefix")
            << QStringLiteral("<dash:MPD xmlns:dash=\"urn:mpeg:dash:schema:mpd:2011\"><dash:Period><dash:AdaptationSet>"
                              "<dash:Representation height=\"480\" codecs=\"vp09.00.10.08\"/></dash:AdaptationSet>"
                              "</dash:Period></dash:MPD>")
            << 480 << -1 << QStringLiteral("VP9") << false;
        QTest::newRow("a height in another attribute")
            << QStringLiteral("<MPD><Representation id=\"a height=2160\" height=\"360\"/></MPD>") << 360 << -1
            << QString() << false;
        QTest::newRow("pictures of no stated height")
            << QStringLiteral("<MPD><Period><AdaptationSet contentType=\"video\"><Representation bandwidth=\"1\"/>"
                              "</AdaptationSet></Period></MPD>")
            << -1 << -1 << QString() << false;
        QTest::newRow("sounds, a picture's type named in a comment")
            << QStringLiteral("<MPD><!-- video/mp4 --><Period><AdaptationSet contentType=\"audio\">"
                              "<Representation bandwidth=\"1\"/></AdaptationSet></Period></MPD>")
            << -1 << -1 << QString() << true;
        QTest::newRow("no manifest") << QStringLiteral("<html><Representation height=\"720\"></html>") << -1 << -1
                                     << QString() << false;
    }

    void dashAsTheCopyReadsIt()
    {
        QFETCH(QString, text);
        QFETCH(int, height);
        QFETCH(int, qualities);
        QFETCH(QString, codec);
        QFETCH(bool, audioOnly);
        const StreamDetails details = StreamProbe::dashDetails(text);
        QCOMPARE(details.height, height < 0 ? std::nullopt : std::optional<int>(height));
        QCOMPARE(details.qualities, qualities < 0 ? std::nullopt : std::optional<int>(qualities));
        QCOMPARE(details.videoCodec, codec.isNull() ? std::nullopt : std::optional<QString>(codec));
        QCOMPARE(details.audioOnly, audioOnly);
    }

    void containers()
    {
        QCOMPARE(StreamProbe::containerName(QStringLiteral("MP4"), QStringLiteral("application/octet-stream")),
                 std::optional<QString>(QStringLiteral("MP4")));
        QCOMPARE(StreamProbe::containerName(QString(), QStringLiteral("video/quicktime")),
                 std::optional<QString>(QStringLiteral("MOV")));
        QCOMPARE(StreamProbe::containerName(QStringLiteral("ogv"), std::nullopt),
                 std::optional<QString>(QStringLiteral("Ogg")));
        QCOMPARE(StreamProbe::containerName(QStringLiteral("bin"), std::nullopt), std::nullopt);
        QCOMPARE(StreamProbe::fourCCText(0x61766331), QStringLiteral("avc1"));
        QCOMPARE(StreamProbe::fourCCText(0xFF766331), QString());
        QCOMPARE(StreamProbe::familyOfCodecName(QStringLiteral("h264")), std::optional<QString>(QStringLiteral("H.264")));
        QCOMPARE(StreamProbe::familyOfCodecName(QStringLiteral("mpeg4")), std::nullopt);
    }

    // The ffprobe command line: web protocols only, the page as Referer, the
    // application's user agent, and the address last.
    void ffprobeCommandLine()
    {
        const QUrl file(QStringLiteral("https://cdn.example.org/v/clip.mp4"));
        const QStringList arguments =
            StreamProbe::ffprobeArguments(file, QUrl(QStringLiteral("https://example.org/watch?v=1")));
        const qsizetype whitelist = arguments.indexOf(QStringLiteral("-protocol_whitelist"));
        QVERIFY(whitelist >= 0);
        QCOMPARE(arguments.at(whitelist + 1), QStringLiteral("http,https,tcp,tls,crypto"));
        QVERIFY(arguments.contains(QStringLiteral("Referer: https://example.org/watch?v=1\r\n")));
        QCOMPARE(arguments.at(arguments.indexOf(QStringLiteral("-user_agent")) + 1).left(11), QStringLiteral("Mozilla/5.0"));
        QCOMPARE(arguments.mid(arguments.size() - 2), QStringList({QStringLiteral("-i"), file.toString()}));
        // A referring address that is no web address is not sent.
        QVERIFY(!StreamProbe::ffprobeArguments(file, QUrl(QStringLiteral("file:///etc/hosts"))).contains(QStringLiteral("-headers")));
        // The proxy's arguments come before the address.
        const QStringList proxied = StreamProbe::ffprobeArguments(
            file, std::nullopt, {QStringLiteral("-http_proxy"), QStringLiteral("http://127.0.0.1:3128")});
        QVERIFY(proxied.indexOf(QStringLiteral("-http_proxy")) < proxied.indexOf(QStringLiteral("-i")));
        QCOMPARE(proxied.at(proxied.indexOf(QStringLiteral("-http_proxy")) + 1), QStringLiteral("http://127.0.0.1:3128"));
    }

    // ffprobe goes the way the proxy setting says or is not run: straight to
    // the site, or through an HTTP proxy with its user and password; it
    // reaches no other kind.
    void ffprobeProxy_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("runs");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no proxy") << QString() << true << QStringList();
        QTest::newRow("http") << QStringLiteral("http://127.0.0.1:3128") << true
                              << QStringList{QStringLiteral("-http_proxy"), QStringLiteral("http://127.0.0.1:3128")};
        QTest::newRow("host and port alone") << QStringLiteral("proxy.lan:8080") << true
                                             << QStringList{QStringLiteral("-http_proxy"),
                                                            QStringLiteral("http://proxy.lan:8080")};
        QTest::newRow("http with a password") << QStringLiteral("http://ut%40ente:p%3Ass@proxy.lan") << true
                                              << QStringList{QStringLiteral("-http_proxy"),
                                                             QStringLiteral("http://ut%40ente:p:ss@proxy.lan:80")};
        QTest::newRow("socks5") << QStringLiteral("socks5://127.0.0.1:1080") << false << QStringList();
        QTest::newRow("https") << QStringLiteral("https://127.0.0.1:3128") << false << QStringList();
        QTest::newRow("not a proxy") << QStringLiteral("http://") << false << QStringList();
    }

    void ffprobeProxy()
    {
        QFETCH(QString, setting);
        QFETCH(bool, runs);
        QFETCH(QStringList, arguments);
        NetworkSettings network;
        network.proxy = setting;
        const std::optional<QStringList> taken = StreamProbe::ffprobeProxyArguments(network.proxyRoute());
        QCOMPARE(bool(taken), runs);
        if (runs)
            QCOMPARE(*taken, arguments);
    }
};

MIVELO_TEST_MAIN(TestStreamProbeRules)
#include "tst_StreamProbeRules.moc"
