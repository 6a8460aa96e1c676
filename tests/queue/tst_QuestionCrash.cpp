// test-options: integration timeout=600
// A child process downloads a VP9 video and is killed with SIGKILL while the
// question whether to convert it is open, its file already placed. The next
// start goes on from that file: no second request reaches the server, one
// file is left, and the item waits at the question again (or completes at
// once when the answer cannot matter any more).

#include "KillTestRun.h"
#include "ScriptedDialog.h"

#include "support/KillLoop.h"
#include "support/TestHttpServer.h"
#include "support/TestMedia.h"

#include <QEventLoop>

#include <chrono>
#include <cstdio>

using QueueTest::ScriptedDialog;
using namespace TestSupport;

namespace {

constexpr const char *askArgument = "--ask-and-wait";
// How long the real tools may take on a busy machine.
constexpr int toolTimeout = 60'000;
const QString waitingText = QStringLiteral("In attesa di una scelta sulla conversione…");

// The folder of one run, with the address of the video and the real FFmpeg
// and ffprobe in the tools.
struct Folder : QueueTest::KillTestFolder
{
    QString ffmpeg() const { return tools() + QStringLiteral("/ffmpeg"); }
    QString address() const { return root + QStringLiteral("/address"); }
    QString placed() const { return downloads() + QStringLiteral("/clip.webm"); }
};

// The child: downloads the video of the folder's address as a file of a
// page, and says "asking" once the conversion question is on screen. Then
// the user looks at the question until the kill.
int askAndWait(const QString &root)
{
    const Folder folder{{root}};
    QueueTest::ChildQueue queue(folder, folder.ffmpeg());
    // No delayed save comes before the kill: only a save made at once can
    // name the placed file.
    queue.manager->store().setSaveDelay(std::chrono::hours(1));
    ScriptedDialog dialog;
    dialog.whileAsked = [] {
        fputs("asking\n", stdout);
        fflush(stdout);
        QEventLoop looking;
        looking.exec();
    };
    queue.manager->setChoiceDialog(dialog);
    MediaCandidate candidate = QueueTest::Queue::candidate(QStringLiteral("clip"), MediaKind::direct);
    candidate.mediaURL = QUrl(QString::fromUtf8(QueueTest::readAll(folder.address())));
    queue.manager->addCandidates({candidate}, DownloadOptions::current(*queue.defaults));
    return QCoreApplication::exec();
}

int getsOf(const TestHttpServer &server)
{
    int gets = 0;
    for (const HttpRequest &request : server.requestsFor(QByteArrayLiteral("/clip.webm")))
        gets += request.method == "GET" ? 1 : 0;
    return gets;
}

} // namespace

class TestQuestionCrash : public QObject
{
    Q_OBJECT

private slots:
    void aKillAtTheQuestionGoesOnFromThePlacedFile_data()
    {
        QTest::addColumn<QString>("conversion");
        QTest::addColumn<bool>("withFfmpeg");
        QTest::addColumn<bool>("fileKept");
        QTest::addColumn<QList<ScriptedDialog::Scripted>>("answers");
        QTest::addColumn<int>("questions");
        QTest::addColumn<int>("gets");
        QTest::addColumn<QString>("result");
        using Answers = QList<ScriptedDialog::Scripted>;
        QTest::newRow("asked again, not converted")
            << QStringLiteral("ask") << true << true << Answers{{1, {}}} << 1 << 1 << QStringLiteral("clip.webm");
        // "Converti" with the original deleted (box B ticked).
        QTest::newRow("asked again, converted")
            << QStringLiteral("ask") << true << true << Answers{{0, {{1, true}}}} << 1 << 1 << QStringLiteral("clip.mp4");
        // The answer cannot matter any more: completed at once.
        QTest::newRow("FFmpeg gone") << QStringLiteral("ask") << false << true << Answers{} << 0 << 1
                                     << QStringLiteral("clip.webm");
        QTest::newRow("the setting now says never")
            << QStringLiteral("never") << true << true << Answers{} << 0 << 1 << QStringLiteral("clip.webm");
        // Nothing to go on from: downloaded again, under the same name.
        QTest::newRow("the placed file gone")
            << QStringLiteral("ask") << true << false << Answers{{1, {}}} << 1 << 2 << QStringLiteral("clip.webm");
    }

