/*
 * Checks what happens to candidates once they are built: dropWebPages asks servers about doubtful
 * addresses and removes what is no video, fillEmbedDetails lets the engine describe embedded
 * players, and applyEmbedTitles names those still without details. A local HTTP server stands in
 * for the sites and counts the requests, while a small fake program stands in for yt-dlp and
 * records its arguments. The asynchronous calls are run to their end with await before anything is
 * compared. One server is shared by several tests, so the counts depend on what ran before or on
 * an explicit clearing.
 */
#include "analysis/CandidateAssembly.h"
#include "analysis/CandidateChecks.h"
#include "model/Settings.h"
#include "support/Await.h"
#include "support/FakeTool.h"
#include "support/SubtitleFiles.h"
#include "support/TestHttpServer.h"
#include "support/TestMain.h"
#include "tools/EngineManager.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using TestSupport::await;
using TestSupport::FakeTool;
using TestSupport::HttpResponse;
using TestSupport::TestHttpServer;

namespace {

// Given as the page under analysis; the probes must send it as their referrer.
const QUrl analysed(QStringLiteral("https://www.example.test/pagina"));

} // namespace

class TestCandidateChecks : public QObject
{
    Q_OBJECT

private:
    // Requests pile up here across tests. The first test expects exactly twelve without clearing,
    // so a new test that sends requests to this server belongs after it or needs a server of its
    // own.
    TestHttpServer m_server;

private slots:
    void onlyTheFirstTwelveFilesAreProbed()
    {
        // Thirteen links that all answer with a page, and an engine page.
        QList<MediaCandidate> list;
        // An embed is the engine's business: it is not probed and takes none of the twelve places,
        // although it stands first.
        list << CandidateAssembly::embedCandidate(m_server.url(QStringLiteral("/embed/1")), analysed);
        // Files 1 to 12 are asked, answer with HTML and are dropped. File 13 would answer the
        // same, but the limit is reached, and a file that was not asked is kept.
        for (int i = 1; i <= 13; ++i) {
            m_server.route(QStringLiteral("/f/%1.mp4").arg(i), HttpResponse::html(QStringLiteral("<html></html>")));
            list << CandidateAssembly::pageMediaCandidate(m_server.url(QStringLiteral("/f/%1.mp4").arg(i)),
                                                          MediaKind::direct, analysed);
        }
        // A stream and a file the web view saw are never probed.
        list << CandidateAssembly::pageMediaCandidate(m_server.url(QStringLiteral("/f/s.m3u8")), MediaKind::hls, analysed);
        // Its address ends in mp4, and that is why it is left alone; a web view file without a
        // media extension would be asked, as the rows of the next test show.
        list << CandidateAssembly::webViewCandidate(m_server.url(QStringLiteral("/f/w.mp4")), MediaKind::direct,
                                                    std::nullopt, std::nullopt, std::nullopt, analysed);

        const QList<MediaCandidate> kept =
            await(CandidateChecks::dropWebPages(list, analysed, AddressPolicy::anyWebAddress()));
        QStringList paths;
        for (const MediaCandidate &candidate : kept)
            paths << candidate.mediaURL.path();
        // Sixteen candidates go in and four come out, in their original order.
        QCOMPARE(paths, (QStringList{"/embed/1", "/f/13.mp4", "/f/s.m3u8", "/f/w.mp4"}));
        QCOMPARE(m_server.requests().size(), 12);
        for (const TestSupport::HttpRequest &request : m_server.requests())
            QCOMPARE(request.header("referer"), analysed.toString().toUtf8());
    }

