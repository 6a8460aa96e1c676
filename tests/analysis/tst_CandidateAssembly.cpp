#include "analysis/CandidateAssembly.h"
#include "analysis/ExtractionService.h"
#include "support/TestMain.h"

#include <QTest>

namespace {

const QUrl analysed(QStringLiteral("https://www.example.test/pagina"));

MediaCandidate file(const QString &address, MediaKind kind = MediaKind::direct)
{
    MediaCandidate candidate = CandidateAssembly::pageMediaCandidate(QUrl(address), kind, analysed);
    candidate.title = address;
    return candidate;
}

QStringList addresses(const QList<MediaCandidate> &candidates)
{
    QStringList list;
    for (const MediaCandidate &candidate : candidates)
        list << candidate.mediaURL.toString();
    return list;
}

} // namespace

class TestCandidateAssembly : public QObject
{
    Q_OBJECT

private slots:
    void heightHint_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("height"); // 0: none

        QTest::newRow("p suffix") << "https://x.test/video_1080p.mp4" << 1080;
        QTest::newRow("width x height") << "https://x.test/clip-1920x1080.mp4" << 1080;
        QTest::newRow("number before the extension") << "https://x.test/stream_720.m3u8" << 720;
        QTest::newRow("refused first match, third pattern") << "https://x.test/movie_100p_720.mp4" << 720;
        QTest::newRow("out of range") << "https://x.test/file-9999p.mp4" << 0;
        QTest::newRow("capital X") << "https://x.test/a-1280X720.webm" << 720;
        QTest::newRow("capital P at the end") << "https://x.test/v/480P" << 480;
        QTest::newRow("lowest accepted") << "https://x.test/144p/a.mp4" << 144;
        QTest::newRow("highest accepted") << "https://x.test/4320p.mp4" << 4320;
        QTest::newRow("nothing") << "https://x.test/clip.mp4" << 0;
    }

    void heightHint()
    {
        QFETCH(QString, text);
        QFETCH(int, height);
        const std::optional<int> hint = ExtractionService::heightHint(text);
        if (height == 0)
            QVERIFY2(!hint, qPrintable(QString::number(hint.value_or(-1))));
        else
            QCOMPARE(hint, height);
    }

    void builders()
    {
        const QUrl address(QStringLiteral("https://cdn.example.test/media/Clip-720p.MP4?t=1"));
        const MediaCandidate page = CandidateAssembly::pageMediaCandidate(address, MediaKind::direct, analysed);
        QCOMPARE(page.title, QStringLiteral("Clip-720p"));
        QCOMPARE(page.fileExtension, QStringLiteral("mp4"));
        QCOMPARE(page.height, 720);
        QCOMPARE(page.origin, MediaOrigin::html);
        QCOMPARE(page.pageURL, analysed);
        QVERIFY(!page.thumbnailURL);
        QVERIFY(page.formats.isEmpty());

        // A scan's title is trimmed; a blank one gives the file name.
        const QUrl picture(QStringLiteral("https://cdn.example.test/p.jpg"));
        const HTMLMediaScanner::Found found{WebAddress::fromUrl(address), MediaKind::direct, QStringLiteral("tag")};
        MediaCandidate scanned = CandidateAssembly::scannedCandidate(found, QStringLiteral("  Titolo\n"), picture, analysed);
        QCOMPARE(scanned.title, QStringLiteral("Titolo"));
        QCOMPARE(scanned.thumbnailURL, picture);
        scanned = CandidateAssembly::scannedCandidate(found, QStringLiteral(" \n\t "), std::nullopt, analysed);
        QCOMPARE(scanned.title, QStringLiteral("Clip-720p"));

        const MediaCandidate embed =
            CandidateAssembly::embedCandidate(QUrl(QStringLiteral("https://player.example.test/embed/1")), analysed);
        QCOMPARE(embed.title, QStringLiteral("Video incorporato · player.example.test"));
        QCOMPARE(embed.kind, MediaKind::extractor);
        QCOMPARE(embed.origin, MediaOrigin::html);
        QVERIFY(!embed.height && !embed.fileExtension);
        QCOMPARE(CandidateAssembly::embedCandidate(QUrl(QStringLiteral("embed/1")), analysed).title,
                 QStringLiteral("Video incorporato · "));

        const QUrl stream(QStringLiteral("https://cdn.example.test/hls/master.m3u8"));
        MediaCandidate seen = CandidateAssembly::webViewCandidate(stream, MediaKind::hls, std::nullopt,
                                                                 QStringLiteral(" Proprio "), picture, analysed);
        QCOMPARE(seen.title, QStringLiteral("Proprio"));
        QCOMPARE(seen.origin, MediaOrigin::webview);
        QCOMPARE(seen.fileExtension, QStringLiteral("m3u8"));
        seen = CandidateAssembly::webViewCandidate(stream, MediaKind::hls, QStringLiteral("Pagina"),
                                                   QStringLiteral("Proprio"), std::nullopt, analysed);
        QCOMPARE(seen.title, QStringLiteral("Pagina"));
        seen = CandidateAssembly::webViewCandidate(stream, MediaKind::hls, std::nullopt, std::nullopt, std::nullopt,
                                                   analysed);
        QCOMPARE(seen.title, QStringLiteral("master"));
    }

    void fileHostingNote()
    {
        QCOMPARE(CandidateAssembly::fileHostingNote({QStringLiteral("uno.test"), QStringLiteral("due.test")}),
                 QStringLiteral("Il video di questa pagina sta su un servizio di file hosting (uno.test, due.test). "
                                "Mivelo non lo scarica da qui: il lettore della pagina mostra solo un'anteprima e il "
                                "file intero si scarica dal sito del servizio, di solito con un account."));
    }

    void variantFormat()
    {
        HLSPlaylist::Variant variant;
        variant.url = QUrl(QStringLiteral("https://cdn.example.test/v/720.m3u8"));
        variant.height = 720;
        variant.width = 1280;
        variant.bandwidth = 2'499'999;
        MediaFormat format = CandidateAssembly::variantFormat(variant);
        QCOMPARE(format.label, QStringLiteral("720p · 2499 kbps"));
        QCOMPARE(format.id, variant.url.toString());
        QCOMPARE(format.url, variant.url);
        QCOMPARE(format.height, 720);
        QCOMPARE(format.ext, QStringLiteral("mp4"));
        QVERIFY(format.hasVideo && format.hasAudio);
        QVERIFY(!format.filesize && !format.codecs);

        variant.height.reset();
        variant.bandwidth.reset();
        format = CandidateAssembly::variantFormat(variant);
        QCOMPARE(format.label, QStringLiteral("Variante"));
        QVERIFY(!format.height);
    }

    void deduplicated_data()
    {
        QTest::addColumn<QStringList>("input");  // addresses; "hls:" marks a stream
        QTest::addColumn<QStringList>("output");

        QTest::newRow("empty") << QStringList() << QStringList();
        QTest::newRow("www. duplicate keeps the first")
            << QStringList{"https://example.test/v/a", "https://www.example.test/v/a"}
            << QStringList{"https://example.test/v/a"};
        QTest::newRow("query tells streams apart")
            << QStringList{"hls:https://example.test/a.m3u8?q=1", "hls:https://example.test/a.m3u8?q=2"}
            << QStringList{"https://example.test/a.m3u8?q=1", "https://example.test/a.m3u8?q=2"};
        QTest::newRow("mp4 preferred, at the first one's place")
            << QStringList{"https://x.test/other.mp4", "https://x.test/f/video.webm", "https://x.test/b.mp4",
                           "https://x.test/f/video.mp4"}
            << QStringList{"https://x.test/other.mp4", "https://x.test/f/video.mp4", "https://x.test/b.mp4"};
        QTest::newRow("path compared in lower case")
            << QStringList{"https://x.test/a.mov", "https://x.test/A.MP4"} << QStringList{"https://x.test/A.MP4"};
        QTest::newRow("no extension ranks last")
            << QStringList{"https://x.test/clip", "https://x.test/clip.flv"} << QStringList{"https://x.test/clip.flv"};
        QTest::newRow("equal rank keeps the first")
            << QStringList{"https://x.test/c.mkv?1", "https://x.test/c.mkv?2"} << QStringList{"https://x.test/c.mkv?1"};
        QTest::newRow("other folder is another file")
            << QStringList{"https://x.test/a/v.webm", "https://x.test/b/v.mp4"}
            << QStringList{"https://x.test/a/v.webm", "https://x.test/b/v.mp4"};
        QTest::newRow("streams take no part in containers")
            << QStringList{"hls:https://x.test/s", "https://x.test/s.mp4"}
            << QStringList{"https://x.test/s", "https://x.test/s.mp4"};
        QTest::newRow("same YouTube video in two forms")
            << QStringList{"https://youtu.be/abcdefghijk", "https://www.youtube.com/watch?v=abcdefghijk"}
            << QStringList{"https://youtu.be/abcdefghijk"};
    }

    void deduplicated()
    {
        QFETCH(QStringList, input);
        QFETCH(QStringList, output);
        QList<MediaCandidate> candidates;
        for (QString address : input) {
            const bool stream = address.startsWith(QLatin1String("hls:"));
            if (stream)
                address.remove(0, 4);
            candidates << file(address, stream ? MediaKind::hls : MediaKind::direct);
        }
        QCOMPARE(addresses(CandidateAssembly::deduplicated(candidates)), output);
    }

    void extensionRank()
    {
        QCOMPARE(CandidateAssembly::extensionRank(file(QStringLiteral("https://x.test/a.mp4"))), 0);
        QCOMPARE(CandidateAssembly::extensionRank(file(QStringLiteral("https://x.test/a.flv"))), 7);
        QCOMPARE(CandidateAssembly::extensionRank(file(QStringLiteral("https://x.test/a"))), 8);
        QCOMPARE(CandidateAssembly::extensionRank(file(QStringLiteral("https://x.test/a.avi"))), 8);
    }
};

MIVELO_TEST_MAIN(TestCandidateAssembly)
#include "tst_CandidateAssembly.moc"
