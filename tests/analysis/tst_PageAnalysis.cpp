// test-options: integration timeout=900
#include "analysis/CookieExporter.h"
#include "analysis/ExtractionService.h"
#include "analysis/FallbackStages.h"
#include "model/Settings.h"
#include "platform/UserDefaults.h"
#include "queue/DownloadManager.h"
#include "support/Await.h"
#include "support/Files.h"
#include "support/RunProcess.h"
#include "support/TestHttpServer.h"
#include "support/TestMain.h"
#include "support/TestMedia.h"
#include "support/TrackPages.h"
#include "tools/EngineManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using TestSupport::await;
using TestSupport::HttpResponse;
using TestSupport::TestHttpServer;
using TestSupport::TestMedia;
using TestSupport::readFile;

namespace {

// A candidate as one line: its title, the path of its address, and the
// heights (or labels) of its formats, tallest first.
QString describe(const MediaCandidate &candidate)
{
    // A format without a height contributes its label, and a candidate without formats leaves the
    // last part empty, so a plain file reads "Pagina | /clip.mp4 | " with the separator still
    // there.
    QStringList formats;
    // Nothing is sorted here: the formats are written in the order the candidate holds them, so
    // comparing the line with an expected one also checks that order.
    for (const MediaFormat &format : candidate.formats)
        formats << (format.height ? QString::number(*format.height) : format.label);
    // All three texts go into one arg() call, which fills the places in a single pass, so a
    // percent sign and digit inside a title is not taken for a place. QUrl::path() returns the
    // path decoded, which is why an emoji in an address can be compared as a character.
    return QStringLiteral("%1 | %2 | %3").arg(candidate.title, candidate.mediaURL.path(), formats.join(u','));
}

// An empty title leaves out the title element altogether instead of writing an empty one, which is
// how the page without title is made. Title and body go in as raw markup, so callers must pass
// text that is already valid HTML.
QString page(const QString &title, const QString &body)
{
    return QStringLiteral("<!doctype html><html><head>%1</head><body>%2</body></html>")
        .arg(title.isEmpty() ? QString() : QStringLiteral("<title>%1</title>").arg(title), body);
}

} // namespace

// Pages of the shapes real sites have, analysed as the application does it:
// the real engine (Debian's yt-dlp) first, then the page's own code, merged
// and completed. Each video is listed once, with its qualities, and a
// variant of a stream whose sound is kept apart is downloaded with it.
class TestPageAnalysis : public QObject
{
    Q_OBJECT

private:
    // Members are destroyed in reverse order, so the folder comes first to outlive the settings
    // file kept in it, and the settings and the engine come before the objects built on them. Keep
    // this order when adding members.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<EngineManager> m_engine;
    std::unique_ptr<ExtractionService> m_extraction;
    TestHttpServer m_server;

