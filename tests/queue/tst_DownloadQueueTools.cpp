// test-options: integration timeout=600

#include "QueueFixture.h"

#include "analysis/ExtractionService.h"
#include "analysis/CookieExporter.h"
#include "model/Settings.h"
#include "platform/UserDefaults.h"
#include "queue/DownloadManager.h"
#include "support/Files.h"
#include "support/RunProcess.h"
#include "support/TestHttpServer.h"
#include "support/TestMain.h"
#include "support/TestMedia.h"
#include "support/WebPages.h"
#include "tools/EngineManager.h"

#include <QDirIterator>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>
#include <memory>
#include <unistd.h>

using namespace TestSupport;
using namespace std::chrono_literals;

namespace {

// The test's own executable hosts a queue in a child process when these are set.
constexpr const char *childSupportVariable = "MIVELO_QUEUE_CHILD_SUPPORT";
constexpr const char *childSettingsVariable = "MIVELO_QUEUE_CHILD_SETTINGS";
constexpr const char *childPageVariable = "MIVELO_QUEUE_CHILD_PAGE";

constexpr qint64 stallOffset = 80'000;
constexpr int toolTimeout = 60'000;

QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

// The engine's partial files of every working folder.
QStringList partialFiles(const QString &support)
{
    QStringList files;
    QDirIterator it(support + QStringLiteral("/Temp"), {QStringLiteral("*.part")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

// The real tools, a queue and what it needs, on the given folders.
struct RealQueue
{
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<EngineManager> engine;
    std::unique_ptr<ExtractionService> extraction;
    std::unique_ptr<DownloadManager> manager;

    RealQueue(const QString &settings, const QString &support)
    {
        defaults = std::make_unique<UserDefaults>(settings);
        Settings::registerDefaults(*defaults);
        engine = std::make_unique<EngineManager>(*defaults, EngineManager::Configuration::standard());
        extraction = std::make_unique<ExtractionService>(*engine);
        manager = std::make_unique<DownloadManager>(*engine, *extraction, *defaults, CookieExporter::standard(), support);
    }
};

} // namespace

class TestDownloadQueueTools : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TestHttpServer> m_server;
    std::unique_ptr<QProcess> m_child;
    QString m_media;

    QString path(const QString &name) const { return m_dir->filePath(name); }
    QString settings() const { return path(QStringLiteral("settings.conf")); }
    QString downloads() const { return path(QStringLiteral("downloads")); }

    static bool isChild() { return qEnvironmentVariableIsSet(childSupportVariable); }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_server = std::make_unique<TestHttpServer>();
        m_media = TestMedia::h264Mp4();
        QVERIFY(!m_media.isEmpty());
        m_server->route(QStringLiteral("/page"),
                        HttpResponse::html(QStringLiteral("<!doctype html><html><head><title>Il concerto</title></head>"
                                                          "<body><video src=\"/media/clip.mp4\" controls></video>"
                                                          "</body></html>")));
        m_server->route(QStringLiteral("/media/clip.mp4"), HttpResponse::file(m_media));

        UserDefaults defaults(settings());
        defaults.setString(SettingsKey::destinationPath, downloads());
    }

    void cleanup()
    {
        if (m_child && m_child->state() != QProcess::NotRunning) {
            ::kill(-pid_t(m_child->processId()), SIGKILL);
            m_child->waitForFinished();
        }
        m_child.reset();
        m_server.reset();
        m_dir.reset();
    }

    void aPageIsAnalysedAndDownloaded()
    {
        if (isChild())
            QSKIP("hosting a queue");
        RealQueue real(settings(), path(QStringLiteral("support")));
        real.manager->addURL(m_server->url(QStringLiteral("/page")));
        DownloadItem *item = real.manager->items().constFirst();

        QTRY_VERIFY_WITH_TIMEOUT(item->state().isFinished(), toolTimeout);
        QVERIFY2(item->state().is(DownloadState::completed), qPrintable(item->state().failureMessage()));
        QVERIFY(item->candidate());
        QVERIFY(item->fileURL());
        const QFileInfo file(item->fileURL()->toLocalFile());
        QCOMPARE(file.absolutePath(), downloads());
        QVERIFY(file.size() > 0);
        QCOMPARE(item->totalBytes(), file.size());
        QCOMPARE(item->fraction(), 1.0);
        QVERIFY(partialFiles(path(QStringLiteral("support"))).isEmpty());
        QVERIFY(!QFileInfo::exists(real.manager->tempDirectory(item).toLocalFile()));
    }

    // A page whose one player the engine reads as the first of its page
    // (it names it "<title> (1)"): analysed and downloaded, the file takes
    // the title its row shows, and a number only when a file of that name
    // is already in the folder. Its subtitles follow the same name.
    void aPageVideoTakesTheTitleItsRowShows_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<bool>("subtitles");
        QTest::addColumn<QString>("placed");
        QTest::addColumn<QStringList>("files");

        const QString stream = QStringLiteral("<video controls><source src=\"/hls/master.m3u8\" "
                                              "type=\"application/x-mpegURL\"></video>");
        const QString lesson = QStringLiteral("<video src=\"/media/clip.mp4\" controls><track kind=\"subtitles\" "
                                              "srclang=\"it\" src=\"/it.vtt\"></video>");
        QTest::newRow("stream") << stream << QStringLiteral("Pagina HLS") << false << false
                                << QStringLiteral("Pagina HLS.mp4") << QStringList{QStringLiteral("Pagina HLS.mp4")};
        QTest::newRow("stream, its name taken")
            << stream << QStringLiteral("Pagina HLS") << true << false << QStringLiteral("Pagina HLS (2).mp4")
            << QStringList{QStringLiteral("Pagina HLS (2).mp4"), QStringLiteral("Pagina HLS.mp4")};
        QTest::newRow("file with subtitles")
            << lesson << QStringLiteral("Lezione con sottotitoli") << false << true
            << QStringLiteral("Lezione con sottotitoli.mp4")
            << QStringList{QStringLiteral("Lezione con sottotitoli.it.srt"), QStringLiteral("Lezione con sottotitoli.mp4")};
    }