    void aKillAtTheQuestionGoesOnFromThePlacedFile()
    {
        QFETCH(QString, conversion);
        QFETCH(bool, withFfmpeg);
        QFETCH(bool, fileKept);
        QFETCH(QList<ScriptedDialog::Scripted>, answers);
        QFETCH(int, questions);
        QFETCH(int, gets);
        QFETCH(QString, result);

        const QString video = TestMedia::vp9Webm();
        QVERIFY(!video.isEmpty());
        TestHttpServer server;
        server.route(QStringLiteral("/clip.webm"), HttpResponse::file(video));
        QueueTest::Queue q;
        const Folder folder{{q.dir->path()}};
        q.defaults->setString(SettingsKey::av1Conversion, QStringLiteral("ask"));
        q.defaults->setString(SettingsKey::av1KeepOriginal, QStringLiteral("ask"));
        QVERIFY(QDir().mkpath(folder.tools()));
        QVERIFY(QFile::link(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")), folder.ffmpeg()));
        QVERIFY(QFile::link(QStandardPaths::findExecutable(QStringLiteral("ffprobe")),
                            folder.tools() + QStringLiteral("/ffprobe")));
        writeFile(folder.address(), server.urlText(QStringLiteral("/clip.webm")).toUtf8());

        // The child is killed while its question is open.
        KillLoop loop;
        loop.childArgument = QString::fromLatin1(askArgument);
        loop.parameter = folder.root;
        loop.minimumKills = 1;
        loop.maximumKills = 1;
        loop.budget = std::chrono::milliseconds(0);
        loop.largestDelay = std::chrono::milliseconds(20);
        loop.startTimeout = std::chrono::milliseconds(toolTimeout);
        QCOMPARE(killRepeatedly(loop, [](int) {}), 1);
        QCOMPARE(getsOf(server), 1);
        QCOMPARE(filesIn(folder.downloads()), QStringList{QStringLiteral("clip.webm")});
        // The list the kill left names the placed file.
        QCOMPARE(q.savedFiles(), QStringList{folder.placed()});

        // The next start.
        q.defaults->setString(SettingsKey::av1Conversion, conversion);
        if (!fileKept)
            QVERIFY(QFile::remove(folder.placed()));
        // The tools as a detection pass left them.
        q.engine->setYtdlpStatus(EngineManager::Status::readyWith(QStringLiteral("2025.01.01")));
        if (withFfmpeg)
            q.engine->setFfmpegURL(QUrl::fromLocalFile(folder.ffmpeg()));
        ScriptedDialog dialog;
        dialog.answers = answers;
        DownloadManager &manager = q.make();
        manager.setChoiceDialog(dialog);
        DownloadItem *item = manager.items().constFirst();
        std::optional<QString> detailWhileAsked;
        std::optional<QUrl> fileWhileAsked;
        QStringList filesWhileAsked;
        int getsWhileAsked = -1;
        dialog.whileAsked = [&] {
            detailWhileAsked = item->statusDetail();
            fileWhileAsked = item->fileURL();
            filesWhileAsked = filesIn(folder.downloads());
            getsWhileAsked = getsOf(server);
        };
        manager.schedule();
        QTRY_VERIFY_WITH_TIMEOUT(item->state().isFinished() && !manager.hasTask(item), toolTimeout);

        QCOMPARE(item->state(), DownloadState(DownloadState::completed));
        QCOMPARE(dialog.questions.size(), questions);
        if (questions) {
            QCOMPARE(detailWhileAsked, waitingText);
            QCOMPARE(fileWhileAsked, QUrl::fromLocalFile(folder.placed()));
            QCOMPARE(filesWhileAsked, QStringList{QStringLiteral("clip.webm")});
            QCOMPARE(getsWhileAsked, gets);
        }
        QCOMPARE(getsOf(server), gets);
        const QString file = folder.downloads() + u'/' + result;
        QCOMPARE(item->fileURL(), QUrl::fromLocalFile(file));
        QCOMPARE(filesIn(folder.downloads()), QStringList{result});
        if (result.endsWith(QLatin1String(".mp4")))
            QCOMPARE(item->videoCodec(), QStringLiteral("hevc"));
        else
            QCOMPARE(QueueTest::readAll(file), QueueTest::readAll(video));
        QCOMPARE(item->totalBytes(), QFileInfo(file).size());
        QCOMPARE(q.completedNotices(), QStringList{QStringLiteral("clip")});
        QTRY_COMPARE(q.savedFiles(), QStringList{file});
    }
};

// The test's own executable is the child when started with its argument;
// otherwise it runs the test as usual.
MIVELO_TEST_MAIN_WITH_CHILD(TestQuestionCrash, askArgument, askAndWait)

#include "tst_QuestionCrash.moc"