    // A failed analysis arrives here as an exception, not as an empty result:
    // picturesAreNoVideos() catches ExtractionError from this call. The path is resolved against
    // the local server, so the tests name pages by path alone.
    ExtractionResult analyse(const QString &path)
    {
        return await(m_extraction->analyze(m_server.url(path), false));
    }

private slots:
    // Qt Test runs this slot once before the others, and a failed check in it keeps the test
    // functions from running. Routes, settings and engine are therefore ready whenever analyse()
    // is called.
    void initTestCase()
    {
        // One clip stands behind every video file address below. The files called 360, 576 and 720
        // hold the same bytes, so the differing heights the tests expect can only come from the
        // markup or script of the pages.
        const QString clip = TestMedia::h264Mp4();
        QVERIFY(!clip.isEmpty());
        const QString hls = TestMedia::hlsSeparateAudioDirectory();
        QVERIFY(!hls.isEmpty());
        // The names are UTF-8 bytes, hence fromUtf8(): the four escaped bytes are the single
        // character U+1F600, the same one that /addresses.html writes as a pair of JavaScript
        // escapes.
        for (const char *name : {"/clip.mp4", "/v/clip-720.mp4", "/v/clip-360.mp4", "/v/clip-576.mp4",
                                 "/v/clip-720.webm", "/media/12345", "/v/e.mp4", "/v/clip\xF0\x9F\x98\x80.mp4",
                                 "/v/f.mp4", "/v/due.mp4"})
            m_server.route(QString::fromUtf8(name), HttpResponse::file(clip, "video/mp4"));
        m_server.routeDirectory(QStringLiteral("/hls/"), hls);
        // Only the opening bytes and the content type say JPEG; the rest is plain text. The
        // address /thumb has no extension either, so its name gives no hint that it is a picture.
        m_server.route(QStringLiteral("/poster.jpg"), HttpResponse::bytes("\xFF\xD8\xFF\xE0 picture", "image/jpeg"));
        m_server.route(QStringLiteral("/thumb"), HttpResponse::bytes("\xFF\xD8\xFF\xE0 picture", "image/jpeg"));
        // The name contains a manifest extension but the answer is ordinary JSON. The page
        // /addresses.html refers to it, and its expected list has no entry for it.
        m_server.route(QStringLiteral("/v/x.mpd.json"), HttpResponse::json("{\"x\": 1}"));

        // Videos the engine reads with its generic extractors.
        m_server.route(QStringLiteral("/one.html"),
                       HttpResponse::html(page(QStringLiteral("Pagina"), QStringLiteral("<video src=\"clip.mp4\"></video>"))));
        // One address is relative to the page and the other starts at the root; they resolve to
        // /clip.mp4 and /v/due.mp4. Both return the same bytes, yet two candidates are expected,
        // so videos are told apart by address and not by content.
        m_server.route(QStringLiteral("/two.html"),
                       HttpResponse::html(page(QStringLiteral("Due"), QStringLiteral("<video src=\"clip.mp4\"></video>"
                                                                                     "<video src=\"/v/due.mp4\"></video>"))));
        // One video in several qualities.
        m_server.route(QStringLiteral("/sizes.html"),
                       HttpResponse::html(page(QStringLiteral("Scala"),
                                               QStringLiteral("<video controls poster=\"/poster.jpg\">"
                                                              "<source src=\"/v/clip-360.mp4\" type=\"video/mp4\" size=\"360\">"
                                                              "<source src=\"/v/clip-720.webm\" type=\"video/webm\" label=\"720p HD\">"
                                                              "<source src=\"/v/clip-720.mp4\" type=\"video/mp4\" label=\"720p HD\">"
                                                              "</video>"))));
        // Here the heights stand in the res attribute, whereas /sizes.html gives them in size and
        // label. The expected address differs accordingly: this candidate carries the page's own
        // path, the other one the path of a file.
        m_server.route(QStringLiteral("/res.html"),
                       HttpResponse::html(page(QStringLiteral("Scala"),
                                               QStringLiteral("<video controls>"
                                                              "<source src=\"/v/clip-720.mp4\" type=\"video/mp4\" res=\"720\">"
                                                              "<source src=\"/v/clip-360.mp4\" type=\"video/mp4\" res=\"360\">"
                                                              "</video>"))));
        // The item's title differs from the page's on purpose: the expected candidate is called
        // "Lezione" and not "Corso", and so is the page title of the result.
        m_server.route(QStringLiteral("/jwplayer.html"),
                       HttpResponse::html(page(QStringLiteral("Corso"),
                                               QStringLiteral("<div id=\"p\"></div><script>jwplayer(\"p\").setup({playlist:[{"
                                                              "\"title\":\"Lezione\",\"image\":\"/poster.jpg\",\"sources\":["
                                                              "{\"file\":\"/v/clip-720.mp4\",\"label\":\"720p HD\",\"type\":\"mp4\"},"
                                                              "{\"file\":\"/v/clip-360.mp4\",\"label\":\"360p\",\"type\":\"mp4\"}]}]});"
                                                              "</script>"))));
        // The source list is a JavaScript object with bare keys and single quotes, so a strict
        // JSON parser would refuse it. Its sizes rise from 576 to 720 while the expected order is
        // 720,576, so the order of the page is not simply kept.
        m_server.route(QStringLiteral("/plyr.html"),
                       HttpResponse::html(page(QStringLiteral("Plyr"),
                                               QStringLiteral("<video id=\"p\"></video><script>player.source = {type: 'video', "
                                                              "sources: [{src: '/v/clip-576.mp4', type: 'video/mp4', size: 576}, "
                                                              "{src: '/v/clip-720.mp4', type: 'video/mp4', size: 720}]};</script>"))));
        // A master playlist, its own playlists named beside it, its sound apart.
        m_server.route(QStringLiteral("/stream.html"),
                       HttpResponse::html(page(QStringLiteral("Diretta"),
                                               QStringLiteral("<script>var q = {\"src\": \"/hls/v1/index.m3u8\", "
                                                              "\"audio\": \"/hls/v2/index.m3u8\"};"
                                                              "var r = {\"hls\": \"/hls/master.m3u8\", "
                                                              "\"file\": \"/hls/v2/index.m3u8\"};</script>"))));
        m_server.route(QStringLiteral("/player.html"),
                       HttpResponse::html(page(QStringLiteral("Diretta"),
                                               QStringLiteral("<video><source src=\"/hls/master.m3u8\" "
                                                              "type=\"application/x-mpegURL\"></video>"
                                                              "<script>var q = {\"src\": \"/hls/v1/index.m3u8\"};</script>"))));
        // A video with its subtitle track, and a master with its sound in two
        // languages, given directly or played by a page.
        QVERIFY(TestSupport::TrackPages::route(m_server, hls));
        // Pictures.
        m_server.route(QStringLiteral("/poster.html"),
                       HttpResponse::html(page(QStringLiteral("Locandina"), QStringLiteral("<video poster=\"/poster.jpg\" controls></video>"))));
        // The video element has a real src, so only the answer of the server, with its image/jpeg
        // type, shows that there is no video behind it.
        m_server.route(QStringLiteral("/picture.html"),
                       HttpResponse::html(page(QStringLiteral("Locandina"),
                                               QStringLiteral("<video poster=\"/poster.jpg\" src=\"/thumb\" controls></video>"))));
        // Addresses as pages write them.
        m_server.route(QStringLiteral("/noext.html"),
                       HttpResponse::html(page(QStringLiteral("Senza estensione"), QStringLiteral("<video src=\"/media/12345\"></video>"))));
        // After C++ unescaping, the page holds doubled backslashes before the slashes of /v/e.mp4
        // and a surrogate pair for the emoji. The address with only half a pair must yield no
        // candidate, and the link to /v/f.mp4 must lose its "#t=10".
        m_server.route(QStringLiteral("/addresses.html"),
                       HttpResponse::html(page(QStringLiteral("Indirizzi"),
                                               QStringLiteral("<script>var a = {\"file\": \"\\\\/v\\\\/e.mp4\", "
                                                              "\"src\": \"/v/clip\\ud83d\\ude00.mp4\", \"mp4\": \"/v/bad\\ud83d.mp4\", "
                                                              "\"url\": \"/v/x.mpd.json\"};</script>"
                                                              "<a href=\"/v/f.mp4#t=10\">Scarica</a>"))));
        // Titles and text.
        m_server.route(QStringLiteral("/untitled/"),
                       HttpResponse::html(page(QString(), QStringLiteral("<video src=\"/clip.mp4\"></video>"))));
        // Byte E0 is "à" and byte 96 an en dash in Windows-1252; in Latin-1 the latter would be a
        // control character, so the expected U+2013 tells the two encodings apart. Neither the
        // markup nor the type given here names a charset.
        m_server.route(QStringLiteral("/legacy.html"),
                       HttpResponse::bytes("<html><head><title>Citt\xE0 \x96 il concerto</title></head><body>"
                                           "<video src=\"/clip.mp4\"></video></body></html>",
                                           "text/html"));

        // Settings and downloads both live under this temporary folder, so a run neither reads nor
        // changes the settings and downloads of the user, and QTemporaryDir removes it all at the
        // end.
        m_dir = std::make_unique<QTemporaryDir>();
        m_defaults = std::make_unique<UserDefaults>(m_dir->filePath(QStringLiteral("settings.conf")));
        Settings::registerDefaults(*m_defaults);
        m_defaults->setString(SettingsKey::destinationPath, m_dir->filePath(QStringLiteral("Scaricati")));
        m_engine = std::make_unique<EngineManager>(*m_defaults, EngineManager::Configuration::standard());
        // The addresses of the tools are optional values checked right after this, so the refresh
        // has to be finished first. Without both tools the expectations below could not hold, and
        // the setup stops here.
        await(m_engine->refresh());
        QVERIFY(m_engine->ytdlpURL());
        QVERIFY(m_engine->ffmpegURL());
        m_extraction = std::make_unique<ExtractionService>(*m_engine, FallbackStages::standard(*m_engine),
                                                           CookieExporter::standard());
    }

