#include "QueueFixture.h"

#include "download/DownloadError.h"
#include "download/StreamCopy.h"
#include "support/BareMaster.h"
#include "support/LoggingProxy.h"
#include "support/TestHttpServer.h"
#include "support/TestMain.h"
#include "support/TestMedia.h"

#include <QSignalSpy>

#include <tuple>

using QueueTest::Queue;
using QueueTest::readAll;
using namespace std::chrono_literals;

namespace {

const QUrl page(QStringLiteral("https://www.example.test/pagina"));

QJsonObject video(const QString &name, const QString &title)
{
    return {{QStringLiteral("_type"), QStringLiteral("video")},
            {QStringLiteral("id"), name},
            {QStringLiteral("title"), title},
            {QStringLiteral("webpage_url"), QStringLiteral("https://video.example.test/watch/") + name},
            {QStringLiteral("extractor_key"), QStringLiteral("Example")},
            {QStringLiteral("thumbnail"), QStringLiteral("https://video.example.test/thumb/") + name + QStringLiteral(".jpg")}};
}

QJsonObject playlist(const QStringList &names)
{
    QJsonArray entries;
    for (const QString &name : names) {
        entries.append(QJsonObject{{QStringLiteral("_type"), QStringLiteral("url")},
                                   {QStringLiteral("id"), name},
                                   {QStringLiteral("url"), QStringLiteral("https://video.example.test/watch/") + name},
                                   {QStringLiteral("title"), QStringLiteral("Puntata ") + name}});
    }
    return {{QStringLiteral("_type"), QStringLiteral("playlist")},
            {QStringLiteral("title"), QStringLiteral("Serie")},
            {QStringLiteral("extractor_key"), QStringLiteral("ExampleTab")},
            {QStringLiteral("entries"), entries}};
}

// Records every text the item's status line shows.
QStringList *recordDetails(DownloadItem *item)
{
    auto *details = new QStringList;
    QObject::connect(item, &DownloadItem::statusDetailChanged, item,
                     [item, details] { *details << item->statusDetail().value_or(QString()); });
    QObject::connect(item, &QObject::destroyed, [details] { delete details; });
    return details;
}

} // namespace

class TestDownloadSteps : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Queue> q;

    DownloadItem *addByAddress()
    {
        q->manager->addURL(page);
        return q->manager->items().constFirst();
    }

