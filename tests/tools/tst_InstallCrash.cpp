// A child process installs FFmpeg with ffprobe in a loop, alternating
// between two builds, and is killed with SIGKILL at random moments: the
// "Engine" folder must always hold a working pair of one build once the next
// start has looked at it.
#include "ReleaseFixture.h"
#include "support/Await.h"
#include "support/KillLoop.h"
#include "tools/InstallWorkFolder.h"


#include <cstdio>

using namespace ToolTest;
using TestSupport::await;

namespace {

constexpr const char *installLoopArgument = "--install-loop";

// The child: installs until it is killed, and says so once the first
// installation has ended.
int installLoop(const QString &host)
{
    const QUrl url(host);
    const ReleaseService service({url, url, url}, {});
    for (int turn = 0;; ++turn) {
        try {
            await(ComponentInstaller::install(ManagedComponent::ffmpeg, service));
        } catch (const std::exception &error) {
            fprintf(stderr, "installation failed: %s\n", error.what());
            return 1;
        }
        if (turn == 0) {
            fputs("installed\n", stdout);
            fflush(stdout);
        }
    }
}

} // namespace

class TestInstallCrash : public QObject
{
    Q_OBJECT

private slots:
    void killedInstallationLeavesAWorkingPair()
    {
        Publishers publishers;
        publishers.publishFFmpeg(QStringLiteral("build_1_1.0"), "1.0");
        publishers.publishFFmpeg(QStringLiteral("build_2_2.0"), "2.0");
        // Each ffmpeg request takes the other build; ffprobe follows it.
        int turn = 0;
        auto folder = std::make_shared<QString>();
        publishers.server.route(Publishers::ffmpegRedirect(QStringLiteral("ffmpeg")), [&turn, folder](const HttpRequest &) {
            *folder = ++turn % 2 ? QStringLiteral("build_1_1.0") : QStringLiteral("build_2_2.0");
            return HttpResponse::redirect(QStringLiteral("/builds/%1/ffmpeg.zip").arg(*folder));
        });
        publishers.server.route(Publishers::ffmpegRedirect(QStringLiteral("ffprobe")), [folder](const HttpRequest &) {
            return HttpResponse::redirect(QStringLiteral("/builds/%1/ffprobe.zip").arg(*folder));
        });
        QUrl host = publishers.server.url(QStringLiteral("/"));
        host.setPath(QString());

        TestSupport::KillLoop loop;
        loop.childArgument = QString::fromLatin1(installLoopArgument);
        loop.parameter = host.toString();
        QMap<QString, int> seen;
        const int kills = TestSupport::killRepeatedly(loop, [&](int killed) {
            // What the next start does first.
            EngineManager engine(UserDefaults::standard(), publishers.configuration());
            await(engine.refresh());
            QVERIFY(engine.usesManagedCopy(ManagedComponent::ffmpeg));
            const std::optional<QString> ffmpeg = engine.ffmpegVersion();
            const std::optional<QString> ffprobe =
                await(ComponentInstaller::installedVersion(QUrl::fromLocalFile(engineFile(QStringLiteral("ffprobe")))));
            QVERIFY2(ffmpeg && ffmpeg == ffprobe, qPrintable(QStringLiteral("kill %1 left ffmpeg %2 with ffprobe %3")
                                                                 .arg(killed)
                                                                 .arg(ffmpeg.value_or(QStringLiteral("none")),
                                                                      ffprobe.value_or(QStringLiteral("none")))));
            QCOMPARE(modeOf(engineFile(QStringLiteral("ffmpeg"))), 0755);
            QCOMPARE(modeOf(engineFile(QStringLiteral("ffprobe"))), 0755);
            QCOMPARE(QDir(EngineManager::engineDirectory()).entryList({QStringLiteral("*.new"), QStringLiteral(".install-pending")},
                                                                       QDir::Files | QDir::Hidden),
                     QStringList());
            seen[*ffmpeg]++;
        });
        QVERIFY(kills >= loop.minimumKills);
        // The working folders the killed installations left are swept at
        // the next start, however fresh: every one that has its owner file
        // (a kill between the making of a folder and of its owner file
        // leaves one without, which goes once it is old).
        const auto workFolders = [] {
            return QDir(QDir::tempPath()).entryList({QStringLiteral("mivelo-install-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
        };
        const QStringList left = workFolders();
        QVERIFY(!left.isEmpty());
        InstallWorkFolder::sweepAbandoned(QDir::tempPath());
        for (const QString &name : workFolders()) {
            QVERIFY2(!QFileInfo::exists(QDir::temp().filePath(name + u'/' + QLatin1String(InstallWorkFolder::ownerFileName))),
                     qPrintable(name));
        }
        InstallWorkFolder::sweepAbandoned(QDir::tempPath(), QDateTime::currentDateTimeUtc().addDays(1));
        QVERIFY(workFolders().isEmpty());
        qInfo("%d kills: build 1.0 left %d times, 2.0 %d times", kills, seen.value(QStringLiteral("1.0")),
              seen.value(QStringLiteral("2.0")));
    }
};

// The test's own executable is the child when started with the install-loop
// argument; otherwise it runs the test as usual.
MIVELO_TEST_MAIN_WITH_CHILD(TestInstallCrash, installLoopArgument, installLoop)

#include "tst_InstallCrash.moc"
