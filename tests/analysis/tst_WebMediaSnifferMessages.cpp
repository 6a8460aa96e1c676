#include "analysis/MediaRequestInterceptor.h"
#include "analysis/PageMessageGate.h"
#include "analysis/WeakHandler.h"
#include "analysis/WebMediaSniffer.h"
#include "support/TestMain.h"

#include <QJsonObject>

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(std::optional<MediaKind>)

namespace {

QJsonObject mediaMessage(const QString &url, bool sure = false, const QString &mime = {},
                         const QString &page = QStringLiteral("https://example.org/watch"))
{
    return {{QStringLiteral("type"), QStringLiteral("media")},
            {QStringLiteral("url"), url},
            {QStringLiteral("how"), QStringLiteral("fetch")},
            {QStringLiteral("page"), page},
            {QStringLiteral("title"), QStringLiteral("Pagina")},
            {QStringLiteral("top"), true},
            {QStringLiteral("sure"), sure},
            {QStringLiteral("mime"), mime}};
}

// Records what a WeakHandler forwards.
class RecordingHandler : public QObject, public ScriptMessageHandler
{
public:
    void didReceiveScriptMessage(const QString &name, const QJsonValue &body) override
    {
        received.append({name, body});
    }
    QList<std::pair<QString, QJsonValue>> received;
};

} // namespace

class TestWebMediaSnifferMessages : public QObject
{
    Q_OBJECT

private slots:
    void mediaKind_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("sure");
        QTest::addColumn<QString>("mime");
        QTest::addColumn<QString>("page");
        QTest::addColumn<std::optional<MediaKind>>("kind");

