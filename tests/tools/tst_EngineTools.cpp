// test-options: integration
#include "base/ProcessRunner.h"
#include "support/Await.h"
#include "support/TestMain.h"
#include "tools/EngineManager.h"

#include <QRegularExpression>
#include <QTest>

using TestSupport::await;

// Detection and engine command lines with the tools Debian installs: yt-dlp
// 2023.03.04, FFmpeg and node.
class TestEngineTools : public QObject
{
    Q_OBJECT

private:
    // QCOMPARE on the engine's optional URLs needs a QUrl of the same form, so plain paths are
    // turned into file URLs here.
    static QUrl url(const QString &path) { return QUrl::fromLocalFile(path); }

private slots:
    void detectsDebiansTools()
    {
        EngineManager engine;
        // The getters below are read after the awaited refresh has ended, because detection is
        // what fills them.
        await(engine.refresh());

        QCOMPARE(engine.ytdlpStatus(), EngineManager::Status::readyWith(QStringLiteral("2023.03.04")));
        QCOMPARE(engine.ytdlpURL(), url(QStringLiteral("/usr/bin/yt-dlp")));
        // The URL is an optional. A failed QCOMPARE above leaves the test, so this dereference is
        // reached with a value in it.
        QVERIFY(*engine.ytdlpURL() != EngineManager::managedYTDLPURL());

        QCOMPARE(engine.ffmpegURL(), url(QStringLiteral("/usr/bin/ffmpeg")));
        QVERIFY(engine.ffmpegVersion());
        // The version must be bare numbers with at least one dot: "5.1.6" passes, while "5" or a
        // number with a package suffix does not.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d+(\\.\\d+)+$")).match(*engine.ffmpegVersion()).hasMatch(),
                 qPrintable(*engine.ffmpegVersion()));
        QVERIFY(!engine.usesManagedCopy(ManagedComponent::ffmpeg));

        QVERIFY(engine.jsRuntime());
        QCOMPARE(engine.jsRuntime()->name, QStringLiteral("node"));
        QCOMPARE(engine.jsRuntime()->url, url(QStringLiteral("/usr/bin/node")));
        QVERIFY(engine.jsRuntimeVersion());
        QVERIFY(!engine.usesManagedCopy(ManagedComponent::deno));

        // The system's node is listed under the deno key: that component stands for the JavaScript
        // runtime, whichever program fills the role.
        QCOMPARE(engine.systemCopies(),
                 (EngineManager::ComponentURLs{{ManagedComponent::ffmpeg, url(QStringLiteral("/usr/bin/ffmpeg"))},
                                               {ManagedComponent::deno, url(QStringLiteral("/usr/bin/node"))}}));
        QCOMPARE(engine.ffprobeURL(), url(QStringLiteral("/usr/bin/ffprobe")));
    }

    void commonArgumentsRunOnDebiansEngine()
    {
        UserDefaults &defaults = UserDefaults::standard();
        defaults.setBoolean(QStringLiteral("speedLimitEnabled"), true);
        // The limit is passed on in units of 1024: 2.5 × 1024 gives the "2560K" expected below.
        defaults.setReal(QStringLiteral("speedLimitMB"), 2.5);
        // The spaces around the address must be gone in the argument list, or yt-dlp would get
        // them as part of the proxy.
        defaults.setString(QStringLiteral("proxy"), QStringLiteral(" http://127.0.0.1:9 "));
        defaults.setString(QStringLiteral("extraYTDLPArguments"), QStringLiteral("--socket-timeout 5 --no-mtime"));
        EngineManager engine;
        await(engine.refresh());
        QVERIFY(engine.ytdlpURL());

        const QStringList common = engine.commonArguments();
        // Order counts in this comparison. The user's extra arguments are split at spaces and come
        // last, after the options made from the settings.
        QCOMPARE(common,
                 (QStringList{"--no-color", "--ignore-config", "--ffmpeg-location", "/usr/bin/ffmpeg", "--limit-rate",
                              "2560K", "--proxy", "http://127.0.0.1:9", "--socket-timeout", "5", "--no-mtime"}));

        const QString program = engine.ytdlpURL()->toLocalFile();
        const ProcessRunner::Output version = await(ProcessRunner::run(program, common + QStringList{"--version"}, true));
        QVERIFY2(version.status == 0, qPrintable(version.stderr));
        QCOMPARE(version.stdoutText().trimmed(), QStringLiteral("2023.03.04"));

        // "--version" answers before the options are checked; printing the
        // user agent needs every option to be known and valid.
        const ProcessRunner::Output checked =
            await(ProcessRunner::run(program, common + QStringList{"--dump-user-agent"}, true));
        QVERIFY2(checked.status == 0, qPrintable(checked.stderr));
        QVERIFY(!checked.stdoutText().trimmed().isEmpty());

        // What the runtime option would do to this engine.
        engine.setJsRuntime(EngineManager::JSRuntime{QStringLiteral("node"), url(QStringLiteral("/usr/bin/node"))});
        // Even with a runtime set, the list stays the same: no runtime option is added for this
        // yt-dlp version.
        QCOMPARE(engine.commonArguments(), common);
        const ProcessRunner::Output refused = await(ProcessRunner::run(
            program, common + QStringList{"--js-runtimes", "node:/usr/bin/node", "--dump-user-agent"}, true));
        // Adding the option by hand shows why it must be left out: this yt-dlp ends with an error
        // on an option it does not know, so each run would fail.
        QVERIFY(refused.status != 0);
        QVERIFY2(refused.stderr.contains(QLatin1String("no such option: --js-runtimes")), qPrintable(refused.stderr));
    }
};

MIVELO_TEST_MAIN(TestEngineTools)
#include "tst_EngineTools.moc"
