// test-options: integration
#include "support/IsolatedEnvironment.h"
#include "support/RunProcess.h"
#include "support/TestHttpServer.h"
#include "support/TestMain.h"
#include "support/TestMedia.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtEndian>

#include <cmath>

using namespace TestSupport;

namespace {

// Ties a fixture function to the facts its file has to meet. The name doubles as the test row
// name, and concurrentMakersShareOneFile passes "h264-aac.mp4" to its child processes as a row
// filter, so renaming that entry means changing the filter too.
struct Maker
{
    const char *name;
    QString (*make)();
    MediaFacts facts;
};

const Maker Makers[] = {
    {"h264-aac.mp4", &TestMedia::h264Mp4, TestMedia::H264Mp4Facts},
    {"h264-video-only.mp4", &TestMedia::h264VideoOnlyMp4, TestMedia::H264VideoOnlyMp4Facts},
    {"aac-audio-only.m4a", &TestMedia::aacAudioM4a, TestMedia::AacAudioM4aFacts},
    {"vp9-opus.webm", &TestMedia::vp9Webm, TestMedia::Vp9WebmFacts},
    {"av1-aac.mp4", &TestMedia::av1Mp4, TestMedia::Av1Mp4Facts},
};

// What ffprobe reported about one input. Unless ok is true, only error carries anything; the other
// fields keep their empty defaults.
struct Probe
{
    bool ok = false;
    QByteArray error;
    QJsonObject format;
    QJsonObject video; // the first of its kind, empty when none
    QJsonObject audio;
    int streams = 0;
};

// Runs ffprobe and keeps its JSON answer. The input goes through as it is, so a local path and an
// HTTP address both work, and the HLS tests use the latter.
Probe probe(const QString &input)
{
    const ProcessResult result = runProcess(QStringLiteral("ffprobe"),
                                            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_streams"),
                                             QStringLiteral("-show_format"), QStringLiteral("-of"), QStringLiteral("json"), input});
    Probe probe;
    probe.error = result.standardError;
    if (!result.succeeded())
        return probe;
    // Output that doesn't parse becomes an empty object, which leaves zero streams and no codecs.
    // That shows up later in matches(), not here.
    const QJsonObject root = QJsonDocument::fromJson(result.standardOutput).object();
    probe.format = root.value(QLatin1String("format")).toObject();
    const QJsonArray streams = root.value(QLatin1String("streams")).toArray();
    probe.streams = int(streams.size());
    for (const QJsonValue &value : streams) {
        const QJsonObject stream = value.toObject();
        const QString type = stream.value(QLatin1String("codec_type")).toString();
        // Later streams of the same kind don't replace the first, but they still count in streams,
        // so an unexpected extra one can be caught by comparing that number.
        if (type == QLatin1String("video") && probe.video.isEmpty())
            probe.video = stream;
        else if (type == QLatin1String("audio") && probe.audio.isEmpty())
            probe.audio = stream;
    }
    probe.ok = true;
    return probe;
}

// Compares what ffprobe found with the facts the fixture claims.
bool matches(const Probe &found, const MediaFacts &facts, QString &why)
{
    const QString videoCodec = found.video.value(QLatin1String("codec_name")).toString();
    const QString audioCodec = found.audio.value(QLatin1String("codec_name")).toString();
    const double duration = found.format.value(QLatin1String("duration")).toString().toDouble();
    // Filled in before the comparison, so the caller has the full set of found values to print
    // whichever one differs.
    why = QStringLiteral("video %1 %2x%3, audio %4, %5 s, %6 streams")
              .arg(videoCodec)
              .arg(found.video.value(QLatin1String("width")).toInt())
              .arg(found.video.value(QLatin1String("height")).toInt())
              .arg(audioCodec)
              .arg(duration)
              .arg(found.streams);
    // A null codec in the facts means the file must have no such stream: the missing JSON value
    // reads as an empty string and equals "". Without video, width and height read as 0, so the
    // facts must say 0 too. The duration may be off by a tenth of a second, so a claimed 2 s
    // accepts 2.05 but not 2.2. The stream count and the facts' extension are not compared here.
    return found.ok && videoCodec == QLatin1String(facts.videoCodec ? facts.videoCodec : "")
        && audioCodec == QLatin1String(facts.audioCodec ? facts.audioCodec : "")
        && found.video.value(QLatin1String("width")).toInt() == facts.width
        && found.video.value(QLatin1String("height")).toInt() == facts.height
        && std::abs(duration - facts.durationSeconds) <= 0.1;
}

