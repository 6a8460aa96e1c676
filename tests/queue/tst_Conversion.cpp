// test-options: integration timeout=600

#include "QueueFixture.h"
#include "ScriptedDialog.h"

#include "base/StoredJson.h"
#include "queue/AV1Converter.h"
#include "queue/ConversionStep.h"
#include "support/RunProcess.h"
#include "support/TestHttpServer.h"
#include "support/TestMain.h"
#include "support/TestMedia.h"

#include <QProcess>
#include <QSignalSpy>

using QueueTest::Queue;
using QueueTest::readAll;
using QueueTest::ScriptedDialog;
using namespace TestSupport;
using namespace std::chrono_literals;

namespace {

// main() takes this as argv[1] to mean that the process is the child, and
// aKilledConversionLeavesTheOriginal() passes it when it starts the executable again. Three paths
// follow it: the support folder, the settings file and the tools folder.
constexpr const char *childArgument = "--convert-child";
// How long the real tools may take on a busy machine.
constexpr int toolTimeout = 60'000;

// Builds the record that a finished download leaves in the saved list. The video codec and the
// picture size stay unset, so a test that needs them sets them on the record or later on the item.
// Whether `file` exists is not checked, and theCodecBackfill() relies on that for its "gone"
// record.
DownloadItem::Record completedRecord(const QString &title, const QString &file)
{
    DownloadItem::Record record;
    // A fresh identifier keeps records apart even when they name the same file. It also goes into
    // the path of the hidden output, so two conversions of one file do not share it.
    record.id = QUuid::createUuid();
    record.createdAt = QDateTime::currentDateTimeUtc();
    record.sourceURL = WebAddress(QStringLiteral("https://video.example.test/watch/") + title);
    record.candidate = Queue::candidate(title);
    record.state = DownloadState::completed;
    record.title = title;
    record.fileURL = QUrl::fromLocalFile(file);
    record.fraction = 1.0;
    return record;
}

// Puts a test video where a download would have left it. A failed check in here returns only from
// this helper, so the calling test goes on after it.
void copyFile(const QString &from, const QString &to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    // QFile::copy refuses to overwrite, so whatever holds the name has to go first.
    QFile::remove(to);
    QVERIFY2(QFile::copy(from, to), qPrintable(from));
    // The copy takes over the permissions of the source, which may be read-only. Owner-only access
    // also differs from the mode that convertsToHEVC() expects of the result, so that check cannot
    // pass by inheriting the mode of the original.
    QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// The codec name of the first video stream, as ffprobe tells it.
QString videoCodecOf(const QString &file)
{
    // "v:0" picks the first video stream and "csv=p=0" leaves out the section name, so the output
    // is the bare codec name and a newline, which trimmed() removes. If ffprobe prints nothing the
    // result is an empty string, which fails a comparison with "hevc".
    const ProcessResult result = runProcess(QStringLiteral("ffprobe"),
                                        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                         QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                                         QStringLiteral("stream=codec_name"), QStringLiteral("-of"),
                                         QStringLiteral("csv=p=0"), file});
    return QString::fromUtf8(result.standardOutput).trimmed();
}

// Each video stream, in file order, as "codec,width,height,attached picture
// (0 or 1)", as ffprobe tells it.
QStringList videoStreamsOf(const QString &file)
{
    // The disposition is asked for in the same call, so it comes as the last field of the stream's
    // line, as in "vp9,320,180,0". Skipping empty parts drops the piece after the final newline,
    // so the size of the list is the number of video streams.
    const ProcessResult result = runProcess(
        QStringLiteral("ffprobe"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("v"),
         QStringLiteral("-show_entries"), QStringLiteral("stream=codec_name,width,height:stream_disposition=attached_pic"),
         QStringLiteral("-of"), QStringLiteral("csv=p=0"), file});
    return QString::fromUtf8(result.standardOutput).split(u'\n', Qt::SkipEmptyParts);
}

// The container's duration in seconds, as ffprobe tells it (0 when it
// cannot).
double durationOf(const QString &file)
{
    const ProcessResult result = runProcess(QStringLiteral("ffprobe"),
                                        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                         QStringLiteral("format=duration"), QStringLiteral("-of"),
                                         QStringLiteral("csv=p=0"), file});
    return QString::fromUtf8(result.standardOutput).trimmed().toDouble();
}

// Whether FFmpeg decodes the whole file without a single error.
bool decodesCleanly(const QString &file)
{
    // The null muxer throws the decoded pictures away, so this only tests decoding. "-xerror"
    // makes FFmpeg stop with a failure at an error, and "-v error" keeps standard error empty
    // unless something went wrong; both signs are checked.
    const ProcessResult result = runProcess(QStringLiteral("ffmpeg"),
                                        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-xerror"),
                                         QStringLiteral("-i"), file, QStringLiteral("-f"), QStringLiteral("null"),
                                         QStringLiteral("-")});
    return result.succeeded() && result.standardError.trimmed().isEmpty();
}

// Lists the names that begin with a dot. QDir leaves those out unless QDir::Hidden is given, which
// is why a plain listing of a folder cannot show a leftover hidden output.
QStringList hiddenFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
}

// FFmpeg as the queue finds it: the real one, or one that reads its input
// at playback speed, so that a conversion of the 2 s test videos runs for
// 2 s. ffprobe stands beside it. Each conversion writes FFmpeg's process
// identifier to "<folder>/ffmpeg.pid".
QString installFfmpeg(const QString &folder, bool slow)
{
    QDir().mkpath(folder);
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    const QString ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    // QFile::link does not replace an existing name. A second call for the same folder, as in
    // aKilledConversionLeavesTheOriginal(), therefore keeps the first link and changes only the
    // ffmpeg script.
    QFile::link(ffprobe, folder + QStringLiteral("/ffprobe"));
    const QString pidFile = FakeTool::quote(folder + QStringLiteral("/ffmpeg.pid"));
    // "-progress" among the arguments tells a conversion from other calls, which run at full speed
    // and write no identifier. `$$` is the shell's own process identifier, and exec keeps it, so
    // the number in the file is that of FFmpeg itself. "-readrate 1" is an input option and has to
    // come before the "-i" inside "$@". The fast variant writes the identifier in the same way and
    // then falls through to a single exec.
    const QString line = slow ? QStringLiteral("case \"$*\" in *-progress*) echo $$ > %1; exec %2 -readrate 1 \"$@\";; "
                                               "*) exec %2 \"$@\";; esac")
                                    .arg(pidFile, FakeTool::quote(ffmpeg))
                              : QStringLiteral("case \"$*\" in *-progress*) echo $$ > %1;; esac; exec %2 \"$@\"")
                                    .arg(pidFile, FakeTool::quote(ffmpeg));
    return FakeTool(folder + QStringLiteral("/ffmpeg")).shell(line).write();
}