    // Qt Test pairs this function with the test by its _data suffix, and runs the test once per
    // row. Column names and types must match the QFETCH lines exactly. Plain string literals given
    // to a QString column are read as UTF-8.
    void eachVideoOnceWithItsQualities_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("candidates"); // as describe() writes them
        QTest::addColumn<QString>("pageTitle");      // null: none

        QTest::newRow("a video element the engine also reads")
            << "/one.html" << QStringList{"Pagina | /clip.mp4 | "} << "Pagina";
        QTest::newRow("two video elements") << "/two.html"
                                            << QStringList{"Due (1) | /clip.mp4 | ", "Due (2) | /v/due.mp4 | "} << "Due";
        // Three sources become two qualities: the WebM and the MP4 are both labelled 720p, one
        // entry remains, and the candidate's address is the MP4.
        QTest::newRow("sources with their heights in their attributes")
            << "/sizes.html" << QStringList{"Scala | /v/clip-720.mp4 | 720,360"} << "Scala";
        QTest::newRow("sources whose heights the engine knows")
            << "/res.html" << QStringList{"Scala | /res.html | 720,360"} << "Scala";
        QTest::newRow("a JW Player playlist item") << "/jwplayer.html" << QStringList{"Lezione | /jwplayer.html | 720,360"}
                                                   << "Lezione";
        QTest::newRow("a Plyr source list") << "/plyr.html" << QStringList{"Plyr | /v/clip-720.mp4 | 720,576"} << "Plyr";
        // The script names the master after two of its own playlists, and one of these twice. Only
        // the master may remain, with its two heights and no entry for sound alone.
        QTest::newRow("a master playlist, its playlists named before it")
            << "/stream.html" << QStringList{"Diretta | /hls/master.m3u8 | 240,144"} << "Diretta";
        // The same stream read by the engine looks different: the address is the page's, and a
        // third format without height appears under its label "Solo audio".
        QTest::newRow("a master playlist the engine reads, its playlist beside it")
            << "/player.html" << QStringList{"Diretta | /player.html | 240,144,Solo audio"} << "Diretta";
        QTest::newRow("a video element without extension")
            << "/noext.html" << QStringList{"Senza estensione | /media/12345 | "} << "Senza estensione";
        QTest::newRow("escaped, fragment and false manifest addresses")
            << "/addresses.html"
            << QStringList{"Indirizzi — e | /v/e.mp4 | ", "Indirizzi — clip\U0001F600 | /v/clip\U0001F600.mp4 | ",
                           "Indirizzi — f | /v/f.mp4 | "}
            << "Indirizzi";
        // With no title to use, the candidate is named after its file, "clip". The last value must
        // be a null QString, not an empty literal, because the test takes null to mean that the
        // result has no page title.
        QTest::newRow("a page without title") << "/untitled/" << QStringList{"clip | /clip.mp4 | "} << QString();
        QTest::newRow("a page in Windows-1252") << "/legacy.html"
                                                << QStringList{"Citt\u00E0 \u2013 il concerto | /clip.mp4 | "}
                                                << "Citt\u00E0 \u2013 il concerto";
    }

    void eachVideoOnceWithItsQualities()
    {
        QFETCH(QString, path);
        QFETCH(QStringList, candidates);
        QFETCH(QString, pageTitle);
        const ExtractionResult result = analyse(path);
        QStringList found;
        for (const MediaCandidate &candidate : result.candidates)
            found << describe(candidate);
        // The lists are compared whole, so a duplicate, a missing video or another order fails,
        // and the message shows the first difference in readable form.
        QCOMPARE(found, candidates);
        // Presence is checked apart from the text: QString compares null and empty as equal, so
        // the next line alone would accept an empty title where none is expected.
        QCOMPARE(result.pageTitle.has_value(), !pageTitle.isNull());
        QCOMPARE(result.pageTitle.value_or(QString()), pageTitle);
    }

    // A picture is never offered as the video.
    void picturesAreNoVideos_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("a poster alone") << "/poster.html";
        QTest::newRow("a picture as the video's address") << "/picture.html";
    }

    void picturesAreNoVideos()
    {
        QFETCH(QString, path);
        // Finding nothing is reported by throwing, so reaching the line after analyse() already
        // means failure. The candidates are collected only to say in the message what was wrongly
        // offered.
        try {
            const ExtractionResult result = analyse(path);
            QStringList found;
            for (const MediaCandidate &candidate : result.candidates)
                found << describe(candidate);
            QFAIL(qPrintable(QStringLiteral("found: ") + found.join(QStringLiteral("; "))));
        } catch (const ExtractionService::ExtractionError &error) {
            // The kind matters: an ExtractionError raised for another reason, such as a page that
            // could not be loaded, must not pass for a rejected picture.
            QCOMPARE(error.kind(), ExtractionService::ExtractionError::Case::noMedia);
        }
    }

    // The engine's reading of a video and the page's copy of its file are
    // one video that keeps what the engine knows: its subtitles, which the
    // download writes.
    void aVideosSubtitleIsWritten()
    {
        const ExtractionResult result = analyse(QStringLiteral("/track.html"));
        QCOMPARE(result.candidates.size(), 1);
        const MediaCandidate &video = result.candidates.first();
        QCOMPARE(video.title, QStringLiteral("Sottotitoli"));
        // The extractor kind shows that the merged candidate is still the engine's reading and not
        // a plain file, which is what lets its subtitles reach the download.
        QCOMPARE(video.kind, MediaKind::extractor);
        // The tracks are an optional value. A failed QVERIFY leaves the function, so the loop
        // below never dereferences an absent list.
        QVERIFY(video.subtitles);
        QStringList codes;
        for (const SubtitleTrack &track : *video.subtitles)
            codes << track.code;
        QCOMPARE(codes, QStringList{QStringLiteral("it")});

        // The download gets its own settings, engine and support folder, so the options set here
        // cannot leak into the other tests through the shared members.
        const QString folder = m_dir->filePath(QStringLiteral("sottotitoli"));
        UserDefaults defaults(folder + QStringLiteral("/settings.conf"));
        Settings::registerDefaults(defaults);
        defaults.setString(SettingsKey::destinationPath, folder + QStringLiteral("/Scaricati"));
        EngineManager engine(defaults, EngineManager::Configuration::standard());
        await(engine.refresh());
        ExtractionService extraction(engine, FallbackStages::standard(engine), CookieExporter::standard());
        // The manager is built last because it is handed the engine, the extraction service and
        // the settings; as a local it is also destroyed first, while those still exist.
        DownloadManager downloads(engine, extraction, defaults, CookieExporter::standard(),
                                  folder + QStringLiteral("/support"));
        // The options start from the registered defaults and are then changed in this copy, so
        // only the subtitle choices differ from an ordinary download.
        DownloadOptions options = DownloadOptions::current(defaults);
        options.downloadSubtitles = true;
        options.subtitleLanguages = QStringLiteral("it");
        options.setSubtitleMode(SubtitleMode::separate);
        downloads.addCandidates({video}, options);
        // The item is expected in the list as soon as addCandidates() returns; constFirst()
        // requires a list that is not empty.
        DownloadItem *item = downloads.items().constFirst();
        // This macro keeps the event loop running while it waits, which the download needs to make
        // progress, and gives up after 120 seconds. Finished does not mean successful, so the next
        // line checks for completion and prints the failure message otherwise.
        QTRY_VERIFY_WITH_TIMEOUT(item->state().isFinished(), 120000);
        QVERIFY2(item->state().is(DownloadState::completed), qPrintable(item->state().failureMessage()));

        const QFileInfo file(item->fileURL()->toLocalFile());
        // The subtitle is looked for beside the video under the same base name: for
        // "Sottotitoli.mp4" the pattern is "Sottotitoli.it.*". The last extension is left open,
        // since the test does not depend on the subtitle format.
        const QStringList subtitles =
            file.dir().entryList({file.completeBaseName() + QStringLiteral(".it.*")}, QDir::Files);
        QCOMPARE(subtitles.size(), 1);
        // The text is checked too, because a file with the right name could still be empty or hold
        // an error page.
        QVERIFY2(readFile(file.dir().filePath(subtitles.first())).contains("Ciao a tutti"), qPrintable(subtitles.first()));
    }

    // A master playlist with its sound in two languages, given directly or
    // played by a page, is offered with both audio tracks, under the
    // engine's title, never the name of one of its renditions.
    void aMasterOfTwoLanguagesOffersBoth_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        // Without a page around it, the playlist takes its title from its file name, "master".
        QTest::newRow("given directly") << "/lingue/master.m3u8" << "master";
        QTest::newRow("played by a page") << "/lingue.html" << "Due lingue";
    }

    void aMasterOfTwoLanguagesOffersBoth()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        const ExtractionResult result = analyse(path);
        QCOMPARE(result.candidates.size(), 1);
        const MediaCandidate &video = result.candidates.first();
        QCOMPARE(video.title, title);
        QCOMPARE(video.kind, MediaKind::extractor);
        QVERIFY(video.audioTracks);
        QStringList codes;
        for (const AudioTrack &track : *video.audioTracks)
            codes << track.code;
        // Sorting makes the comparison independent of the order in which the tracks are listed;
        // only the set of languages matters.
        codes.sort();
        QCOMPARE(codes, (QStringList{QStringLiteral("en"), QStringLiteral("it")}));
        QStringList heights;
        for (const MediaFormat &format : video.formats)
            heights << (format.height ? QString::number(*format.height) : format.label);
        // The two languages do not multiply the formats: each height appears once and there is a
        // single entry for sound alone. The extra parentheses keep the macro from splitting the
        // list at its commas.
        QCOMPARE(heights, (QStringList{QStringLiteral("240"), QStringLiteral("144"), QStringLiteral("Solo audio")}));
    }

    // A quality of a stream whose sound is kept apart, picked as a user
    // picks it, makes a file with picture and sound: read by the engine, read
    // from the page's code and fetched by the engine, or by FFmpeg alone.
    void aQualityIsDownloadedWithItsSound_data()
    {
        QTest::addColumn<QString>("path");
        // The kind travels as an int, so the enum needs no registration with Qt's meta-type
        // system; the test casts the candidate's kind in the same way before comparing.
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("ffmpegAlone");
        QTest::addColumn<bool>("automatic"); // no quality picked: the best is downloaded

        QTest::newRow("the engine's reading of the master")
            << "/hls/master.m3u8" << int(MediaKind::extractor) << false << false;
        QTest::newRow("the master in the page's code") << "/stream.html" << int(MediaKind::hls) << false << false;
        QTest::newRow("the master in the page's code, FFmpeg alone")
            << "/stream.html" << int(MediaKind::hls) << true << false;
        QTest::newRow("the master in the page's code, FFmpeg alone, the automatic quality")
            << "/stream.html" << int(MediaKind::hls) << true << true;
    }

    void aQualityIsDownloadedWithItsSound()
    {
        QFETCH(QString, path);
        QFETCH(int, kind);
        QFETCH(bool, ffmpegAlone);
        QFETCH(bool, automatic);
        const ExtractionResult result = analyse(path);
        QCOMPARE(result.candidates.size(), 1);
        const MediaCandidate &stream = result.candidates.first();
        QCOMPARE(int(stream.kind), kind);
        // The low quality is found by height and not by position, because the engine's list has an
        // extra audio entry that the page's list lacks. A format without height never equals 144,
        // so that entry is passed over.
        const auto low = std::find_if(stream.formats.cbegin(), stream.formats.cend(),
                                      [](const MediaFormat &format) { return format.height == 144; });
        QVERIFY(low != stream.formats.cend());
        // Only a stream read from the page's code is held to these details: two formats, and the
        // address of the separate sound stored with the picked quality, so that the download can
        // fetch both.
        if (stream.kind == MediaKind::hls) {
            QCOMPARE(stream.formats.size(), 2);
            QVERIFY2(stream.formats.first().label.startsWith(QStringLiteral("240p")), qPrintable(stream.formats.first().label));
            // If this address were missing, a download of the 144 playlist alone would have no
            // sound, and the check of the streams at the end would fail.
            QCOMPARE(low->audioURL,
                     m_server.url(QLatin1String("/hls/") + QLatin1String(TestMedia::HlsSeparateAudioPlaylist)));
        }

        // The queue's own tools: the engine and FFmpeg, or FFmpeg alone.
        const QString folder = m_dir->filePath(QStringLiteral("run-%1").arg(QTest::currentDataTag()));
        // The folder is named after the row, so every row starts without files from another one
        // and the link made below cannot already exist.
        UserDefaults defaults(folder + QStringLiteral("/settings.conf"));
        Settings::registerDefaults(defaults);
        defaults.setString(SettingsKey::destinationPath, folder + QStringLiteral("/Scaricati"));
        EngineManager::Configuration configuration = EngineManager::Configuration::standard();
        if (ffmpegAlone) {
            const QString tools = folder + QStringLiteral("/tools");
            QVERIFY(QDir().mkpath(tools));
            // The search is narrowed to a folder holding nothing but a link to FFmpeg. The folder
            // must be made first, since QFile::link() does not create it.
            QVERIFY(QFile::link(m_engine->ffmpegURL()->toLocalFile(), tools + QStringLiteral("/ffmpeg")));
            configuration.searchDirectories = {tools};
        }
        EngineManager engine(defaults, configuration);
        await(engine.refresh());
        // This proves that the arrangement works: yt-dlp must be absent in exactly the rows that
        // ask for FFmpeg alone. Otherwise those rows could pass with the engine doing the work.
        QCOMPARE(engine.ytdlpURL().has_value(), !ffmpegAlone);
        QVERIFY(engine.ffmpegURL());
        ExtractionService extraction(engine, FallbackStages::standard(engine), CookieExporter::standard());
        DownloadManager downloads(engine, extraction, defaults, CookieExporter::standard(),
                                  folder + QStringLiteral("/support"));
        // The map leads from a candidate's id to the id of the chosen format. Leaving it empty is
        // how the automatic quality is requested.
        QHash<QUuid, QString> picks;
        if (!automatic)
            picks.insert(stream.id, low->id);
        downloads.addCandidates({stream}, DownloadOptions::current(defaults), picks);
        DownloadItem *item = downloads.items().constFirst();
        QTRY_VERIFY_WITH_TIMEOUT(item->state().isFinished(), 120000);
        QVERIFY2(item->state().is(DownloadState::completed), qPrintable(item->state().failureMessage()));

        // A picked quality must come out 144 high, and the automatic one as high as the first
        // variant of the test media, so a pick that was ignored would show up as the wrong height.
        const int height = automatic ? TestMedia::HlsVariants[0].height : 144;
        // The finished file itself is examined. For the picked quality the list must be exactly
        // "audio" and "video,144"; a silent file would lack the first entry.
        QCOMPARE(TestMedia::streamsOf(item->fileURL()->toLocalFile()),
                 (QStringList{QStringLiteral("audio"), QStringLiteral("video,%1").arg(height)}));
    }
};

// The macro supplies the program's entry point. The include after it is needed because the
// Q_OBJECT class is defined in this source file, so its generated code has to be compiled here as
// well.
MIVELO_TEST_MAIN(TestPageAnalysis)
#include "tst_PageAnalysis.moc"
