// test-options: integration timeout=600
// A child process converts a downloaded video with the real FFmpeg and is
// killed with SIGKILL at random moments around the end of the conversion:
// the saved list must always name a file that exists.

#include "KillTestRun.h"

#include "queue/DownloadListStore.h"
#include "support/KillLoop.h"
#include "support/RunProcess.h"
#include "support/TestMedia.h"

#include <QTimer>

#include <cstdio>

using namespace TestSupport;

namespace {

constexpr const char *convertArgument = "--convert-to-the-end";

// The folder of one run, with the tools' FFmpeg, what it writes and the
// downloaded file.
struct Folder : QueueTest::KillTestFolder
{
    QString ffmpeg() const { return tools() + QStringLiteral("/ffmpeg"); }
    // Written by the FFmpeg of the tools once the real one has ended.
    QString ended() const { return tools() + QStringLiteral("/ended"); }
    QString file() const { return downloads() + QStringLiteral("/clip.webm"); }
};

// The child: converts the one item of the saved list as the user asks it,
// and says "ended" as soon as FFmpeg has ended, so that the kill lands in
// the conversion's last steps. Then waits to be killed.
int convertToTheEnd(const QString &root)
{
    const Folder folder{{root}};
    QueueTest::ChildQueue queue(folder, folder.ffmpeg());
    queue.manager->convertToHEVC({queue.manager->items().constFirst()});
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        if (QFileInfo::exists(folder.ended())) {
            fputs("ended\n", stdout);
            fflush(stdout);
            poll.stop();
        }
    });
    poll.start(1);
    return QCoreApplication::exec();
}

} // namespace

class TestConversionCrash : public QObject
{
    Q_OBJECT

private slots:
    void aKillAroundTheEndLeavesTheItemAFile()
    {
        QTemporaryDir dir;
        const Folder folder{{dir.path()}};
        const QString source = TestMedia::vp9Webm();
        QVERIFY(!source.isEmpty());
        const QByteArray original = QueueTest::readAll(source);

        // The real FFmpeg, which says when it has ended; ffprobe beside it.
        QDir().mkpath(folder.tools());
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        QVERIFY(QFile::link(QStandardPaths::findExecutable(QStringLiteral("ffprobe")),
                            folder.tools() + QStringLiteral("/ffprobe")));
        FakeTool(folder.ffmpeg())
            .shell(QStringLiteral("case \"$*\" in *-progress*) %1 \"$@\"; status=$?; touch %2; exit $status;; "
                                  "*) exec %1 \"$@\";; esac")
                       .arg(FakeTool::quote(ffmpeg), FakeTool::quote(folder.ended())))
            .write();
        {
            UserDefaults defaults(folder.settings());
            Settings::registerDefaults(defaults);
            Settings::setCurrent(AV1KeepOriginal::delete_, defaults);
        }
        const DownloadItem::Record record = QueueTest::completedVp9Download(folder.file());

        // Before every child: the downloaded file alone, and a list naming it.
        const auto prepare = [&] {
            QDir(folder.downloads()).removeRecursively();
            QDir().mkpath(folder.downloads());
            QVERIFY(QFile::copy(source, folder.file()));
            QFile::remove(folder.ended());
            QVERIFY(DownloadListStore([&record] { return QList<DownloadItem::Record>{record}; }, folder.support()).save());
        };
        prepare();

        KillLoop loop;
        loop.childArgument = QString::fromLatin1(convertArgument);
        loop.parameter = folder.root;
        loop.minimumKills = 20;
        loop.maximumKills = 24;
        loop.budget = std::chrono::milliseconds(0);
        // The conversion's last steps take a few milliseconds; the list was
        // once saved 0.4 s after the downloaded file was gone.
        loop.largestDelay = std::chrono::milliseconds(60);
        loop.startTimeout = std::chrono::milliseconds(60'000);
        int keptOriginal = 0;
        int converted = 0;
        const int kills = killRepeatedly(loop, [&](int killed) {
            const QList<DownloadItem::Record> saved = DownloadListStore({}, folder.support()).load();
            QCOMPARE(saved.size(), 1);
            QVERIFY(saved.constFirst().fileURL);
            const QString named = saved.constFirst().fileURL->toLocalFile();
            QVERIFY2(QFileInfo(named).isFile(),
                     qPrintable(QStringLiteral("kill %1: the item names the missing %2").arg(killed).arg(named)));
            if (named == folder.file()) {
                QCOMPARE(QueueTest::readAll(named), original);
                ++keptOriginal;
            } else {
                QCOMPARE(named, folder.downloads() + QStringLiteral("/clip.mp4"));
                QCOMPARE(saved.constFirst().videoCodec, QStringLiteral("hevc"));
                ++converted;
            }
            prepare();
        });
        QVERIFY(kills >= loop.minimumKills);
        qInfo("%d kills: the item named the downloaded file %d times, the converted one %d times", kills,
              keptOriginal, converted);
    }
};

// The test's own executable is the converting child when started with its
// argument; otherwise it runs the test as usual.
MIVELO_TEST_MAIN_WITH_CHILD(TestConversionCrash, convertArgument, convertToTheEnd)

#include "tst_ConversionCrash.moc"