// The child of the crash test: converts the one item of the saved list in
// `support` with the slow FFmpeg of `tools`, and says "converting" once the
// converted file has begun; then waits to be killed.
int convertChild(const QString &support, const QString &settings, const QString &tools)
{
    UserDefaults defaults(settings);
    Settings::registerDefaults(defaults);
    EngineManager::Configuration configuration = EngineManager::Configuration::standard();
    // Nothing here creates the "none" folder, so looking there finds no tools. The FFmpeg set by
    // hand below is the one the child is meant to use.
    configuration.searchDirectories = {tools + QStringLiteral("/none")};
    EngineManager engine(defaults, configuration);
    engine.setFfmpegURL(QUrl::fromLocalFile(tools + QStringLiteral("/ffmpeg")));
    engine.setYtdlpStatus(EngineManager::Status::readyWith(QStringLiteral("2025.01.01")));
    ExtractionService extraction(engine, ExtractionService::Stages::none(), CookieExporter::standard());
    QueueTest::RecordingCookies cookies(support);
    // The manager loads its items from the list in `support` while it is built. The parent must
    // have written that list with an item in it, because constFirst() below needs one.
    DownloadManager manager(engine, extraction, defaults, cookies, support);
    DownloadItem *item = manager.items().constFirst();
    // The path follows from the item's file and identifier alone. The parent can therefore work
    // out the same path from its own record, with nothing passed between the processes.
    const QString hidden = ConversionStep::hiddenOutput(*item->fileURL(), item->id()).toLocalFile();
    manager.convertToHEVC({item});
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        // QFileInfo gives size 0 for a missing file, so this one test covers both "not there yet"
        // and "still empty". It holds only once FFmpeg has written bytes.
        if (QFileInfo(hidden).size() > 0) {
            fputs("converting\n", stdout);
            // Standard output is a pipe here and so is buffered. Without the flush the word would
            // stay in this process and the parent would wait out its 30 seconds.
            fflush(stdout);
            // The word must be said once only, as the parent compares all it has read with a
            // single "converting" line.
            poll.stop();
        }
    });
    poll.start(10);
    // Nothing in this function quits the loop. The manager and the running conversion live on this
    // stack frame until the parent kills the process.
    return QCoreApplication::exec();
}

} // namespace

// Runs real conversions through the download queue. The usual order in a test is: put the files in
// place, write the saved list, call makeQueue(), which loads that list, give the items a codec,
// and then convert. Expected values are read from the item, from the folder and with ffprobe, so
// what the queue believes is compared with what is on disk.
class TestConversion : public QObject
{
    Q_OBJECT

private:
    // Made anew by init() and dropped by cleanup(), which Qt Test calls around every test function
    // and every data row. No files or settings pass from one row to the next through it.
    std::unique_ptr<Queue> q;
    // Holds the scripted answers and records the questions put to it. It is a member rather than a
    // part of `q`, so it still exists while cleanup() destroys the manager that uses it.
    ScriptedDialog m_dialog;

    // Writes the list that the manager reads when it is made, so this has to run before
    // makeQueue() or q->make(). QFile closes when the function returns, which puts the bytes on
    // disk by then.
    void writeList(const QList<DownloadItem::Record> &records)
    {
        QDir().mkpath(q->support());
        QFile file(q->support() + QStringLiteral("/downloads.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(DownloadList::encode(records));
    }

    // The tools as a detection pass left them: FFmpeg and ffprobe, no engine.
    void useFfmpeg(bool slow = false)
    {
        q->engine->setFfmpegURL(QUrl::fromLocalFile(installFfmpeg(q->path(QStringLiteral("ffmpeg")), slow)));
        q->engine->setYtdlpStatus(EngineManager::Status::readyWith(QStringLiteral("2025.01.01")));
    }

    // The tools are set before the manager is made, because a new manager may start work that
    // needs them, such as the probing that theCodecBackfill() watches. The returned reference
    // stays good until cleanup().
    DownloadManager &makeQueue(bool slow = false)
    {
        useFfmpeg(slow);
        DownloadManager &manager = q->make();
        manager.setChoiceDialog(m_dialog);
        return manager;
    }

    // Settles in advance what happens to the original, so that the conversion does not ask.
    // theQuestionOfAConversionTheUserStarted() leaves this call out in order to be asked.
    void setKeep(AV1KeepOriginal keep) { Settings::setCurrent(keep, *q->defaults); }

    // Converts the item as the user asks it, and waits until that has ended.
    void convert(DownloadItem *item)
    {
        q->manager->convertToHEVC({item});
        // The task must exist as soon as convertToHEVC() returns. Without this check the wait
        // below could pass at once for a conversion that never began.
        QVERIFY(q->manager->hasTask(item));
        // The macro runs the event loop while it waits. The task also ends when a conversion
        // fails, so callers have to look at the item and its file to learn how it went.
        QTRY_VERIFY_WITH_TIMEOUT(!q->manager->hasTask(item), toolTimeout);
    }

private slots:
    // The dialog outlives a single test, so the questions and answers left by the row before are
    // cleared here; otherwise the counts of questions would add up.
    void init()
    {
        q = std::make_unique<Queue>();
        m_dialog.answers.clear();
        m_dialog.questions.clear();
        m_dialog.whileAsked = {};
    }
    void cleanup()
    {
        // What a test let the dialog do uses that test's own things.
        m_dialog.whileAsked = {};
        q.reset();
    }

    // `after` is the whole visible listing of the folder in name order. A space sorts before a
    // dot, so "clip (2).mp4" comes before "clip.mp4".
    void convertsToHEVC_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("keep");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("webm replaced") << TestMedia::vp9Webm() << QStringLiteral("clip.webm") << false
                                       << QStringLiteral("clip.mp4") << QStringList{QStringLiteral("clip.mp4")};
        // Here the source already has the name that the result wants. The taken name is the item's
        // own original, which is to go, so the result keeps "clip.mp4" and gets no number.
        QTest::newRow("av1 mp4 replaced in place")
            << TestMedia::av1Mp4() << QStringLiteral("clip.mp4") << false << QStringLiteral("clip.mp4")
            << QStringList{QStringLiteral("clip.mp4")};
        QTest::newRow("webm kept") << TestMedia::vp9Webm() << QStringLiteral("clip.webm") << true
                                   << QStringLiteral("clip (HEVC).mp4")
                                   << QStringList{QStringLiteral("clip (HEVC).mp4"), QStringLiteral("clip.webm")};
        // A name taken by a file of the user's is never replaced.
        QTest::newRow("webm replaced, name taken")
            << TestMedia::vp9Webm() << QStringLiteral("clip.webm") << false << QStringLiteral("clip (2).mp4")
            << QStringList{QStringLiteral("clip (2).mp4"), QStringLiteral("clip.mp4")};
    }

    // Converts one finished download per row, then checks the file, its mode, what the item says
    // about it and what is left in the folder.
    void convertsToHEVC()
    {
        QFETCH(QString, source);
        QFETCH(QString, name);
        QFETCH(bool, keep);
        QFETCH(QString, result);
        QFETCH(QStringList, after);
        QVERIFY(!source.isEmpty());
        const QString folder = q->downloads();
        const QString file = folder + u'/' + name;
        copyFile(source, file);
        // True only for the last row, where "clip.mp4" is expected to remain although the result
        // is "clip (2).mp4". contains() compares whole names, so "clip (HEVC).mp4" in the row that
        // keeps the original does not match.
        if (after.contains(QStringLiteral("clip.mp4")) && result != QStringLiteral("clip.mp4")) {
            QFile mine(folder + QStringLiteral("/clip.mp4"));
            QVERIFY(mine.open(QIODevice::WriteOnly));
            mine.write("the user's own file");
        }
        setKeep(keep ? AV1KeepOriginal::keep : AV1KeepOriginal::delete_);
        writeList({completedRecord(QStringLiteral("clip"), file)});
        DownloadManager &manager = makeQueue();
        DownloadItem *item = manager.items().constFirst();
        // The record carries no codec, so it is given here from the suffix of the source. The name
        // in the row would serve as well, but the source is what holds the stream.
        item->setVideoCodec(QFileInfo(source).suffix() == QLatin1String("webm") ? QStringLiteral("vp9")
                                                                                 : QStringLiteral("av1"));

        convert(item);
        QCOMPARE(item->state(), DownloadState(DownloadState::completed));
        // A failed conversion leaves the item completed too, as aCorruptInputKeepsTheOriginal()
        // shows. The file and the codec below are what prove success.
        QCOMPARE(item->fileURL(), QUrl::fromLocalFile(folder + u'/' + result));
        QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name), after);
        QCOMPARE(hiddenFiles(folder), QStringList());
        QCOMPARE(videoCodecOf(folder + u'/' + result), QStringLiteral("hevc"));
        QCOMPARE(item->videoCodec(), QStringLiteral("hevc"));
        // The record had no height, so this value can only have been set after the list was
        // loaded. The same goes for the size in bytes, which must be that of the new file.
        QCOMPARE(item->videoHeight(), 180);
        QCOMPARE(item->totalBytes(), QFileInfo(folder + u'/' + result).size());
        // Qt gives owner, user, group and others one hexadecimal digit each, so 0x0777 drops the
        // owner digit and keeps the other three. The expected flags add up to 0x0644, which is the
        // usual mode of a new file and not the owner-only mode set by copyFile().
        QCOMPARE(QFileInfo(folder + u'/' + result).permissions() & 0x0777,
                 QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        if (keep)
            QCOMPARE(readAll(file), readAll(source));
        if (after.contains(QStringLiteral("clip.mp4")) && result != QStringLiteral("clip.mp4"))
            QCOMPARE(readAll(folder + QStringLiteral("/clip.mp4")), QByteArray("the user's own file"));
        QVERIFY(q->notifications.posted.isEmpty());
        // The run is in the item's log.
        QVERIFY(readAll(item->logURL().toLocalFile()).contains("-protocol_whitelist"));
    }