    void aPageVideoTakesTheTitleItsRowShows()
    {
        if (isChild())
            QSKIP("hosting a queue");
        QFETCH(QString, body);
        QFETCH(QString, title);
        QFETCH(bool, taken);
        QFETCH(bool, subtitles);
        QFETCH(QString, placed);
        QFETCH(QStringList, files);
        m_server->routeDirectory(QStringLiteral("/hls/"), TestMedia::hlsMasterDirectory());
        m_server->route(QStringLiteral("/it.vtt"),
                        HttpResponse::bytes("WEBVTT\n\n00:00:00.000 --> 00:00:01.500\nCiao a tutti\n", "text/vtt"));
        m_server->route(QStringLiteral("/lezione"), HttpResponse::html(htmlPage(title, body)));
        if (taken)
            writeFile(downloads() + u'/' + title + QStringLiteral(".mp4"), "un altro video");
        if (subtitles) {
            UserDefaults defaults(settings());
            defaults.setBoolean(SettingsKey::downloadSubtitles, true);
            defaults.setString(SettingsKey::subtitleLanguages, QStringLiteral("it"));
            Settings::setCurrent(SubtitleMode::separate, defaults);
        }

        RealQueue real(settings(), path(QStringLiteral("support")));
        real.manager->addURL(m_server->url(QStringLiteral("/lezione")));
        DownloadItem *item = real.manager->items().constFirst();
        QTRY_VERIFY_WITH_TIMEOUT(item->state().isFinished(), toolTimeout);
        QVERIFY2(item->state().is(DownloadState::completed), qPrintable(item->state().failureMessage()));
        QCOMPARE(item->title(), title);
        QVERIFY(item->fileURL());
        QCOMPARE(item->fileURL()->toLocalFile(), downloads() + u'/' + placed);
        QCOMPARE(filesIn(downloads()), files);
        if (taken)
            QCOMPARE(readFile(downloads() + u'/' + title + QStringLiteral(".mp4")), QByteArray("un altro video"));
    }