    // A subtitle file is no video, wherever it was found; of the files the
    // web view saw, only those whose address names no media file are
    // asked, and only a subtitle file goes.
    void subtitleFilesAreDropped_data()
    {
        QTest::addColumn<QString>("origin"); // "html" or "webview"
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<bool>("asked");

        using namespace TestSupport::SubtitleFiles;
        // The body does not begin like a subtitle file, so the declared type alone has to decide.
        QTest::newRow("seen, WebVTT by its type") << "webview" << "/t/captions/it" << QByteArray("text/vtt")
                                                  << QByteArray("Ciao") << false << true;
        // The ".vtt" is in the query and the path ends in php, so the address names no media file
        // and is asked. The type is plain text, which leaves the start of the body to decide.
        QTest::newRow("seen, WebVTT by its start") << "webview" << "/t/get.php?file=it.vtt" << QByteArray("text/plain")
                                                   << webVtt << false << true;
        QTest::newRow("seen, TTML by its start") << "webview" << "/t/it.xml" << QByteArray("application/xml") << ttml
                                                 << false << true;
        QTest::newRow("seen, SubRip by its start") << "webview" << "/t/play?id=3"
                                                   << QByteArray("application/octet-stream") << subRip << false << true;
        // The length is given because the data begins with zero bytes, where a C string would end.
        // The literal is split after \x20 because the "f" of "ftypisom" is a hexadecimal digit and
        // would be read as part of the escape.
        QTest::newRow("seen, a video") << "webview" << "/t/play?id=4" << QByteArray("video/mp4")
                                       << QByteArray("\x00\x00\x00\x20" "ftypisom", 12) << true << true;
        // HTML does not remove a file the web view saw: it was media when played, and the server
        // may answer a later request differently. The same answer removes a file found in page
        // code, two rows after the next.
        QTest::newRow("seen, a page now") << "webview" << "/t/play?id=5" << QByteArray("text/html")
                                          << QByteArray("<html></html>") << true << true;
        // The server would answer with WebVTT, but the mp4 address is enough to skip the question,
        // so the candidate stays.
        QTest::newRow("seen, named as a file") << "webview" << "/t/clip.mp4" << QByteArray("text/vtt") << webVtt
                                               << true << false;
        QTest::newRow("in page code, WebVTT") << "html" << "/t/sub.mp4" << QByteArray("text/vtt") << webVtt << false
                                              << true;
        QTest::newRow("in page code, a page") << "html" << "/t/page.mp4" << QByteArray("text/html")
                                              << QByteArray("<html></html>") << false << true;
        QTest::newRow("in page code, a video") << "html" << "/t/video.mp4" << QByteArray("video/mp4")
                                               << QByteArray("\x00\x00\x00\x20" "ftypisom", 12) << true << true;
    }

    void subtitleFilesAreDropped()
    {
        QFETCH(QString, origin);
        QFETCH(QString, path);
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, body);
        QFETCH(bool, kept);
        QFETCH(bool, asked);
        // A server of its own: the requests of other rows do not count.
        TestHttpServer server;
        // The path may include a query, which has to be part of the route for the server to find
        // the answer.
        server.route(path, HttpResponse::bytes(body, type));
        const QUrl address = server.url(path);
        const MediaCandidate candidate =
            origin == QLatin1String("html")
                ? CandidateAssembly::pageMediaCandidate(address, MediaKind::direct, analysed)
                : CandidateAssembly::webViewCandidate(address, MediaKind::direct, std::nullopt, std::nullopt,
                                                      std::nullopt, analysed);
        // The video beside it is never asked about, and stays.
        const MediaCandidate stream = CandidateAssembly::webViewCandidate(
            server.url(QStringLiteral("/t/live.m3u8")), MediaKind::hls, std::nullopt, std::nullopt, std::nullopt,
            analysed);