    void aCoverPictureBeforeTheVideoIsNotTakenForIt()
    {
        // The file's first video stream is its cover; the original goes once
        // the converted file is in place, so the video must be in it.
        const QString file = q->downloads() + QStringLiteral("/clip.mkv");
        copyFile(TestMedia::vp9MkvBehindCover(), file);
        const int size = TestMedia::CoverPictureSize;
        const MediaFacts &video = TestMedia::Vp9WebmFacts;
        // Checks the premise first: the cover comes before the video and its attached picture flag
        // is 0. Neither the position nor the flag tells the cover from the video, and a source
        // that lacked this trait would make the rest of the test prove nothing.
        QCOMPARE(videoStreamsOf(file), (QStringList{QStringLiteral("mjpeg,%1,%1,0").arg(size),
                                                    QStringLiteral("vp9,%1,%2,0").arg(video.width).arg(video.height)}));
        setKeep(AV1KeepOriginal::delete_);
        writeList({completedRecord(QStringLiteral("clip"), file)});
        DownloadManager &manager = makeQueue();
        DownloadItem *item = manager.items().constFirst();
        item->setVideoCodec(QStringLiteral("vp9"));

        convert(item);
        const QString result = q->downloads() + QStringLiteral("/clip.mp4");
        QCOMPARE(item->state(), DownloadState(DownloadState::completed));
        QCOMPARE(item->fileURL(), QUrl::fromLocalFile(result));
        // Hidden files are included, so this one comparison shows that the original is gone and
        // that no temporary output stays.
        QCOMPARE(QDir(q->downloads()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("clip.mp4")});
        QVERIFY(q->notifications.posted.isEmpty());
        // The real video, whole, and the cover kept as the file's cover.
        QCOMPARE(videoStreamsOf(result), (QStringList{QStringLiteral("hevc,%1,%2,0").arg(video.width).arg(video.height),
                                                      QStringLiteral("mjpeg,%1,%1,1").arg(size)}));
        // The codec and the size could be right in a file that was cut short, so the length is
        // compared as well, with 0.1 s allowed either way.
        const double duration = durationOf(result);
        QVERIFY2(std::abs(duration - video.durationSeconds) <= 0.1, qPrintable(QString::number(duration)));
        QVERIFY(decodesCleanly(result));
        QCOMPARE(item->videoCodec(), QStringLiteral("hevc"));
        // These must be the sizes of the video stream. The cover is square, so its numbers would
        // give one side for both.
        QCOMPARE(item->videoWidth(), video.width);
        QCOMPARE(item->videoHeight(), video.height);
    }

