/*
 * Checks the path a page's message takes, from the channel object through a rate-limited gate to
 * the list of media found, along with the rules for which network requests are reported as media
 * or remembered as pictures. Tests whose name has a _data twin run once per row of its table; the
 * others build their own sniffer, gate or handler, so no state passes from one to the next. The
 * sniffer tests feed messages straight to the sniffer, with no gate between. The gate tests come
 * in two sorts: some move a clock by hand and call the gate themselves, others let real time and
 * the event loop do the work.
 */
#include "analysis/MediaRequestInterceptor.h"
#include "analysis/PageMessageGate.h"
#include "analysis/RequestedPictures.h"
#include "analysis/WeakHandler.h"
#include "analysis/WebMediaSniffer.h"
#include "support/TestMain.h"

#include <QJsonObject>

#include <numeric>

using namespace std::chrono_literals;

// Table columns are stored through Qt's metatype system, so the optional kind is declared to it
// here, outside any namespace and ahead of the first addColumn that uses it.
Q_DECLARE_METATYPE(std::optional<MediaKind>)

namespace {

// Builds a whole media report with eight keys. The defaults make the weakest report: not sure and
// with no media type, so that only the address can tell the kind. A test overrides just what it is
// about. The page is a web address unless the test is about frames.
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
    // Name and body of each message in order of arrival, so a test can check the order as well as
    // the count.
    QList<std::pair<QString, QJsonValue>> received;
};

} // namespace