        const QString page = QStringLiteral("https://example.org/watch");
        QTest::newRow("playlist by extension") << "https://cdn.example.org/a/master.m3u8" << false << "" << page
                                               << std::optional(MediaKind::hls);
        QTest::newRow("manifest by extension") << "https://cdn.example.org/a/stream.mpd" << false << "" << page
                                               << std::optional(MediaKind::dash);
        QTest::newRow("file by extension") << "https://cdn.example.org/a/clip.mp4" << false << "" << page
                                           << std::optional(MediaKind::direct);
        QTest::newRow("sure, HLS media type") << "https://cdn.example.org/play?id=7" << true
                                              << "application/x-mpegURL" << page << std::optional(MediaKind::hls);
        QTest::newRow("sure, video type") << "https://cdn.example.org/play?id=7" << true << "video/mp4" << page
                                          << std::optional(MediaKind::direct);
        QTest::newRow("sure, DASH type") << "https://cdn.example.org/play?id=7" << true << "application/dash+xml"
                                         << page << std::optional(MediaKind::dash);
        QTest::newRow("sure, no type, dash hint") << "https://cdn.example.org/dash/7" << true << "" << page
                                                  << std::optional(MediaKind::dash);
        QTest::newRow("sure, no type, no hint") << "https://cdn.example.org/play?id=7" << true << "" << page
                                                << std::optional(MediaKind::direct);
        QTest::newRow("not sure, no hint") << "https://cdn.example.org/play?id=7" << false << "" << page
                                           << std::optional<MediaKind>();
        QTest::newRow("not sure, hls hint") << "https://cdn.example.org/hls/7" << false << "" << page
                                            << std::optional(MediaKind::hls);
        QTest::newRow("not sure, videoplayback") << "https://r1.example.org/videoplayback?id=1" << false << ""
                                                 << page << std::optional(MediaKind::direct);
        QTest::newRow("other scheme") << "ftp://cdn.example.org/clip.mp4" << true << "video/mp4" << page
                                      << std::optional<MediaKind>();
        QTest::newRow("file-hosting frame") << "https://cdn.example.org/clip.mp4" << true << "" 
                                            << "https://www.mediafire.com/file/abc" << std::optional<MediaKind>();
    }

    void mediaKind()
    {
        QFETCH(QString, url);
        QFETCH(bool, sure);
        QFETCH(QString, mime);
        QFETCH(QString, page);
        QFETCH(std::optional<MediaKind>, kind);
        QCOMPARE(WebMediaSniffer::mediaKind(QUrl(url), mediaMessage(url, sure, mime, page)), kind);
    }

    void drmMessages()
    {
        QVERIFY(WebMediaSniffer::isDRMMessage(QJsonObject{{QStringLiteral("type"), QStringLiteral("drm")}}));
        QVERIFY(!WebMediaSniffer::isDRMMessage(QJsonObject{{QStringLiteral("type"), QStringLiteral("DRM")}}));
        QVERIFY(!WebMediaSniffer::isDRMMessage(QJsonValue(QStringLiteral("drm"))));

        WebMediaSniffer sniffer;
        sniffer.handleMessage(QJsonObject{{QStringLiteral("type"), QStringLiteral("drm")},
                                          {QStringLiteral("url"), QStringLiteral("https://a.example/x.mp4")}});
        QVERIFY(sniffer.isProtected());
        QVERIFY(sniffer.media().isEmpty());
        sniffer.handleMessage(mediaMessage(QStringLiteral("https://a.example/x.mp4")));
        QCOMPARE(sniffer.media().size(), 1);
    }

    // The rules of accepting a message: repeats, advertisements, kinds that
    // cannot be told yet, and what is kept of the message.
    void acceptance()
    {
        WebMediaSniffer sniffer;
        const QString clip = QStringLiteral("https://cdn.example.org/v/clip.mp4");
        sniffer.handleMessage(mediaMessage(clip));
        sniffer.handleMessage(mediaMessage(clip, true, QStringLiteral("video/mp4")));
        QCOMPARE(sniffer.media().size(), 1);
        const SniffedMedia &first = sniffer.media().first();
        QCOMPARE(first.url, QUrl(clip));
        QCOMPARE(first.kind, MediaKind::direct);
        QCOMPARE(first.how, QStringLiteral("fetch"));
        QCOMPARE(first.frameURL, std::optional<QUrl>(QUrl(QStringLiteral("https://example.org/watch"))));
        QCOMPARE(first.title, std::optional<QString>(QStringLiteral("Pagina")));
        QCOMPARE(first.pageURL, std::nullopt);

        // Not yet told: dropped without being remembered, so a surer report counts.
        const QString unknown = QStringLiteral("https://cdn.example.org/play?id=9");
        sniffer.handleMessage(mediaMessage(unknown));
        QCOMPARE(sniffer.media().size(), 1);
        sniffer.handleMessage(mediaMessage(unknown, true, QStringLiteral("application/vnd.apple.mpegurl")));
        QCOMPARE(sniffer.media().size(), 2);
        QCOMPARE(sniffer.media().last().kind, MediaKind::hls);

        // Advertisements are remembered and dropped.
        const QString advert = QStringLiteral("https://ads.doubleclick.net/preroll/ad.mp4");
        sniffer.handleMessage(mediaMessage(advert, true));
        sniffer.handleMessage(mediaMessage(advert, true));
        QCOMPARE(sniffer.media().size(), 2);

        // A frame address that is no web address is not kept.
        sniffer.handleMessage(mediaMessage(QStringLiteral("https://cdn.example.org/v/other.webm"), false, {},
                                           QStringLiteral("file:///etc/passwd")));
        QCOMPARE(sniffer.media().size(), 3);
        QCOMPARE(sniffer.media().last().frameURL, std::nullopt);

        // Messages of the wrong shape change nothing.
        sniffer.handleMessage(QJsonValue(QStringLiteral("https://cdn.example.org/v/x.mp4")));
        sniffer.handleMessage(QJsonObject{{QStringLiteral("url"), 42}});
        sniffer.handleMessage(QJsonObject{{QStringLiteral("url"), QStringLiteral("clip.mp4")}});
        QCOMPARE(sniffer.media().size(), 3);
    }

    // What a media message reports, read the same for the deep scan and the
    // browser; any absolute frame address is read (the scan keeps only a web one).
    void mediaIn()
    {
        const QString clip = QStringLiteral("https://cdn.example.org/v/clip.mp4");
        const std::optional<SniffedMedia> media = WebMediaSniffer::mediaIn(mediaMessage(clip));
        QVERIFY(media);
        QCOMPARE(media->url, QUrl(clip));
        QCOMPARE(media->kind, MediaKind::direct);
        QCOMPARE(media->how, QStringLiteral("fetch"));
        QCOMPARE(media->frameURL, std::optional<QUrl>(QUrl(QStringLiteral("https://example.org/watch"))));
        QCOMPARE(media->title, std::optional<QString>(QStringLiteral("Pagina")));
        QCOMPARE(media->pageURL, std::nullopt);

        const auto localFrame = WebMediaSniffer::mediaIn(mediaMessage(clip, false, {}, QStringLiteral("file:///tmp/a.html")));
        QVERIFY(localFrame);
        QCOMPARE(localFrame->frameURL, std::optional<QUrl>(QUrl(QStringLiteral("file:///tmp/a.html"))));
        const auto noFrame = WebMediaSniffer::mediaIn(mediaMessage(clip, false, {}, QStringLiteral("watch")));
        QVERIFY(noFrame);
        QCOMPARE(noFrame->frameURL, std::nullopt);

        QVERIFY(!WebMediaSniffer::mediaIn(mediaMessage(QStringLiteral("https://cdn.example.org/play?id=9"))));
        QVERIFY(!WebMediaSniffer::mediaIn(QJsonValue(clip)));
        QVERIFY(!WebMediaSniffer::mediaIn(QJsonObject{{QStringLiteral("url"), 42}}));
        QVERIFY(!WebMediaSniffer::mediaIn(QJsonObject{{QStringLiteral("url"), QStringLiteral("clip.mp4")}}));
    }

    // However many different addresses a page reports, the list stays bounded.
    void listIsBounded()
    {
        WebMediaSniffer sniffer;
        for (int i = 0; i < WebMediaSniffer::maxMedia + 50; ++i)
            sniffer.handleMessage(mediaMessage(QStringLiteral("https://cdn.example.org/v/%1.mp4").arg(i)));
        QCOMPARE(sniffer.media().size(), WebMediaSniffer::maxMedia);
    }

    void gateShapes_data()
    {
        QTest::addColumn<QJsonValue>("message");
        QTest::addColumn<bool>("admitted");

        QTest::newRow("media message") << QJsonValue(mediaMessage(QStringLiteral("https://a.example/x.mp4"))) << true;
        QTest::newRow("status message") << QJsonValue(QJsonObject{{QStringLiteral("link"), QString()}}) << true;
        QTest::newRow("text") << QJsonValue(QStringLiteral("media")) << false;
        QTest::newRow("array") << QJsonValue(QJsonArray{1, 2}) << false;
        QTest::newRow("nested object")
            << QJsonValue(QJsonObject{{QStringLiteral("url"), QJsonObject{{QStringLiteral("a"), 1}}}}) << false;
        QTest::newRow("long address")
            << QJsonValue(mediaMessage(QStringLiteral("https://a.example/") + QString(9000, QLatin1Char('a')))) << false;
        QJsonObject many;
        for (int i = 0; i < 20; ++i)
            many.insert(QStringLiteral("k%1").arg(i), i);
        QTest::newRow("too many keys") << QJsonValue(many) << false;
        QTest::newRow("long key") << QJsonValue(QJsonObject{{QString(100, QLatin1Char('k')), 1}}) << false;
    }

    void gateShapes()
    {
        QFETCH(QJsonValue, message);
        QFETCH(bool, admitted);
        PageMessageGate gate;
        QCOMPARE(gate.admit(message), admitted);
        QCOMPARE(gate.dropped(), admitted ? 0 : 1);
    }

    void gateRate()
    {
        PageMessageGate::Limits limits;
        limits.messagesPerSecond = 5;
        PageMessageGate gate(limits);
        const QJsonObject message{{QStringLiteral("link"), QString()}};
        const auto start = std::chrono::steady_clock::now();
        int admitted = 0;
        for (int i = 0; i < 20; ++i)
            admitted += gate.admit(message, start + std::chrono::milliseconds(i * 10)) ? 1 : 0;
        QCOMPARE(admitted, 5);
        QCOMPARE(gate.throttled(), 15);
        // The next second has a fresh allowance.
        QVERIFY(gate.admit(message, start + 1100ms));
    }

    // The channel object forwards what its gate admits, and nothing once its
    // target is gone.
    void weakHandler()
    {
        auto *target = new RecordingHandler;
        PageMessageGate::Limits limits;
        limits.messagesPerSecond = 3;
        WeakHandler handler(QStringLiteral("mivelo"), target, nullptr, limits);
        QCOMPARE(WeakHandler::liveCount(), 1);
        for (int i = 0; i < 5; ++i)
            handler.post(QJsonObject{{QStringLiteral("n"), i}});
        QCOMPARE(target->received.size(), 3);
        QCOMPARE(target->received.first().first, QStringLiteral("mivelo"));
        QCOMPARE(handler.gate().throttled(), 2);
        delete target;
        handler.post(QJsonObject{{QStringLiteral("n"), 9}}); // must not reach the deleted target
    }

    void requestRules_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("isMediaRequest");
        QTest::addColumn<bool>("reported");

        QTest::newRow("playlist") << "https://cdn.example.org/live/index.m3u8?token=1" << false << true;
        QTest::newRow("file") << "https://cdn.example.org/v/clip.webm" << false << true;
        QTest::newRow("player's request") << "https://cdn.example.org/stream?id=1" << true << true;
        QTest::newRow("script") << "https://cdn.example.org/player.js" << false << false;
        QTest::newRow("segment") << "https://cdn.example.org/live/segment12.ts" << true << false;
        QTest::newRow("numbered chunk") << "https://cdn.example.org/v/chunk_3.m4s" << false << false;
        QTest::newRow("playlist named like a segment") << "https://cdn.example.org/seg-1/index.m3u8" << false << true;
        QTest::newRow("data address") << "data:video/mp4;base64,AAAA" << true << false;
    }

    void requestRules()
    {
        QFETCH(QString, url);
        QFETCH(bool, isMediaRequest);
        QFETCH(bool, reported);
        const auto request = MediaRequestInterceptor::mediaRequest(
            QUrl(url), QUrl(QStringLiteral("https://example.org/watch")), isMediaRequest);
        QCOMPARE(request.has_value(), reported);
        if (request)
            QCOMPARE(request->sure, isMediaRequest);
    }
};

MIVELO_TEST_MAIN(TestWebMediaSnifferMessages)
#include "tst_WebMediaSnifferMessages.moc"
