/*
 * Exercises the one-time component check that runs at startup: which problem it finds in a
 * component, how it words the question, when it stays silent and what each answer sets off. Before
 * each test, init lays out an empty engine folder, fresh settings and published releases, then
 * builds an engine manager and a check on top of them. A test places small shell scripts as
 * programs, runs the check and reads the recorded questions, the stored flag, the requests and the
 * files. The dialog, the update gate and the settings display are all replaced by members of the
 * test class, so no user is needed.
 */
#include "ReleaseFixture.h"
#include "base/ChoiceDialog.h"
#include "model/Settings.h"
#include "support/Await.h"
#include "support/TestMain.h"
#include "tools/StartupComponentCheck.h"

#include <QSignalSpy>
#include <QTest>

using namespace ToolTest;
using TestSupport::await;
using Issue = ComponentCheck::Issue;
using Part = ComponentCheck::Part;
using Problem = ComponentCheck::Problem;

namespace {

// Keeps each question for later comparison and replies at once with a preset index, so the check
// never waits for a click.
class ScriptedDialog final : public ChoiceDialog
{
public:
    struct Question
    {
        QString title;
        QString message;
        QList<Choice> choices;
    };
    QList<Question> questions;
    // Index into the offered choices: 0 is "Aggiorna e mostra nelle Impostazioni", 1 is "Più
    // tardi". With 1 as the start value, a test that does not choose an answer installs nothing.
    int answer = 1;

protected:
    int ask(const QString &title, const QString &message, const QList<Choice> &choices) override
    {
        questions.append({title, message, choices});
        return answer;
    }
};

// Being spelled out here, this text makes theMessageListsEachIssue fail when the wording changes.
// The scenario tests build their expected text with ComponentCheck::message and follow such a
// change.
const QString introduction = QStringLiteral(
    "Per scaricare Mivelo usa alcuni componenti che tiene aggiornati da sé. Prima di iniziare conviene sistemare questi:");

} // namespace

