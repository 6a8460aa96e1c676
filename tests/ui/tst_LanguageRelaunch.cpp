// test-options: gui timeout=120
#include "app/shell/Relaunch.h"
#include "model/Settings.h"
#include "platform/UserDefaults.h"
#include "support/FakeTool.h"
#include "support/RunProcess.h"
#include "support/TestMain.h"
#include "ui/settings/LanguagePane.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <csignal>

using namespace std::chrono_literals;

// Choosing English in the language pane and "Riapri Mivelo": a second
// process of the real program starts once the first one has ended, and runs
// in English. The first process is played by this test (its quit is
// accepted at once) with a short-lived stand-in whose end the new process
// waits for.
class TestLanguageRelaunch : public QObject
{
    Q_OBJECT

private slots:
    void reopensInTheChosenLanguage()
    {
        const QString program = QDir::cleanPath(qEnvironmentVariable("MIVELO_TEST_CACHE") + QStringLiteral("/../Mivelo/mivelo"));
        if (!QFile::exists(program))
            QSKIP("The program is not built.");
        QTemporaryDir dir;
        UserDefaults &defaults = UserDefaults::standard();
        Settings::registerDefaults(defaults);
        // The new process must not reach out for tools.
        defaults.setBoolean(SettingsKey::autoUpdateEngine, false);
        defaults.setString(SettingsKey::ffmpegPath, QString());

        // What the new process prints, through a wrapper that keeps its pid.
        const QString log = dir.filePath(QStringLiteral("second.log"));
        const QString wrapper = TestSupport::FakeTool(dir.filePath(QStringLiteral("mivelo")))
                                    .shell(QStringLiteral("exec %1 \"$@\" >%2 2>&1")
                                               .arg(TestSupport::FakeTool::quote(program), TestSupport::FakeTool::quote(log)))
                                    .write();

        // The first process runs until the test closes its input.
        QProcess first;
        first.start(QStringLiteral("/bin/cat"));
        QVERIFY(first.waitForStarted());
        bool quitAsked = false;
        Relaunch relaunch({.executable = wrapper, .pid = first.processId(), .requestQuit = [&quitAsked] {
                               quitAsked = true;
                               return true;
                           }});
        qint64 second = 0;
        connect(&relaunch, &Relaunch::started, &relaunch, [&second](qint64 pid) { second = pid; });
        // The new process ends with the test, whatever fails.
        const auto ending = qScopeGuard([&second] { TestSupport::endProcess(second); });

        LanguagePane pane(defaults, AppLanguage::system, [&relaunch] { relaunch.relaunchApp(); });
        pane.appLanguagePicker()->setCurrentIndex(2);
        emit pane.appLanguagePicker()->activated(2);
        QCOMPARE(defaults.stringList(SettingsKey::appleLanguages), QStringList{QStringLiteral("en")});
        pane.relaunchButton()->click();
        QVERIFY(quitAsked);
        QVERIFY(second > 0);

        // The new process waits while the first one runs.
        QTest::qWait(300);
        QVERIFY(first.state() == QProcess::Running);
        const auto printed = [&log] {
            QFile file(log);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        QVERIFY(!printed().contains("interface language:"));
        first.closeWriteChannel();
        QVERIFY(first.waitForFinished(5000));
        QByteArray output;
        QVERIFY(QTest::qWaitFor(
            [&] {
                output = printed();
                return output.contains("interface language:");
            },
            30'000));
        ::kill(pid_t(second), SIGTERM);
        QVERIFY2(output.contains("interface language: en"), output.constData());
    }
};

MIVELO_GUI_TEST_MAIN(TestLanguageRelaunch)
#include "tst_LanguageRelaunch.moc"