        const QList<MediaCandidate> result =
            await(CandidateChecks::dropWebPages({candidate, stream}, analysed, AddressPolicy::anyWebAddress()));
        // The stream is expected in both cases, so a result that drops everything fails too.
        const QList<MediaCandidate> expected =
            kept ? QList<MediaCandidate>{candidate, stream} : QList<MediaCandidate>{stream};
        QCOMPARE(result, expected);
        // One request at most: the type and the start of the body must both come from the same
        // answer.
        QCOMPARE(server.requests().size(), asked ? 1 : 0);
    }

    void nothingToProbe()
    {
        // Removes the requests left by earlier tests, so that the list being empty at the end
        // speaks for this call alone.
        m_server.clearRequests();
        const QList<MediaCandidate> list{CandidateAssembly::embedCandidate(analysed, analysed)};
        QCOMPARE(await(CandidateChecks::dropWebPages(list, analysed, AddressPolicy::anyWebAddress())), list);
        QVERIFY(m_server.requests().isEmpty());
    }

    void detailsWithoutEngine()
    {
        // Keeps the settings file out of the user's own. It is declared before the defaults and
        // the engine, so the directory is removed only after both are gone.
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(QStringLiteral("settings.conf")));
        Settings::registerDefaults(defaults);
        // No yt-dlp address or ready status is set, so there is no engine to ask. The list must
        // come back unchanged and the progress callback must stay silent, instead of the call
        // failing.
        EngineManager engine(defaults, EngineManager::Configuration::standard());
        const QList<MediaCandidate> list{CandidateAssembly::embedCandidate(m_server.url(QStringLiteral("/embed/1")), analysed)};
        QStringList progress;
        QCOMPARE(await(CandidateChecks::fillEmbedDetails(engine, list, [&](const QString &t) { progress << t; })), list);
        QVERIFY(progress.isEmpty());
    }

    void detailKeepsPlaceIdentityAndPage()
    {
        QTemporaryDir dir;
        UserDefaults defaults(dir.filePath(QStringLiteral("settings.conf")));
        Settings::registerDefaults(defaults);
        EngineManager engine(defaults, EngineManager::Configuration::standard());
        const QString arguments = dir.filePath(QStringLiteral("arguments"));
        // The page address in this answer differs from both the player's and the analysed page's,
        // so the test can tell which one ends up in the candidate.
        const QJsonObject video{{QStringLiteral("title"), QStringLiteral("Dal motore")},
                                {QStringLiteral("duration"), 30},
                                {QStringLiteral("extractor_key"), QStringLiteral("Fake")},
                                {QStringLiteral("webpage_url"), QStringLiteral("https://player.example.test/v/9")}};
        const QString program = FakeTool(dir.filePath(QStringLiteral("yt-dlp")))
                                    .recordArguments(arguments)
                                    .out(QJsonDocument(video).toJson(QJsonDocument::Compact))
                                    .write();
        // Address and status are both set by hand, which makes the engine count as ready without
        // any search or download of the real tool.
        engine.setYtdlpURL(QUrl::fromLocalFile(program));
        engine.setYtdlpStatus(EngineManager::Status::readyWith(QStringLiteral("2025.01.01")));

        MediaCandidate file = CandidateAssembly::pageMediaCandidate(QUrl(QStringLiteral("https://cdn.test/a.mp4")),
                                                                    MediaKind::direct, analysed);
        const QUrl player(QStringLiteral("https://player.example.test/embed/9"));
        const MediaCandidate embed = CandidateAssembly::embedCandidate(player, analysed);
        // The progress callback is empty here, so it must be checked before it is called.
        const QList<MediaCandidate> detailed =
            await(CandidateChecks::fillEmbedDetails(engine, {file, embed}, {}, CancellationToken::none()));
        QCOMPARE(detailed.size(), 2);
        // A direct file is not the engine's to describe and passes through untouched, at its own
        // place.
        QCOMPARE(detailed[0], file);
        // The engine's answer supplies title, duration and origin, while the id and page address
        // remain those of the embed. Taking over the answer's own id would lose the link to the
        // entry already known by it.
        QCOMPARE(detailed[1].id, embed.id);
        QCOMPARE(detailed[1].pageURL, analysed);
        QCOMPARE(detailed[1].title, QStringLiteral("Dal motore"));
        QCOMPARE(detailed[1].duration, 30.0);
        QCOMPARE(detailed[1].origin, MediaOrigin::ytdlp);

        // The common arguments, then the detail's own; no cookies, no referrer.
        const QStringList expected = engine.commonArguments()
                                     + QStringList{"-J", "--flat-playlist", "--no-warnings", "--no-playlist", "--",
                                                   player.toString()};
        QCOMPARE(FakeTool::recordedArguments(arguments), expected);
    }

    void embedTitles()
    {
        MediaCandidate player = CandidateAssembly::embedCandidate(QUrl(QStringLiteral("https://www.player.test/e/1")), analysed);
        MediaCandidate detailed = player;
        // The copy has the same address as the first player and differs only by its duration,
        // which marks it as already described.
        detailed.duration = 10;
        MediaCandidate other = CandidateAssembly::embedCandidate(QUrl(QStringLiteral("https://player.test/e/2")), analysed);
        const QHash<QString, QString> titles{{QStringLiteral("player.test/e/1"), QStringLiteral("Dalla pagina")}};
        const QList<MediaCandidate> titled = CandidateChecks::applyEmbedTitles({player, detailed, other}, titles);
        QCOMPARE(titled[0].title, QStringLiteral("Dalla pagina"));
        QCOMPARE(titled[1].title, player.title); // has details
        QCOMPARE(titled[2].title, other.title);  // not in the map
    }
};

MIVELO_TEST_MAIN(TestCandidateChecks)
#include "tst_CandidateChecks.moc"