    // "Solo audio" on a plain media file of a page (two <video src> give
    // such rows): the engine fetches it and FFmpeg keeps the sound, in the
    // audio format chosen; no whole video comes down.
    void aPlainFileGivesItsSoundForAudioOnly()
    {
        if (isChild())
            QSKIP("hosting a queue");
        RealQueue real(settings(), path(QStringLiteral("support")));
        MediaCandidate candidate;
        candidate.title = QStringLiteral("Il concerto");
        candidate.pageURL = m_server->url(QStringLiteral("/page"));
        candidate.mediaURL = m_server->url(QStringLiteral("/media/clip.mp4"));
        candidate.kind = MediaKind::direct;
        candidate.origin = MediaOrigin::html;
        candidate.fileExtension = QStringLiteral("mp4");
        DownloadOptions options = DownloadOptions::current(*real.defaults);
        options.quality = QualityPreset::audioOnly;
        options.audioFormat = AudioFormat::m4a;
        real.manager->addCandidates({candidate}, options);
        DownloadItem *item = real.manager->items().constFirst();

        QTRY_VERIFY_WITH_TIMEOUT(item->state().isFinished(), toolTimeout);
        QVERIFY2(item->state().is(DownloadState::completed), qPrintable(item->state().failureMessage()));
        QVERIFY(item->fileURL());
        const QString file = item->fileURL()->toLocalFile();
        QCOMPARE(QFileInfo(file).suffix(), QStringLiteral("m4a"));
        const ProcessResult streams = runProcess(
            QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                        QStringLiteral("stream=codec_type,codec_name"), QStringLiteral("-of"),
                                        QStringLiteral("csv=p=0"), file});
        QVERIFY2(streams.succeeded(), streams.standardError.constData());
        QCOMPARE(QString::fromUtf8(streams.standardOutput).split(u'\n', Qt::SkipEmptyParts),
                 QStringList{QStringLiteral("aac,audio")});
    }

    // Without the download engine a stream is still fetched: FFmpeg copies
    // it into the download folder under the item's title.
    void aStreamIsCopiedByFFmpegWithoutTheEngine()
    {
        if (isChild())
            QSKIP("hosting a queue");
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        QVERIFY(!ffmpeg.isEmpty());
        m_server->routeDirectory(QStringLiteral("/hls/"), TestMedia::hlsMediaPlaylistDirectory());
        QueueTest::Queue queue;
        // The tools' folder holds FFmpeg alone; the queue finds it there.
        const QString tools = queue.path(QStringLiteral("no-tools"));
        QVERIFY(QDir().mkpath(tools));
        QVERIFY(QFile::link(ffmpeg, tools + QStringLiteral("/ffmpeg")));
        queue.make();
        MediaCandidate candidate = QueueTest::Queue::candidate(QStringLiteral("La diretta"), MediaKind::hls);
        candidate.origin = MediaOrigin::html;
        candidate.mediaURL = m_server->url(QStringLiteral("/hls/index.m3u8"));
        queue.manager->addCandidates({candidate}, queue.options());
        DownloadItem *item = queue.manager->items().constFirst();

        QTRY_VERIFY_WITH_TIMEOUT(item->state().isFinished(), toolTimeout);
        QVERIFY2(item->state().is(DownloadState::completed), qPrintable(item->state().failureMessage()));
        QVERIFY(!queue.engine->ytdlpURL());
        QCOMPARE(queue.engine->ffmpegURL(), QUrl::fromLocalFile(tools + QStringLiteral("/ffmpeg")));
        QCOMPARE(item->fileURL(), QUrl::fromLocalFile(queue.downloads() + QStringLiteral("/La diretta.mp4")));
        const QFileInfo file(item->fileURL()->toLocalFile());
        QVERIFY(file.size() > 0);
        QCOMPARE(item->totalBytes(), file.size());
        QCOMPARE(item->fraction(), 1.0);
        QVERIFY(m_server->requestsFor("/hls/index.m3u8").size() >= 1);
        QVERIFY(!QFileInfo::exists(queue.tempFolder(item)));
        QCOMPARE(queue.completedNotices(), QStringList{QStringLiteral("La diretta")});
    }

    void aDownloadKilledMidwayResumesInANewQueue()
    {
        if (isChild())
            QSKIP("hosting a queue");
        // The file as it was served, without any post-processing.
        {
            UserDefaults defaults(settings());
            Settings::setCurrent(VideoContainer::original, defaults);
            defaults.setBoolean(SettingsKey::embedMetadata, false);
        }
        m_server->route(QStringLiteral("/media/clip.mp4"), HttpResponse::file(m_media).pausingAt(stallOffset));
        QSignalSpy stalled(m_server.get(), &TestHttpServer::transferPaused);

        const QString support = path(QStringLiteral("support"));
        m_child = std::make_unique<QProcess>();
        QProcess &child = *m_child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(childSupportVariable), support);
        environment.insert(QString::fromLatin1(childSettingsVariable), settings());
        environment.insert(QString::fromLatin1(childPageVariable), m_server->urlText(QStringLiteral("/page")));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        // A group of its own, so that the kill takes its engine along.
        child.setChildProcessModifier([] { ::setsid(); });
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("hostAQueue")});
        QVERIFY(child.waitForStarted());

        // The child's engine has written part of the file and waits for more.
        QVERIFY(stalled.wait(toolTimeout));
        QTRY_VERIFY_WITH_TIMEOUT(partialFiles(support).size() == 1
                                     && QFileInfo(partialFiles(support).constFirst()).size() > 0,
                                 toolTimeout);
        QTRY_VERIFY(readAll(support + QStringLiteral("/downloads.json")).contains("\"candidate\""));
        ::kill(-pid_t(child.processId()), SIGKILL);
        QTRY_COMPARE(child.state(), QProcess::NotRunning);
        const qint64 partial = QFileInfo(partialFiles(support).constFirst()).size();
        QVERIFY2(partial > 0 && partial <= stallOffset, qPrintable(QString::number(partial)));
        m_server->route(QStringLiteral("/media/clip.mp4"), HttpResponse::file(m_media));
        m_server->releasePaused();

        RealQueue real(settings(), support);
        QCOMPARE(real.manager->items().size(), 1);
        DownloadItem *item = real.manager->items().constFirst();
        QCOMPARE(item->state(), DownloadState(DownloadState::queued));
        QCOMPARE(partialFiles(support).size(), 1);
        real.manager->schedule();

        QTRY_VERIFY_WITH_TIMEOUT(item->state().isFinished(), toolTimeout);
        QVERIFY2(item->state().is(DownloadState::completed), qPrintable(item->state().failureMessage()));
        QCOMPARE(readAll(item->fileURL()->toLocalFile()), readAll(m_media));
        // The engine went on from the partial file.
        bool resumed = false;
        for (const HttpRequest &request : m_server->requests()) {
            resumed = resumed
                || (request.path() == "/media/clip.mp4"
                    && request.header("range").startsWith("bytes=" + QByteArray::number(partial) + '-'));
        }
        QVERIFY(resumed);
    }

    // Run in the child: a queue that downloads the page until it is killed.
    void hostAQueue()
    {
        if (!isChild())
            QSKIP("run by aDownloadKilledMidwayResumesInANewQueue");
        RealQueue real(qEnvironmentVariable(childSettingsVariable), qEnvironmentVariable(childSupportVariable));
        real.manager->store().setSaveDelay(20ms);
        QTest::qWait(0);
        real.manager->schedule();
        real.manager->addURL(QUrl(qEnvironmentVariable(childPageVariable)));
        QTest::qWait(toolTimeout * 2);
        QFAIL("not killed");
    }
};

MIVELO_TEST_MAIN(TestDownloadQueueTools)
#include "tst_DownloadQueueTools.moc"
