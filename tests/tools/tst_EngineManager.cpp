/*
 * Checks how EngineManager finds yt-dlp, ffmpeg and a JavaScript runtime by letting it run small
 * real programs. A test writes tools into temporary search folders or the managed folder, builds a
 * manager on the fixture's configuration and settings, awaits a refresh or a wait, and compares
 * the resulting state, the signals counted by spies and the log of program runs. The tools append
 * to that log themselves, so it shows what was started and in which order. Tools and settings are
 * put in place before the pass that should see them. The managed folder does not depend on the
 * temporary one and is emptied before each test.
 */
#include "base/CancellationToken.h"
#include "support/Await.h"
#include "support/FakeTool.h"
#include "support/TestMain.h"
#include "tools/ComponentInstaller.h"
#include "tools/EngineManager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <vector>

using namespace std::chrono_literals;
using TestSupport::await;
using TestSupport::FakeTool;

namespace {

using Status = EngineManager::Status;

// Four search folders standing in for the system's, in search order.
const QStringList folderNames{QStringLiteral("homebrew"), QStringLiteral("local"), QStringLiteral("usr"),
                              QStringLiteral("sbin")};

// What a tool of the fixture is: a working program that prints its version,
// one that fails, one that cannot be started, a file that is not executable.
enum class Kind { works, fails, cannotStart, notExecutable };

} // namespace

// Qt Test calls the private slots as tests, with init() before and cleanup() after each one, and
// does so again for each row of a data-driven test. A slot whose name ends in _data fills the
// table for the slot of the same name without the suffix. No state in the members carries over
// from one test or row to the next.
class TestEngineManager : public QObject
{
    Q_OBJECT

private:
    // Holds the search folders, the run log and the settings file. Destroying the object deletes
    // them all, so it has to outlive everything that works on those paths.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Backed by a file inside m_dir and handed to the manager by dereferencing, so init() must
    // have run before manager() is called.
    std::unique_ptr<UserDefaults> m_defaults;

    QString folder(const QString &name) const { return m_dir->filePath(name); }
    QString runLog() const { return m_dir->filePath(QStringLiteral("runs")); }
    // The path comes from a static function and so does not follow m_dir. What a test writes here
    // would stay for the next one if init() did not remove it.
    static QString managed(const QString &name) { return EngineManager::engineDirectory() + QLatin1Char('/') + name; }

    // Starts from the standard configuration so that settings not named here keep their real
    // values. The search folders are replaced, not extended, because a yt-dlp or ffmpeg installed
    // on the test machine would otherwise be found and change the results.
    EngineManager::Configuration configuration() const
    {
        EngineManager::Configuration configuration = EngineManager::Configuration::standard();
        configuration.searchDirectories.clear();
        for (const QString &name : folderNames)
            configuration.searchDirectories << folder(name);
        // The standard values are 500 ms and 180 s. A wait here looks again after 20 ms, and one
        // that hangs ends after 5 s instead of holding up the run for minutes.
        configuration.idlePollInterval = 20ms;
        configuration.idleGiveUp = 5s;
        return configuration;
    }

    // Tests that need other wait times take configuration(), change a field and pass the result
    // here. The overload without arguments uses the fixture's values as they are.
    std::unique_ptr<EngineManager> manager(EngineManager::Configuration configuration) const
    {
        return std::make_unique<EngineManager>(*m_defaults, std::move(configuration));
    }
    std::unique_ptr<EngineManager> manager() const { return manager(configuration()); }

    // Writes a tool at `path`. A working tool prints `firstLine` on standard
    // output; every run appends the tool's path and arguments to the run log.
    QString tool(const QString &path, Kind kind, const QByteArray &firstLine = "1.0\n") const
    {
        FakeTool fake(path);
        // Comes before any output or exit code, so a tool that fails is logged as well. A run
        // leaves a line such as "<folder>/usr/ffmpeg -version": the path it was started by, a
        // space and its arguments.
        fake.shell(QStringLiteral("echo \"$0 $*\" >> %1").arg(FakeTool::quote(runLog())));
        switch (kind) {
        case Kind::works:
            fake.out(firstLine);
            break;
        case Kind::fails:
            fake.out(firstLine).err("ERROR: boom\n").exitWith(2);
            break;
        // Nothing to add for these two: the script written below is replaced as a whole
        // afterwards.
        case Kind::cannotStart:
        case Kind::notExecutable:
            break;
        }
        fake.write();
        // The file has its execute bits, so a search that looks at permissions accepts it, but the
        // system cannot start it because its interpreter does not exist. Replacing the content
        // also drops the logging line, so such a tool leaves no trace in runs().
        if (kind == Kind::cannotStart)
            overwrite(path, "#!/nonexistent/interpreter\n", true);
        // The content is a valid script that would print 1.0. Only the absent execute bits can
        // therefore be the reason when this file is passed over.
        if (kind == Kind::notExecutable)
            overwrite(path, "#!/bin/sh\necho 1.0\n", false);
        return path;
    }