private slots:
    void init() { q = std::make_unique<Queue>(); }
    void cleanup() { q.reset(); }

    // --- Analysis ------------------------------------------------------------

    void anAddressIsAnalysedFirst()
    {
        q->useFakeEngine();
        q->setPage(video(QStringLiteral("clip"), QStringLiteral("Il concerto")));
        q->make();
        DownloadItem *item = addByAddress();
        const QStringList *details = recordDetails(item);
        QCOMPARE(item->state(), DownloadState(DownloadState::analyzing));

        QTRY_COMPARE(item->state(), DownloadState(DownloadState::completed));
        QCOMPARE(details->value(0), QStringLiteral("Ricerca dei video nella pagina…"));
        QVERIFY(details->contains(QStringLiteral("Analisi della pagina…")));
        QVERIFY(details->contains(QStringLiteral("Recupero delle informazioni dal sito…")));
        QCOMPARE(item->title(), QStringLiteral("Il concerto"));
        QVERIFY(item->candidate());
        QCOMPARE(item->thumbnailURL(), QUrl(QStringLiteral("https://video.example.test/thumb/clip.jpg")));
        QCOMPARE(item->fileURL(), QUrl::fromLocalFile(q->downloads() + QStringLiteral("/clip.mp4")));
        QCOMPARE(q->runs(), QStringList{QStringLiteral("start clip")});
    }

    // The video's picture replaces the one the item had; a video without
    // one leaves it.
    void theAnalysisKeepsAPictureTheVideoDoesNotReplace_data()
    {
        QTest::addColumn<bool>("videoHasPicture");
        QTest::addRow("video with a picture") << true;
        QTest::addRow("video without a picture") << false;
    }

    void theAnalysisKeepsAPictureTheVideoDoesNotReplace()
    {
        QFETCH(bool, videoHasPicture);
        q->useFakeEngine();
        QJsonObject document = video(QStringLiteral("clip"), QStringLiteral("Il concerto"));
        if (!videoHasPicture)
            document.remove(QStringLiteral("thumbnail"));
        q->setPage(document);
        q->touch(QStringLiteral("hold-page"));
        q->make();
        DownloadItem *item = addByAddress();
        const QUrl old(QStringLiteral("https://www.example.test/old.jpg"));
        item->setThumbnailURL(old);
        q->touch(QStringLiteral("release-page"));
        QTRY_VERIFY(item->candidate());
        QCOMPARE(item->thumbnailURL(),
                 videoHasPicture ? QUrl(QStringLiteral("https://video.example.test/thumb/clip.jpg")) : old);
    }

    void aPlaylistBecomesOneItemPerEntry()
    {
        q->useFakeEngine();
        q->hold(QStringLiteral("all"));
        q->setPage(playlist({QStringLiteral("e1"), QStringLiteral("e2"), QStringLiteral("e3")}));
        q->make();
        q->add(QStringLiteral("old"));
        QPointer<DownloadItem> analysed = addByAddress();

        QTRY_VERIFY(!analysed);
        QCOMPARE(q->titles(), (QStringList{QStringLiteral("Puntata e1"), QStringLiteral("Puntata e2"),
                                           QStringLiteral("Puntata e3"), QStringLiteral("old")}));
        for (const DownloadItem *item : q->manager->items().first(3)) {
            QVERIFY(item->candidate());
            QCOMPARE(item->sourceURL().toUrl(), item->candidate()->pageURL);
        }
        // The entries download with the queue's limit, oldest first.
        QTRY_COMPARE(q->runs().size(), 3);
        QCOMPARE(q->find(QStringLiteral("Puntata e1"))->state(), DownloadState(DownloadState::queued));
    }

    void anEmptyPlaylistFailsWithTheNoMediaMessage()
    {
        q->useFakeEngine();
        q->setPage(playlist({}));
        q->make();
        DownloadItem *item = addByAddress();
        QTRY_VERIFY(item->state().is(DownloadState::failed));
        QVERIFY2(item->state().failureMessage().startsWith(QStringLiteral("Nessun video trovato in questa pagina.")),
                 qPrintable(item->state().failureMessage()));
        QCOMPARE(q->manager->items(), QList<DownloadItem *>{item});
        // The last analysis text stays beside the message; no notice for an analysis.
        QVERIFY(item->statusDetail());
        QVERIFY(q->failedNotices().isEmpty());
    }

    void aStopDuringTheAnalysis_data()
    {
        QTest::addColumn<bool>("pause");
        QTest::newRow("pause") << true;
        QTest::newRow("cancel") << false;
    }

    void aStopDuringTheAnalysis()
    {
        QFETCH(bool, pause);
        q->useFakeEngine();
        q->touch(QStringLiteral("hold-page"));
        q->setPage(video(QStringLiteral("clip"), QStringLiteral("Il concerto")));
        q->make();
        DownloadItem *item = addByAddress();
        QTRY_COMPARE(item->statusDetail(), QStringLiteral("Analisi della pagina…"));

        q->stop(item, pause);
        QCOMPARE(item->state(), DownloadState(pause ? DownloadState::paused : DownloadState::cancelled));
        QCOMPARE(item->candidate(), std::nullopt);
        QCOMPARE(item->statusDetail(), QStringLiteral("Analisi della pagina…"));
        if (!pause)
            return;

        // A resumed item without a video is analysed from the start.
        q->release(QStringLiteral("page"));
        q->manager->resume(item);
        QCOMPARE(item->state(), DownloadState(DownloadState::analyzing));
        QTRY_COMPARE(item->state(), DownloadState(DownloadState::completed));
        QCOMPARE(item->title(), QStringLiteral("Il concerto"));
    }

    // --- Download -------------------------------------------------------------

    void aFailedDownload()
    {
        q->useFakeEngine();
        q->touch(QStringLiteral("fail-clip"));
        q->make();
        DownloadItem *item = q->add(QStringLiteral("clip"));
        QTRY_VERIFY(item->state().is(DownloadState::failed));
        QVERIFY2(item->state().failureMessage().contains(QStringLiteral("boom")),
                 qPrintable(item->state().failureMessage()));
        QCOMPARE(q->failedNotices(), QStringList{QStringLiteral("clip")});
        QVERIFY(q->completedNotices().isEmpty());
        QTRY_VERIFY(!q->manager->hasTask(item));
        QVERIFY(!QFileInfo::exists(q->tempFolder(item)));
        // The run is in the item's log.
        QVERIFY(readAll(item->logURL().toLocalFile()).contains("boom"));
    }

    // A notice names the item by its title, and a title that is an address
    // shows no user part.
    void aNoticeShowsNoUserPart()
    {
        q->useFakeEngine();
        q->touch(QStringLiteral("fail-clip"));
        q->make();
        MediaCandidate candidate = Queue::candidate(QStringLiteral("clip"));
        candidate.title = QStringLiteral("https://mario:segreto@video.example.test/clip");
        q->manager->addCandidates({candidate}, q->options());
        DownloadItem *item = q->manager->items().constFirst();
        QTRY_VERIFY(item->state().is(DownloadState::failed));
        QCOMPARE(q->failedNotices(), QStringList{QStringLiteral("https://***@video.example.test/clip")});
    }

    void aMissingTool_data()
    {
        QTest::addColumn<int>("kind");
        // Where the sound a master keeps apart is named: "formats", a
        // variant of the candidate's formats; "master", only the master's
        // text, which nothing read before the download; empty: nowhere.
        QTest::addColumn<QString>("soundApart");
        QTest::addColumn<bool>("engine");
        QTest::addColumn<QString>("message");
        const DownloadError missingEngine = DownloadError::missingTool(QStringLiteral("Il motore di download"));
        const QString mergeMissing = DownloadError::mergeComponentMissing().description();
        QTest::newRow("no engine") << int(MediaKind::hls) << QString() << false << missingEngine.description();
        QTest::newRow("no FFmpeg to merge") << int(MediaKind::dash) << QString() << true << mergeMissing;
        QTest::newRow("no FFmpeg to join a master's sound kept apart")
            << int(MediaKind::hls) << QStringLiteral("formats") << true << mergeMissing;
        QTest::newRow("no FFmpeg to join the sound of a master nothing read")
            << int(MediaKind::hls) << QStringLiteral("master") << true << mergeMissing;
    }

    void aMissingTool()
    {
        QFETCH(int, kind);
        QFETCH(QString, soundApart);
        QFETCH(bool, engine);
        QFETCH(QString, message);
        if (engine) {
            q->useFakeEngine();
            q->engine->setFfmpegURL(std::nullopt);
        }
        q->make();
        MediaCandidate candidate = Queue::candidate(QStringLiteral("clip"), MediaKind(kind));
        TestSupport::TestHttpServer server;
        if (soundApart == u"master") {
            // The variants name the audio group of a rendition with a
            // playlist of its own, and declare no CODECS.
            const QByteArray master = TestSupport::twoVariantMaster(
                QStringLiteral("#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"Italiano\",LANGUAGE=\"it\","
                               "DEFAULT=YES,AUTOSELECT=YES,URI=\"a/index.m3u8\"\n"),
                QStringLiteral("aud"), QStringLiteral("aud"));
            server.route(QStringLiteral("/media/master.m3u8"),
                         TestSupport::HttpResponse::bytes(master, "application/vnd.apple.mpegurl"));
            candidate.mediaURL = server.url(QStringLiteral("/media/master.m3u8"));
            candidate.pageURL = server.url(QStringLiteral("/watch/clip"));
        } else if (soundApart == u"formats") {
            MediaFormat variant;
            variant.id = QStringLiteral("https://video.example.test/media/v0.m3u8");
            variant.url = QUrl(variant.id);
            variant.height = 240;
            variant.hasVideo = true;
            variant.hasAudio = true;
            variant.audioURL = QUrl(QStringLiteral("https://video.example.test/media/a.m3u8"));
            candidate.formats = {variant};
        }
        q->manager->addCandidates({candidate}, q->options());
        DownloadItem *item = q->manager->items().constFirst();
        QTRY_VERIFY(item->state().is(DownloadState::failed));
        QCOMPARE(item->state().failureMessage(), message);
        QCOMPARE(q->failedNotices().size(), 1);
        QVERIFY(q->runs().isEmpty());
        if (engine) {
            // The tools are looked up again afterwards (none is found here).
            QTRY_COMPARE(q->engine->ytdlpStatus(), EngineManager::Status(EngineManager::Status::missing));
        }
    }

    void withoutMergingOnlyStreamsThatNeedNoFFmpegRun()
    {
        q->useFakeEngine();
        q->engine->setFfmpegURL(std::nullopt);
        q->make();
        DownloadItem *stream = q->add(QStringLiteral("stream"), MediaKind::hls);
        DownloadOptions audio = q->options();
        audio.quality = QualityPreset::audioOnly;
        q->manager->addCandidates({Queue::candidate(QStringLiteral("song"))}, audio);
        DownloadItem *song = q->manager->items().constFirst();
        QTRY_COMPARE(stream->state(), DownloadState(DownloadState::completed));
        QTRY_COMPARE(song->state(), DownloadState(DownloadState::completed));
    }

    void aStreamAddressChosenAsFormatIsFetched_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("fetched");
        QTest::newRow("address") << QStringLiteral("https://cdn.example.test/variant/hi") << QStringLiteral("hi");
        QTest::newRow("identifier") << QStringLiteral("720") << QStringLiteral("clip");
        QTest::newRow("other scheme") << QStringLiteral("ftp://cdn.example.test/variant/hi") << QStringLiteral("clip");
    }

    void aStreamAddressChosenAsFormatIsFetched()
    {
        QFETCH(QString, format);
        QFETCH(QString, fetched);
        q->useFakeEngine();
        q->make();
        const MediaCandidate candidate = Queue::candidate(QStringLiteral("clip"), MediaKind::hls);
        q->manager->addCandidates({candidate}, q->options(), {{candidate.id, format}});
        DownloadItem *item = q->manager->items().constFirst();
        QTRY_COMPARE(item->state(), DownloadState(DownloadState::completed));
        QCOMPARE(q->runs().value(0), QStringLiteral("start ") + fetched);
        // The item keeps its own choice.
        QCOMPARE(item->options().formatID, format);
        QCOMPARE(item->candidate()->mediaURL, candidate.mediaURL);
    }

    void theChosenNameNamesTheFile()
    {
        q->useFakeEngine();
        q->make();
        const MediaCandidate candidate = Queue::candidate(QStringLiteral("clip"));
        q->manager->addCandidates({candidate}, q->options(), {}, {{candidate.id, QStringLiteral("Mio: video")}});
        DownloadItem *item = q->manager->items().constFirst();
        q->touch(QStringLiteral("subs-clip"));
        QTRY_COMPARE(item->state(), DownloadState(DownloadState::completed));
        QCOMPARE(item->fileURL(), QUrl::fromLocalFile(q->downloads() + QStringLiteral("/Mio video.mp4")));
        QVERIFY(QFileInfo::exists(q->downloads() + QStringLiteral("/Mio video.en.srt")));
        QCOMPARE(item->title(), QStringLiteral("Mio: video"));
    }

    void aPageVideoTakesItsFileName()
    {
        q->useFakeEngine();
        q->make();
        MediaCandidate candidate = Queue::candidate(QStringLiteral("clip"));
        candidate.origin = MediaOrigin::html;
        candidate.title = QStringLiteral("Lettore video");
        q->manager->addCandidates({candidate}, q->options());
        DownloadItem *item = q->manager->items().constFirst();
        QTRY_COMPARE(item->state(), DownloadState(DownloadState::completed));
        QCOMPARE(item->title(), QStringLiteral("clip"));
    }

    // A file placed beside another of its name gets a number (" (2)"): a
    // detail of the placement, never part of the row's title, whichever way
    // fetched it.
    void aPlacementNumberStaysOutOfTheTitle_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("origin");
        QTest::addColumn<QString>("title"); // the candidate's
        QTest::addColumn<QString>("expected"); // the row's, once completed
        QTest::newRow("a file, by the direct downloader")
            << int(MediaKind::direct) << int(MediaOrigin::html) << "clip" << "clip";
        QTest::newRow("a stream picked in the browser, by the engine")
            << int(MediaKind::extractor) << int(MediaOrigin::browser) << "clip" << "clip";
        QTest::newRow("a page's player, named by the engine")
            << int(MediaKind::extractor) << int(MediaOrigin::html) << "Lettore video" << "clip";
    }

    void aPlacementNumberStaysOutOfTheTitle()
    {
        QFETCH(int, kind);
        QFETCH(int, origin);
        QFETCH(QString, title);
        QFETCH(QString, expected);
        TestSupport::TestHttpServer server;
        server.route(QStringLiteral("/media/clip"), TestSupport::HttpResponse::bytes("data-clip", "video/mp4"));
        if (MediaKind(kind) != MediaKind::direct)
            q->useFakeEngine();
        q->make();
        TestSupport::writeFile(q->downloads() + QStringLiteral("/clip.mp4"), "un altro video");
        MediaCandidate candidate = Queue::candidate(QStringLiteral("clip"), MediaKind(kind));
        candidate.origin = MediaOrigin(origin);
        candidate.title = title;
        if (MediaKind(kind) == MediaKind::direct) {
            candidate.mediaURL = server.url(QStringLiteral("/media/clip"));
            candidate.fileExtension = QStringLiteral("mp4");
        }
        q->manager->addCandidates({candidate}, q->options());
        DownloadItem *item = q->manager->items().constFirst();
        QTRY_COMPARE(item->state(), DownloadState(DownloadState::completed));
        QCOMPARE(item->fileURL(), QUrl::fromLocalFile(q->downloads() + QStringLiteral("/clip (2).mp4")));
        QCOMPARE(readAll(item->fileURL()->toLocalFile()), QByteArray("data-clip"));
        QCOMPARE(item->title(), expected);
    }

    void aDirectFileIsFetchedWithoutTheEngine()
    {
        TestSupport::TestHttpServer server;
        server.route(QStringLiteral("/media/clip.mp4"), TestSupport::HttpResponse::bytes(QByteArray(5000, 'v'), "video/mp4"));
        q->make();
        MediaCandidate candidate = Queue::candidate(QStringLiteral("clip"), MediaKind::direct);
        candidate.mediaURL = server.url(QStringLiteral("/media/clip.mp4"));
        candidate.fileExtension = QStringLiteral("mp4");
        q->cookies->enabled = true;
        q->manager->addCandidates({candidate}, q->options());
        DownloadItem *item = q->manager->items().constFirst();
        const QStringList *details = recordDetails(item);
        QTRY_COMPARE(item->state(), DownloadState(DownloadState::completed));
        QCOMPARE(details->value(0), QStringLiteral("Connessione…"));
        QVERIFY(item->fileURL());
        QCOMPARE(readAll(item->fileURL()->toLocalFile()), QByteArray(5000, 'v'));
        QCOMPARE(item->totalBytes(), 5000);
        // No cookies are asked for a plain file.
        QVERIFY(q->cookies->files.isEmpty());
    }

    // A plain file fetched without the engine is saved with what came equal
    // to its size. A speed limit in the queue's settings holds the transfer
    // also without the engine: by every figure the item shows, no more than
    // a quarter of a second of the limit and its share of the time since
    // the item was queued came (a figure is made before it is seen here).
    void aDirectFileIsStoredWhole_data()
    {
        QTest::addColumn<double>("limit"); // MB/s; 0: none
        QTest::newRow("no limit") << 0.0;
        QTest::newRow("a limit, no engine") << 0.25;
    }

    void aDirectFileIsStoredWhole()
    {
        QFETCH(double, limit);
        const qint64 size = 768 << 10;
        const QString source = TestSupport::TestMedia::patternFile(size);
        QVERIFY(!source.isEmpty());
        TestSupport::TestHttpServer server;
        server.route(QStringLiteral("/media/whole.mp4"), TestSupport::HttpResponse::file(source, "video/mp4"));
        if (limit > 0) {
            q->defaults->setBoolean(SettingsKey::speedLimitEnabled, true);
            q->defaults->setReal(SettingsKey::speedLimitMB, limit);
        }
        q->make();
        MediaCandidate candidate = Queue::candidate(QStringLiteral("whole"), MediaKind::direct);
        candidate.mediaURL = server.url(QStringLiteral("/media/whole.mp4"));
        candidate.fileExtension = QStringLiteral("mp4");
        QElapsedTimer clock;
        clock.start();
        q->manager->addCandidates({candidate}, q->options());
        DownloadItem *item = q->manager->items().constFirst();
        QList<std::pair<qint64, qint64>> seen; // milliseconds since queued, bytes
        // The item outlives this function; what it calls here does not.
        QObject watching;
        QObject::connect(item, &DownloadItem::downloadedBytesChanged, &watching,
                         [&] { seen.append(std::pair(clock.elapsed(), item->downloadedBytes())); });
        QTRY_COMPARE_WITH_TIMEOUT(item->state(), DownloadState(DownloadState::completed), 30000);
        QVERIFY(readAll(item->fileURL()->toLocalFile()) == readAll(source));
        QCOMPARE(item->downloadedBytes(), size);
        QCOMPARE(item->totalBytes(), std::optional<qint64>(size));
        const auto savedWhole = [this, size] {
            const QList<DownloadItem::Record> records = DownloadListStore({}, q->support()).load();
            return records.size() == 1 && records[0].downloadedBytes == size && records[0].totalBytes == size;
        };
        QTRY_VERIFY(savedWhole());
        if (limit > 0) {
            const qint64 rate = qint64(limit * 1024) * 1024;
            QVERIFY2(seen.size() >= 5, QByteArray::number(seen.size()));
            for (const auto &[milliseconds, bytes] : std::as_const(seen)) {
                const qint64 allowed = rate / 4 + rate * (milliseconds + 1) / 1000;
                QVERIFY2(bytes <= allowed, QStringLiteral("%1 bytes after %2 ms, %3 allowed")
                                               .arg(bytes).arg(milliseconds).arg(allowed).toUtf8());
            }
        }
    }

    // Without the engine a plain file comes through the proxy of the
    // queue's own settings, as the engine would get it.
    void aDirectFileWithoutTheEngineTakesTheQueuesProxy()
    {
        TestSupport::TestHttpServer server;
        server.route(QStringLiteral("/media/clip.mp4"), TestSupport::HttpResponse::bytes(QByteArray(5000, 'v'), "video/mp4"));
        TestSupport::LoggingProxy proxy;
        q->defaults->setString(SettingsKey::proxy, proxy.address());
        q->make();
        MediaCandidate candidate = Queue::candidate(QStringLiteral("clip"), MediaKind::direct);
        candidate.mediaURL = server.url(QStringLiteral("/media/clip.mp4"));
        candidate.fileExtension = QStringLiteral("mp4");
        q->manager->addCandidates({candidate}, q->options());
        DownloadItem *item = q->manager->items().constFirst();
        QTRY_COMPARE(item->state(), DownloadState(DownloadState::completed));
        QCOMPARE(readAll(item->fileURL()->toLocalFile()), QByteArray(5000, 'v'));
        QCOMPARE(proxy.forwardedPaths(), QList<QByteArray>{"/media/clip.mp4"});
        QCOMPARE(server.requests().size(), 1);
    }

    // Without the engine, FFmpeg copies a stream with the speed limit and
    // the proxy of the queue's own settings: the proxy as its
    // "-http_proxy", or, under a limit, the relay that holds it to the
    // limit; the copy reads the stream's playlist the same way. (FFmpeg here
    // is a stand-in that records its arguments and writes its output file.)
    void aStreamCopyTakesTheQueuesNetworkSettings_data()
    {
        QTest::addColumn<QString>("proxy"); // "%1": the proxy's port
        QTest::addColumn<double>("limit"); // MB/s; 0: none
        QTest::addColumn<QString>("expected"); // FFmpeg's proxy; "relay": the relay's; null: none
        QTest::newRow("neither") << QString() << 0.0 << QString();
        QTest::newRow("a proxy") << QStringLiteral(" 127.0.0.1:%1 ") << 0.0 << QStringLiteral("http://127.0.0.1:%1");
        QTest::newRow("a limit") << QString() << 2.0 << QStringLiteral("relay");
        QTest::newRow("both") << QStringLiteral("http://127.0.0.1:%1") << 2.0 << QStringLiteral("relay");
    }

    void aStreamCopyTakesTheQueuesNetworkSettings()
    {
        QFETCH(QString, proxy);
        QFETCH(double, limit);
        QFETCH(QString, expected);
        TestSupport::TestHttpServer server;
        const QString playlist = QStringLiteral("#EXTM3U\n#EXTINF:1,\nsegment0.ts\n#EXT-X-ENDLIST\n");
        server.route(QStringLiteral("/media/stream.m3u8"),
                     TestSupport::HttpResponse::text(playlist, "application/vnd.apple.mpegurl"));
        TestSupport::LoggingProxy proxyServer;
        const QString port = QString::number(proxyServer.port());
        const QString arguments = q->path(QStringLiteral("ffmpeg-arguments"));
        const QString ffmpeg = TestSupport::FakeTool(q->path(QStringLiteral("tools/ffmpeg")))
                                   .recordArguments(arguments)
                                   .shell(QStringLiteral("for a; do last=\"$a\"; done; printf copy > \"$last\""))
                                   .write();
        q->engine->setYtdlpStatus(EngineManager::Status::missing);
        q->engine->setFfmpegURL(QUrl::fromLocalFile(ffmpeg));
        q->defaults->setString(SettingsKey::proxy, proxy.isEmpty() ? QString() : proxy.arg(port));
        q->defaults->setBoolean(SettingsKey::speedLimitEnabled, limit > 0);
        q->defaults->setReal(SettingsKey::speedLimitMB, limit);
        q->make();
        MediaCandidate candidate = Queue::candidate(QStringLiteral("stream"), MediaKind::hls);
        candidate.mediaURL = server.url(QStringLiteral("/media/stream.m3u8"));
        q->manager->addCandidates({candidate}, q->options());
        DownloadItem *item = q->manager->items().constFirst();
        QTRY_COMPARE(item->state(), DownloadState(DownloadState::completed));
        const QStringList given = TestSupport::FakeTool::recordedArguments(arguments);
        const qsizetype at = given.indexOf(QStringLiteral("-http_proxy"));
        if (expected.isNull()) {
            QCOMPARE(at, -1);
        } else if (expected == u"relay") {
            QVERIFY(at >= 0);
            const QUrl relay(given.value(at + 1));
            QCOMPARE(relay.host(), QStringLiteral("127.0.0.1"));
            QVERIFY(relay.port() != proxyServer.port());
            QVERIFY(!relay.password().isEmpty());
        } else {
            QCOMPARE(given.value(at + 1), expected.arg(port));
        }
        QCOMPARE(server.requestsFor("/media/stream.m3u8").size(), 1);
        QCOMPARE(proxyServer.forwardedPaths(),
                 proxy.isEmpty() ? QList<QByteArray>() : QList<QByteArray>{"/media/stream.m3u8"});
    }

    // A proxy FFmpeg cannot use fails a stream copy with a message that
    // says so, before FFmpeg runs: it would connect around the proxy.
    void aProxyFFmpegCannotUseFailsTheStreamCopy()
    {
        const QString arguments = q->path(QStringLiteral("ffmpeg-arguments"));
        const QString ffmpeg =
            TestSupport::FakeTool(q->path(QStringLiteral("tools/ffmpeg"))).recordArguments(arguments).write();
        q->engine->setYtdlpStatus(EngineManager::Status::missing);
        q->engine->setFfmpegURL(QUrl::fromLocalFile(ffmpeg));
        q->defaults->setString(SettingsKey::proxy, QStringLiteral("socks5://127.0.0.1:1080"));
        q->make();
        DownloadItem *item = q->add(QStringLiteral("stream"), MediaKind::hls);
        QTRY_VERIFY(item->state().is(DownloadState::failed));
        QCOMPARE(item->state().failureMessage(), StreamCopy::unusableProxyMessage());
        QCOMPARE(q->failedNotices(), QStringList{QStringLiteral("stream")});
        QVERIFY(!QFile::exists(arguments));
    }

    // "Solo audio" for a plain media file: the engine fetches it and FFmpeg
    // keeps its sound; the file itself never comes down in its place.
    void anAudioOnlyPlainFileGoesThroughTheEngine()
    {
        TestSupport::TestHttpServer server;
        server.route(QStringLiteral("/media/clip"), TestSupport::HttpResponse::bytes(QByteArray(5000, 'v'), "video/mp4"));
        q->useFakeEngine();
        q->make();
        MediaCandidate candidate = Queue::candidate(QStringLiteral("clip"), MediaKind::direct);
        candidate.mediaURL = server.url(QStringLiteral("/media/clip"));
        DownloadOptions options = q->options();
        options.quality = QualityPreset::audioOnly;
        q->manager->addCandidates({candidate}, options);
        DownloadItem *item = q->manager->items().constFirst();
        QTRY_COMPARE(item->state(), DownloadState(DownloadState::completed));
        QCOMPARE(q->runs(), QStringList{QStringLiteral("start clip")});
        QVERIFY(server.requestsFor("/media/clip").isEmpty());
    }

    // Without the engine or FFmpeg the sound cannot be taken out: the item
    // fails with the missing component named, and no video comes down.
    void anAudioOnlyPlainFileNeedsTheTools_data()
    {
        QTest::addColumn<bool>("engine");
        QTest::addColumn<QString>("message");
        QTest::newRow("no engine") << false << "Il motore di download non è disponibile.";
        QTest::newRow("no FFmpeg") << true << "serve il componente di Mivelo che unisce video e audio";
    }

    void anAudioOnlyPlainFileNeedsTheTools()
    {
        QFETCH(bool, engine);
        QFETCH(QString, message);
        TestSupport::TestHttpServer server;
        server.route(QStringLiteral("/media/clip.mp4"), TestSupport::HttpResponse::bytes(QByteArray(5000, 'v'), "video/mp4"));
        if (engine) {
            q->useFakeEngine();
            q->engine->setFfmpegURL(std::nullopt);
        }
        q->make();
        MediaCandidate candidate = Queue::candidate(QStringLiteral("clip"), MediaKind::direct);
        candidate.mediaURL = server.url(QStringLiteral("/media/clip.mp4"));
        candidate.fileExtension = QStringLiteral("mp4");
        DownloadOptions options = q->options();
        options.quality = QualityPreset::audioOnly;
        q->manager->addCandidates({candidate}, options);
        DownloadItem *item = q->manager->items().constFirst();
        QTRY_VERIFY(item->state().isFinished());
        QVERIFY(item->state().is(DownloadState::failed));
        QVERIFY2(item->state().failureMessage().contains(message), qPrintable(item->state().failureMessage()));
        QVERIFY(server.requestsFor("/media/clip.mp4").isEmpty());
        QVERIFY(q->runs().isEmpty());
    }

    // A page's video in several files: the file chosen, else the tallest the
    // quality setting allows.
    void aFileOfSeveralIsChosen_data()
    {
        QTest::addColumn<QString>("format"); // null: none chosen
        QTest::addColumn<int>("quality");
        QTest::addColumn<QByteArray>("fetched");

        QTest::newRow("chosen") << "/v/360.webm" << int(QualityPreset::best) << QByteArray(300, 'l');
        QTest::newRow("the best") << QString() << int(QualityPreset::best) << QByteArray(700, 'h');
        QTest::newRow("at most 480 lines") << QString() << int(QualityPreset::p480) << QByteArray(300, 'l');
    }

    void aFileOfSeveralIsChosen()
    {
        QFETCH(QString, format);
        QFETCH(int, quality);
        QFETCH(QByteArray, fetched);
        TestSupport::TestHttpServer server;
        server.route(QStringLiteral("/v/720.mp4"), TestSupport::HttpResponse::bytes(QByteArray(700, 'h'), "video/mp4"));
        server.route(QStringLiteral("/v/360.webm"), TestSupport::HttpResponse::bytes(QByteArray(300, 'l'), "video/webm"));
        q->make();
        MediaCandidate candidate = Queue::candidate(QStringLiteral("clip"), MediaKind::direct);
        candidate.mediaURL = server.url(QStringLiteral("/v/720.mp4"));
        candidate.fileExtension = QStringLiteral("mp4");
        for (const auto &[path, height, ext] : {std::tuple(QStringLiteral("/v/720.mp4"), 720, QStringLiteral("mp4")),
                                                 std::tuple(QStringLiteral("/v/360.webm"), 360, QStringLiteral("webm"))}) {
            MediaFormat file;
            file.id = server.urlText(path);
            file.url = server.url(path);
            file.height = height;
            file.ext = ext;
            candidate.formats << file;
        }
        DownloadOptions options = q->options();
        options.quality = QualityPreset(quality);
        QHash<QUuid, QString> formats;
        if (!format.isNull())
            formats.insert(candidate.id, server.urlText(format));
        q->manager->addCandidates({candidate}, options, formats);
        DownloadItem *item = q->manager->items().constFirst();
        QTRY_COMPARE(item->state(), DownloadState(DownloadState::completed));
        QCOMPARE(readAll(item->fileURL()->toLocalFile()), fetched);
        QCOMPARE(QFileInfo(item->fileURL()->toLocalFile()).suffix(), fetched.startsWith('h') ? "mp4" : "webm");
    }

    void aSpeedLimitSendsADirectFileThroughTheEngine()
    {
        q->useFakeEngine();
        q->defaults->setBoolean(SettingsKey::speedLimitEnabled, true);
        q->defaults->setReal(SettingsKey::speedLimitMB, 2.0);
        q->make();
        DownloadItem *item = q->add(QStringLiteral("clip"), MediaKind::direct);
        QTRY_COMPARE(item->state(), DownloadState(DownloadState::completed));
        QCOMPARE(q->runs(), QStringList{QStringLiteral("start clip")});
    }

    void aRefusalWithCookiesIsTriedAgainWithout()
    {
        q->useFakeEngine();
        q->touch(QStringLiteral("forbid-clip"));
        q->cookies->enabled = true;
        q->make();
        DownloadItem *item = q->add(QStringLiteral("clip"));
        const QStringList *details = recordDetails(item);
        QTRY_COMPARE(item->state(), DownloadState(DownloadState::completed));
        QVERIFY(details->contains(QStringLiteral("Accesso negato: nuovo tentativo senza i cookie del browser…")));
        QCOMPARE(q->runs(), (QStringList{QStringLiteral("start clip"), QStringLiteral("start clip")}));
        QCOMPARE(q->cookies->files.size(), 1);
        QVERIFY(!QFileInfo::exists(q->cookies->files.constFirst()));
    }

    void aStopWhileTheStepWaitsIsHonouredBeforeTheDownload_data()
    {
        QTest::addColumn<bool>("pause");
        QTest::addColumn<bool>("atOnce");
        QTest::newRow("pause before the step begins") << true << true;
        QTest::newRow("cancel before the step begins") << false << true;
        QTest::newRow("pause during the cookie export") << true << false;
        QTest::newRow("cancel during the cookie export") << false << false;
    }

    void aStopWhileTheStepWaitsIsHonouredBeforeTheDownload()
    {
        QFETCH(bool, pause);
        QFETCH(bool, atOnce);
        q->useFakeEngine();
        q->cookies->enabled = true;
        q->cookies->delay = 200ms;
        q->make();
        DownloadItem *item = q->add(QStringLiteral("clip"));
        item->setDownloadedBytes(100); // a resumed download with a working folder
        const QString temp = q->tempFolder(item);
        QDir().mkpath(temp + QStringLiteral("/parts"));
        if (!atOnce)
            QTRY_COMPARE(item->statusDetail(), QStringLiteral("Ripresa…"));

        q->stop(item, pause);
        QCOMPARE(item->state(), DownloadState(pause ? DownloadState::paused : DownloadState::cancelled));
        QVERIFY(!q->manager->isPauseRequested(item));
        // Nothing of the download began: no engine run, no log entry, no
        // destination folder, and no cookies at all for a stop before the step.
        QVERIFY(q->runs().isEmpty());
        QVERIFY(!QFileInfo::exists(item->logURL().toLocalFile()));
        QVERIFY(!QFileInfo::exists(q->downloads()));
        QCOMPARE(q->cookies->files.isEmpty(), atOnce);
        QCOMPARE(QFileInfo::exists(temp), pause);
        QCOMPARE(item->downloadedBytes(), 100);
        for (const QString &file : q->cookies->files)
            QVERIFY(!QFileInfo::exists(file));
        QVERIFY(q->failedNotices().isEmpty() && q->completedNotices().isEmpty());
    }

    void aDestinationFolderThatCannotBeMadeFailsTheItem()
    {
        q->useFakeEngine();
        DownloadManager &manager = q->make();
        QFile blocker(q->path(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString folder = q->path(QStringLiteral("blocker/inside"));
        const MediaCandidate clip = Queue::candidate(QStringLiteral("clip"));
        manager.addCandidates({clip}, DownloadOptions::current(*q->defaults), {}, {},
                              {{clip.id, QUrl::fromLocalFile(folder)}});
        DownloadItem *item = manager.items().constFirst();
        QTRY_VERIFY(item->state().is(DownloadState::failed));
        const QString message = item->state().failureMessage();
        QVERIFY2(message.startsWith(QStringLiteral("Impossibile creare la cartella «") + folder), qPrintable(message));
        QVERIFY(q->runs().isEmpty()); // the engine never ran
        QVERIFY(!QFileInfo::exists(folder));
    }

    void aPauseAtTheVeryEndNeverLeavesACompletedItemPaused()
    {
        // The pause comes at the moment the file is placed: too late to stop
        // the download, so the item completes, and the request does not
        // linger to turn a later stop into a pause.
        q->useFakeEngine();
        q->make();
        DownloadItem *item = q->add(QStringLiteral("clip"));
        bool placed = false;
        bool requested = false;
        // The item outlives this function; what it calls here does not.
        QObject watching;
        connect(item, &DownloadItem::fileURLChanged, &watching, [&] {
            if (item->fileURL() && !placed) {
                placed = true;
                q->manager->pause(item);
                requested = q->manager->isPauseRequested(item);
            }
        });
        QTRY_VERIFY(!q->manager->hasTask(item));
        QVERIFY(placed);
        QVERIFY(requested); // the pause reached the running step
        QCOMPARE(item->state(), DownloadState(DownloadState::completed));
        QVERIFY(!q->manager->isPauseRequested(item));
        QVERIFY(QFileInfo::exists(q->downloads() + QStringLiteral("/clip.mp4")));
    }

    void quittingLeavesTheItemAsItIs()
    {
        q->cookies->enabled = true;
        DownloadItem *item = q->startHeld(QStringLiteral("clip"));
        QVERIFY(item);
        q->manager->setTerminating();
        q->manager->save();
        ProcessRunner::terminateAll(0.5);
        QTRY_VERIFY(!q->manager->hasTask(item));
        QCOMPARE(item->state(), DownloadState(DownloadState::downloading));
        QVERIFY(QFileInfo::exists(q->tempFolder(item) + QStringLiteral("/parts/partial-clip")));
        QVERIFY(!QFileInfo::exists(q->cookies->files.value(0)));
        QVERIFY(q->failedNotices().isEmpty());
    }
};

MIVELO_TEST_MAIN(TestDownloadSteps)
#include "tst_DownloadSteps.moc"