class TestWebMediaSnifferMessages : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives an address, what the message claims about it, and the expected kind; an empty
    // optional means the address is not to be taken as media. Many rows differ from a neighbour in
    // one respect only, and that respect is the rule being tested.
    void mediaKind_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("sure");
        QTest::addColumn<QString>("mime");
        QTest::addColumn<QString>("page");
        QTest::addColumn<std::optional<MediaKind>>("kind");

        const QString page = QStringLiteral("https://example.org/watch");
        // With an extension that tells the kind, a report that is neither sure nor typed is
        // enough.
        QTest::newRow("playlist by extension") << "https://cdn.example.org/a/master.m3u8" << false << "" << page
                                               << std::optional(MediaKind::hls);
        QTest::newRow("manifest by extension") << "https://cdn.example.org/a/stream.mpd" << false << "" << page
                                               << std::optional(MediaKind::dash);
        QTest::newRow("file by extension") << "https://cdn.example.org/a/clip.mp4" << false << "" << page
                                           << std::optional(MediaKind::direct);
        // This address says nothing about the kind, so the stated type decides: the same address
        // gives hls, direct or dash in the rows with these three types.
        QTest::newRow("sure, HLS media type") << "https://cdn.example.org/play?id=7" << true
                                              << "application/x-mpegURL" << page << std::optional(MediaKind::hls);
        QTest::newRow("sure, video type") << "https://cdn.example.org/play?id=7" << true << "video/mp4" << page
                                          << std::optional(MediaKind::direct);
        QTest::newRow("sure, DASH type") << "https://cdn.example.org/play?id=7" << true << "application/dash+xml"
                                         << page << std::optional(MediaKind::dash);
        // With no type stated, a sure report goes by a hint in the path, and falls back to direct
        // when there is none. The next row but one is the same bare address without the sureness,
        // and there the fallback does not apply.
        QTest::newRow("sure, no type, dash hint") << "https://cdn.example.org/dash/7" << true << "" << page
                                                  << std::optional(MediaKind::dash);
        QTest::newRow("sure, no type, no hint") << "https://cdn.example.org/play?id=7" << true << "" << page
                                                << std::optional(MediaKind::direct);
        QTest::newRow("not sure, no hint") << "https://cdn.example.org/play?id=7" << false << "" << page
                                           << std::optional<MediaKind>();
        // A hint in the path is enough even when the report is not sure; compare the row above,
        // which has no hint and gives nothing.
        QTest::newRow("not sure, hls hint") << "https://cdn.example.org/hls/7" << false << "" << page
                                            << std::optional(MediaKind::hls);
        QTest::newRow("not sure, videoplayback") << "https://r1.example.org/videoplayback?id=1" << false << ""
                                                 << page << std::optional(MediaKind::direct);
        // Sureness, a video type and a known extension together do not make up for a scheme other
        // than the web's.
        QTest::newRow("other scheme") << "ftp://cdn.example.org/clip.mp4" << true << "video/mp4" << page
                                      << std::optional<MediaKind>();
        // Here the page decides and not the address: a clip.mp4 reported from an ordinary page is
        // direct, as in the third row.
        QTest::newRow("file-hosting frame") << "https://cdn.example.org/clip.mp4" << true << "" 
                                            << "https://www.mediafire.com/file/abc" << std::optional<MediaKind>();
        // Pictures: by the stated type, else by the extension.
        QTest::newRow("poster played by a player") << "https://cdn.example.org/art/poster.jpg" << true << "" << page
                                                   << std::optional<MediaKind>();
        // Picture extensions are matched whatever their case, and they win over the hls hint that
        // alone would have given a kind.
        QTest::newRow("picture under a streaming hint") << "https://cdn.example.org/hls/cover.PNG" << false << ""
                                                        << page << std::optional<MediaKind>();
        // The extension that counts is that of the last path segment: .webp here, though .m3u8
        // stands earlier in the path.
        QTest::newRow("picture inside a playlist's path") << "https://cdn.example.org/live.m3u8/thumb.webp" << true
                                                          << "" << page << std::optional<MediaKind>();
        // A stated picture type beats both the sureness and the videoplayback hint, which gives
        // direct when no type is stated.
        QTest::newRow("picture by its type") << "https://cdn.example.org/videoplayback?id=7" << true << "image/jpeg"
                                             << page << std::optional<MediaKind>();
        QTest::newRow("picture type in capitals") << "https://cdn.example.org/art/still" << true << "Image/PNG" << page
                                                  << std::optional<MediaKind>();
        // Subtitle files: by the stated type, else by the extension.
        QTest::newRow("player's subtitle file") << "https://cdn.example.org/v/it.vtt" << true << "" << page
                                                << std::optional<MediaKind>();
        QTest::newRow("subtitles under a streaming hint") << "https://cdn.example.org/hls/subs/it.WebVTT" << false
                                                          << "" << page << std::optional<MediaKind>();
        // The query is not part of the extension: it.srt?x=1 still ends in .srt.
        QTest::newRow("SubRip file") << "https://cdn.example.org/v/it.srt?x=1" << true << "" << page
                                     << std::optional<MediaKind>();
        QTest::newRow("TTML file") << "https://cdn.example.org/v/it.ttml" << true << "" << page
                                   << std::optional<MediaKind>();
        QTest::newRow("DFXP file") << "https://cdn.example.org/dash/it.dfxp" << true << "" << page
                                   << std::optional<MediaKind>();
        // Parameters after the type, such as the charset, must not keep it from being recognised;
        // the next row does the same for capitals.
        QTest::newRow("subtitles by their type") << "https://cdn.example.org/play?id=7" << true
                                                 << "text/vtt; charset=utf-8" << page << std::optional<MediaKind>();
        QTest::newRow("TTML by its type") << "https://cdn.example.org/play?id=7" << true << "Application/TTML+XML"
                                          << page << std::optional<MediaKind>();
        // The stated type is asked first and the extension only in its absence, so a server that
        // names its clips oddly does not lose them. The last row shows the same for a picture
        // extension.
        QTest::newRow("stated video type outweighs a subtitle extension")
            << "https://cdn.example.org/v/clip.vtt" << true << "video/mp4" << page << std::optional(MediaKind::direct);
        QTest::newRow("stated video type outweighs the extension") << "https://cdn.example.org/art/clip.jpg" << true
                                                                   << "video/mp4" << page
                                                                   << std::optional(MediaKind::direct);
    }

    void mediaKind()
    {
        QFETCH(QString, url);
        QFETCH(bool, sure);
        QFETCH(QString, mime);
        QFETCH(QString, page);
        QFETCH(std::optional<MediaKind>, kind);
        // The address goes in twice, as a parsed URL and inside the message, and the two must
        // agree for the row to mean anything.
        QCOMPARE(WebMediaSniffer::mediaKind(QUrl(url), mediaMessage(url, sure, mime, page)), kind);
    }

    void drmMessages()
    {
        // The type must match to the letter and sit in an object: "DRM" in capitals and a bare
        // "drm" string are both refused.
        QVERIFY(WebMediaSniffer::isDRMMessage(QJsonObject{{QStringLiteral("type"), QStringLiteral("drm")}}));
        QVERIFY(!WebMediaSniffer::isDRMMessage(QJsonObject{{QStringLiteral("type"), QStringLiteral("DRM")}}));
        QVERIFY(!WebMediaSniffer::isDRMMessage(QJsonValue(QStringLiteral("drm"))));

        WebMediaSniffer sniffer;
        // The message carries an address that would count as a direct file in a media report. It
        // must set the protected flag and still add nothing to the list.
        sniffer.handleMessage(QJsonObject{{QStringLiteral("type"), QStringLiteral("drm")},
                                          {QStringLiteral("url"), QStringLiteral("https://a.example/x.mp4")}});
        QVERIFY(sniffer.isProtected());
        QVERIFY(sniffer.media().isEmpty());
        // Being protected does not close the list: an ordinary report of the same address is taken
        // afterwards, which also shows that the DRM message did not mark the address as seen.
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
        // A repeat is told by its address alone. The second report is surer and typed, yet it
        // makes no second entry.
        sniffer.handleMessage(mediaMessage(clip, true, QStringLiteral("video/mp4")));
        QCOMPARE(sniffer.media().size(), 1);
        // This reference is read only until the next message is handled, since a growing list may
        // move its elements.
        const SniffedMedia &first = sniffer.media().first();
        QCOMPARE(first.url, QUrl(clip));
        QCOMPARE(first.kind, MediaKind::direct);
        QCOMPARE(first.how, QStringLiteral("fetch"));
        QCOMPARE(first.frameURL, std::optional<QUrl>(QUrl(QStringLiteral("https://example.org/watch"))));
        QCOMPARE(first.title, std::optional<QString>(QStringLiteral("Pagina")));
        // The message's page ends up in frameURL; pageURL is not filled from it.
        QCOMPARE(first.pageURL, std::nullopt);

        // Not yet told: dropped without being remembered, so a surer report counts.
        const QString unknown = QStringLiteral("https://cdn.example.org/play?id=9");
        sniffer.handleMessage(mediaMessage(unknown));
        QCOMPARE(sniffer.media().size(), 1);
        // The list goes from 1 to 2 only because the first, undecided report left no trace. Had
        // the address been remembered at that point, this one would be dropped as a repeat.
        sniffer.handleMessage(mediaMessage(unknown, true, QStringLiteral("application/vnd.apple.mpegurl")));
        QCOMPARE(sniffer.media().size(), 2);
        QCOMPARE(sniffer.media().last().kind, MediaKind::hls);

        // Advertisements are remembered and dropped.
        const QString advert = QStringLiteral("https://ads.doubleclick.net/preroll/ad.mp4");
        // The address ends in .mp4 and the report is sure, so its host is all that speaks against
        // it. Sending it twice checks that a repeat does not slip through.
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

    // A text-track message names the file of one of the page's text tracks:
    // whatever was taken at that address (its fragment aside) goes, and
    // nothing is taken there later; the rest stays.
    void textTrackMessages()
    {
        // A track message has fewer keys than a media report: no how, title, sure or mime. The
        // page and top keys are the same in both.
        const auto track = [](const QString &url) {
            return QJsonObject{{QStringLiteral("type"), QStringLiteral("track")},
                               {QStringLiteral("url"), url},
                               {QStringLiteral("page"), QStringLiteral("https://example.org/watch")},
                               {QStringLiteral("top"), true}};
        };
        // This address has no extension or hint that gives it away as subtitles, so a sure report
        // of it is taken as media. Only the track message can correct that.
        const QString captions = QStringLiteral("https://cdn.example.org/captions/it");
        const QString clip = QStringLiteral("https://cdn.example.org/v/clip.mp4");
        const QString later = QStringLiteral("https://cdn.example.org/subs/it.m3u8");

        QVERIFY(WebMediaSniffer::isTextTrackMessage(track(captions)));
        QCOMPARE(WebMediaSniffer::textTrackIn(track(captions)), std::optional<QUrl>(QUrl(captions)));
        // A relative address names no file that could be compared with the list, so nothing is
        // read from it.
        QVERIFY(!WebMediaSniffer::textTrackIn(track(QStringLiteral("captions/it"))));
        // The address is the same as above but the message is a media report; the type decides,
        // not the address.
        QVERIFY(!WebMediaSniffer::textTrackIn(mediaMessage(captions, true)));
        QVERIFY(!WebMediaSniffer::isTextTrackMessage(QJsonObject{{QStringLiteral("type"), QStringLiteral("Track")}}));
        QVERIFY(!WebMediaSniffer::isTextTrackMessage(QJsonValue(QStringLiteral("track"))));

        WebMediaSniffer sniffer;
        // Reported before its track message on purpose, so that there is an entry to remove. The
        // clip beside it must survive the removal.
        sniffer.handleMessage(mediaMessage(captions, true));
        sniffer.handleMessage(mediaMessage(clip, true));
        QCOMPARE(sniffer.media().size(), 2);
        // Named with a fragment, the track's file is the same file.
        sniffer.handleMessage(track(captions + QStringLiteral("#lingua")));
        QCOMPARE(sniffer.media().size(), 1);
        QCOMPARE(sniffer.media().first().url, QUrl(clip));

        // A track's file reported after the track is not taken either,
        // whatever it looks like.
        sniffer.handleMessage(track(later));
        sniffer.handleMessage(mediaMessage(later));
        // The query does count, unlike the fragment: with ?n=2 it is another address, so it is
        // listed and the count goes from 1 to 2.
        sniffer.handleMessage(mediaMessage(later + QStringLiteral("?n=2")));
        QCOMPARE(sniffer.media().size(), 2);
        QCOMPARE(sniffer.media().last().url, QUrl(later + QStringLiteral("?n=2")));

        // A message that only looks like one is read as a media report.
        QJsonObject other = mediaMessage(QStringLiteral("https://cdn.example.org/v/other.webm"));
        other.insert(QStringLiteral("type"), QStringLiteral("Track"));
        sniffer.handleMessage(other);
        QCOMPARE(sniffer.media().size(), 3);
    }

    // What a media message reports, read the same for the deep scan and the
    // browser; any absolute frame address is read (the scan keeps only a web one).
    void mediaIn()
    {
        const QString clip = QStringLiteral("https://cdn.example.org/v/clip.mp4");
        // A static call with no sniffer behind it: it reads one message and knows nothing of
        // repeats, advertisements seen before or text tracks.
        const std::optional<SniffedMedia> media = WebMediaSniffer::mediaIn(mediaMessage(clip));
        QVERIFY(media);
        QCOMPARE(media->url, QUrl(clip));
        QCOMPARE(media->kind, MediaKind::direct);
        QCOMPARE(media->how, QStringLiteral("fetch"));
        QCOMPARE(media->frameURL, std::optional<QUrl>(QUrl(QStringLiteral("https://example.org/watch"))));
        QCOMPARE(media->title, std::optional<QString>(QStringLiteral("Pagina")));
        QCOMPARE(media->pageURL, std::nullopt);

        // The file address is kept here, while handleMessage in acceptance() leaves frameURL empty
        // for one. The narrowing to web addresses is therefore the list's rule and not the
        // reader's.
        const auto localFrame = WebMediaSniffer::mediaIn(mediaMessage(clip, false, {}, QStringLiteral("file:///tmp/a.html")));
        QVERIFY(localFrame);
        QCOMPARE(localFrame->frameURL, std::optional<QUrl>(QUrl(QStringLiteral("file:///tmp/a.html"))));
        // "watch" is relative, so there is no frame address to give; the media is still returned
        // without it.
        const auto noFrame = WebMediaSniffer::mediaIn(mediaMessage(clip, false, {}, QStringLiteral("watch")));
        QVERIFY(noFrame);
        QCOMPARE(noFrame->frameURL, std::nullopt);

        // The four refusals mirror those of acceptance(): a kind that cannot be told, a string in
        // place of an object, a number as address, and a relative address.
        QVERIFY(!WebMediaSniffer::mediaIn(mediaMessage(QStringLiteral("https://cdn.example.org/play?id=9"))));
        QVERIFY(!WebMediaSniffer::mediaIn(QJsonValue(clip)));
        QVERIFY(!WebMediaSniffer::mediaIn(QJsonObject{{QStringLiteral("url"), 42}}));
        QVERIFY(!WebMediaSniffer::mediaIn(QJsonObject{{QStringLiteral("url"), QStringLiteral("clip.mp4")}}));
    }

    // However many different addresses a page reports, the list stays bounded.
    void listIsBounded()
    {
        WebMediaSniffer sniffer;
        // Fifty more than fit, all with different addresses, so that neither the repeat rule nor a
        // short run can explain the size that is checked below.
        for (int i = 0; i < WebMediaSniffer::maxMedia + 50; ++i)
            sniffer.handleMessage(mediaMessage(QStringLiteral("https://cdn.example.org/v/%1.mp4").arg(i)));
        QCOMPARE(sniffer.media().size(), WebMediaSniffer::maxMedia);
    }

    void gateShapes_data()
    {
        QTest::addColumn<QJsonValue>("message");
        QTest::addColumn<bool>("admitted");

        QTest::newRow("media message") << QJsonValue(mediaMessage(QStringLiteral("https://a.example/x.mp4"))) << true;
        // An object need not be a media report to pass: the gate looks at shape and sizes, and an
        // empty text is a valid value.
        QTest::newRow("status message") << QJsonValue(QJsonObject{{QStringLiteral("link"), QString()}}) << true;
        QTest::newRow("text") << QJsonValue(QStringLiteral("media")) << false;
        QTest::newRow("array") << QJsonValue(QJsonArray{1, 2}) << false;
        // Values must be plain: an object inside the message is refused even though the outer
        // shape is right.
        QTest::newRow("nested object")
            << QJsonValue(QJsonObject{{QStringLiteral("url"), QJsonObject{{QStringLiteral("a"), 1}}}}) << false;
        // Twenty short keys with small numbers, so that the number of keys is the only thing
        // wrong. A media message with its eight passes.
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
        QList<QJsonValue> delivered;
        // Built without limits, the gate uses its defaults. The list is declared before it because
        // the callback holds a reference to the list, which must outlive the gate.
        PageMessageGate gate([&](const QJsonValue &value) { delivered.append(value); });
        // A first message is within the allowance, so it is handed on inside post() and can be
        // checked at once, with no event loop running. A refused one is counted in dropped() and
        // does not reach the callback.
        QCOMPARE(gate.post(message), admitted);
        QCOMPARE(gate.dropped(), admitted ? 0 : 1);
        QCOMPARE(delivered.size(), admitted ? 1 : 0);
        // The list is empty for a refused message, and first() must not be called on an empty
        // list.
        if (admitted)
            QCOMPARE(delivered.first(), message);
    }

    // An over-long text is cut, and the message kept; an address is never
    // cut (that would be another address): kept whole within its far larger
    // limit, left out beyond it.
    void gateLongTexts_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("keptLength"); // -1: left out

        // Both limits are read from the gate's defaults, so the rows follow if those change. The
        // address limit must stay at least 800 above the text limit for the "long address" row to
        // hold.
        const int limit = int(PageMessageGate::Limits{}.maxTextLength);
        const int addressLimit = int(PageMessageGate::Limits{}.maxAddressLength);
        QTest::newRow("title at the limit") << "title" << limit << limit;
        QTest::newRow("long title") << "title" << limit + 1 << limit;
        QTest::newRow("very long title") << "title" << 100'000 << limit;
        QTest::newRow("long media type") << "mime" << limit * 2 << limit;
        QTest::newRow("long address") << "url" << limit + 800 << limit + 800;
        QTest::newRow("long frame address") << "page" << addressLimit << addressLimit;
        // One character too many loses the whole value rather than the last character, and the
        // message still passes.
        QTest::newRow("frame address beyond its limit") << "page" << addressLimit + 1 << -1;
        QTest::newRow("link beyond its limit") << "link" << addressLimit * 2 << -1;
    }

    void gateLongTexts()
    {
        QFETCH(QString, key);
        QFETCH(int, length);
        QFETCH(int, keptLength);

        QJsonObject message = mediaMessage(QStringLiteral("https://a.example/x.mp4"));
        const QString text = key == QLatin1String("url") || key == QLatin1String("page") || key == QLatin1String("link")
            ? QStringLiteral("https://a.example/") + QString(length - 18, QLatin1Char('a'))
            : QString(length, QLatin1Char('t'));
        QCOMPARE(text.size(), length);
        // Replaces the value for title, mime, url and page, but adds a ninth key for link, which
        // mediaMessage does not set.
        message.insert(key, text);

        QList<QJsonValue> delivered;
        PageMessageGate gate([&](const QJsonValue &value) { delivered.append(value); });
        // Admitted in all rows: with the default limits an over-long text costs at most its own
        // key, not the message.
        QVERIFY(gate.post(message));
        QCOMPARE(delivered.size(), 1);
        const QJsonObject kept = delivered.first().toObject();
        // Exactly one key may go missing, and only when the value is left out: 8 become 7 for
        // page, 9 become 8 for link.
        QCOMPARE(kept.size(), message.size() - (keptLength < 0 ? 1 : 0));
        if (keptLength < 0) {
            QVERIFY(!kept.contains(key));
        } else {
            QCOMPARE(kept.value(key).toString().size(), keptLength);
            // The size alone would not show which part was kept; it must be the beginning.
            QVERIFY(text.startsWith(kept.value(key).toString()));
        }
        // The other keys are as sent.
        QCOMPARE(kept.value(QStringLiteral("type")), message.value(QStringLiteral("type")));
        QCOMPARE(kept.value(QStringLiteral("sure")), message.value(QStringLiteral("sure")));
    }

    void gateCutKeepsCharactersWhole()
    {
        PageMessageGate::Limits limits;
        // The text below is seven units long: four letters, the two units of the film character,
        // and "!". A cut at five would leave half of that character, so the gate steps back to
        // four.
        limits.maxTextLength = 5;
        QList<QJsonValue> delivered;
        PageMessageGate gate(limits, [&](const QJsonValue &value) { delivered.append(value); });
        // "abcd" and a character outside the basic plane (two UTF-16 units).
        QVERIFY(gate.post(QJsonObject{{QStringLiteral("title"), QStringLiteral("abcd\U0001F3AC!")}}));
        QCOMPARE(delivered.first().toObject().value(QStringLiteral("title")).toString(), QStringLiteral("abcd"));
    }

    // Where a cut text would be a wrong one (a password), the message is refused.
    void gateRefusesLongTextsWhereAskedTo()
    {
        PageMessageGate::Limits limits;
        limits.maxTextLength = 16;
        limits.cutsLongTexts = false;
        int delivered = 0;
        PageMessageGate gate(limits, [&](const QJsonValue &) { ++delivered; });
        // One over the limit of 16 is refused outright and counted as dropped; exactly 16 passes
        // whole. The refusal must not keep the next message from being delivered.
        QVERIFY(!gate.post(QJsonObject{{QStringLiteral("password"), QString(17, QLatin1Char('p'))}}));
        QVERIFY(gate.post(QJsonObject{{QStringLiteral("password"), QString(16, QLatin1Char('p'))}}));
        QCOMPARE(delivered, 1);
        QCOMPARE(gate.dropped(), 1);
    }

    // Beyond the pace the messages wait, in order, and nothing is lost: a
    // burst of a second's allowance passes at once, the rest follow as the
    // allowance grows again.
    void gatePace()
    {
        PageMessageGate::Limits limits;
        limits.messagesPerSecond = 5;
        auto clock = std::chrono::steady_clock::now();
        QList<int> delivered;
        PageMessageGate gate(limits, [&](const QJsonValue &value) {
            delivered.append(value.toObject().value(QStringLiteral("n")).toInt());
        });
        // Set before the first post, so that the whole allowance is reckoned on the test's clock.
        // The callback reads the variable by reference: time stands still until a line below moves
        // it. As no event loop runs here either, messages leave the queue only when the test asks.
        gate.setClock([&] { return clock; });
        for (int i = 0; i < 20; ++i)
            QVERIFY(gate.post(QJsonObject{{QStringLiteral("n"), i}}));
        // The burst is one second's allowance: 5 of the 20 pass at once and the other 15 wait.
        // delayed() counts those that had to wait, and waiting is not dropping.
        QCOMPARE(delivered.size(), 5);
        QCOMPARE(gate.pending(), 15);
        QCOMPARE(gate.delayed(), 15);
        QCOMPARE(gate.dropped(), 0);

        // Not yet a message's turn.
        clock += 100ms;
        gate.deliverDue();
        QCOMPARE(delivered.size(), 5);
        // One message's turn every fifth of a second.
        clock += 100ms;
        gate.deliverDue();
        QCOMPARE(delivered.size(), 6);
        // A full second brings five more turns, from 6 to 11, so the numbers 0 to 10 are out and
        // 11 to 19 are waiting.
        clock += 1s;
        gate.deliverDue();
        QCOMPARE(delivered.size(), 11);
        // A message that arrives while others wait goes behind them.
        QVERIFY(gate.post(QJsonObject{{QStringLiteral("n"), 20}}));
        QCOMPARE(delivered.size(), 11);
        // Hands on the whole queue regardless of the pace, the clock having stood still since the
        // last delivery.
        gate.flush();
        QCOMPARE(gate.pending(), 0);
        // The numbers 0 to 20 in order: a message lost, doubled or overtaken anywhere in the test
        // would show here.
        QList<int> expected(21);
        std::iota(expected.begin(), expected.end(), 0);
        QCOMPARE(delivered, expected);
    }

    // A message that comes when the allowance has grown again, but before
    // the gate handed on the ones waiting, still goes behind them: the turn
    // of the waiting ones comes first.
    void gateKeepsOrderWhenTheTurnHasCome()
    {
        PageMessageGate::Limits limits;
        limits.messagesPerSecond = 2;
        auto clock = std::chrono::steady_clock::now();
        QList<int> delivered;
        PageMessageGate gate(limits, [&](const QJsonValue &value) {
            delivered.append(value.toObject().value(QStringLiteral("n")).toInt());
        });
        gate.setClock([&] { return clock; });
        for (int i = 0; i < 4; ++i)
            QVERIFY(gate.post(QJsonObject{{QStringLiteral("n"), i}}));
        // Two a second lets 0 and 1 through at once; 2 and 3 wait.
        QCOMPARE(delivered, (QList<int>{0, 1}));
        QCOMPARE(gate.pending(), 2);

        // A second on, the allowance is full again; the gate's timer has
        // not handed the waiting two on yet when the next message comes.
        clock += 1s;
        // The allowance would cover this message, and handing it on at once would give 0, 1, 4. It
        // has to be queued as long as others wait, so the pending count goes from 2 to 3.
        QVERIFY(gate.post(QJsonObject{{QStringLiteral("n"), 4}}));
        QCOMPARE(delivered, (QList<int>{0, 1}));
        QCOMPARE(gate.pending(), 3);
        // The full second is worth two turns, which go to 2 and 3. Message 4 needs the half second
        // added next.
        gate.deliverDue();
        QCOMPARE(delivered, (QList<int>{0, 1, 2, 3}));
        clock += 500ms;
        gate.deliverDue();
        QCOMPARE(delivered, (QList<int>{0, 1, 2, 3, 4}));
        QCOMPARE(gate.pending(), 0);
    }

    // The gate's own timer hands the waiting messages on.
    void gateTimerDelivers()
    {
        PageMessageGate::Limits limits;
        limits.messagesPerSecond = 20;
        int delivered = 0;
        // No clock is set, so this gate runs on real time. Of the 30 messages about 20 pass at
        // once, and the other ten need roughly half a second at 20 a second.
        PageMessageGate gate(limits, [&](const QJsonValue &) { ++delivered; });
        for (int i = 0; i < 30; ++i)
            gate.post(QJsonObject{{QStringLiteral("n"), i}});
        QVERIFY(delivered < 30);
        // The waiting is what runs the event loop, without which a timer cannot fire. The five
        // seconds are only an upper bound and leave room for a slow machine.
        QTRY_COMPARE_WITH_TIMEOUT(delivered, 30, 5000);
        QCOMPARE(gate.pending(), 0);
    }

    // Only what arrives while the queue is full is dropped; a discarded
    // queue hands nothing on.
    void gateOverflowAndDiscard()
    {
        PageMessageGate::Limits limits;
        limits.messagesPerSecond = 2;
        limits.maxPending = 3;
        int delivered = 0;
        PageMessageGate gate(limits, [&](const QJsonValue &) { ++delivered; });
        int admitted = 0;
        for (int i = 0; i < 10; ++i)
            admitted += gate.post(QJsonObject{{QStringLiteral("n"), i}}) ? 1 : 0;
        // Two pass at once and three fill the queue, so 5 of 10 are admitted. The other five are
        // counted both in overflowed() and in dropped().
        QCOMPARE(admitted, 5);
        QCOMPARE(delivered, 2);
        QCOMPARE(gate.pending(), 3);
        QCOMPARE(gate.overflowed(), 5);
        QCOMPARE(gate.dropped(), 5);
        gate.discardPending();
        QCOMPARE(gate.pending(), 0);
        // Not even a flush, which ignores the pace, may bring back what was discarded: the count
        // stays at the two of the burst.
        gate.flush();
        QTest::qWait(50);
        QCOMPARE(delivered, 2);
    }

    // Part of the queue can be forgotten, also by the reader while a message
    // is handed to it: the rest keeps its order and its turn.
    void gateDiscardsOnlyTheStale()
    {
        PageMessageGate::Limits limits;
        limits.messagesPerSecond = 2;
        QList<int> delivered;
        const auto number = [](const QJsonObject &message) { return message.value(QStringLiteral("n")).toInt(); };
        // The callback needs the gate, which does not exist yet while the callback is being
        // written. The pointer is captured by reference and set right after construction, before
        // the first post can call it.
        PageMessageGate *self = nullptr;
        PageMessageGate gate(limits, [&](const QJsonValue &message) {
            delivered.append(number(message.toObject()));
            if (delivered.last() == 3)
                self->discardPending([&](const QJsonObject &waiting) { return number(waiting) == 7; });
        });
        self = &gate;
        for (int i = 0; i < 8; ++i)
            gate.post(QJsonObject{{QStringLiteral("n"), i}});
        QCOMPARE(delivered, (QList<int>{0, 1}));
        // 0 and 1 are out already and 2 to 7 are waiting. Dropping the even ones leaves 3, 5 and
        // 7.
        gate.discardPending([&](const QJsonObject &waiting) { return number(waiting) % 2 == 0; });
        QCOMPARE(gate.pending(), 3);
        // The gate's timer hands on 3, whose delivery discards 7, and then 5. At two a second that
        // takes about a second.
        QTRY_COMPARE_WITH_TIMEOUT(gate.pending(), 0, 5000);
        QCOMPARE(delivered, (QList<int>{0, 1, 3, 5}));
    }

    // The channel object forwards what its gate admits, at its pace, and
    // nothing once its target is gone.
    void weakHandler()
    {
        // Owned by the test through a plain pointer, because it has to be deleted halfway while
        // the handler lives on.
        auto *target = new RecordingHandler;
        PageMessageGate::Limits limits;
        limits.messagesPerSecond = 3;
        WeakHandler handler(QStringLiteral("mivelo"), target, nullptr, limits);
        // Counts the handlers alive in the whole process, so it also fails if one created
        // elsewhere has not been destroyed.
        QCOMPARE(WeakHandler::liveCount(), 1);
        for (int i = 0; i < 5; ++i)
            handler.post(QJsonObject{{QStringLiteral("n"), i}});
        // Three a second: three of the five reach the target inside post(), and two wait for the
        // gate's timer.
        QCOMPARE(target->received.size(), 3);
        QCOMPARE(target->received.first().first, QStringLiteral("mivelo"));
        QCOMPARE(handler.gate().delayed(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(target->received.size(), 5, 5000);
        QCOMPARE(target->received.last().second.toObject().value(QStringLiteral("n")).toInt(), 4);
        QCOMPARE(handler.gate().dropped(), 0);

        // Waiting messages never reach a target that is gone.
        for (int i = 0; i < 5; ++i)
            handler.post(QJsonObject{{QStringLiteral("n"), 10 + i}});
        QVERIFY(handler.gate().pending() > 0);
        delete target;
        handler.gate().flush(); // must not reach the deleted target
        // A new message after the deletion goes the same way as the flushed ones. No result is
        // compared, since there is no target left to ask: the test passes by not touching freed
        // memory.
        handler.post(QJsonObject{{QStringLiteral("n"), 99}});
    }

    void requestRules_data()
    {
        using Type = QWebEngineUrlRequestInfo::ResourceType;
        QTest::addColumn<QString>("url");
        // The resource type travels as a plain int and is turned back into the enum in
        // requestRules(), which spares declaring the enum to the metatype system.
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("reported");

        const int media = Type::ResourceTypeMedia;
        const int xhr = Type::ResourceTypeXhr;
        const int image = Type::ResourceTypeImage;
        QTest::newRow("playlist") << "https://cdn.example.org/live/index.m3u8?token=1" << xhr << true;
        QTest::newRow("file") << "https://cdn.example.org/v/clip.webm" << int(Type::ResourceTypeSubResource) << true;
        // Nothing in this address says media; that a player asked for it is enough.
        QTest::newRow("player's request") << "https://cdn.example.org/stream?id=1" << media << true;
        QTest::newRow("script") << "https://cdn.example.org/player.js" << int(Type::ResourceTypeScript) << false;
        // Pieces of a stream are left out even when a player asks for them, since the playlist
        // stands for the whole.
        QTest::newRow("segment") << "https://cdn.example.org/live/segment12.ts" << media << false;
        QTest::newRow("numbered chunk") << "https://cdn.example.org/v/chunk_3.m4s" << xhr << false;
        // Only the file name makes a segment: seg-1 is a folder here, and index.m3u8 is reported.
        QTest::newRow("playlist named like a segment") << "https://cdn.example.org/seg-1/index.m3u8" << xhr << true;
        QTest::newRow("data address") << "data:video/mp4;base64,AAAA" << media << false;
        // Pictures, whatever their address hints at.
        QTest::newRow("image request with a hint") << "https://cdn.example.org/videoplayback?thumb=1" << image << false;
        QTest::newRow("image request named like a file") << "https://cdn.example.org/v/clip.mp4" << image << false;
        QTest::newRow("site icon") << "https://cdn.example.org/manifest/icon" << int(Type::ResourceTypeFavicon) << false;
        // The reverse case: the type says media but the extension says picture, and the extension
        // wins. Subtitle files are treated the same way in the rows below, capitals included.
        QTest::newRow("picture played by a player") << "https://cdn.example.org/art/poster.jpg" << media << false;
        QTest::newRow("subtitle file a player loads") << "https://cdn.example.org/v/it.vtt" << media << false;
        QTest::newRow("subtitle file under a hint") << "https://cdn.example.org/videoplayback/it.SRT" << xhr << false;
        QTest::newRow("captions file") << "https://cdn.example.org/v/en.dfxp" << media << false;
        QTest::newRow("picture fetched under a hint") << "https://cdn.example.org/videoplayback/thumb.webp" << xhr
                                                      << false;
    }

    void requestRules()
    {
        QFETCH(QString, url);
        QFETCH(int, type);
        QFETCH(bool, reported);
        const auto resourceType = QWebEngineUrlRequestInfo::ResourceType(type);
        const auto request = MediaRequestInterceptor::mediaRequest(
            QUrl(url), QUrl(QStringLiteral("https://example.org/watch")), resourceType);
        QCOMPARE(request.has_value(), reported);
        // Sureness comes from the resource type alone: the .m3u8 fetched by a script is reported
        // but not sure, while the player's bare stream?id=1 is. The guard is needed because an
        // unreported request has no value to read.
        if (request)
            QCOMPARE(request->sure, resourceType == QWebEngineUrlRequestInfo::ResourceTypeMedia);
    }

    // What the engine loads as a picture, whatever the address.
    void pictureRequests_data()
    {
        using Type = QWebEngineUrlRequestInfo::ResourceType;
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("picture");

        // Site icons count as pictures along with images. Media requests do not, even though
        // requestRules() shows that a player may load a poster that way.
        QTest::newRow("image") << int(Type::ResourceTypeImage) << true;
        QTest::newRow("site icon") << int(Type::ResourceTypeFavicon) << true;
        QTest::newRow("player's request") << int(Type::ResourceTypeMedia) << false;
        QTest::newRow("script's request") << int(Type::ResourceTypeXhr) << false;
        QTest::newRow("other") << int(Type::ResourceTypeSubResource) << false;
        QTest::newRow("page") << int(Type::ResourceTypeMainFrame) << false;
    }

    void pictureRequests()
    {
        QFETCH(int, type);
        QFETCH(bool, picture);
        QCOMPARE(MediaRequestInterceptor::isPictureRequest(QWebEngineUrlRequestInfo::ResourceType(type)), picture);
    }

    // The pictures a page requested: one address whatever its fragment,
    // never another query, and only the newest are kept.
    void requestedPictures()
    {
        RequestedPictures pictures;
        const QUrl poster(QStringLiteral("https://cdn.example.org/still?id=7"));
        pictures.add(poster);
        // An empty address is ignored: the size stays 1, and contains() denies it below.
        pictures.add(QUrl());
        QCOMPARE(pictures.size(), 1);
        QVERIFY(pictures.contains(poster));
        // The fragment #t=3 points into the same file, so it matches. Another query, or none, is
        // another picture.
        QVERIFY(pictures.contains(QUrl(QStringLiteral("https://cdn.example.org/still?id=7#t=3"))));
        QVERIFY(!pictures.contains(QUrl(QStringLiteral("https://cdn.example.org/still?id=8"))));
        QVERIFY(!pictures.contains(QUrl(QStringLiteral("https://cdn.example.org/still"))));
        QVERIFY(!pictures.contains(QUrl()));

        // Exactly as many new pictures as are kept, on top of the poster: the last one pushes out
        // the poster, the oldest, and thumbnail 0 becomes the next in line.
        for (int i = 0; i < RequestedPictures::maxKept; ++i)
            pictures.add(QUrl(QStringLiteral("https://cdn.example.org/thumbs/%1.webp").arg(i)));
        QCOMPARE(pictures.size(), RequestedPictures::maxKept);
        QVERIFY(!pictures.contains(poster));
        QVERIFY(pictures.contains(QUrl(QStringLiteral("https://cdn.example.org/thumbs/0.webp"))));
        // Adding a known picture again neither grows the list nor renews its place. That is why
        // the poster, added next, pushes out thumbnail 0 and not thumbnail 1.
        pictures.add(QUrl(QStringLiteral("https://cdn.example.org/thumbs/0.webp")));
        pictures.add(poster);
        QCOMPARE(pictures.size(), RequestedPictures::maxKept);
        QVERIFY(pictures.contains(poster));
        QVERIFY(!pictures.contains(QUrl(QStringLiteral("https://cdn.example.org/thumbs/0.webp"))));
        QVERIFY(pictures.contains(QUrl(QStringLiteral("https://cdn.example.org/thumbs/1.webp"))));
    }
};

// The test class has Q_OBJECT but is defined in a .cpp, so the moc output for it has to be
// included at the end, after the class is complete.
MIVELO_TEST_MAIN(TestWebMediaSnifferMessages)
#include "tst_WebMediaSnifferMessages.moc"