// The names of the top-level boxes of an MP4 file, in order.
QStringList topLevelBoxes(const QString &path)
{
    QFile file(path);
    QStringList boxes;
    if (!file.open(QIODevice::ReadOnly))
        return boxes;
    while (!file.atEnd()) {
        // Four bytes of size, four of type and, for large boxes only, eight more of size. A small
        // last box may give fewer than 16 bytes, and 8 are enough for its name.
        const QByteArray header = file.read(16);
        if (header.size() < 8)
            break;
        quint64 size = qFromBigEndian<quint32>(header.constData());
        // A 32-bit size of 1 says that the real size is the 64-bit number after the type.
        if (size == 1 && header.size() == 16)
            size = qFromBigEndian<quint64>(header.constData() + 8);
        boxes << QString::fromLatin1(header.mid(4, 4));
        // The size counts from the start of the box, so the header just read is taken off first:
        // for a 32-byte box at offset 0 the position is 16, and 16 - 16 + 32 leads to the next box
        // at 32. A size below 8, such as the 0 of a box that runs to the end of the file, ends the
        // walk after its name is recorded; following it would never move past the header.
        if (size < 8 || !file.seek(file.pos() - header.size() + qint64(size)))
            break;
    }
    return boxes;
}

} // namespace

// Checks the media fixtures from outside, with ffprobe and yt-dlp as independent readers. The
// helpers above return values instead of using QVERIFY, because that macro only returns from the
// function it stands in and wouldn't stop the calling test.
class TestTestMedia : public QObject
{
    Q_OBJECT

private slots:
    void filesHoldTheClaimedStreams_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(std::size(Makers)); ++i)
            QTest::newRow(Makers[i].name) << i;
    }

    void filesHoldTheClaimedStreams()
    {
        QFETCH(int, index);
        const Maker &maker = Makers[index];
        const QString path = maker.make();
        QVERIFY(!path.isEmpty());
        QCOMPARE(QFileInfo(path).suffix(), QLatin1String(maker.facts.extension));
        const Probe found = probe(path);
        QVERIFY2(found.ok, found.error.constData());
        QString why;
        QVERIFY2(matches(found, maker.facts, why), qPrintable(why));
        // matches() looks at the first stream of each kind only, so this catches extras: a file
        // with both codecs must hold exactly 2 streams, a video-only one exactly 1.
        QCOMPARE(found.streams, (maker.facts.videoCodec ? 1 : 0) + (maker.facts.audioCodec ? 1 : 0));
        if (maker.facts.videoCodec)
            QCOMPARE(found.video.value(QLatin1String("pix_fmt")).toString(), QStringLiteral("yuv420p"));
    }

    void mp4FilesStartWithTheirIndex_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(std::size(Makers)); ++i) {
            // The view compares the characters; two plain char pointers would compare addresses.
            // The m4a row stays in, as it is built from the same boxes as an mp4.
            if (QByteArrayView(Makers[i].facts.extension) != "webm")
                QTest::newRow(Makers[i].name) << i;
        }
    }

    void mp4FilesStartWithTheirIndex()
    {
        QFETCH(int, index);
        const QString path = Makers[index].make();
        QVERIFY(!path.isEmpty());
        const QStringList boxes = topLevelBoxes(path);
        // Both must be present before their order means anything: indexOf() gives -1 for a missing
        // moov, which would pass as being before mdat.
        QVERIFY2(boxes.contains(QStringLiteral("moov")) && boxes.contains(QStringLiteral("mdat")), qPrintable(boxes.join(QLatin1Char(' '))));
        QVERIFY2(boxes.indexOf(QStringLiteral("moov")) < boxes.indexOf(QStringLiteral("mdat")), qPrintable(boxes.join(QLatin1Char(' '))));
    }

    void filesAreMadeOncePerCache()
    {
        const QString first = TestMedia::vp9Webm();
        QVERIFY(!first.isEmpty());
        const QDateTime made = QFileInfo(first).lastModified();
        // The same path with an unchanged modification time shows that the second call reused the
        // file. The time is read through a new QFileInfo, since an existing one may hold cached
        // values.
        QCOMPARE(TestMedia::vp9Webm(), first);
        QCOMPARE(QFileInfo(first).lastModified(), made);
        // The slash matters: without it a sibling such as "/tmp/cache2/x" would pass as lying
        // inside "/tmp/cache".
        QVERIFY(first.startsWith(testCacheDirectory() + QLatin1Char('/')));
    }

    // Several test programs asking for the same file at once: each gets it
    // whole, it is made once, and nothing temporary stays behind.
    void concurrentMakersShareOneFile()
    {
        QTemporaryDir cache;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Set for the children only. Their cache starts empty, so they compete to make the file,
        // while this process keeps its own cache.
        environment.insert(QStringLiteral("MIVELO_TEST_CACHE"), cache.path());
        QList<QProcess *> children;
        for (int i = 0; i < 4; ++i) {
            auto *child = new QProcess(this);
            child->setProcessEnvironment(environment);
            // Starts this same test program again, limited to one row of one test. All four are
            // started before any is waited for, so that they overlap.
            child->start(QCoreApplication::applicationFilePath(), {QStringLiteral("filesHoldTheClaimedStreams:h264-aac.mp4")});
            children << child;
        }
        for (QProcess *child : children) {
            // The macro keeps the event loop running while it waits, which lets QProcess notice
            // that the child has ended.
            QTRY_VERIFY_WITH_TIMEOUT(child->state() == QProcess::NotRunning, 60000);
            QVERIFY2(child->exitStatus() == QProcess::NormalExit && child->exitCode() == 0, child->readAll().constData());
        }
        // Folders and hidden entries are listed as well, so a leftover lock or temporary file of
        // any kind raises the count above 1.
        const QStringList left = QDir(cache.filePath(QStringLiteral("media"))).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
        QCOMPARE(left.size(), 1);
        QVERIFY2(QRegularExpression(QStringLiteral("^h264-aac-[0-9a-f]+\\.mp4$")).match(left.first()).hasMatch(), qPrintable(left.first()));
    }

    void hlsMasterListsItsVariants()
    {
        const QString folder = TestMedia::hlsMasterDirectory();
        QVERIFY(!folder.isEmpty());
        QFile master(folder + QLatin1Char('/') + QLatin1String(TestMedia::HlsMasterPlaylist));
        QVERIFY(master.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(master.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QStringList variants;
        // The address of a variant is on the line after its tag, so the loop stops one short of
        // the end. A tag with RESOLUTION=640x360 followed by "v0/index.m3u8" gives "640x360
        // v0/index.m3u8".
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            const QRegularExpressionMatch resolution = QRegularExpression(QStringLiteral("^#EXT-X-STREAM-INF:.*RESOLUTION=(\\d+x\\d+)")).match(lines[i]);
            if (resolution.hasMatch())
                variants << resolution.captured(1) + QLatin1Char(' ') + lines[i + 1];
        }
        QStringList expected;
        for (const HlsVariantFacts &variant : TestMedia::HlsVariants)
            expected << QStringLiteral("%1x%2 %3").arg(variant.width).arg(variant.height).arg(QLatin1String(variant.playlist));
        // Comparing whole lists checks the order as well as the content.
        QCOMPARE(variants, expected);

        TestHttpServer server;
        server.routeDirectory(QStringLiteral("/hls/"), folder);
        for (const HlsVariantFacts &variant : TestMedia::HlsVariants) {
            QFile playlist(folder + QLatin1Char('/') + QLatin1String(variant.playlist));
            QVERIFY(playlist.open(QIODevice::ReadOnly));
            QCOMPARE(playlist.readAll().count("#EXTINF:"), TestMedia::HlsSegmentCount);

            const Probe found = probe(server.urlText(QStringLiteral("/hls/") + QLatin1String(variant.playlist)));
            QVERIFY2(found.ok, found.error.constData());
            QString why;
            // matches() doesn't read the extension, so "ts" only completes the struct.
            const MediaFacts facts{"h264", "aac", variant.width, variant.height, TestMedia::HlsDurationSeconds, "ts"};
            QVERIFY2(matches(found, facts, why), qPrintable(why));
            // ffprobe read the playlist and its first segment over HTTP.
            const QByteArray prefix = "/hls/" + QString::fromLatin1(variant.playlist).section(QLatin1Char('/'), 0, 0).toLatin1();
            // One request is expected because a finished playlist needs no reloading. The segment
            // check below asks for at least one, leaving it to ffprobe how often it opens a
            // segment.
            QCOMPARE(server.requestsFor("/hls/" + QByteArray(variant.playlist)).size(), 1);
            QVERIFY(!server.requestsFor(prefix + "/segment0.ts").isEmpty());
        }
    }

    // yt-dlp fetches the segments of the best variant over several
    // connections at once and gets a playable file.
    void ytDlpDownloadsTheHlsStream()
    {
        const QString folder = TestMedia::hlsMasterDirectory();
        QVERIFY(!folder.isEmpty());
        TestHttpServer server;
        server.routeDirectory(QStringLiteral("/hls/"), folder);
        QTemporaryDir output;
        // The user's own configuration and cache are kept out so that they can't change the
        // result. -N 3 is what makes the segment downloads run in parallel.
        const ProcessResult result = runProcess(
            QStringLiteral("yt-dlp"),
            {QStringLiteral("--ignore-config"), QStringLiteral("--no-cache-dir"), QStringLiteral("--no-progress"),
             QStringLiteral("-N"), QStringLiteral("3"), QStringLiteral("-o"), output.filePath(QStringLiteral("video.%(ext)s")),
             server.urlText(QStringLiteral("/hls/") + QLatin1String(TestMedia::HlsMasterPlaylist))});
        QVERIFY2(result.succeeded(), result.standardError.constData());
        const QStringList files = QDir(output.path()).entryList(QDir::Files);
        // yt-dlp picks the extension, so the folder is listed instead of guessing the name. A
        // single entry also shows that no partial or segment files stayed behind.
        QCOMPARE(files.size(), 1);

        const Probe found = probe(output.filePath(files.first()));
        QString why;
        // The first entry of HlsVariants has to be the best one and has to live in "v0", as the
        // request check below uses that folder by name.
        const HlsVariantFacts &best = TestMedia::HlsVariants[0];
        const MediaFacts facts{"h264", "aac", best.width, best.height, TestMedia::HlsDurationSeconds, "mp4"};
        QVERIFY2(matches(found, facts, why), qPrintable(why));
        // Exactly one request per segment: parallel connections must neither skip one nor fetch it
        // twice.
        for (int segment = 0; segment < TestMedia::HlsSegmentCount; ++segment)
            QCOMPARE(server.requestsFor("/hls/v0/segment" + QByteArray::number(segment) + ".ts").size(), 1);
    }

    void hlsMediaPlaylistStandsAlone()
    {
        const QString folder = TestMedia::hlsMediaPlaylistDirectory();
        QVERIFY(!folder.isEmpty());
        QFile playlist(folder + QLatin1Char('/') + QLatin1String(TestMedia::HlsMediaPlaylist));
        QVERIFY(playlist.open(QIODevice::ReadOnly));
        const QByteArray text = playlist.readAll();
        // No variant tag means this is a media playlist and not a master. The end tag tells
        // players that the list is complete, so they don't keep polling it.
        QVERIFY(!text.contains("#EXT-X-STREAM-INF"));
        QVERIFY(text.contains("#EXT-X-ENDLIST"));
        QCOMPARE(text.count("#EXTINF:"), TestMedia::HlsSegmentCount);
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/segment0.ts")));

        TestHttpServer server;
        server.routeDirectory(QStringLiteral("/live/"), folder);
        const Probe found = probe(server.urlText(QStringLiteral("/live/") + QLatin1String(TestMedia::HlsMediaPlaylist)));
        QVERIFY2(found.ok, found.error.constData());
        QString why;
        QVERIFY2(matches(found, TestMedia::HlsMediaFacts, why), qPrintable(why));
        // The name is spelled out here but comes from HlsMediaPlaylist in the probe above, so the
        // two must stay equal.
        QCOMPARE(server.requestsFor("/live/index.m3u8").size(), 1);
        QVERIFY(!server.requestsFor("/live/segment0.ts").isEmpty());
    }

    void patternFileHoldsItsPattern()
    {
        constexpr qint64 size = 100'003; // not a multiple of the block size
        const QString path = TestMedia::patternFile(size);
        QVERIFY(!path.isEmpty());
        QCOMPARE(TestMedia::patternFile(size), path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        QCOMPARE(content.size(), size);
        QCOMPARE(content, TestMedia::patternBytes(0, size));
        // Starts inside a block, as 12345 = 1543 * 8 + 1, and ends inside another, so
        // patternBytes() must cut correctly at both ends.
        QCOMPARE(TestMedia::patternBytes(12'345, 777), content.mid(12'345, 777));
        QSet<QByteArray> blocks;
        // Whole blocks only: the last one starts at 99992, and the 3 bytes from 100000 on are left
        // out.
        for (qint64 offset = 0; offset + 8 <= size; offset += 8)
            blocks.insert(content.mid(offset, 8));
        // All 12500 blocks must differ, so a block that lands at the wrong offset can't pass for
        // the right one.
        QCOMPARE(blocks.size(), size / 8);
    }
};

MIVELO_TEST_MAIN(TestTestMedia)
#include "tst_TestMedia.moc"
