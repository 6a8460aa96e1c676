// test-options: integration timeout=900

#include "download/DownloadError.h"
#include "download/SoundCheck.h"
#include "download/StreamCopy.h"
#include "model/Settings.h"
#include "queue/DownloadManager.h"
#include "support/Files.h"
#include "support/RealQueue.h"
#include "support/RunProcess.h"
#include "support/TestHttpServer.h"
#include "support/TestMain.h"
#include "support/TestMedia.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace TestSupport;

namespace {

constexpr int toolTimeout = 120'000;

// The FFmpeg runs an item's log holds: "copy" for each copy, "list" for a
// run that only lists the source.
QStringList runsIn(const QUrl &log)
{
    QStringList runs;
    const QByteArray text = readFile(log.toLocalFile());
    // Each entry's command line, which a header's line break may cut, ends
    // with an empty line.
    for (qsizetype at = text.indexOf("\n$ "); at >= 0; at = text.indexOf("\n$ ", at + 1)) {
        const qsizetype end = text.indexOf("\n\n", at);
        runs << (text.mid(at, end < 0 ? -1 : end - at).contains(" -c copy ") ? QStringLiteral("copy")
                                                                            : QStringLiteral("list"));
    }
    return runs;
}

// A DASH stream on `page`, as the browser hands one it caught to the queue.
MediaCandidate caughtStream(const QUrl &manifest, const QUrl &page)
{
    MediaCandidate stream;
    stream.title = QStringLiteral("Diretta");
    stream.kind = MediaKind::dash;
    stream.origin = MediaOrigin::browser;
    stream.mediaURL = manifest;
    stream.pageURL = page;
    return stream;
}

// Adds the stream at `manifest` as a user does: typed ("typed", the
// analysis reads the address) or caught in the browser and queued with the
// audio language `chosen` for the download ("caught"; none when empty).
DownloadItem *added(RealQueue &real, const QString &way, const QUrl &manifest, const QUrl &page,
                    const QString &chosen = QString())
{
    if (way == u"typed") {
        real.manager->addURL(manifest);
    } else {
        DownloadOptions options = DownloadOptions::current(*real.defaults);
        if (!chosen.isEmpty())
            options.audioLanguageValue = chosen;
        real.manager->addCandidates({caughtStream(manifest, page)}, options, {});
    }
    return real.manager->items().isEmpty() ? nullptr : real.manager->items().constFirst();
}

} // namespace