    // The two files of each row differ only in suffix, so both conversions want the same result
    // name and one of them must take a number. Which one gets it depends on which finishes first,
    // so the rows list the names in the folder and not the owner of each.
    void twoConversionsOfOneBaseNameAtOnce_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("keep");
        QTest::addColumn<QStringList>("after");
        // A name ending in "mp4" holds the AV1 video, any other the VP9 one.
        QTest::newRow("webm and mkv replaced")
            << QStringList{QStringLiteral("clip.webm"), QStringLiteral("clip.mkv")} << false
            << QStringList{QStringLiteral("clip (2).mp4"), QStringLiteral("clip.mp4")};
        QTest::newRow("webm and mkv kept")
            << QStringList{QStringLiteral("clip.webm"), QStringLiteral("clip.mkv")} << true
            << QStringList{QStringLiteral("clip (HEVC) (2).mp4"), QStringLiteral("clip (HEVC).mp4"),
                           QStringLiteral("clip.mkv"), QStringLiteral("clip.webm")};
        // "Video.mp4" is both the original of one item and the name the other item's result would
        // like to take.
        QTest::newRow("av1 mp4 and vp9 webm replaced")
            << QStringList{QStringLiteral("Video.mp4"), QStringLiteral("Video.webm")} << false
            << QStringList{QStringLiteral("Video (2).mp4"), QStringLiteral("Video.mp4")};
    }

    // Starts both conversions with one call and checks that each item ends with a whole file of
    // its own.
    void twoConversionsOfOneBaseNameAtOnce()
    {
        QFETCH(QStringList, names);
        QFETCH(bool, keep);
        QFETCH(QStringList, after);
        const QString folder = q->downloads();
        QList<DownloadItem::Record> records;
        for (const QString &name : names) {
            const QString source = name.endsWith(QLatin1String(".mp4")) ? TestMedia::av1Mp4() : TestMedia::vp9Webm();
            QVERIFY(!source.isEmpty());
            copyFile(source, folder + u'/' + name);
            records << completedRecord(name, folder + u'/' + name);
            // Set on the record, so the codec comes in with the list and both items are ready to
            // convert as soon as the manager is made.
            records.last().videoCodec = name.endsWith(QLatin1String(".mp4")) ? QStringLiteral("av1") : QStringLiteral("vp9");
        }
        setKeep(keep ? AV1KeepOriginal::keep : AV1KeepOriginal::delete_);
        writeList(records);
        DownloadManager &manager = makeQueue();
        const QList<DownloadItem *> items = manager.items();

        // Both FFmpeg runs go at the same time.
        manager.convertToHEVC(items);
        for (DownloadItem *item : items)
            QVERIFY(manager.hasTask(item));
        // Both tasks are awaited together, since either may end first.
        QTRY_VERIFY_WITH_TIMEOUT(!manager.hasTask(items.at(0)) && !manager.hasTask(items.at(1)), toolTimeout);

        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), after);
        // If both items named one file, the second conversion would have replaced the result of
        // the first.
        QVERIFY(items.at(0)->fileURL() != items.at(1)->fileURL());
        for (DownloadItem *item : items) {
            QCOMPARE(item->state(), DownloadState(DownloadState::completed));
            const QString result = item->fileURL()->toLocalFile();
            QVERIFY2(after.contains(QFileInfo(result).fileName()), qPrintable(result));
            QCOMPARE(videoCodecOf(result), QStringLiteral("hevc"));
            QVERIFY2(decodesCleanly(result), qPrintable(result));
            // The test videos last 2 s. A file that ends early at a picture boundary may still
            // decode without an error, so the length is checked too.
            QVERIFY2(durationOf(result) > 1.9, qPrintable(result));
            QCOMPARE(item->videoCodec(), QStringLiteral("hevc"));
            QCOMPARE(item->videoHeight(), 180);
        }
        // The only row that keeps its originals has no ".mp4" name, so both came from the VP9
        // video and one source serves for the comparison. A kept row with an AV1 file would need
        // its own source here.
        if (keep) {
            for (const QString &name : names)
                QCOMPARE(readAll(folder + u'/' + name), readAll(TestMedia::vp9Webm()));
        }
        QVERIFY(q->notifications.posted.isEmpty());
    }

    // Two records name the same file, and their conversions run one after the other. The first
    // takes "clip (HEVC).mp4", so the second finds that name in use and becomes "clip (HEVC)
    // (2).mp4".
    void keepingTwiceNumbersTheSecondCopy()
    {
        const QString file = q->downloads() + QStringLiteral("/clip.webm");
        copyFile(TestMedia::vp9Webm(), file);
        setKeep(AV1KeepOriginal::keep);
        writeList({completedRecord(QStringLiteral("a"), file), completedRecord(QStringLiteral("b"), file)});
        DownloadManager &manager = makeQueue();
        for (DownloadItem *item : manager.items())
            item->setVideoCodec(QStringLiteral("vp9"));
        convert(manager.items().at(0));
        convert(manager.items().at(1));
        QCOMPARE(manager.items().at(0)->fileURL(), QUrl::fromLocalFile(q->downloads() + QStringLiteral("/clip (HEVC).mp4")));
        QCOMPARE(manager.items().at(1)->fileURL(),
                 QUrl::fromLocalFile(q->downloads() + QStringLiteral("/clip (HEVC) (2).mp4")));
        // Finished conversions leave no task: the item converts again.
        QVERIFY(!manager.hasTask(manager.items().at(0)));
    }

    // The setting for the original is not touched, so the conversion has to ask. The script gives
    // answer 1 with checkbox 0 ticked, and that tick is what makes the answer end up in the
    // settings.
    void theQuestionOfAConversionTheUserStarted()
    {
        const QString file = q->downloads() + QStringLiteral("/clip.webm");
        copyFile(TestMedia::vp9Webm(), file);
        writeList({completedRecord(QStringLiteral("clip"), file)});
        DownloadManager &manager = makeQueue();
        DownloadItem *item = manager.items().constFirst();
        item->setVideoCodec(QStringLiteral("vp9"));
        // "Tienilo" with "Ricorda questa decisione".
        m_dialog.answers = {{1, {{0, true}}}};
        convert(item);
        QCOMPARE(m_dialog.questions.size(), 1);
        QCOMPARE(m_dialog.questions.constFirst().title, QStringLiteral("Cancellare il file originale dopo la conversione?"));
        QCOMPARE(item->fileURL(), QUrl::fromLocalFile(q->downloads() + QStringLiteral("/clip (HEVC).mp4")));
        QVERIFY(QFileInfo::exists(file));
        // The choice was remembered, so the setting now holds "keep" and not only this one
        // conversion followed it.
        QCOMPARE(q->defaults->string(SettingsKey::av1KeepOriginal), QStringLiteral("keep"));
    }

    // The downloaded file goes only once the list names the converted one:
    // when that list cannot be written, the downloaded file stays, whole.
    void aFailingListSaveKeepsTheOriginal()
    {
        const QString file = q->downloads() + QStringLiteral("/clip.webm");
        copyFile(TestMedia::vp9Webm(), file);
        setKeep(AV1KeepOriginal::delete_);
        writeList({completedRecord(QStringLiteral("clip"), file)});
        DownloadManager &manager = makeQueue();
        DownloadItem *item = manager.items().constFirst();
        item->setVideoCodec(QStringLiteral("vp9"));
        // A folder where the list goes: no save can replace it, whoever runs the test.
        const QString list = q->support() + QStringLiteral("/downloads.json");
        // The manager has already loaded its items by now, so taking the list away changes nothing
        // in memory.
        QVERIFY(QFile::remove(list));
        QVERIFY(QDir().mkpath(list));
        // Proves that the obstacle works. If this save went through, the original would rightly be
        // deleted and the test would check nothing.
        QVERIFY(!manager.save());

        convert(item);
        const QString converted = q->downloads() + QStringLiteral("/clip.mp4");
        QCOMPARE(item->state(), DownloadState(DownloadState::completed));
        // The item moves on to the converted file in memory even though the list could not be
        // written.
        QCOMPARE(item->fileURL(), QUrl::fromLocalFile(converted));
        QCOMPARE(videoCodecOf(converted), QStringLiteral("hevc"));
        QCOMPARE(readAll(file), readAll(TestMedia::vp9Webm()));
        // Both files stay side by side: the list on disk never came to name the new one, so the
        // original may not go. No hidden output is left either.
        QCOMPARE(QDir(q->downloads()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 (QStringList{QStringLiteral("clip.mp4"), QStringLiteral("clip.webm")}));

        // Once the list can be written again it names the converted file.
        QVERIFY(QDir(list).removeRecursively());
        QVERIFY(manager.save());
        QCOMPARE(q->savedFiles(), QStringList{converted});
    }

    // A conversion that fails must leave the item completed with its first file unchanged, and
    // must post one notice.
    void aCorruptInputKeepsTheOriginal()
    {
        // The header says VP9; the pictures are cut off.
        const QString file = q->downloads() + QStringLiteral("/broken.webm");
        QDir().mkpath(q->downloads());
        {
            // The inner scope closes the file, so all its bytes are on disk before the file is
            // read back below.
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            // The first 3000 bytes hold the header, so the file still passes for VP9 until FFmpeg
            // needs the pictures.
            out.write(readAll(TestMedia::vp9Webm()).left(3000));
        }
        const QByteArray original = readAll(file);
        // Notices of completion are turned off, yet the notice of a failure is expected all the
        // same, without a sound.
        q->defaults->setBoolean(SettingsKey::notifyOnCompletion, false);
        setKeep(AV1KeepOriginal::delete_);
        writeList({completedRecord(QStringLiteral("Rotto"), file)});
        DownloadManager &manager = makeQueue();
        DownloadItem *item = manager.items().constFirst();
        item->setVideoCodec(QStringLiteral("vp9"));
        convert(item);

        QCOMPARE(item->state(), DownloadState(DownloadState::completed));
        QCOMPARE(item->fileURL(), QUrl::fromLocalFile(file));
        QCOMPARE(readAll(file), original);
        QCOMPARE(QDir(q->downloads()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("broken.webm")});
        // The notice may arrive a little after the task has ended, so it is waited for rather than
        // read at once.
        QTRY_COMPARE(q->notifications.posted.size(), 1);
        const Notifications::Request notice = q->notifications.posted.constFirst();
        // The suffix keeps this notice apart from others that use the same item's identifier.
        QCOMPARE(notice.identifier, StoredJson::uuidText(item->id()) + QStringLiteral("-convert"));
        QCOMPARE(notice.title, QStringLiteral("Conversione non riuscita"));
        // The text uses the title from the record, "Rotto", and not the file name, "broken.webm".
        QCOMPARE(notice.body, QStringLiteral("Rotto: resta il file VP9. Dettagli nel registro."));
        QCOMPARE(notice.sound, Notifications::Sound::none);
        QVERIFY(readAll(item->logURL().toLocalFile()).contains("ffmpeg"));
    }

    // The number is the index of the button that the scripted dialog presses when it is asked
    // about stopping.
    void stoppingAConversion_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("keep the file") << 0;
        QTest::newRow("delete everything") << 1;
        QTest::newRow("go on") << 2;
    }

    // Asks to stop a conversion that is under way and follows each of the three answers to its
    // end.
    void stoppingAConversion()
    {
        QFETCH(int, answer);
        const QString file = q->downloads() + QStringLiteral("/clip.webm");
        copyFile(TestMedia::vp9Webm(), file);
        setKeep(AV1KeepOriginal::delete_);
        writeList({completedRecord(QStringLiteral("clip"), file)});
        // The slow FFmpeg keeps the conversion running for about 2 s. With the fast one it could
        // be over before the question is asked.
        DownloadManager &manager = makeQueue(true);
        DownloadItem *item = manager.items().constFirst();
        item->setVideoCodec(QStringLiteral("vp9"));
        // Becomes null when the item is destroyed, so the row that deletes everything can check
        // that without touching a dead object.
        QPointer<DownloadItem> held(item);
        // Copied because the item may be gone after the answer; from then on the manager is asked
        // by identifier.
        const QUuid id = item->id();
        manager.convertToHEVC({item});
        QTRY_VERIFY_WITH_TIMEOUT(item->state().is(DownloadState::converting), toolTimeout);
        // The state alone does not show that FFmpeg has begun. Once the hidden file exists there
        // is something for the answer to clean up.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(ConversionStep::hiddenOutput(QUrl::fromLocalFile(file), id).toLocalFile()),
                                 toolTimeout);
        m_dialog.answers = {{answer, {}}};
        manager.cancelConversion({item});
        QTRY_COMPARE(m_dialog.questions.size(), 1);
        QCOMPARE(m_dialog.questions.constFirst().title, QStringLiteral("Annullare 1 conversioni?"));
        // The lookup by identifier comes first, so `item` is not used once the manager has dropped
        // it. For "go on" this waits until the conversion has run to its end.
        QTRY_VERIFY_WITH_TIMEOUT(!manager.item(id) || !manager.hasTask(item), toolTimeout);

        switch (answer) {
        case 0:
            QCOMPARE(item->state(), DownloadState(DownloadState::completed));
            QCOMPARE(item->fileURL(), QUrl::fromLocalFile(file));
            QCOMPARE(readAll(file), readAll(TestMedia::vp9Webm()));
            // The listing includes hidden files, so the half-written output must be gone as well.
            QCOMPARE(QDir(q->downloads()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("clip.webm")});
            break;
        case 1:
            QCOMPARE(manager.item(id), nullptr);
            QCOMPARE(QDir(q->downloads()).entryList(QDir::Files | QDir::Hidden), QStringList());
            // The object may be deleted later than it leaves the manager, so this waits for it.
            QTRY_VERIFY(!held);
            break;
        default:
            QCOMPARE(item->state(), DownloadState(DownloadState::completed));
            QCOMPARE(item->fileURL(), QUrl::fromLocalFile(q->downloads() + QStringLiteral("/clip.mp4")));
            QCOMPARE(videoCodecOf(q->downloads() + QStringLiteral("/clip.mp4")), QStringLiteral("hevc"));
            break;
        }
        QVERIFY(q->notifications.posted.isEmpty());
    }

    // Each row gives the setting, the download's own choice, the scripted answers and what should
    // come of them. An empty optional leaves the choice to the setting, while false overrules even
    // "always".
    void theDownloadStepConverts_data()
    {
        QTest::addColumn<QString>("conversion");
        QTest::addColumn<std::optional<bool>>("convertOption");
        QTest::addColumn<QList<ScriptedDialog::Scripted>>("answers");
        QTest::addColumn<int>("questions");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("storedConversion");
        QTest::addColumn<QString>("storedKeep");
        // Whether the step writes the list at once (not only through the
        // delayed save) before it ends.
        QTest::addColumn<bool>("savedAtOnce");
        using Answers = QList<ScriptedDialog::Scripted>;
        // "Converti", the original deleted, both remembered.
        QTest::newRow("asked") << QStringLiteral("ask") << std::optional<bool>() << Answers{{0, {{0, true}, {1, true}, {2, true}}}}
                               << 1 << QStringLiteral("clip.mp4") << QStringLiteral("always") << QStringLiteral("delete")
                               << true;
        // No checkbox is ticked, so the answer counts for this download alone and both settings
        // stay at "ask".
        QTest::newRow("not to convert") << QStringLiteral("ask") << std::optional<bool>() << Answers{{1, {}}} << 1
                                        << QStringLiteral("clip.webm") << QStringLiteral("ask") << QStringLiteral("ask")
                                        << true;
        // The download's own answer: probed, never converted, never asked;
        // nothing follows the download that needs the list on disk at once.
        QTest::newRow("the download says no") << QStringLiteral("always") << std::optional<bool>(false) << Answers{} << 0
                                              << QStringLiteral("clip.webm") << QStringLiteral("always")
                                              << QStringLiteral("ask") << false;
    }

    // Downloads a VP9 file from a local server and follows the conversion step that comes after
    // it, with the question, the list and the settings checked along the way.
    void theDownloadStepConverts()
    {
        QFETCH(QString, conversion);
        QFETCH(std::optional<bool>, convertOption);
        QFETCH(QList<ScriptedDialog::Scripted>, answers);
        QFETCH(int, questions);
        QFETCH(QString, result);
        QFETCH(QString, storedConversion);
        QFETCH(QString, storedKeep);
        QFETCH(bool, savedAtOnce);

        TestHttpServer server;
        server.route(QStringLiteral("/clip.webm"), HttpResponse::file(TestMedia::vp9Webm()));
        q->defaults->setString(SettingsKey::av1Conversion, conversion);
        q->defaults->setString(SettingsKey::av1KeepOriginal, QStringLiteral("ask"));
        DownloadManager &manager = makeQueue();
        // No delayed save comes in the test's time: every write is one made at once.
        manager.store().setSaveDelay(std::chrono::hours(1));
        // Made after the delay was set to an hour, so whatever it counts during the test is a
        // write made at once.
        QSignalSpy saves(&manager.store(), &DownloadListStore::saved);
        QString statusWhileAsked;
        QStringList listedWhileAsked;
        m_dialog.answers = answers;
        // Runs while the question is on screen. It only notes what the item shows and what the
        // list on disk says, and the checks come after the item has finished.
        m_dialog.whileAsked = [&] {
            statusWhileAsked = manager.items().constFirst()->statusDetail().value_or(QString());
            listedWhileAsked = q->savedFiles();
        };

        MediaCandidate candidate = Queue::candidate(QStringLiteral("clip"), MediaKind::direct);
        candidate.mediaURL = server.url(QStringLiteral("/clip.webm"));
        DownloadOptions options = q->options();
        options.convertAV1Value = convertOption;
        manager.addCandidates({candidate}, options);
        DownloadItem *item = manager.items().constFirst();
        QTRY_VERIFY_WITH_TIMEOUT(item->state().isFinished(), toolTimeout);

        QCOMPARE(item->state(), DownloadState(DownloadState::completed));
        QCOMPARE(m_dialog.questions.size(), questions);
        if (questions) {
            QCOMPARE(statusWhileAsked, QStringLiteral("In attesa di una scelta sulla conversione…"));
            // The list names the downloaded file while the question waits.
            QCOMPARE(listedWhileAsked, QStringList{q->downloads() + QStringLiteral("/clip.webm")});
        }
        // Only whether there was a write counts, not how many there were.
        QCOMPARE(saves.count() > 0, savedAtOnce);
        QCOMPARE(item->fileURL(), QUrl::fromLocalFile(q->downloads() + u'/' + result));
        QCOMPARE(QDir(q->downloads()).entryList(QDir::Files | QDir::Hidden), QStringList{result});
        const bool converted = result.endsWith(QLatin1String(".mp4"));
        QCOMPARE(item->videoCodec(), converted ? QStringLiteral("hevc") : QStringLiteral("vp9"));
        // Expected in every row: the file is probed even when it is not converted, so the width is
        // known in both cases.
        QCOMPARE(item->videoWidth(), 320);
        QCOMPARE(q->defaults->string(SettingsKey::av1Conversion).value_or(QString()), storedConversion);
        QCOMPARE(q->defaults->string(SettingsKey::av1KeepOriginal).value_or(QString()), storedKeep);
        QVERIFY(!manager.isPauseRequested(item));
    }

    // Holds the probe still in order to look at the list in the middle of the step, after the file
    // has been placed and before its codec is known.
    void theListNamesTheFileWhileItIsProbed()
    {
        TestHttpServer server;
        server.route(QStringLiteral("/clip.webm"), HttpResponse::file(TestMedia::vp9Webm()));
        q->defaults->setString(SettingsKey::av1Conversion, QStringLiteral("never"));
        DownloadManager &manager = makeQueue();
        // ffprobe waits until the test lets it go (or the fixture, at its end).
        const QString ffprobe = q->path(QStringLiteral("ffmpeg/ffprobe"));
        // This name is a link to the real ffprobe. It must be removed first, as writing the script
        // through the link would go to the real tool.
        QVERIFY(QFile::remove(ffprobe));
        // The script creates "probing" to say that it was called, waits until "release-all"
        // appears and then becomes the real ffprobe with the same arguments. The step therefore
        // ends with true facts about the file.
        FakeTool(ffprobe)
            .shell(QStringLiteral("touch %1; while [ ! -f %2 ]; do sleep 0.02; done; exec %3 \"$@\"")
                       .arg(FakeTool::quote(q->control() + QStringLiteral("/probing")),
                            FakeTool::quote(q->control() + QStringLiteral("/release-all")),
                            FakeTool::quote(QStandardPaths::findExecutable(QStringLiteral("ffprobe")))))
            .write();
        MediaCandidate candidate = Queue::candidate(QStringLiteral("clip"), MediaKind::direct);
        candidate.mediaURL = server.url(QStringLiteral("/clip.webm"));
        manager.addCandidates({candidate}, q->options());
        DownloadItem *item = manager.items().constFirst();

        // Placed and being probed: the delayed save names the file, with
        // no need for the step to end first.
        const QString placed = q->downloads() + QStringLiteral("/clip.webm");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(q->control() + QStringLiteral("/probing")), toolTimeout);
        // Waits for the delayed save, which is left at its normal delay here, unlike in the tests
        // that set it to an hour.
        QTRY_COMPARE(q->savedFiles(), QStringList{placed});
        QVERIFY(manager.hasTask(item));
        // The item is not completed yet, although its file is in place and in the list.
        QCOMPARE(item->state(), DownloadState(DownloadState::downloading));

        q->release(QStringLiteral("all"));
        QTRY_VERIFY_WITH_TIMEOUT(item->state().isFinished() && !manager.hasTask(item), toolTimeout);
        QCOMPARE(item->state(), DownloadState(DownloadState::completed));
        QCOMPARE(item->videoCodec(), QStringLiteral("vp9"));
        QCOMPARE(item->fileURL(), QUrl::fromLocalFile(placed));
    }

    void aNameGivenWhileTheDownloadConvertsIsSavedWithTheFile()
    {
        TestHttpServer server;
        server.route(QStringLiteral("/clip.webm"), HttpResponse::file(TestMedia::vp9Webm()));
        q->defaults->setString(SettingsKey::av1Conversion, QStringLiteral("always"));
        setKeep(AV1KeepOriginal::delete_);
        // The slow FFmpeg leaves time to rename the item while the conversion runs.
        DownloadManager &manager = makeQueue(true);
        MediaCandidate candidate = Queue::candidate(QStringLiteral("clip"), MediaKind::direct);
        candidate.mediaURL = server.url(QStringLiteral("/clip.webm"));
        manager.addCandidates({candidate}, q->options());
        DownloadItem *item = manager.items().constFirst();

        // Renamed while FFmpeg runs: the converted file takes the name at the
        // end. No delayed save comes in the test's time, so only a save made
        // at once can name the renamed file.
        QTRY_VERIFY_WITH_TIMEOUT(item->state().is(DownloadState::converting), toolTimeout);
        // Set only now, so the saves during the download keep their normal delay, and the rename
        // that follows can no longer reach the disk through a delayed save.
        manager.store().setSaveDelay(std::chrono::hours(1));
        manager.rename(item, QStringLiteral("Nuovo nome"));
        QTRY_VERIFY_WITH_TIMEOUT(item->state().isFinished() && !manager.hasTask(item), toolTimeout);
        const QString renamed = q->downloads() + QStringLiteral("/Nuovo nome.mp4");
        QCOMPARE(item->state(), DownloadState(DownloadState::completed));
        QCOMPARE(item->fileURL(), QUrl::fromLocalFile(renamed));
        QCOMPARE(QDir(q->downloads()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("Nuovo nome.mp4")});
        // The list names it already, not only after the next delayed save.
        QCOMPARE(q->savedFiles(), QStringList{renamed});
    }

    // Two downloads reach the question at nearly the same time, and only one question can be on
    // screen. The other download is paused while it waits, and must then finish without being
    // asked.
    void aPauseWhileTheQuestionWaitsIsHonouredFirst()
    {
        TestHttpServer server;
        server.route(QStringLiteral("/a.webm"), HttpResponse::file(TestMedia::vp9Webm()));
        server.route(QStringLiteral("/b.webm"), HttpResponse::file(TestMedia::vp9Webm()));
        q->defaults->setString(SettingsKey::av1Conversion, QStringLiteral("ask"));
        DownloadManager &manager = makeQueue();
        // While the question of one download is on screen, the other waits
        // for its own and is paused.
        DownloadItem *waiting = nullptr;
        // This runs for every question. The early return limits the pause to the first, so a
        // second question would not change `waiting` before the count is checked.
        m_dialog.whileAsked = [&] {
            if (m_dialog.questions.size() != 1)
                return;
            // The newest item comes first, so after adding "a" and then "b", index 0 is "b" and
            // index 1 is "a". If the message names "a", the one waiting is therefore at index 0.
            const bool askedA = m_dialog.questions.constFirst().message.startsWith(QStringLiteral("«a»"));
            waiting = manager.items().at(askedA ? 0 : 1);
            (void)QTest::qWaitFor(
                [&] { return waiting->statusDetail() == QStringLiteral("In attesa di una scelta sulla conversione…"); },
                30000);
            // Paused only after the item shows that it waits for its question, so the pause falls
            // in that wait and not in the download. The 300 ms below let it take effect while the
            // first question is still open.
            manager.pause(waiting);
            QTest::qWait(300);
        };
        // There are two answers although one question is expected. Should a second question come,
        // it gets an answer, and the count below reports the mistake.
        m_dialog.answers = {{1, {}}, {1, {}}};
        for (const char *name : {"a", "b"}) {
            MediaCandidate candidate = Queue::candidate(QString::fromLatin1(name), MediaKind::direct);
            candidate.mediaURL = server.url(QStringLiteral("/%1.webm").arg(QString::fromLatin1(name)));
            manager.addCandidates({candidate}, q->options());
        }
        DownloadItem *first = manager.items().at(1);
        DownloadItem *second = manager.items().at(0);
        QTRY_VERIFY_WITH_TIMEOUT(first->state().isFinished() && second->state().isFinished(), toolTimeout);
        QCOMPARE(m_dialog.questions.size(), 1);
        QVERIFY(waiting);
        // The file is there: the item completes unconverted, with no pause left over.
        QCOMPARE(waiting->state(), DownloadState(DownloadState::completed));
        QCOMPARE(waiting->videoCodec(), QStringLiteral("vp9"));
        QVERIFY(!manager.isPauseRequested(waiting));
        QVERIFY(!manager.hasTask(waiting));
    }

    void theCodecBackfill_data()
    {
        QTest::addColumn<bool>("withProbe");
        QTest::newRow("with ffprobe") << true;
        QTest::newRow("without ffprobe") << false;
    }

    // A new manager fills in missing codecs and sizes by itself, with no call from the test. The
    // records cover a video with nothing known, one with only the codec, one fully known, an audio
    // file, a missing file and a failed download.
    void theCodecBackfill()
    {
        QFETCH(bool, withProbe);
        const QString video = q->downloads() + QStringLiteral("/video.mp4");
        const QString audio = q->downloads() + QStringLiteral("/audio.m4a");
        copyFile(TestMedia::h264Mp4(), video);
        copyFile(TestMedia::aacAudioM4a(), audio);
        // The codec is known but the size is not, so this record still has to be probed.
        DownloadItem::Record partly = completedRecord(QStringLiteral("partly"), video);
        partly.videoCodec = QStringLiteral("h264");
        // Everything is filled in with values that the file does not have. A needless probe would
        // show by replacing "known" with "h264".
        DownloadItem::Record known = completedRecord(QStringLiteral("known"), video);
        known.videoCodec = QStringLiteral("known");
        known.videoHeight = 1;
        // The file exists and its codec is missing, but the download did not complete. The codec
        // must stay unset.
        DownloadItem::Record failed = completedRecord(QStringLiteral("failed"), video);
        failed.state = DownloadState::failure(QStringLiteral("x"));
        writeList({completedRecord(QStringLiteral("video"), video), completedRecord(QStringLiteral("audio"), audio),
                   completedRecord(QStringLiteral("gone"), q->downloads() + QStringLiteral("/gone.mp4")), partly, known,
                   failed});
        // Without the FFmpeg path there is no ffprobe beside it to run, and the rest of the setup
        // is the same.
        if (withProbe)
            useFfmpeg();
        else
            q->engine->setYtdlpStatus(EngineManager::Status::readyWith(QStringLiteral("2025.01.01")));
        DownloadManager &manager = q->make();
        QSignalSpy saved(&manager.store(), &DownloadListStore::saved);

        if (withProbe) {
            QTRY_COMPARE_WITH_TIMEOUT(q->find(QStringLiteral("partly"))->videoHeight(), 180, toolTimeout);
            QTRY_COMPARE_WITH_TIMEOUT(q->find(QStringLiteral("video"))->videoHeight(), 180, toolTimeout);
            QCOMPARE(q->find(QStringLiteral("video"))->videoCodec(), QStringLiteral("h264"));
            QCOMPARE(q->find(QStringLiteral("video"))->videoWidth(), 320);
            // Several items are filled in, but the list is saved once for all of them.
            QTRY_COMPARE_WITH_TIMEOUT(saved.size(), 1, toolTimeout);
        } else {
            // Here nothing should happen, so there is no event to wait for, and the test simply
            // gives a probe time to show itself.
            QTest::qWait(500);
        }
        QCOMPARE(q->find(QStringLiteral("audio"))->videoCodec(), std::nullopt);
        QCOMPARE(q->find(QStringLiteral("gone"))->videoCodec(), std::nullopt);
        QCOMPARE(q->find(QStringLiteral("known"))->videoCodec(), QStringLiteral("known"));
        QCOMPARE(q->find(QStringLiteral("failed"))->videoCodec(), std::nullopt);
        // Leaves time for a further save that should not come, before the final count.
        QTest::qWait(200);
        QCOMPARE(saved.size(), withProbe ? 1 : 0);
    }

    // Kills an application in the middle of a conversion and then starts a queue on the same
    // folders. It takes a real second process, since a test cannot kill itself and go on to look
    // at the result.
    void aKilledConversionLeavesTheOriginal()
    {
        const QString file = q->downloads() + QStringLiteral("/clip.webm");
        copyFile(TestMedia::vp9Webm(), file);
        const QByteArray original = readAll(file);
        setKeep(AV1KeepOriginal::delete_);
        DownloadItem::Record record = completedRecord(QStringLiteral("clip"), file);
        // The codec has to be in the saved list, because the child loads the item from there and
        // sets nothing on it.
        record.videoCodec = QStringLiteral("vp9");
        writeList({record});
        const QString tools = q->path(QStringLiteral("ffmpeg"));
        installFfmpeg(tools, true);
        // The same path that the child watches, worked out from the same file and identifier.
        const QString hidden = ConversionStep::hiddenOutput(QUrl::fromLocalFile(file), record.id).toLocalFile();

        QProcess child;
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({QString::fromLatin1(childArgument), q->support(), q->path(QStringLiteral("settings.conf")), tools});
        // Only the child's errors go to the test's own output. Its standard output stays readable
        // here, as the "converting" line is the signal to go on.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start();
        QVERIFY(child.waitForStarted());
        QVERIFY(child.waitForReadyRead(30000));
        QCOMPARE(child.readAllStandardOutput(), QByteArray("converting\n"));
        // Written by the script of installFfmpeg() before it became FFmpeg. The file exists by
        // now, since the child speaks only after FFmpeg has written output.
        const qint64 ffmpeg = readAll(tools + QStringLiteral("/ffmpeg.pid")).trimmed().toLongLong();
        QVERIFY(isProcessRunning(ffmpeg));
        // QProcess::kill ends the child by force, so none of its destructors run and it cannot
        // tidy up or stop FFmpeg itself.
        child.kill();
        QVERIFY(child.waitForFinished());
        // FFmpeg ends with the application that started it, and writes no
        // more behind the next start's tidying up.
        QTRY_VERIFY_WITH_TIMEOUT(!isProcessRunning(ffmpeg), 5000);

        QCOMPARE(readAll(file), original);
        // The unfinished output must still be there, or the tidying up checked below would have
        // nothing to remove.
        QVERIFY(QFileInfo(hidden).size() > 0);

        // Plays the next start of the application, on the same saved list and downloads folder.
        DownloadManager &manager = makeQueue();
        QTRY_VERIFY(!QFileInfo::exists(hidden));
        DownloadItem *item = manager.items().constFirst();
        QCOMPARE(item->state(), DownloadState(DownloadState::completed));
        QCOMPARE(item->fileURL(), QUrl::fromLocalFile(file));
        QCOMPARE(QDir(q->downloads()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("clip.webm")});
    }
};

// The test's own executable is the child of the crash test when started
// with its argument; otherwise it runs the tests as usual.
int main(int argc, char *argv[])
{
    // Five arguments are the program, the marker and three paths. The test for the child comes
    // before the isolated environment is set up, so the child works with the environment and the
    // paths that its parent gave it.
    if (argc == 5 && qstrcmp(argv[1], childArgument) == 0) {
        QCoreApplication app(argc, argv);
        return convertChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                            QString::fromLocal8Bit(argv[4]));
    }
    // Built before the application object, so that the application and every test start inside the
    // isolated environment.
    TestSupport::IsolatedEnvironment isolatedEnvironment;
    QCoreApplication app(argc, argv);
    TestSupport::ExceptionsFailTheRow<TestConversion> test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_Conversion.moc"