    // Kept apart from tool() because QVERIFY leaves the function with a plain return, which only a
    // function returning void allows. A failed check here marks the test as failed but returns
    // only to tool(), which carries on.
    static void overwrite(const QString &path, const QByteArray &content, bool executable)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        // Closing writes out the buffered content, so the file is complete before anything tries
        // to run it.
        file.close();
        // setPermissions() replaces the whole set, so execute bits left from the script written
        // before are gone unless they are added again below.
        QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
        if (executable)
            permissions |= QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
        QVERIFY(file.setPermissions(permissions));
    }

    QString inFolder(const QString &folderName, const QString &name) const
    {
        return folder(folderName) + QLatin1Char('/') + name;
    }

    // Returns one entry per logged run, oldest first. Each entry ends in a line break, and
    // skipping empty parts keeps the last break from adding an empty entry.
    QStringList runs() const
    {
        QFile file(runLog());
        // A log that does not exist means that nothing has run. Tests rely on this when they
        // delete the log to count only the runs that follow.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    static QUrl url(const QString &path) { return QUrl::fromLocalFile(path); }

private slots:
    // The folder comes first because the search folders and the settings file are created inside
    // it.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        for (const QString &name : folderNames)
            QVERIFY(QDir().mkpath(folder(name)));
        m_defaults = std::make_unique<UserDefaults>(m_dir->filePath(QStringLiteral("settings.conf")));
        // A managed copy left by an earlier test or row would be found before the system's tools
        // and decide the result, so the managed folder goes away completely.
        QDir(EngineManager::engineDirectory()).removeRecursively();
    }

    void cleanup()
    {
        // The reverse of init(): the settings object goes first, while the folder with its file
        // still exists.
        m_defaults.reset();
        m_dir.reset();
    }

    // Building a manager starts no detection. The status stays unknown and no refresh task exists
    // until something asks for a pass.
    void initialState()
    {
        const auto engine = manager();
        // Wrapping the enumerator gives both sides of the comparison the same type, Status.
        QCOMPARE(engine->ytdlpStatus(), Status(Status::unknown));
        QCOMPARE(engine->ytdlpURL(), std::nullopt);
        QCOMPARE(engine->ffmpegURL(), std::nullopt);
        QVERIFY(!engine->jsRuntime());
        QVERIFY(engine->installingComponents().isEmpty());
        QVERIFY(engine->systemCopies().isEmpty());
        QVERIFY(!engine->autoUpdating());
        QVERIFY(!engine->refreshTask());
        QVERIFY(!engine->ytdlpInstallTask());
        QCOMPARE(engine->latestReleasePage(), QUrl(QStringLiteral("https://github.com/yt-dlp/yt-dlp/releases/latest")));
        QCOMPARE(engine->latestReleaseAPI(),
                 QUrl(QStringLiteral("https://api.github.com/repos/yt-dlp/yt-dlp/releases/latest")));
    }

    // The other tests replace the search folders and shorten the waits, so the values used by the
    // application are pinned here. The order of the list matters as much as its content, since an
    // earlier folder wins over a later one.
    void searchFoldersOfTheApplication()
    {
        QCOMPARE(toolSearchDirectories(),
                 (QStringList{"/opt/homebrew/bin", "/home/linuxbrew/.linuxbrew/bin", "/usr/local/bin", "/usr/bin", "/bin",
                              "/usr/sbin", "/sbin"}));
        QCOMPARE(EngineManager::Configuration::standard().searchDirectories, toolSearchDirectories());
        QCOMPARE(EngineManager::Configuration::standard().idlePollInterval, 500ms);
        QCOMPARE(EngineManager::Configuration::standard().idleGiveUp, 180s);
    }

    // Each row places at most one thing called yt-dlp in "usr" and gives the status it must lead
    // to. A file that cannot be executed, or a folder, counts as missing, while a program that was
    // found but gives no usable answer counts as failed.
    void engineStates_data()
    {
        QTest::addColumn<int>("kind"); // -1: no engine anywhere; -2: a folder of that name
        QTest::addColumn<QByteArray>("firstLine");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text"); // version or message; null: any non-empty message

        // The version is trimmed: two leading spaces and two line breaks around 2025.11.12 must
        // not reach the status.
        QTest::newRow("ready") << int(Kind::works) << QByteArray("  2025.11.12\n\n") << int(Status::ready)
                               << "2025.11.12";
        // Exit code 0 is not enough. Without a version in the output the engine counts as failed,
        // and the message carries the code, here 0.
        QTest::newRow("prints only a line break") << int(Kind::works) << QByteArray("\n") << int(Status::failed)
                                                  << "Errore sconosciuto (codice 0)";
        QTest::newRow("prints nothing") << int(Kind::works) << QByteArray() << int(Status::failed)
                                        << "Errore sconosciuto (codice 0)";
        // The tool prints a proper version and then exits with 2, so the exit code outweighs the
        // output. The message is the line "ERROR: boom" from standard error without its prefix.
        QTest::newRow("exits with 2") << int(Kind::fails) << QByteArray("2025.11.12\n") << int(Status::failed)
                                      << "boom";
        // The null text asks only for some message, so the test does not depend on how the failed
        // start is worded.
        QTest::newRow("cannot be started") << int(Kind::cannotStart) << QByteArray() << int(Status::failed)
                                           << QString();
        // The empty literal gives a QString that is empty but not null, so the message is compared
        // with it and has to be empty. A null one would ask for the opposite.
        QTest::newRow("not executable") << int(Kind::notExecutable) << QByteArray() << int(Status::missing) << "";
        QTest::newRow("a folder of that name") << -2 << QByteArray() << int(Status::missing) << "";
        QTest::newRow("none anywhere") << -1 << QByteArray() << int(Status::missing) << "";
    }

    void engineStates()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, firstLine);
        QFETCH(int, status);
        QFETCH(QString, text);

        const QString path = inFolder(QStringLiteral("usr"), QStringLiteral("yt-dlp"));
        // Values from 0 up are a Kind. With -2 a folder takes the engine's place, and with -1
        // nothing is created.
        if (kind >= 0)
            tool(path, Kind(kind), firstLine);
        if (kind == -2)
            QVERIFY(QDir().mkpath(path));
        const auto engine = manager();
        // Attached before the refresh, so the counts below cover the whole pass.
        QSignalSpy urlChanges(engine.get(), &EngineManager::ytdlpURLChanged);
        QSignalSpy statusChanges(engine.get(), &EngineManager::ytdlpStatusChanged);
        // The address is always set before the status.
        std::optional<QUrl> urlWhenStatusChanged = url(QStringLiteral("/not-yet"));
        // The captured address starts as one that no row can produce, so the comparison after the
        // refresh also fails if the status signal was not sent at all.
        connect(engine.get(), &EngineManager::ytdlpStatusChanged, engine.get(),
                [&] { urlWhenStatusChanged = engine->ytdlpURL(); });

        await(engine->refresh());

        QCOMPARE(int(engine->ytdlpStatus().kind()), status);
        // One pass sends one status change, straight from unknown to the result, with no passing
        // state that listeners would see.
        QCOMPARE(statusChanges.count(), 1);
        QCOMPARE(urlWhenStatusChanged, engine->ytdlpURL());
        if (status == Status::ready) {
            QCOMPARE(engine->ytdlpStatus().version(), text);
            QCOMPARE(engine->ytdlpURL(), url(path));
            QCOMPARE(urlChanges.count(), 1);
        } else {
            QCOMPARE(engine->ytdlpURL(), std::nullopt);
            // The address was empty before the pass and stays empty, which is no change and so
            // sends no signal.
            QCOMPARE(urlChanges.count(), 0);
            if (status == Status::failed && text.isNull())
                QVERIFY(!engine->ytdlpStatus().failureMessage().isEmpty());
            else
                QCOMPARE(engine->ytdlpStatus().failureMessage(), text);
        }
    }

    void managedEngineBeatsTheSystemsAndSearchFollowsTheFolders()
    {
        // Written before the copy in "local" although "sbin" is searched later, so the order in
        // which files were created cannot explain the result.
        tool(inFolder(QStringLiteral("sbin"), QStringLiteral("yt-dlp")), Kind::works, "2000.01.01\n");
        tool(inFolder(QStringLiteral("local"), QStringLiteral("yt-dlp")), Kind::works, "2023.03.04\n");
        const auto engine = manager();

        await(engine->refresh());
        QCOMPARE(engine->ytdlpStatus(), Status::readyWith(QStringLiteral("2023.03.04")));
        QCOMPARE(engine->ytdlpURL(), url(inFolder(QStringLiteral("local"), QStringLiteral("yt-dlp"))));

        tool(managed(QStringLiteral("yt-dlp")), Kind::works, "2026.02.01\n");
        await(engine->refresh(true));
        QCOMPARE(engine->ytdlpStatus(), Status::readyWith(QStringLiteral("2026.02.01")));
        QCOMPARE(engine->ytdlpURL(), EngineManager::managedYTDLPURL());

        // A broken managed copy is not passed over for the system's: it is
        // found first and fails.
        tool(managed(QStringLiteral("yt-dlp")), Kind::fails);
        await(engine->refresh(true));
        QVERIFY(engine->ytdlpStatus().is(Status::failed));
        QCOMPARE(engine->ytdlpURL(), std::nullopt);
    }

    // The name decides first, deno before node before bun, and only then the place: the managed
    // copy before the search folders, and those in their own order. With homebrew/node and
    // sbin/deno the result is sbin/deno, although "homebrew" is searched first.
    void jsRuntimeOrder_data()
    {
        // Tools as "folder/name" (a managed deno as "managed/deno"); the
        // runtime expected as "name folder/name", or empty.
        QTest::addColumn<QStringList>("tools");
        QTest::addColumn<QString>("runtime");
        // The copy expected from the search folders alone, as "folder/name", or empty for none. A
        // managed deno does not count here, so it can be in use while this column is empty.
        QTest::addColumn<QString>("systemCopy");

        QTest::newRow("managed deno first") << QStringList{"managed/deno", "homebrew/deno"} << "deno managed/deno"
                                            << "homebrew/deno";
        QTest::newRow("deno anywhere beats node") << QStringList{"homebrew/node", "sbin/deno"} << "deno sbin/deno"
                                                  << "sbin/deno";
        QTest::newRow("node before bun") << QStringList{"homebrew/bun", "usr/node"} << "node usr/node" << "usr/node";
        QTest::newRow("folder order within a name") << QStringList{"usr/node", "local/node"} << "node local/node"
                                                    << "local/node";
        QTest::newRow("bun alone") << QStringList{"sbin/bun"} << "bun sbin/bun" << "sbin/bun";
        QTest::newRow("only a managed deno") << QStringList{"managed/deno"} << "deno managed/deno" << "";
        QTest::newRow("none") << QStringList{} << "" << "";
    }

    void jsRuntimeOrder()
    {
        QFETCH(QStringList, tools);
        QFETCH(QString, runtime);
        QFETCH(QString, systemCopy);

        // Turns a table entry into a path: "managed/deno" leads to the managed folder, "usr/node"
        // to the search folder "usr" of this test.
        auto pathOf = [this](const QString &entry) {
            const QString folderName = entry.section(QLatin1Char('/'), 0, 0);
            const QString name = entry.section(QLatin1Char('/'), 1);
            return folderName == QLatin1String("managed") ? managed(name) : inFolder(folderName, name);
        };
        // The tools print "v2.1.4", and 2.1.4 is expected below: the leading v is not part of the
        // version.
        for (const QString &entry : std::as_const(tools))
            tool(pathOf(entry), Kind::works, "v2.1.4\n");
        const auto engine = manager();

        await(engine->refresh());

        if (runtime.isEmpty()) {
            QVERIFY(!engine->jsRuntime());
            QCOMPARE(engine->jsRuntimeVersion(), std::nullopt);
            QVERIFY(!engine->isAvailable(ManagedComponent::deno));
        } else {
            QVERIFY(engine->jsRuntime());
            QCOMPARE(engine->jsRuntime()->name, runtime.section(QLatin1Char(' '), 0, 0));
            QCOMPARE(engine->jsRuntime()->url, url(pathOf(runtime.section(QLatin1Char(' '), 1))));
            QCOMPARE(engine->jsRuntimeVersion(), QStringLiteral("2.1.4"));
            // The deno component stands for the JavaScript runtime as a whole, so node or bun make
            // it available too.
            QVERIFY(engine->isAvailable(ManagedComponent::deno));
            QCOMPARE(engine->usesManagedCopy(ManagedComponent::deno), runtime.contains(QLatin1String("managed")));
        }
        if (systemCopy.isEmpty())
            QVERIFY(!engine->systemCopies().contains(ManagedComponent::deno));
        else
            QCOMPARE(engine->systemCopies().value(ManagedComponent::deno), url(pathOf(systemCopy)));
    }

    // The runtime in use is chosen because it is there, not because it runs: a deno that exits
    // with 2 still comes before a working node and merely has no version. A system copy must run
    // successfully, so the search for one goes past that deno to node.
    void runtimeThatFailsStaysInUseWithoutVersionButIsNoSystemCopy()
    {
        tool(inFolder(QStringLiteral("homebrew"), QStringLiteral("deno")), Kind::fails);
        tool(inFolder(QStringLiteral("usr"), QStringLiteral("node")), Kind::works, "v20.1.0\n");
        const auto engine = manager();

        await(engine->refresh());

        QCOMPARE(engine->jsRuntime()->name, QStringLiteral("deno"));
        QCOMPARE(engine->jsRuntimeVersion(), std::nullopt);
        QCOMPARE(engine->systemCopies().value(ManagedComponent::deno),
                 url(inFolder(QStringLiteral("usr"), QStringLiteral("node"))));
    }

    void nodeAsTheOnlyRuntime()
    {
        tool(inFolder(QStringLiteral("local"), QStringLiteral("node")), Kind::works, "v22.3.0\n");
        const auto engine = manager();

        await(engine->refresh());

        QCOMPARE(engine->jsRuntime()->name, QStringLiteral("node"));
        // The whole map is compared, which also shows that there is no entry for ffmpeg. The node
        // copy is filed under the deno component.
        QCOMPARE(engine->systemCopies(),
                 (EngineManager::ComponentURLs{{ManagedComponent::deno, url(inFolder(QStringLiteral("local"), QStringLiteral("node")))}}));
        QVERIFY(!engine->usesManagedCopy(ManagedComponent::deno));
        QVERIFY(engine->isAvailable(ManagedComponent::deno));
        QVERIFY(!engine->isAvailable(ManagedComponent::ffmpeg));
        QVERIFY(!engine->usesManagedCopy(ManagedComponent::ffmpeg));
    }

    // The order is the path from the settings, the managed copy, then the search folders. Unlike
    // the JavaScript runtime, a candidate that does not run with exit code 0 is skipped and the
    // next one gets its turn.
    void ffmpegChoice_data()
    {
        // The setting "ffmpegPath": "custom" (a file beside the folders),
        // "missing" (a path with nothing there) or empty.
        QTest::addColumn<QString>("setting");
        QTest::addColumn<int>("custom");  // Kind of the custom file, -1 for none
        QTest::addColumn<int>("managedKind"); // -1 for none
        QTest::addColumn<int>("systemKind");  // in "usr"; -1 for none
        QTest::addColumn<QString>("chosen"); // custom, managed, system or empty

        const int none = -1;
        const int works = int(Kind::works);
        const int fails = int(Kind::fails);
        QTest::newRow("custom program that exits 0") << "custom" << works << works << works << "custom";
        QTest::newRow("custom missing: managed") << "missing" << none << works << works << "managed";
        QTest::newRow("custom exits with error: managed") << "custom" << fails << works << works << "managed";
        QTest::newRow("custom cannot start: system") << "custom" << int(Kind::cannotStart) << none << works
                                                     << "system";
        QTest::newRow("custom not executable: system") << "custom" << int(Kind::notExecutable) << none << works
                                                       << "system";
        QTest::newRow("managed fails: system") << "" << none << fails << works << "system";
        QTest::newRow("managed before system") << "" << none << works << works << "managed";
        QTest::newRow("nothing runs") << "custom" << fails << fails << fails << "";
    }

    void ffmpegChoice()
    {
        QFETCH(QString, setting);
        QFETCH(int, custom);
        QFETCH(int, managedKind);
        QFETCH(int, systemKind);
        QFETCH(QString, chosen);

        // Lies outside the search folders, so this program can be found only through the setting.
        const QString customPath = m_dir->filePath(QStringLiteral("custom/my-ffmpeg"));
        const QString systemPath = inFolder(QStringLiteral("usr"), QStringLiteral("ffmpeg"));
        QHash<QString, QString> paths{{"custom", customPath}, {"managed", managed(QStringLiteral("ffmpeg"))},
                                      {"system", systemPath}};
        // Each place reports a version of its own, so a version read from the wrong copy would
        // show. "7.1-static" has to become 7.1 and "5.1.9-0+deb12u1" has to become 5.1.9.
        if (custom >= 0)
            tool(customPath, Kind(custom), "custom version 9.9 x\n");
        if (managedKind >= 0)
            tool(paths.value("managed"), Kind(managedKind), "ffmpeg version 7.1-static x\n");
        if (systemKind >= 0)
            tool(systemPath, Kind(systemKind), "ffmpeg version 5.1.9-0+deb12u1 Copyright\n");
        if (setting == QLatin1String("custom"))
            m_defaults->setString(QStringLiteral("ffmpegPath"), customPath);
        else if (setting == QLatin1String("missing"))
            m_defaults->setString(QStringLiteral("ffmpegPath"), m_dir->filePath(QStringLiteral("nothing/ffmpeg")));
        const auto engine = manager();

        await(engine->refresh());

        const QHash<QString, QString> versions{{"custom", "9.9"}, {"managed", "7.1"}, {"system", "5.1.9"}};
        if (chosen.isEmpty()) {
            QCOMPARE(engine->ffmpegURL(), std::nullopt);
            QCOMPARE(engine->ffmpegVersion(), std::nullopt);
            QVERIFY(!engine->isAvailable(ManagedComponent::ffmpeg));
        } else {
            QCOMPARE(engine->ffmpegURL(), url(paths.value(chosen)));
            QCOMPARE(engine->ffmpegVersion(), versions.value(chosen));
            QVERIFY(engine->isAvailable(ManagedComponent::ffmpeg));
        }
        // Also holds when nothing was chosen: an empty string is not "managed", so false is
        // expected.
        QCOMPARE(engine->usesManagedCopy(ManagedComponent::ffmpeg), chosen == QLatin1String("managed"));
        // Only a working copy in the search folders is a system copy.
        if (systemKind == int(Kind::works))
            QCOMPARE(engine->systemCopies().value(ManagedComponent::ffmpeg), url(systemPath));
        else
            QVERIFY(!engine->systemCopies().contains(ManagedComponent::ffmpeg));
    }

    // Five runs for three files: locating tries homebrew, which fails, and local, which works;
    // reading the version runs local again; the search for a system copy starts over with homebrew
    // and local. The count shows that no step reuses the result of another, so caching one would
    // change the expected list.
    void ffmpegCandidatesAreRunInOrderUntilOneWorks()
    {
        tool(inFolder(QStringLiteral("homebrew"), QStringLiteral("ffmpeg")), Kind::fails);
        tool(inFolder(QStringLiteral("local"), QStringLiteral("ffmpeg")), Kind::works);
        tool(inFolder(QStringLiteral("usr"), QStringLiteral("ffmpeg")), Kind::works);
        const auto engine = manager();

        await(engine->refresh());

        const QString first = inFolder(QStringLiteral("homebrew"), QStringLiteral("ffmpeg")) + QStringLiteral(" -version");
        const QString second = inFolder(QStringLiteral("local"), QStringLiteral("ffmpeg")) + QStringLiteral(" -version");
        // Locating, reading the version, looking for a system copy; the one
        // in "usr" is never run.
        QCOMPARE(runs(), (QStringList{first, second, second, first, second}));
    }

    // Both passes see the same tools, so the second has nothing new to report. Only the jsRuntime
    // property notifies again.
    void detectionNotifiesOnlyRealChangesButAlwaysTheRuntime()
    {
        tool(inFolder(QStringLiteral("usr"), QStringLiteral("yt-dlp")), Kind::works, "2025.11.12\n");
        tool(inFolder(QStringLiteral("usr"), QStringLiteral("ffmpeg")), Kind::works, "ffmpeg version 6.0 x\n");
        tool(inFolder(QStringLiteral("usr"), QStringLiteral("node")), Kind::works, "v20.0.0\n");
        const auto engine = manager();
        await(engine->refresh());

        // The spies are held by pointer because the growing vector has to move its elements, which
        // a QSignalSpy does not allow.
        std::vector<std::pair<QString, std::unique_ptr<QSignalSpy>>> spies;
        QStringList expected;
        const QMetaObject *meta = engine->metaObject();
        // Reads the properties from the meta-object, so a new one is watched without a change
        // here. Starting at propertyOffset() leaves out those inherited from QObject.
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            QVERIFY(property.hasNotifySignal());
            const QString name = QString::fromLatin1(property.name());
            spies.emplace_back(name, std::make_unique<QSignalSpy>(engine.get(), property.notifySignal()));
            expected << name + (name == QLatin1String("jsRuntime") ? QStringLiteral(" 1") : QStringLiteral(" 0"));
        }
        // Guards against a loop that watched too little, which would let the test pass for
        // nothing. Adding or removing a property means changing this number.
        QCOMPARE(spies.size(), size_t(15));
        await(engine->refresh(true));

        QStringList notified;
        // Written as "name count", so a mismatch names the property that sent too many or too few
        // signals.
        for (const auto &[name, spy] : spies)
            notified << name + QLatin1Char(' ') + QString::number(spy->count());
        QCOMPARE(notified, expected);
    }

    void settersNotifyOnlyOnRealChange()
    {
        const auto engine = manager();
        QSignalSpy status(engine.get(), &EngineManager::ytdlpStatusChanged);
        QSignalSpy address(engine.get(), &EngineManager::ytdlpURLChanged);
        QSignalSpy runtime(engine.get(), &EngineManager::jsRuntimeChanged);
        QSignalSpy installing(engine.get(), &EngineManager::installingComponentsChanged);
        QSignalSpy errors(engine.get(), &EngineManager::componentErrorsChanged);
        QSignalSpy task(engine.get(), &EngineManager::ytdlpInstallTaskChanged);

        engine->setYtdlpStatus(Status::readyWith(QStringLiteral("1")));
        engine->setYtdlpStatus(Status::readyWith(QStringLiteral("1")));
        QCOMPARE(status.count(), 1);
        engine->setYtdlpStatus(Status::readyWith(QStringLiteral("2")));
        engine->setYtdlpStatus(Status::failure(QStringLiteral("2")));
        // Ready and failed with the same text "2" are different states, so both calls count: 1 + 2
        // = 3.
        QCOMPARE(status.count(), 3);

        // The address is already empty in a new manager, so clearing it changes nothing.
        engine->setYtdlpURL(std::nullopt);
        QCOMPARE(address.count(), 0);
        engine->setYtdlpURL(url(QStringLiteral("/a")));
        engine->setYtdlpURL(url(QStringLiteral("/a")));
        QCOMPARE(address.count(), 1);
        engine->setYtdlpURL(url(QStringLiteral("/b")));
        engine->setYtdlpURL(std::nullopt);
        QCOMPARE(address.count(), 3);

        const EngineManager::JSRuntime node{QStringLiteral("node"), url(QStringLiteral("/usr/bin/node"))};
        engine->setJsRuntime(node);
        engine->setJsRuntime(node);
        engine->setJsRuntime(std::nullopt);
        engine->setJsRuntime(std::nullopt);
        // The exception among these setters: it notifies on each call, so the two repeated calls
        // count as well and four calls give four signals.
        QCOMPARE(runtime.count(), 4);

        engine->setInstallingComponents({ManagedComponent::ffmpeg});
        engine->setInstallingComponents({ManagedComponent::ffmpeg});
        QCOMPARE(installing.count(), 1);
        engine->setComponentErrors({{ManagedComponent::deno, QStringLiteral("x")}});
        engine->setComponentErrors({{ManagedComponent::deno, QStringLiteral("x")}});
        engine->setComponentErrors({{ManagedComponent::deno, QStringLiteral("y")}});
        QCOMPARE(errors.count(), 2);

        // Two pending tasks are not equal just because both are pending. The first one, another
        // one and the empty one are three changes, while setting the first again is none.
        const SharedTask first = SharedTask::pending();
        engine->setYtdlpInstallTask(first);
        engine->setYtdlpInstallTask(first);
        engine->setYtdlpInstallTask(SharedTask::pending());
        engine->setYtdlpInstallTask(SharedTask());
        QCOMPARE(task.count(), 3);
    }

    void updateAvailable_data()
    {
        QTest::addColumn<QString>("ready"); // null: the engine failed
        QTest::addColumn<QString>("latest"); // null: not looked up
        QTest::addColumn<bool>("available");

        QTest::newRow("older") << "2025.10.22" << "2025.11.12" << true;
        // An update is offered whenever the two versions differ. They are not put in order, so an
        // engine newer than the latest release gets the offer too.
        QTest::newRow("newer local counts too") << "2026.01.01" << "2025.11.12" << true;
        QTest::newRow("same") << "2025.11.12" << "2025.11.12" << false;
        QTest::newRow("latest unknown") << "2025.10.22" << QString() << false;
        QTest::newRow("engine not ready") << QString() << "2025.11.12" << false;
    }

    void updateAvailable()
    {
        QFETCH(QString, ready);
        QFETCH(QString, latest);
        QFETCH(bool, available);
        const auto engine = manager();
        // Both inputs are set directly, so neither a program nor a release lookup is needed.
        engine->setYtdlpStatus(ready.isNull() ? Status::failure(QStringLiteral("x")) : Status::readyWith(ready));
        engine->setLatestAvailableVersion(latest.isNull() ? std::nullopt : std::optional<QString>(latest));
        QCOMPARE(engine->updateAvailable(), available);
    }

    void useSystemCopyRemovesTheManagedCopyAndDetectsAgain()
    {
        tool(managed(QStringLiteral("ffmpeg")), Kind::works);
        // ffprobe belongs to the ffmpeg component and has to disappear together with it. There is
        // no ffprobe in the search folders, and that does not stop the switch.
        tool(managed(QStringLiteral("ffprobe")), Kind::works);
        tool(managed(QStringLiteral("deno")), Kind::works);
        tool(inFolder(QStringLiteral("usr"), QStringLiteral("ffmpeg")), Kind::works);
        const auto engine = manager();
        await(engine->refresh());
        QVERIFY(engine->usesManagedCopy(ManagedComponent::ffmpeg));
        QVERIFY(engine->usesManagedCopy(ManagedComponent::deno));

        // No system deno: nothing is deleted, nothing detected.
        QFile::remove(runLog());
        await(engine->useSystemCopy(ManagedComponent::deno));
        QVERIFY(QFile::exists(managed(QStringLiteral("deno"))));
        QVERIFY(engine->usesManagedCopy(ManagedComponent::deno));
        // The log was deleted just before, so an empty list proves that the call started no tool.
        QCOMPARE(runs(), QStringList());

        await(engine->useSystemCopy(ManagedComponent::ffmpeg));
        QVERIFY(!QFile::exists(managed(QStringLiteral("ffmpeg"))));
        QVERIFY(!QFile::exists(managed(QStringLiteral("ffprobe"))));
        // Only the component that was asked for loses its managed files.
        QVERIFY(QFile::exists(managed(QStringLiteral("deno"))));
        QCOMPARE(engine->ffmpegURL(), url(inFolder(QStringLiteral("usr"), QStringLiteral("ffmpeg"))));
        QVERIFY(!engine->usesManagedCopy(ManagedComponent::ffmpeg));
    }

    void refreshesWithoutForceJoinTheRunningPass()
    {
        // The pause of 0.3 s keeps the first pass running while the second call is made. Without
        // it the two passes could follow one another and the test would show nothing about
        // joining.
        FakeTool(inFolder(QStringLiteral("usr"), QStringLiteral("yt-dlp")))
            .shell(QStringLiteral("echo run >> %1").arg(FakeTool::quote(runLog())))
            .sleep(0.3)
            .out("2025.11.12\n")
            .write();
        const auto engine = manager();

        // A QCoro task starts to run when it is called, not when it is awaited, so the pass is
        // already under way on the next line.
        QCoro::Task<void> first = engine->refresh();
        QVERIFY(engine->refreshTask());
        QCoro::Task<void> second = engine->refresh();
        await(std::move(second));
        // Only the second task was awaited. The first being finished as well shows that both hung
        // on the same pass.
        QVERIFY(first.isReady());
        await(std::move(first));

        QCOMPARE(runs().size(), 1);
        QVERIFY(engine->ytdlpStatus().is(Status::ready));
        QVERIFY(!engine->refreshTask());
    }

    void forcedRefreshWaitsForAPassThatStartedAfterIt()
    {
        const QString path = inFolder(QStringLiteral("usr"), QStringLiteral("yt-dlp"));
        // Replaces the program at the same path. It logs its run before it sleeps, so an entry in
        // the log says that it has started but has not answered yet.
        auto engineScript = [&](const QByteArray &version) {
            FakeTool(path)
                .shell(QStringLiteral("echo run >> %1").arg(FakeTool::quote(runLog())))
                .sleep(0.2)
                .out(version)
                .write();
        };
        engineScript("1.0\n");
        const auto engine = manager();

        QCoro::Task<void> running = engine->refresh();
        // The engine changes while the first pass runs it: only a pass that
        // starts after the forced call sees the new one.
        QTRY_COMPARE(runs().size(), 1);
        engineScript("2.0\n");
        // Both forced calls are made while the first pass is still busy with the old program, so
        // its result cannot satisfy either of them.
        QCoro::Task<void> forced = engine->refresh(true);
        QCoro::Task<void> forcedToo = engine->refresh(true);
        await(std::move(running));
        // The pass under way still delivers what it started with, 1.0, and the forced call is not
        // finished by it. Only the pass that follows reports 2.0.
        QCOMPARE(engine->ytdlpStatus(), Status::readyWith(QStringLiteral("1.0")));
        QVERIFY(!forced.isReady());
        await(std::move(forced));
        QCOMPARE(engine->ytdlpStatus(), Status::readyWith(QStringLiteral("2.0")));
        await(std::move(forcedToo));

        // Both forced calls shared the second pass.
        QCOMPARE(runs().size(), 2);
        QVERIFY(!engine->refreshTask());

        // With no pass running, a forced call runs one of its own.
        await(engine->refresh(true));
        QCOMPARE(runs().size(), 3);
    }

    // An unknown status alone makes the wait run a detection, so a caller who only waits still
    // finds the engine's state settled afterwards.
    void waitUntilIdleDetectsFirstWhileUnknown()
    {
        tool(inFolder(QStringLiteral("usr"), QStringLiteral("yt-dlp")), Kind::works, "2025.11.12\n");
        const auto engine = manager();

        await(engine->waitUntilIdle());
        QCOMPARE(engine->ytdlpStatus(), Status::readyWith(QStringLiteral("2025.11.12")));

        // Known already and nothing installing: nothing runs.
        QFile::remove(runLog());
        await(engine->waitUntilIdle());
        QCOMPARE(runs(), QStringList());
    }

    void waitUntilIdleWaitsForInstallations_data()
    {
        QTest::addColumn<bool>("engineInstalling");
        QTest::addColumn<bool>("componentInstalling");
        QTest::newRow("engine") << true << false;
        QTest::newRow("component") << false << true;
        QTest::newRow("both") << true << true;
    }

    // Setting the states by hand stands for running installers: the manager only sees that
    // something is being installed. Either state alone has to keep the wait going.
    void waitUntilIdleWaitsForInstallations()
    {
        QFETCH(bool, engineInstalling);
        QFETCH(bool, componentInstalling);
        tool(inFolder(QStringLiteral("usr"), QStringLiteral("yt-dlp")), Kind::works, "2025.11.12\n");
        // Giving up would take a minute: returning well before says the
        // wait saw the tools idle.
        EngineManager::Configuration configuration = this->configuration();
        configuration.idleGiveUp = 60s;
        const auto engine = manager(configuration);
        if (engineInstalling)
            engine->setYtdlpStatus(Status::installing);
        if (componentInstalling)
            engine->setInstallingComponents({ManagedComponent::deno});

        // The installations end 150 ms later; the engine installer leaves
        // its state unknown, which makes the wait detect again.
        QElapsedTimer clock;
        clock.start();
        // The lambda captures the local engine by reference. That holds because the wait below
        // does not return until these changes have been made, while the test function is still
        // running.
        QTimer::singleShot(150ms, engine.get(), [&] {
            engine->setYtdlpStatus(Status::unknown);
            engine->setInstallingComponents({});
        });
        await(engine->waitUntilIdle());

        // Ten milliseconds less than the timer's 150 leave room for one that fires a little early.
        // The upper bound of 30 s is generous to a slow machine, yet far below the 60 s after
        // which the wait would give up.
        QVERIFY2(clock.elapsed() >= 140, QByteArray::number(clock.elapsed()));
        QVERIFY2(clock.elapsed() < 30000, QByteArray::number(clock.elapsed()));
        // The timer left the status unknown, so a version here means that a detection ran after
        // the installations had ended.
        QCOMPARE(engine->ytdlpStatus(), Status::readyWith(QStringLiteral("2025.11.12")));
    }

    void waitUntilIdleGivesUp()
    {
        EngineManager::Configuration configuration = this->configuration();
        configuration.idleGiveUp = 300ms;
        const auto engine = manager(configuration);
        engine->setYtdlpStatus(Status::installing);
        // Attached after the status was set, so the test's own change is not counted.
        QSignalSpy statusChanges(engine.get(), &EngineManager::ytdlpStatusChanged);

        QElapsedTimer clock;
        clock.start();
        await(engine->waitUntilIdle());

        // Nothing ends the installation in this test, so the wait must last the full 300 ms.
        // Returning sooner would mean that it ignored the running installation.
        QVERIFY2(clock.elapsed() >= 300, QByteArray::number(clock.elapsed()));
        QVERIFY2(clock.elapsed() < 30000, QByteArray::number(clock.elapsed()));
        // It gives up silently and detects nothing: the state stays.
        QVERIFY(engine->ytdlpStatus().is(Status::installing));
        QCOMPARE(statusChanges.count(), 0);
    }

    // With 30 s between two looks, a wait that noticed the cancellation only at its next look
    // would miss the bound of 20 s. The token therefore has to wake the wait from its pause.
    void waitUntilIdleReturnsPromptlyWhenCancelled()
    {
        EngineManager::Configuration configuration = this->configuration();
        configuration.idlePollInterval = 30s;
        configuration.idleGiveUp = 60s;
        const auto engine = manager(configuration);
        // The installing component keeps the wait busy, and the known status set next keeps it
        // from starting with a detection.
        engine->setInstallingComponents({ManagedComponent::ffmpeg});
        engine->setYtdlpStatus(Status::readyWith(QStringLiteral("1.0")));

        CancellationToken token;
        QElapsedTimer clock;
        clock.start();
        // The lambda cancels its own copy of the token. Copies share their state, so the wait that
        // was given the original ends too.
        QTimer::singleShot(100ms, engine.get(), [token] { token.cancel(); });
        await(engine->waitUntilIdle(token));
        // Well before the next look, 30 s away.
        QVERIFY2(clock.elapsed() < 20000, QByteArray::number(clock.elapsed()));

        // Cancelled before the call: no wait at all.
        clock.restart();
        // A token stays cancelled, so the same one serves for the second call.
        await(engine->waitUntilIdle(token));
        QVERIFY2(clock.elapsed() < 20000, QByteArray::number(clock.elapsed()));
        // Cancelling ends only the wait. The installation it was waiting for remains listed.
        QCOMPARE(engine->installingComponents(), QSet<ManagedComponent>{ManagedComponent::ffmpeg});
    }

    void aPassOutlivingItsManagerEndsQuietly()
    {
        // The sleep makes sure that the tool is still running when the manager is destroyed below.
        FakeTool(inFolder(QStringLiteral("usr"), QStringLiteral("yt-dlp"))).sleep(0.2).out("1.0\n").write();
        auto engine = manager();
        QCoro::Task<void> pass = engine->refresh();
        engine.reset();
        // There is no state left to compare. The test passes when the suspended pass runs to its
        // end without touching the destroyed manager, and the await returns.
        await(std::move(pass));
    }
};

// The class with Q_OBJECT is defined in a source file and not in a header, so the code that moc
// generates for it has to be included after the definition.
MIVELO_TEST_MAIN(TestEngineManager)
#include "tst_EngineManager.moc"