// DASH streams through the queue as a user reaches them, with the real
// FFmpeg copying them when the engine is hidden.
class TestDashCopy : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    TestHttpServer m_server;

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
            QSKIP("ffmpeg is not installed");
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void cleanup() { m_dir.reset(); }

    // A manifest of an English sound (the better, two channels) and a
    // German one (one channel), with the German preferred in the settings
    // or chosen for the download: the copy saves the German sound, as the
    // engine does. Without a preference, or preferring a language the
    // manifest does not offer, the better sound; a set marked main before
    // it. The manifest writes the languages as FFmpeg does ("eng", "deu")
    // or in two letters.
    void theSoundOfTheDownloadsLanguage_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("engine");        // the engine downloads; else FFmpeg copies
        QTest::addColumn<QString>("manifest");   // "as written", "two letters", "German main"
        QTest::addColumn<QString>("languages");  // preferred in the settings; empty: the original
        QTest::addColumn<QString>("chosen");     // chosen for the download; empty: none
        QTest::addColumn<int>("channels");
        const int english = TestMedia::DashEnglishChannels;
        const int german = TestMedia::DashGermanChannels;
        const auto row = [](const char *name, const char *way, bool engine, const char *manifest,
                            const char *languages, const char *chosen, int channels) {
            QTest::newRow(name) << QString::fromLatin1(way) << engine << QString::fromLatin1(manifest)
                                << QString::fromLatin1(languages) << QString::fromLatin1(chosen) << channels;
        };
        row("typed, German preferred", "typed", false, "as written", "de", "", german);
        row("typed, German preferred, two letters", "typed", false, "two letters", "de", "", german);
        row("typed, a language not offered, then German", "typed", false, "as written", "fr,de", "", german);
        row("typed, no preference", "typed", false, "as written", "", "", english);
        row("typed, a language not offered", "typed", false, "as written", "fr", "", english);
        row("typed, no preference, German marked main", "typed", false, "German main", "", "", german);
        row("typed, English preferred, German marked main", "typed", false, "German main", "en", "", english);
        row("caught, German chosen", "caught", false, "as written", "", "de", german);
        row("caught, German chosen, English preferred", "caught", false, "two letters", "en", "de", german);
        row("typed, German preferred, through the engine", "typed", true, "two letters", "de", "", german);
    }

    void theSoundOfTheDownloadsLanguage()
    {
        QFETCH(QString, way);
        QFETCH(bool, engine);
        QFETCH(QString, manifest);
        QFETCH(QString, languages);
        QFETCH(QString, chosen);
        QFETCH(int, channels);
        const QString folder = TestMedia::dashLanguagesDirectory();
        QVERIFY(!folder.isEmpty());
        QString text = QString::fromUtf8(readFile(QDir(folder).filePath(QLatin1String(TestMedia::DashManifest))));
        const QString englishSet = QStringLiteral("lang=\"eng\">");
        const QString germanSet = QStringLiteral("lang=\"deu\">");
        QVERIFY(text.contains(englishSet) && text.contains(germanSet));
        if (manifest == u"two letters")
            text.replace(englishSet, QStringLiteral("lang=\"en\">")).replace(germanSet, QStringLiteral("lang=\"de\">"));
        else if (manifest == u"German main")
            text.replace(germanSet, germanSet + QStringLiteral("<Role schemeIdUri=\"urn:mpeg:dash:role:2011\" value=\"main\"/>"));
        m_server.routeDirectory(QStringLiteral("/d/"), folder);
        m_server.route(QStringLiteral("/d/stream.mpd"), HttpResponse::text(text, "application/dash+xml"));
        RealQueue real(*m_dir);
        if (engine) {
            if (!real.withEngine())
                QSKIP("yt-dlp is not installed");
        } else {
            QVERIFY(real.withoutEngine());
        }
        if (!languages.isEmpty()) {
            real.defaults->setString(SettingsKey::audioLanguageMode, QStringLiteral("preferred"));
            real.defaults->setString(SettingsKey::audioLanguages, languages);
        }
        DownloadItem *item =
            added(real, way, m_server.url(QStringLiteral("/d/stream.mpd")), m_server.url(QStringLiteral("/page")), chosen);
        QVERIFY(item);
        QTRY_VERIFY_WITH_TIMEOUT(item->state().isFinished(), toolTimeout);
        QVERIFY2(item->state().is(DownloadState::completed),
                 qPrintable(item->state().failureMessage() + u'\n' + QString::fromUtf8(readFile(item->logURL().toLocalFile()))));
        QVERIFY(item->fileURL());
        QCOMPARE(TestMedia::streamsOf(item->fileURL()->toLocalFile(), QStringLiteral("codec_type,channels,height")),
                 (QStringList{QStringLiteral("audio,%1").arg(channels),
                              QStringLiteral("video,%1").arg(TestMedia::HlsMediaFacts.height)}));
    }

    // A manifest whose representations are plain MP4 files that FFmpeg
    // reads only in part (their server takes no ranges, or cuts them short):
    // the item fails with the copy's message and leaves nothing in the
    // download folder, with one copy in its log (a file of picture and
    // sound beside a sound apart is counted right). The same files from a
    // server that takes ranges, segments, and a "$Time$" timeline of which
    // FFmpeg leaves out the first segment, complete.
    void aCopyThatRecordedTooLittleFails_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("manifest");
        QTest::addColumn<QString>("served"); // "ranges", "no ranges", "cut short, no lengths"
        QTest::addColumn<QString>("message"); // null: completed; "too little": recordedTooLittleMessage()
        QTest::addColumn<double>("seconds");  // of a completed file, at least
        const QString plain = QStringLiteral("plain");
        const QString separate = QString::fromLatin1(TestMedia::DashPlainSeparate);
        const QString endedEarly = StreamCopy::inputEndedEarlyMessage();
        QTest::newRow("plain files, no ranges") << plain << separate << QStringLiteral("no ranges") << endedEarly << 0.0;
        QTest::newRow("a plain file of picture and sound, no ranges")
            << plain << QString::fromLatin1(TestMedia::DashPlainTogether) << QStringLiteral("no ranges") << endedEarly
            << 0.0;
        QTest::newRow("a plain file of picture and sound, and a sound apart, no ranges")
            << plain << QString::fromLatin1(TestMedia::DashPlainTogetherAndSound) << QStringLiteral("no ranges")
            << endedEarly << 0.0;
        QTest::newRow("plain files with the index first, cut short, no lengths")
            << plain << QString::fromLatin1(TestMedia::DashPlainIndexedFirst) << QStringLiteral("cut short, no lengths")
            << QStringLiteral("too little") << 0.0;
        QTest::newRow("a plain file of picture and sound")
            << plain << QString::fromLatin1(TestMedia::DashPlainTogether) << QStringLiteral("ranges")
            << SoundCheck::lostSoundMessage() << 0.0;
        QTest::newRow("plain files") << plain << separate << QStringLiteral("ranges") << QString()
                                     << 0.9 * TestMedia::DashPlainSeconds;
        QTest::newRow("segments") << QStringLiteral("segments") << QString::fromLatin1(TestMedia::DashManifest)
                                  << QStringLiteral("ranges") << QString() << 0.9 * TestMedia::HlsDurationSeconds;
        QTest::newRow("a $Time$ timeline")
            << QStringLiteral("timeline") << QString::fromLatin1(TestMedia::DashManifest) << QStringLiteral("ranges")
            << QString() << TestMedia::DashTimelineSeconds - 1.5 * TestMedia::DashTimelineSegmentSeconds;
    }

    void aCopyThatRecordedTooLittleFails()
    {
        QFETCH(QString, folder);
        QFETCH(QString, manifest);
        QFETCH(QString, served);
        QFETCH(QString, message);
        QFETCH(double, seconds);
        const QString directory = folder == u"plain"      ? TestMedia::dashPlainFilesDirectory()
                                  : folder == u"timeline" ? TestMedia::dashTimelineDirectory()
                                                          : TestMedia::dashDirectory();
        QVERIFY(!directory.isEmpty());
        m_server.routeDirectory(QStringLiteral("/d/"), directory);
        for (const QString &file : QDir(directory).entryList({QStringLiteral("*.mp4")}, QDir::Files)) {
            HttpResponse response = HttpResponse::file(QDir(directory).filePath(file));
            if (served == u"no ranges")
                response.withoutRange();
            else if (served == u"cut short, no lengths")
                response.truncatedAt(55'000).withoutContentLength().withoutRange();
            m_server.route(QStringLiteral("/d/") + file, response);
        }
        RealQueue real(*m_dir);
        QVERIFY(real.withoutEngine());
        DownloadItem *item = added(real, QStringLiteral("typed"), m_server.url(QStringLiteral("/d/") + manifest),
                                   m_server.url(QStringLiteral("/page")));
        QVERIFY(item);
        QTRY_VERIFY_WITH_TIMEOUT(item->state().isFinished(), toolTimeout);
        const QString log = QString::fromUtf8(readFile(item->logURL().toLocalFile()));
        if (message.isNull()) {
            QVERIFY2(item->state().is(DownloadState::completed), qPrintable(item->state().failureMessage() + u'\n' + log));
            QVERIFY(item->fileURL());
            const TestSupport::ProcessResult probe = TestSupport::runProcess(
                QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                            QStringLiteral("format=duration"), QStringLiteral("-of"),
                                            QStringLiteral("csv=p=0"), item->fileURL()->toLocalFile()});
            QVERIFY2(probe.standardOutput.trimmed().toDouble() >= seconds, probe.standardOutput.constData());
        } else {
            QVERIFY2(item->state().is(DownloadState::failed), qPrintable(log));
            const QString failure = item->state().failureMessage();
            bool expected = failure == message;
            // A copy cut short tells the whole seconds FFmpeg recorded of it.
            for (int recorded = 0; message == u"too little" && recorded < TestMedia::DashPlainSeconds; ++recorded)
                expected = expected || failure == StreamCopy::recordedTooLittleMessage(recorded, TestMedia::DashPlainSeconds);
            QVERIFY2(expected, qPrintable(failure + u'\n' + log));
            QCOMPARE(filesIn(RealQueue::downloadFolder(*m_dir)), QStringList());
        }
        QCOMPARE(runsIn(item->logURL()), QStringList{QStringLiteral("copy")});
    }
};

MIVELO_TEST_MAIN(TestDashCopy)
#include "tst_DashCopy.moc"