class TestStartupComponentCheck : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<Publishers> m_publishers;
    std::unique_ptr<EngineManager> m_engine;
    ScriptedDialog m_dialog;
    // How often the engine settings were brought forward.
    int m_settingsShown = 0;
    // Answers of the update gate, one per question (then false).
    QList<bool> m_gate;
    std::unique_ptr<StartupComponentCheck> m_check;

    QString systemFolder() const { return m_dir->filePath(QStringLiteral("bin")); }

    // Builds the manager and the check on the current settings and publishers. A second call
    // within a test acts as another launch: the stored flag survives, the running state does not.
    void makeCheck()
    {
        m_engine = std::make_unique<EngineManager>(*m_defaults, m_publishers->configuration({systemFolder()}));
        // The check works on the same manager that the tests inspect. The callbacks read m_dialog
        // and m_gate when they are called, so a test may set the answer or refill the gate between
        // two runs.
        m_check = std::make_unique<StartupComponentCheck>(StartupComponentCheck::Collaborators{
            .engine = *m_engine,
            .defaults = *m_defaults,
            .dialog = [this]() -> ChoiceDialog & { return m_dialog; },
            .updateRequired = [this] { return m_gate.isEmpty() ? false : m_gate.takeFirst(); }});
        m_check->setShowProgress([this] { ++m_settingsShown; });
        m_check->setDialogDelay(std::chrono::milliseconds(0));
    }

    // Runs the check as the application starts it and waits for its end.
    void runCheck()
    {
        // The spy must exist before the start, or a signal sent during runIfNeeded would be
        // missed.
        QSignalSpy finished(m_check.get(), &StartupComponentCheck::finished);
        m_check->runIfNeeded();
        // A run that is turned away at once, by the gate or the stored flag, is not running here;
        // waiting for its end would only use up the 20 seconds.
        if (m_check->running())
            QVERIFY(finished.wait(20'000));
    }

    // Writes the same versions that init publishes, so nothing counts as outdated; "7.1-static"
    // has to be read as 7.1 for that. The manager already exists by then, so the tests rely on the
    // check looking at the disk when it runs.
    static void installManaged()
    {
        writeFile(engineFile(QStringLiteral("yt-dlp")), TestSupport::versionScript("2026.04.01"));
        writeFile(engineFile(QStringLiteral("ffmpeg")), TestSupport::versionScript("ffmpeg version 7.1-static"));
        writeFile(engineFile(QStringLiteral("ffprobe")), TestSupport::versionScript("ffprobe version 7.1-static"));
        writeFile(engineFile(QStringLiteral("deno")), TestSupport::versionScript("deno 2.1.4"));
    }

private slots:
    void init()
    {
        // The engine folder does not lie in m_dir and outlives a test, so copies left by an
        // earlier one would count as installed.
        QDir(EngineManager::engineDirectory()).removeRecursively();
        m_dir = std::make_unique<QTemporaryDir>();
        QDir().mkpath(systemFolder());
        // The settings file lies in the new temporary folder, so componentCheckDone starts out
        // unset.
        m_defaults = std::make_unique<UserDefaults>(m_dir->filePath(QStringLiteral("settings.conf")));
        m_publishers = std::make_unique<Publishers>();
        m_publishers->publishEngine(QStringLiteral("2026.04.01"));
        m_publishers->publishFFmpeg(QStringLiteral("build_3_7.1"), "7.1");
        m_publishers->publishDeno(QStringLiteral("v2.1.4"));
        m_dialog.questions.clear();
        m_dialog.answer = 1;
        m_settingsShown = 0;
        m_gate.clear();
        // Comes last because it uses the settings, the publishers and the system folder set up
        // above.
        makeCheck();
    }

    // Drops the check before the manager it works on, and both before the next init replaces the
    // settings and publishers beneath them.
    void cleanup()
    {
        m_check.reset();
        m_engine.reset();
    }

    // Pins the layout: a blank line before each issue, a bullet with title and problem, then the
    // purpose indented by three spaces, and no line break at the end.
    void theMessageListsEachIssue()
    {
        const QList<Issue> issues{{Part::engine, Problem::missing}, {Part::youtube, Problem::systemCopy}};
        QCOMPARE(ComponentCheck::message(issues),
                 introduction + QStringLiteral("\n\n• Motore di download — manca\n   Trova i video in oltre 1800 siti e li scarica.\n\n"
                                               "• Componente per YouTube — è una copia del sistema che Mivelo non aggiorna\n"
                                               "   Serve per leggere tutte le qualità dei video di YouTube."));
        QCOMPARE(ComponentCheck::dialogTitle(), QStringLiteral("Aggiorna i componenti di Mivelo"));
        // The order matters as well as the text, since the dialog answers with an index. The outer
        // parentheses keep the macro from splitting the list at its commas.
        QCOMPARE(ComponentCheck::choices(),
                 (QList<ChoiceDialog::Choice>{{QStringLiteral("Aggiorna e mostra nelle Impostazioni"), ChoiceDialog::Choice::Style::prominent},
                                              {QStringLiteral("Più tardi"), ChoiceDialog::Choice::Style::secondary}}));
        QCOMPARE(ComponentCheck::label(Problem::outdated), QStringLiteral("c'è una versione più nuova"));
        QCOMPARE(ComponentCheck::title(Part::media), QStringLiteral("Componente video e audio"));
    }

    void problemsOfAComponent_data()
    {
        QTest::addColumn<QString>("inUse");     // "managed", "system" or "" (none)
        QTest::addColumn<QString>("latest");    // "" : not known
        QTest::addColumn<QString>("installed"); // "" : cannot be read
        QTest::addColumn<int>("problem");       // -1: none

        // Versions are given and equal, yet the result is missing: with no copy in use they do not
        // count.
        QTest::newRow("none at all") << "" << "7.1" << "7.1" << int(Problem::missing);
        QTest::newRow("system copy") << "system" << "7.1" << "" << int(Problem::systemCopy);
        QTest::newRow("up to date") << "managed" << "7.1" << "7.1" << -1;
        QTest::newRow("outdated") << "managed" << "7.1" << "7.0" << int(Problem::outdated);
        // Without both versions there is nothing to compare, so this row and the next expect no
        // problem rather than a guess.
        QTest::newRow("newest unknown") << "managed" << "" << "7.0" << -1;
        QTest::newRow("version unreadable") << "managed" << "7.1" << "" << -1;
    }

    // The installed version is passed in as an argument, so no program has to exist on disk; only
    // the address in use and the newest known version are set on the manager.
    void problemsOfAComponent()
    {
        QFETCH(QString, inUse);
        QFETCH(QString, latest);
        QFETCH(QString, installed);
        QFETCH(int, problem);

        if (inUse == QLatin1String("managed"))
            m_engine->setFfmpegURL(ComponentInstaller::managedURL(ManagedComponent::ffmpeg));
        else if (inUse == QLatin1String("system"))
            m_engine->setFfmpegURL(QUrl::fromLocalFile(QStringLiteral("/usr/bin/ffmpeg")));
        if (!latest.isEmpty())
            m_engine->setComponentLatest({{ManagedComponent::ffmpeg, latest}});
        const auto found = ComponentCheck::problem(*m_engine, ManagedComponent::ffmpeg,
                                                   installed.isEmpty() ? std::nullopt : std::optional(installed));
        QCOMPARE(found ? int(*found) : -1, problem);
    }

    void upToDateManagedCopiesStoreTheFlagWithoutADialog()
    {
        installManaged();
        runCheck();
        // The flag is stored even though nothing was asked, so the next launch skips the check.
        QVERIFY(m_defaults->boolean(SettingsKey::componentCheckDone));
        QCOMPARE(m_dialog.questions.size(), 0);
        QVERIFY(!m_check->running());
    }

    void runsOncePerUser()
    {
        m_check->runIfNeeded();
        m_check->runIfNeeded(); // a second call while the first runs
        // Creating the spy after the calls works because the check ends later, from the event
        // loop.
        QSignalSpy finished(m_check.get(), &StartupComponentCheck::finished);
        QVERIFY(finished.wait(20'000));
        QCOMPARE(m_dialog.questions.size(), 1);
        // The answer was "Più tardi", so declining settles the matter as well.
        QVERIFY(m_defaults->boolean(SettingsKey::componentCheckDone));

        // Another launch: nothing, not even a request.
        m_publishers->server.clearRequests();
        makeCheck();
        m_check->runIfNeeded();
        QVERIFY(!m_check->running());
        // Something that must not happen gives no signal to wait for; this leaves time for a stray
        // dialog or request to show up.
        QTest::qWait(50);
        QCOMPARE(m_dialog.questions.size(), 1);
        QCOMPARE(m_publishers->server.requests().size(), 0);
    }

    void notWhileAnUpdateIsRequired()
    {
        m_gate = {true};
        m_check->runIfNeeded();
        QVERIFY(!m_check->running());
        // Asks whether a value is stored at all, because reading the flag as false would not tell
        // "unset" from "stored as false".
        QVERIFY(!m_defaults->hasStoredValue(SettingsKey::componentCheckDone));
        QCOMPARE(m_publishers->server.requests().size(), 0);

        // Required while it looked: no dialog, nothing stored.
        m_gate = {false, true};
        // The first answer, false, lets the check start; the second, true, stops it before the
        // dialog. That empties the list, so the next run finds the gate open.
        runCheck();
        QCOMPARE(m_dialog.questions.size(), 0);
        QVERIFY(!m_defaults->hasStoredValue(SettingsKey::componentCheckDone));

        // Once the gate is open again, the check runs.
        runCheck();
        QCOMPARE(m_dialog.questions.size(), 1);
        QVERIFY(m_defaults->boolean(SettingsKey::componentCheckDone));
    }

    void offersWhatIsMissingOldOrTheSystems()
    {
        // The engine only on the system, no FFmpeg at all, node instead of
        // deno; the installed copies elsewhere are older.
        writeFile(systemFolder() + QStringLiteral("/yt-dlp"), TestSupport::versionScript("2024.01.01"));
        writeFile(systemFolder() + QStringLiteral("/node"), TestSupport::versionScript("v20.1.0"));
        m_dialog.answer = 1;

        runCheck();

        QCOMPARE(m_dialog.questions.size(), 1);
        QCOMPARE(m_dialog.questions.constFirst().title, QStringLiteral("Aggiorna i componenti di Mivelo"));
        // The engine 2024.01.01 is older than the published 2026.04.01 but is reported as a system
        // copy, not as outdated. The node program counts as the system's copy of the YouTube part.
        QCOMPARE(m_dialog.questions.constFirst().message,
                 ComponentCheck::message({{Part::engine, Problem::systemCopy},
                                          {Part::media, Problem::missing},
                                          {Part::youtube, Problem::systemCopy}}));
        QCOMPARE(m_dialog.questions.constFirst().choices, ComponentCheck::choices());
        // "Più tardi": nothing is installed.
        QCOMPARE(m_settingsShown, 0);
        QTest::qWait(100);
        QVERIFY(!QFile::exists(engineFile(QStringLiteral("yt-dlp"))));
        QCOMPARE(m_publishers->requestsFor(Publishers::denoLatest()), 0);
    }

    // A managed engine that exits with 1 is reported as missing although its file exists. The deno
    // 2.0.0 is behind the published 2.1.4, and the current FFmpeg is left out of the message.
    void anOutdatedManagedCopyAndAFailedEngine()
    {
        installManaged();
        writeFile(engineFile(QStringLiteral("yt-dlp")), "#!/bin/sh\nexit 1\n");
        writeFile(engineFile(QStringLiteral("deno")), TestSupport::versionScript("deno 2.0.0"));

        runCheck();

        QCOMPARE(m_dialog.questions.size(), 1);
        QCOMPARE(m_dialog.questions.constFirst().message,
                 ComponentCheck::message({{Part::engine, Problem::missing}, {Part::youtube, Problem::outdated}}));
    }

    void updatingInstallsEachPartInOrder()
    {
        writeFile(systemFolder() + QStringLiteral("/yt-dlp"), TestSupport::versionScript("2024.01.01"));
        writeFile(systemFolder() + QStringLiteral("/node"), TestSupport::versionScript("v20.1.0"));
        m_dialog.answer = 0;
        QStringList order;
        // The manager outlives this function; what it calls here does not.
        QObject watching;
        // The signal can come many times per tool; only a tool's first appearance is noted, so the
        // list gives the order in which the transfers began.
        connect(m_engine.get(), &EngineManager::transfersChanged, &watching, [&] {
            for (const QString &tool : m_engine->transfers().keys()) {
                if (!order.contains(tool))
                    order << tool;
            }
        });

        runCheck();

        QCOMPARE(m_settingsShown, 1);
        // deno is the last of the three, so once it is in use the others must be installed too,
        // and the checks below need no waiting of their own.
        QTRY_VERIFY_WITH_TIMEOUT(m_engine->usesManagedCopy(ManagedComponent::deno), 20'000);
        QCOMPARE(m_engine->ytdlpURL(), EngineManager::managedYTDLPURL());
        QVERIFY(m_engine->usesManagedCopy(ManagedComponent::ffmpeg));
        QCOMPARE(order, (QStringList{QStringLiteral("yt-dlp"), QStringLiteral("ffmpeg"), QStringLiteral("deno")}));
    }
};

// The .moc file is included below because the Q_OBJECT class is defined in this .cpp file and not
// in a header.
MIVELO_TEST_MAIN(TestStartupComponentCheck)
#include "tst_StartupComponentCheck.moc"
