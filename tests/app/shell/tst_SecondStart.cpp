// test-options: dbus timeout=600
#include "app/shell/AddressRouter.h"
#include "app/shell/AppModel.h"
#include "app/shell/ApplicationServices.h"
#include "app/shell/IncomingRequests.h"
#include "app/updates/UpdateGate.h"
#include "app/updates/Updater.h"
#include "app/shell/WindowRestoration.h"
#include "base/ChoiceDialog.h"
#include "base/HandOff.h"
#include "platform/ApplicationActivity.h"
#include "platform/ApplicationBusService.h"
#include "app/shell/WindowActions.h"
#include "model/Settings.h"
#include "platform/HandOffDelivery.h"
#include "platform/InstanceRequest.h"
#include "platform/LocalInstanceChannel.h"
#include "platform/NativeMessaging.h"
#include "platform/SingleInstance.h"
#include "platform/UserDefaults.h"
#include "queue/DownloadManager.h"
#include "queue/QueueFixture.h"
#include "support/FakeStatusNotifierWatcher.h"
#include "support/FakeTool.h"
#include "support/RecordingWindows.h"
#include "support/RunProcess.h"
#include "support/TestMain.h"

#include <QBuffer>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QLockFile>
#include <QSet>
#include <QtEndian>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <vector>
#include <unistd.h>

// The program itself, started as a second instance (and as the only one)
// the way a desktop, a browser or a terminal starts it.
namespace {

using TestSupport::RecordingWindows;

struct Run
{
    int exitCode = -1;
    bool finished = false;
    QByteArray out;
    QByteArray err;
};

QString program()
{
    return QStringLiteral(MIVELO_PROGRAM);
}

// Runs the program to its end while this thread's event loop serves the
// instance it talks to.
Run runProgram(const QStringList &arguments, const QProcessEnvironment &environment, int timeoutMs = 30000)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program(), arguments);
    Run run;
    if (!process.waitForStarted(10000))
        return run;
    run.finished = QTest::qWaitFor([&process] { return process.state() == QProcess::NotRunning; }, timeoutMs);
    if (!run.finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// Starts the program and waits until its launch sequence has run (it logs
// "Launch…" then); what it wrote on its error stream so far is returned.
// Empty when it did not get that far.
QByteArray startUntilLaunched(QProcess &mivelo, const QProcessEnvironment &environment, const QStringList &arguments)
{
    mivelo.setProcessEnvironment(environment);
    mivelo.start(program(), arguments);
    if (!mivelo.waitForStarted(10000))
        return {};
    QByteArray errors;
    if (!QTest::qWaitFor(
            [&] {
                errors += mivelo.readAllStandardError();
                return errors.contains("Launch");
            },
            30000)) {
        qWarning("%s", errors.constData());
        return {};
    }
    return errors;
}

class Background final : public ApplicationActivity
{
public:
    bool isActive() const override { return false; }
    void activate() override {}
};

QProcessEnvironment withoutBus()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return environment;
}

// As over ssh or from cron: no display and no platform named.
QProcessEnvironment withoutDisplay(QProcessEnvironment environment)
{
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    return environment;
}


// A home of its own for a real run of the program: data, settings and
// runtime folders, and the environment that points it there, without a bus
// and offscreen.
struct ProgramHome
{
    QTemporaryDir home;
    const QString data = home.filePath(QStringLiteral("data"));
    const QString config = home.filePath(QStringLiteral("config"));
    const QString cache = home.filePath(QStringLiteral("cache"));
    const QString runtime = home.filePath(QStringLiteral("runtime"));

    bool make() const
    {
        for (const QString &folder : {data, config, cache, runtime}) {
            if (!QDir().mkpath(folder))
                return false;
        }
        return QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QString settingsFile() const { return config + QStringLiteral("/Mivelo/Mivelo.conf"); }
    // Settings for a start that asks nothing and updates nothing; with
    // `sheetFirst`, a page handed over opens the add sheet (and a page
    // without videos is not searched deeper).
    void settleQuietly(bool sheetFirst) const
    {
        UserDefaults settings(settingsFile());
        if (sheetFirst) {
            settings.setBoolean(SettingsKey::analyzeBeforeDownload, true);
            settings.setBoolean(SettingsKey::deepScanWhenEmpty, false);
        }
        settings.setBoolean(SettingsKey::autoUpdateEngine, false);
        settings.setBoolean(SettingsKey::componentCheckDone, true);
        settings.setBoolean(SettingsKey::aboutShownAtLaunch, true);
    }
    // make(), for a program that installs nothing at its start and opens no
    // pane of its own, in `language`.
    bool makeQuiet(AppLanguage language) const
    {
        if (!make())
            return false;
        settleQuietly(false);
        UserDefaults settings(settingsFile());
        settings.setBoolean(SettingsKey::deepScanWhenEmpty, false);
        Settings::applyAppLanguage(language, settings);
        return true;
    }
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = withoutBus();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), data);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return environment;
    }
    QString lock() const { return runtime + QStringLiteral("/mivelo-instance.lock"); }
    QString socket() const { return runtime + QStringLiteral("/mivelo-instance"); }
    // The process that holds the instance lock, when it lives; else 0.
    qint64 lockHolder() const
    {
        qint64 pid = 0;
        QString hostName;
        QString application;
        const bool held = QLockFile(lock()).getLockInfo(&pid, &hostName, &application);
        return held && HandOffDelivery::applicationRuns(lock()) ? pid : 0;
    }
    // How many items of the saved download list were made for `page`.
    int listed(const QString &page) const
    {
        QFile list(data + QStringLiteral("/Mivelo/downloads.json"));
        if (!list.open(QIODevice::ReadOnly))
            return 0;
        const QJsonArray records = QJsonDocument::fromJson(list.readAll()).array();
        return int(std::count_if(records.cbegin(), records.cend(), [&page](const QJsonValue &record) {
            return record.toObject().value(QStringLiteral("sourceURL")).toString() == page;
        }));
    }
};

// How the first Mivelo is when later starts hand their pages over.
enum class FirstStart {
    // Held back before it listens, until the test lets it go.
    starting,
    // Listening.
    ready,
    // Held back before it listens, and killed there.
    diesWhileStarting,
    // Killed once it listened: its lock and socket stay behind.
    crashedBefore,
};

// Ends a started program (SIGTERM, as the session does) and waits until it
// is gone; whether it ended by itself with status 0.
bool endProgram(QProcess &mivelo)
{
    if (mivelo.state() == QProcess::NotRunning)
        return false;
    ::kill(pid_t(mivelo.processId()), SIGTERM);
    if (!QTest::qWaitFor([&mivelo] { return mivelo.state() == QProcess::NotRunning; }, 30000)) {
        mivelo.kill();
        mivelo.waitForFinished(10000);
        return false;
    }
    return mivelo.exitStatus() == QProcess::NormalExit && mivelo.exitCode() == 0;
}
} // namespace

Q_DECLARE_METATYPE(FirstStart)

class TestSecondStart : public QObject
{
    Q_OBJECT

private:
    RecordingWindows m_windows;
    std::unique_ptr<IncomingRequests> m_incoming;

    AppModel &model() { return AppModel::shared(); }

    QStringList listed()
    {
        QStringList texts;
        for (const DownloadItem *item : model().downloads().items())
            texts << item->sourceURL().text();
        return texts;
    }

    SingleInstance::Handler handler()
    {
        return [this](const InstanceRequest &request) { return m_incoming->handle(request); };
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(program()).isExecutable(), qPrintable(program()));
        model().setWindowActions(m_windows);
        UserDefaults::standard().setBoolean(SettingsKey::analyzeBeforeDownload, false);
        // The addresses queued here are analysed and fail; no invisible web
        // page for them in this process.
        UserDefaults::standard().setBoolean(SettingsKey::deepScanWhenEmpty, false);
        m_incoming = std::make_unique<IncomingRequests>(model());
    }

    void cleanupTestCase()
    {
        static WindowActions none;
        model().setWindowActions(none);
    }

    void secondStartHandsOverItsAddressesAndEnds()
    {
        SingleInstance first(SingleInstance::standardNames());
        QCOMPARE(first.claim(handler()), SingleInstance::Role::primary);
        QVERIFY(first.ownsBusName());
        const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();

        // A link of the application's scheme, as a browser opens it, with
        // "analyzeBeforeDownload" on: the add sheet shows its address exactly.
        UserDefaults::standard().setBoolean(SettingsKey::analyzeBeforeDownload, true);
        Run run = runProgram({QStringLiteral("mivelo://download?url=http%3A%2F%2F127.0.0.1%3A8000%2Fv.mp4%3Fa%3D1%26b%3D2")},
                             environment);
        QVERIFY2(run.finished && run.exitCode == 0, run.err.constData());
        QTRY_COMPARE(model().addSheetText(), std::optional<QString>(QStringLiteral("http://127.0.0.1:8000/v.mp4?a=1&b=2")));
        UserDefaults::standard().setBoolean(SettingsKey::analyzeBeforeDownload, false);
        model().addresses().closeSheet();

        // A plain address, as a terminal gives it: queued as written.
        run = runProgram({QStringLiteral("http://127.0.0.1:8000/w.mp4?a=1&b=2")}, environment);
        QVERIFY2(run.finished && run.exitCode == 0, run.err.constData());
        QTRY_VERIFY(listed().contains(QStringLiteral("http://127.0.0.1:8000/w.mp4?a=1&b=2")));

        // A local media file, named relative to the second start's folder.
        QTemporaryDir folder;
        QFile media(folder.filePath(QStringLiteral("clip è.mp4")));
        QVERIFY(media.open(QIODevice::WriteOnly));
        media.close();
        QProcess process;
        process.setWorkingDirectory(folder.path());
        process.start(program(), {QStringLiteral("clip è.mp4")});
        QVERIFY(QTest::qWaitFor([&process] { return process.state() == QProcess::NotRunning; }, 30000));
        QCOMPARE(process.exitCode(), 0);
        QTRY_COMPARE(m_windows.mediaInfo, QList<QUrl>{QUrl::fromLocalFile(media.fileName())});

        // What is refused is said, and the start ends with an error.
        const int before = listed().size();
        run = runProgram({QStringLiteral("javascript:alert(1)")}, environment);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.err.contains("Nessun indirizzo valido"));
        QCOMPARE(listed().size(), before);

        // A plain start brings the window forward.
        const int shown = m_windows.mainWindowShown;
        run = runProgram({}, environment);
        QCOMPARE(run.exitCode, 0);
        QTRY_VERIFY(m_windows.mainWindowShown > shown);
    }

    void withoutABusTheSocketCarriesTheAddress()
    {
        SingleInstance first(SingleInstance::standardNames(), QDBusConnection(QStringLiteral("no bus")));
        QCOMPARE(first.claim(handler()), SingleInstance::Role::primary);
        QVERIFY(!first.ownsBusName());
        QVERIFY(first.listensLocally());

        Run run = runProgram({QStringLiteral("http://127.0.0.1:9/no-bus?x=1")}, withoutBus());
        QVERIFY2(run.finished && run.exitCode == 0, run.err.constData());
        QTRY_VERIFY(listed().contains(QStringLiteral("http://127.0.0.1:9/no-bus?x=1")));
        // The socket carries the running instance's own answer.
        run = runProgram({QStringLiteral("pause-all")}, withoutBus());
        QVERIFY2(run.finished && run.exitCode == 0, run.err.constData());
        QCOMPARE(run.out.trimmed(), QByteArray("Download messi in pausa."));
    }

    // The verbs of scripts: answered by the running instance's actions,
    // printed by the second start.
    void verbsPrintTheAnswer()
    {
        Updater updater;
        Background activity;
        ApplicationServices services({.model = model(),
                                      .defaults = UserDefaults::standard(),
                                      .dialog = ChoiceDialog::none(),
                                      .gate = model().updateGate(),
                                      .updater = updater,
                                      .activity = activity,
                                      .notifications = nullptr,
                                      .isMainWindowInFront = {},
                                      .openURL = {},
                                      .bus = QDBusConnection::sessionBus(),
                                      .withBrowserExtension = false});
        services.registerActions(*m_incoming);
        SingleInstance first(SingleInstance::standardNames());
        QCOMPARE(first.claim(handler()), SingleInstance::Role::primary);
        const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();

        Run run = runProgram({QStringLiteral("download"), QStringLiteral("http://127.0.0.1:8000/a")}, environment);
        QVERIFY2(run.finished && run.exitCode == 0, run.err.constData());
        QCOMPARE(run.out.trimmed(), QByteArray("Download aggiunto a Mivelo."));
        // A start that hands its request over says nothing of itself.
        QVERIFY2(run.err.isEmpty(), run.err.constData());
        QVERIFY(listed().contains(QStringLiteral("http://127.0.0.1:8000/a")));

        run = runProgram({QStringLiteral("download"), QStringLiteral("ftp://127.0.0.1/a")}, environment);
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.err.contains("Non è l'indirizzo di una pagina web."));
        QVERIFY2(!run.err.contains("interface language"), run.err.constData());

        // While a required update is pending the address verbs refuse.
        UpdateGate::Required required;
        required.latestVersion = QStringLiteral("2.1");
        required.latestBuild = 57;
        required.minimumBuild = 50;
        model().updateGate().setRequired(required);
        const int before = listed().size();
        run = runProgram({QStringLiteral("download"), QStringLiteral("http://127.0.0.1:8000/b")}, environment);
        model().updateGate().setRequired(std::nullopt);
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.out.isEmpty());
        QVERIFY(run.err.contains("Prima aggiorna Mivelo: è disponibile un aggiornamento obbligatorio."));
        QCOMPARE(listed().size(), before);

        run = runProgram({QStringLiteral("download")}, environment);
        QCOMPARE(run.exitCode, 2);
        QVERIFY(run.err.contains("Uso: mivelo download INDIRIZZO"));

        // Pausing and resuming say what they did, as the README tells.
        run = runProgram({QStringLiteral("pause-all")}, environment);
        QVERIFY2(run.finished && run.exitCode == 0, run.err.constData());
        QCOMPARE(run.out.trimmed(), QByteArray("Download messi in pausa."));
        run = runProgram({QStringLiteral("resume-all")}, environment);
        QVERIFY2(run.finished && run.exitCode == 0, run.err.constData());
        QCOMPARE(run.out.trimmed(), QByteArray("Download ripresi."));
    }

    // The command line's help and usage errors read in the language chosen
    // in the settings (Italian: verbsPrintTheAnswer), and the program says
    // nothing of itself.
    // Without a display too (over ssh, from cron), where no window can open.
    void helpFollowsTheChosenLanguage_data()
    {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<bool>("display");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err");
        const QStringList help{QStringLiteral("--help")};
        const QByteArray english("Usage: mivelo [ADDRESS | FILE …]\n");
        QTest::newRow("help, English") << AppLanguage::en << true << help << 0 << english << QByteArray();
        QTest::newRow("usage error, English") << AppLanguage::en << true << QStringList{QStringLiteral("--bogus")} << 2
                                              << QByteArray() << QByteArray("Unknown option: --bogus\n");
        QTest::newRow("help, no display") << AppLanguage::it << false << help << 0
                                          << QByteArray("Uso: mivelo [INDIRIZZO | FILE …]\n") << QByteArray();
        QTest::newRow("help, English, no display") << AppLanguage::en << false << help << 0 << english << QByteArray();
        QTest::newRow("usage error, no display")
            << AppLanguage::it << false << QStringList{QStringLiteral("download")} << 2 << QByteArray()
            << QByteArray("Uso: mivelo download INDIRIZZO\n");
        QTest::newRow("usage error, English, no display")
            << AppLanguage::en << false << QStringList{QStringLiteral("--bogus")} << 2 << QByteArray()
            << QByteArray("Unknown option: --bogus\n");
    }

    void helpFollowsTheChosenLanguage()
    {
        QFETCH(AppLanguage, language);
        QFETCH(bool, display);
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        QTemporaryDir home;
        const QString config = home.filePath(QStringLiteral("config"));
        {
            UserDefaults settings(config + QStringLiteral("/Mivelo/Mivelo.conf"));
            Settings::applyAppLanguage(language, settings);
        }
        QProcessEnvironment environment = display ? withoutBus() : withoutDisplay(withoutBus());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        const Run run = runProgram(arguments, environment);
        QVERIFY(run.finished);
        QVERIFY2(run.exitCode == status, run.err.constData());
        if (out.isEmpty())
            QVERIFY2(run.out.isEmpty(), run.out.constData());
        else
            QVERIFY2(run.out.startsWith(out), run.out.constData());
        if (!err.isEmpty())
            QVERIFY2(run.err.contains(err), run.err.constData());
        QVERIFY2(!run.err.contains("interface language"), run.err.constData());
    }

    // A verb run without a display (over ssh, from cron) reaches the Mivelo
    // that runs on the desktop, over its bus or its socket, and prints its
    // answer in the interface's language.
    void verbsWithoutADisplayReachTheRunningMivelo_data()
    {
        QTest::addColumn<bool>("bus");
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QByteArray>("added");
        QTest::addColumn<QByteArray>("paused");
        QTest::newRow("over the bus") << true << AppLanguage::it << QByteArray("Download aggiunto a Mivelo.")
                                      << QByteArray("Download messi in pausa.");
        QTest::newRow("over the bus, English") << true << AppLanguage::en << QByteArray("Download added to Mivelo.")
                                               << QByteArray("Downloads paused.");
        // Here the running Mivelo words the answer itself.
        QTest::newRow("over the socket, English") << false << AppLanguage::en << QByteArray("Download added to Mivelo.")
                                                  << QByteArray("Downloads paused.");
    }

    void verbsWithoutADisplayReachTheRunningMivelo()
    {
        QFETCH(bool, bus);
        QFETCH(AppLanguage, language);
        QFETCH(QByteArray, added);
        QFETCH(QByteArray, paused);
        const ProgramHome home;
        QVERIFY(home.makeQuiet(language));
        QProcessEnvironment environment = home.environment();
        if (bus) {
            environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                               qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"));
        }
        QProcess running;
        QVERIFY(!startUntilLaunched(running, environment, {}).isEmpty());
        const QString socket = home.runtime + QStringLiteral("/mivelo-instance");
        if (bus) {
            // Only the bus can carry the request now.
            QVERIFY(QFile::remove(socket));
        }

        const QProcessEnvironment terminal = withoutDisplay(environment);
        const QString page = QStringLiteral("http://127.0.0.1:9/from-a-terminal?a=1&b=2");
        Run run = runProgram({QStringLiteral("download"), page}, terminal);
        QVERIFY2(run.finished && run.exitCode == 0, run.err.constData());
        QCOMPARE(run.out.trimmed(), added);
        QVERIFY2(run.err.isEmpty(), run.err.constData());
        run = runProgram({QStringLiteral("pause-all")}, terminal);
        QVERIFY2(run.finished && run.exitCode == 0, run.err.constData());
        QCOMPARE(run.out.trimmed(), paused);
        // A plain start brings the running window forward.
        run = runProgram({}, terminal);
        QVERIFY2(run.finished && run.exitCode == 0, run.err.constData());

        ::kill(pid_t(running.processId()), SIGTERM);
        QVERIFY(QTest::qWaitFor([&running] { return running.state() == QProcess::NotRunning; }, 15000));
        QCOMPARE(running.exitCode(), 0);
        // The running Mivelo queued the page.
        QFile list(home.data + QStringLiteral("/Mivelo/downloads.json"));
        QVERIFY(list.open(QIODevice::ReadOnly));
        QVERIFY(list.readAll().contains("from-a-terminal"));
    }

    // With no Mivelo running, a start that would open the window says in a
    // sentence that it cannot, and ends with an error instead of Qt's abort;
    // it leaves the download list alone and the instance lock free.
    void windowWithoutADisplay_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("display");
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QByteArray>("message");
        const QByteArray italian("Mivelo non può aprire la finestra: nessuno schermo raggiungibile");
        const QStringList verb{QStringLiteral("download"), QStringLiteral("http://127.0.0.1:9/v")};
        QTest::newRow("plain start") << QStringList() << QString() << AppLanguage::it << italian;
        QTest::newRow("a verb") << verb << QString() << AppLanguage::it << italian;
        QTest::newRow("a verb, English") << verb << QString() << AppLanguage::en
                                         << QByteArray("Mivelo cannot open its window: no display can be reached");
        // A display named that nothing answers.
        QTest::newRow("display not answering") << verb << QStringLiteral(":4242") << AppLanguage::it << italian;
    }

    void windowWithoutADisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, display);
        QFETCH(AppLanguage, language);
        QFETCH(QByteArray, message);
        const ProgramHome home;
        QVERIFY(home.makeQuiet(language));
        QProcessEnvironment environment = withoutDisplay(home.environment());
        if (!display.isEmpty())
            environment.insert(QStringLiteral("DISPLAY"), display);

        const Run run = runProgram(arguments, environment);
        QVERIFY(run.finished);
        QVERIFY2(run.exitCode == 1, run.err.constData());
        QVERIFY2(run.err.contains(message), run.err.constData());
        QVERIFY2(!run.err.contains("failed to start"), run.err.constData());
        QVERIFY(run.out.isEmpty());
        QVERIFY(!QFile::exists(home.data + QStringLiteral("/Mivelo/downloads.json")));

        // The next start with a display is the first start.
        QProcess next;
        QVERIFY(!startUntilLaunched(next, home.environment(), {}).isEmpty());
        ::kill(pid_t(next.processId()), SIGTERM);
        QVERIFY(QTest::qWaitFor([&next] { return next.state() == QProcess::NotRunning; }, 15000));
    }

    // A start at login with "loginOpensWindow" off and the tray shown maps
    // no main window; without a tray host, or without --autostart, it does.
    // The windows open at the end are what the program records for its next
    // start.
    void startAtLogin_data()
    {
        QTest::addColumn<bool>("autostart");
        QTest::addColumn<bool>("trayHost");
        QTest::addColumn<bool>("mainWindow");
        QTest::newRow("login start, tray") << true << true << false;
        QTest::newRow("ordinary start, tray") << false << true << true;
        QTest::newRow("login start, no tray host") << true << false << true;
    }

    void startAtLogin()
    {
        QFETCH(bool, autostart);
        QFETCH(bool, trayHost);
        QFETCH(bool, mainWindow);
        TestSupport::FakeStatusNotifierWatcher watcher(trayHost);
        QVERIFY(watcher.start());
        QTemporaryDir home;
        const QString config = home.filePath(QStringLiteral("config"));
        for (const QString &folder : {home.filePath(QStringLiteral("data")), config, home.filePath(QStringLiteral("runtime"))})
            QVERIFY(QDir().mkpath(folder));
        QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QString store = config + QStringLiteral("/Mivelo/Mivelo.conf");
        {
            UserDefaults settings(store);
            settings.setBoolean(SettingsKey::loginOpensWindow, false);
            settings.setBoolean(SettingsKey::showMenuBarExtra, true);
            settings.setBoolean(SettingsKey::aboutShownAtLaunch, true);
            settings.setBoolean(SettingsKey::autoUpdateEngine, false);
            settings.setBoolean(SettingsKey::componentCheckDone, true);
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));

        QProcess mivelo;
        // The program logs its decision once the launch sequence ran.
        const QByteArray errors = startUntilLaunched(
            mivelo, environment, autostart ? QStringList{QStringLiteral("--autostart")} : QStringList());
        QVERIFY(!errors.isEmpty());
        QCOMPARE(errors.contains("the main window stays closed"), !mainWindow);
        // The running application's log names its version and language.
        QVERIFY2(errors.contains("interface language: "), errors.constData());
        if (trayHost)
            QTRY_VERIFY(!watcher.registeredItems().isEmpty());
        // Past the moment a late main window would have shown.
        QTest::qWait(500);
        QVERIFY(mivelo.state() == QProcess::Running);
        ::kill(pid_t(mivelo.processId()), SIGTERM);
        QVERIFY(QTest::qWaitFor([&mivelo] { return mivelo.state() == QProcess::NotRunning; }, 15000));
        QCOMPARE(mivelo.exitCode(), 0);

        const UserDefaults saved(store);
        QStringList open;
        for (const WindowRestoration::Window &window : WindowRestoration::load(saved))
            open << window.identifier;
        QCOMPARE(open.contains(QStringLiteral("main")), mainWindow);
    }

    // Pages handed over while the add sheet is busy wait for it on disk: a
    // kill -KILL loses none, the next start opens the sheet on the first
    // again (a page handed over then waits behind them), and an ordinary
    // quit keeps them too.
    void waitingAddressesSurviveAKillAndAQuit()
    {
        const ProgramHome home;
        QVERIFY(home.make());
        const QString &data = home.data;
        home.settleQuietly(true);
        QProcessEnvironment environment = home.environment();
        const QString store = data + QStringLiteral("/Mivelo/") + QString::fromLatin1(AddressRouter::storeName);
        // Pages nothing answers at once (the discard port refuses).
        const QString first = QStringLiteral("http://127.0.0.1:9/first?a=1&b=2");
        const QString second = QStringLiteral("http://127.0.0.1:9/second");
        const QString third = QStringLiteral("http://127.0.0.1:9/third");
        const QString chosen = QStringLiteral("http://127.0.0.1:9/chosen");
        const QString words = QStringLiteral("il video di ieri sera");
        const auto start = [&](QProcess &mivelo) { QVERIFY(!startUntilLaunched(mivelo, environment, {}).isEmpty()); };
        const auto handOver = [&](const QString &page) {
            const Run run = runProgram({*HandOff::url(HandOff::Host::download, page)}, environment);
            QVERIFY2(run.finished && run.exitCode == 0, run.err.constData());
        };

        QProcess running;
        start(running);
        handOver(first);
        QTRY_COMPARE_WITH_TIMEOUT(AddressRouter::readStore(store), QStringList{first}, 15000);
        handOver(second);
        QTRY_COMPARE_WITH_TIMEOUT(AddressRouter::readStore(store), (QStringList{first, second}), 15000);
        // The other doors to the sheet take the same road: the page chosen
        // with "choose" and a text without an address wait behind them.
        Run run = runProgram({QStringLiteral("choose"), chosen}, environment);
        QVERIFY2(run.finished && run.exitCode == 0, run.err.constData());
        QTRY_COMPARE_WITH_TIMEOUT(AddressRouter::readStore(store), (QStringList{first, second, chosen}), 15000);
        run = runProgram({QStringLiteral("--text"), words}, environment);
        QVERIFY2(run.finished && run.exitCode == 0, run.err.constData());
        QTRY_COMPARE_WITH_TIMEOUT(AddressRouter::readStore(store), (QStringList{first, second, chosen, words}), 15000);
        ::kill(pid_t(running.processId()), SIGKILL);
        QVERIFY(QTest::qWaitFor([&running] { return running.state() == QProcess::NotRunning; }, 15000));
        QCOMPARE(AddressRouter::readStore(store), (QStringList{first, second, chosen, words}));

        // The sheet is open on the first again, so the new page waits
        // behind the others (with the sheet closed it would open on it).
        QProcess restarted;
        start(restarted);
        handOver(third);
        QTRY_COMPARE_WITH_TIMEOUT(AddressRouter::readStore(store), (QStringList{first, second, chosen, words, third}),
                                  15000);
        ::kill(pid_t(restarted.processId()), SIGTERM);
        QVERIFY(QTest::qWaitFor([&restarted] { return restarted.state() == QProcess::NotRunning; }, 15000));
        QCOMPARE(restarted.exitStatus(), QProcess::NormalExit);
        QCOMPARE(AddressRouter::readStore(store), (QStringList{first, second, chosen, words, third}));

        QProcess thirdStart;
        start(thirdStart);
        const QString fourth = QStringLiteral("http://127.0.0.1:9/fourth");
        handOver(fourth);
        QTRY_COMPARE_WITH_TIMEOUT(AddressRouter::readStore(store),
                                  (QStringList{first, second, chosen, words, third, fourth}), 15000);
        ::kill(pid_t(thirdStart.processId()), SIGTERM);
        QVERIFY(QTest::qWaitFor([&thirdStart] { return thirdStart.state() == QProcess::NotRunning; }, 15000));
        QVERIFY((QFile::permissions(store) & (QFileDevice::ReadOther | QFileDevice::ReadGroup)) == 0);
    }

    // Pages handed over in a burst, over the session bus and over the socket
    // a later start uses without one, the add sheet busy with the first:
    // every page answered as taken is in the store at the next start,
    // though the program is killed the moment the last answer arrives.
    void answeredAddressesSurviveAKillRightAfterTheAnswer_data()
    {
        QTest::addColumn<bool>("bus");
        QTest::newRow("session bus") << true;
        QTest::newRow("local socket") << false;
    }

    void answeredAddressesSurviveAKillRightAfterTheAnswer()
    {
        QFETCH(bool, bus);
        const ProgramHome home;
        QVERIFY(home.make());
        home.settleQuietly(true);
        QProcessEnvironment environment = home.environment();
        const SingleInstance::Names names = SingleInstance::standardNames();
        QDBusConnection connection = QDBusConnection::sessionBus();
        if (bus) {
            QVERIFY(connection.isConnected());
            QVERIFY(!connection.interface()->isServiceRegistered(names.busName));
            environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                               QProcessEnvironment::systemEnvironment().value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")));
        }
        const QString store = home.data + QStringLiteral("/Mivelo/") + QString::fromLatin1(AddressRouter::storeName);
        const QString socketPath = home.runtime + QStringLiteral("/mivelo-instance");
        QProcess running;
        QVERIFY(!startUntilLaunched(running, environment, {}).isEmpty());
        if (bus)
            QTRY_VERIFY(connection.interface()->isServiceRegistered(names.busName));
        else
            QVERIFY(QFileInfo::exists(socketPath));

        // Pages nothing answers at once (the discard port refuses), each
        // nearly as long as a request allows: the store grows to its bound.
        constexpr int count = 262;
        // Each answer comes once its page is on disk, the store rewritten:
        // on a busy machine the burst takes minutes.
        constexpr int answerTimeout = 240'000;
        const auto page = [](int n) {
            const QString head = QStringLiteral("http://127.0.0.1:9/burst/%1?a=1&b=").arg(n);
            return head + QString(16'000 - head.size(), u'x');
        };
        QStringList taken;
        int answered = 0;
        QSet<int> ended;
        const auto answer = [&](int n, bool ok) {
            if (ended.contains(n))
                return;
            ended.insert(n);
            if (ok)
                taken.append(page(n));
            // The last answer: killed at once, as a crash would.
            if (++answered == count)
                ::kill(pid_t(running.processId()), SIGKILL);
        };
        std::vector<std::unique_ptr<QLocalSocket>> sockets;
        QList<QByteArray> received(count);
        // The answers' callbacks and the calls still waiting end with this
        // function, whatever fails: a late answer finds nothing to call.
        QObject answers;
        for (int n = 0; n < count; ++n) {
            if (bus) {
                QDBusMessage open = QDBusMessage::createMethodCall(
                    names.busName, names.objectPath, QString::fromLatin1(ApplicationBusService::interfaceName),
                    QStringLiteral("Open"));
                open << QStringList{page(n)} << QVariantMap();
                auto *watcher = new QDBusPendingCallWatcher(connection.asyncCall(open, answerTimeout), &answers);
                connect(watcher, &QDBusPendingCallWatcher::finished, &answers, [&, n](QDBusPendingCallWatcher *call) {
                    answer(n, !call->isError());
                    call->deleteLater();
                });
                continue;
            }
            // As a later start does: connect, then send at once.
            auto socket = std::make_unique<QLocalSocket>();
            QLocalSocket *raw = socket.get();
            // The answer, once it is whole; a connection closed without
            // one (a busy program drops a peer it has not read in time) is
            // an answer that took nothing.
            const auto read = [&, raw, n](bool closed) {
                received[n] += raw->readAll();
                const quint32 length =
                    received[n].size() < 4 ? 0 : qFromBigEndian<quint32>(received[n].constData());
                if (received[n].size() < 4 || quint32(received[n].size()) - 4 < length) {
                    if (closed)
                        answer(n, false);
                    return;
                }
                const std::optional<InstanceReply> reply = InstanceReply::decoded(received[n].mid(4, length));
                answer(n, reply && reply->ok);
            };
            connect(raw, &QLocalSocket::readyRead, &answers, [read] { read(false); });
            connect(raw, &QLocalSocket::disconnected, &answers, [read] { read(true); });
            raw->connectToServer(socketPath);
            QVERIFY(raw->waitForConnected(5000));
            raw->write(LocalInstanceChannel::frame(InstanceRequest::opening({page(n)}).encoded()));
            raw->flush();
            sockets.push_back(std::move(socket));
        }
        QVERIFY(QTest::qWaitFor([&] { return answered == count; }, answerTimeout));
        QVERIFY(QTest::qWaitFor([&running] { return running.state() == QProcess::NotRunning; }, 15000));
        QCOMPARE(running.exitStatus(), QProcess::CrashExit);
        // Most are taken; those past the store's bound are refused, and say so.
        QVERIFY(taken.size() > count / 2);

        const QStringList kept = AddressRouter::readStore(store);
        QStringList lost;
        for (const QString &address : std::as_const(taken)) {
            if (!kept.contains(address))
                lost.append(address.left(40));
        }
        QVERIFY2(lost.isEmpty(), qPrintable(QStringLiteral("answered as taken, then lost: ") + lost.join(u' ')));
    }

    // The browser extension's host beside the program, with no Mivelo
    // running: it answers only once the Mivelo it started has the page on
    // disk, so a kill the moment the answer arrives loses nothing, whether
    // the page waits for the add sheet or is queued. A Mivelo that cannot
    // open its window, or whose store of waiting addresses is full, makes it
    // answer false with Mivelo's reason; a page to browse needs no room in
    // that store.
    void browserHostAnswersOnceTheStartedMiveloKeepsThePage_data()
    {
        QTest::addColumn<bool>("sheetFirst");
        QTest::addColumn<bool>("bus");
        QTest::addColumn<bool>("display");
        QTest::addColumn<bool>("full");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("error"); // the reason's start; empty: taken
        const QString download = QStringLiteral("download");
        QTest::newRow("queued, over the socket") << false << false << true << false << download << QString();
        QTest::newRow("add sheet, over the bus") << true << true << true << false << download << QString();
        QTest::newRow("no display") << false << false << false << false << download
                                    << QStringLiteral("Mivelo non può aprire la finestra: nessuno schermo raggiungibile");
        QTest::newRow("the store full") << true << false << true << true << download
                                        << AddressRouter::fullStoreMessage();
        QTest::newRow("browse, the store full") << true << false << true << true << QStringLiteral("browse")
                                                << QString();
    }

    void browserHostAnswersOnceTheStartedMiveloKeepsThePage()
    {
        QFETCH(bool, sheetFirst);
        QFETCH(bool, bus);
        QFETCH(bool, display);
        QFETCH(bool, full);
        QFETCH(QString, action);
        QFETCH(QString, error);
        const ProgramHome home;
        QVERIFY(home.make());
        home.settleQuietly(sheetFirst);
        const QString folder = home.data + QStringLiteral("/Mivelo/");
        const QString store = folder + QString::fromLatin1(AddressRouter::storeName);
        QStringList waiting;
        if (full) {
            QJsonArray entries;
            for (int n = 0; n < AddressRouter::storeReadLimit; ++n) {
                waiting.append(QStringLiteral("http://127.0.0.1:9/waiting/%1").arg(n));
                entries.append(waiting.constLast());
            }
            QVERIFY(QDir().mkpath(folder));
            QFile file(store);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QJsonDocument(entries).toJson(QJsonDocument::Compact));
        }
        QProcessEnvironment environment = home.environment();
        if (bus) {
            QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(SingleInstance::standardNames().busName));
            environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                               qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"));
        }
        if (!display)
            environment = withoutDisplay(environment);
        const QString lock = home.runtime + QStringLiteral("/mivelo-instance.lock");
        const QString page = QStringLiteral("http://127.0.0.1:9/from-the-browser?a=1&b=2");
        // The Mivelo the host starts: the instance lock's live holder.
        const auto startedMivelo = [&lock]() -> qint64 {
            qint64 pid = 0;
            QString hostName;
            QString application;
            const bool held = QLockFile(lock).getLockInfo(&pid, &hostName, &application);
            return held && HandOffDelivery::applicationRuns(lock) ? pid : 0;
        };
        // Nothing the host started outlives the test, whatever fails.
        const auto ending = qScopeGuard([&startedMivelo] { TestSupport::endProcess(startedMivelo()); });

        // The real host beside the real program, as a browser starts it.
        QProcess host;
        host.setProcessEnvironment(environment);
        host.start(QFileInfo(program()).dir().filePath(QStringLiteral("mivelo-nm-host")),
                   {QStringLiteral("chrome-extension://kkdglodepbagpigljllojcomioddllge/")});
        QVERIFY(host.waitForStarted(10000));
        host.write(NativeMessaging::frame(
            QJsonDocument(QJsonObject{{QStringLiteral("url"), page}, {QStringLiteral("action"), action}})
                .toJson(QJsonDocument::Compact)));
        host.closeWriteChannel();
        QByteArray output;
        QByteArray reply;
        QVERIFY(QTest::qWaitFor(
            [&] {
                output += host.readAllStandardOutput();
                QBuffer buffer(&output);
                buffer.open(QIODevice::ReadOnly);
                const NativeMessaging::ReadResult read = NativeMessaging::readMessage(buffer);
                reply = read.message;
                return read.status == NativeMessaging::ReadStatus::message;
            },
            90000));

        const QJsonObject answer = QJsonDocument::fromJson(reply).object();
        if (error.isEmpty()) {
            QCOMPARE(reply, QByteArray("{\"ok\":true}"));
        } else {
            QCOMPARE(answer.keys(), (QStringList{QStringLiteral("error"), QStringLiteral("ok")}));
            QCOMPARE(answer.value(QStringLiteral("ok")), QJsonValue(false));
            QVERIFY2(answer.value(QStringLiteral("error")).toString().startsWith(error), reply.constData());
        }
        if (display) {
            // The answer is there: the Mivelo the host started is killed at
            // once, as a crash would.
            qint64 started = 0;
            QVERIFY(QTest::qWaitFor([&] { return (started = startedMivelo()) != 0; }, 30000));
            QVERIFY(::kill(pid_t(started), SIGKILL) == 0);
            QVERIFY(QTest::qWaitFor([&lock] { return !HandOffDelivery::applicationRuns(lock); }, 15000));
        } else {
            QCOMPARE(startedMivelo(), qint64(0));
        }
        // Its input has ended: the host ends after its answer.
        QVERIFY(QTest::qWaitFor([&host] { return host.state() == QProcess::NotRunning; }, 15000));
        QCOMPARE(host.exitCode(), 0);

        // What the next start reads: the pages waiting for the add sheet
        // (those that waited before, all of them), and the download list.
        QFile list(folder + QStringLiteral("downloads.json"));
        const QByteArray listed = list.open(QIODevice::ReadOnly) ? list.readAll() : QByteArray();
        const QStringList stored = AddressRouter::readStore(store);
        const bool kept = stored.contains(page) || listed.contains(page.toUtf8());
        QCOMPARE(kept, error.isEmpty() && action == QLatin1String("download"));
        if (full)
            QCOMPARE(stored, waiting);
    }

    // "mivelo download PAGE" while the first Mivelo starts (held back before
    // it listens): the later start waits for it, says so, and hands the page
    // over once it listens; the first's queue has it exactly once. Should
    // the first die meanwhile, the later start is Mivelo itself, with its
    // page its own (and another later start hands its page to that one).
    // Beside it: a first that is ready, and one that crashed before, its
    // lock and socket left behind.
    void pageHandedOverWhileTheFirstStarts_data()
    {
        QTest::addColumn<FirstStart>("first");
        QTest::addColumn<bool>("bus");
        QTest::addColumn<int>("count");
        QTest::newRow("starting, socket") << FirstStart::starting << false << 1;
        QTest::newRow("starting, bus") << FirstStart::starting << true << 1;
        QTest::newRow("starting, two later starts, socket") << FirstStart::starting << false << 2;
        QTest::newRow("ready, socket") << FirstStart::ready << false << 1;
        QTest::newRow("ready, bus") << FirstStart::ready << true << 1;
        QTest::newRow("dies while starting, socket") << FirstStart::diesWhileStarting << false << 1;
        QTest::newRow("dies while starting, two later starts, bus") << FirstStart::diesWhileStarting << true << 2;
        QTest::newRow("crashed before, socket") << FirstStart::crashedBefore << false << 1;
    }

    void pageHandedOverWhileTheFirstStarts()
    {
        QFETCH(FirstStart, first);
        QFETCH(bool, bus);
        QFETCH(int, count);
        const ProgramHome home;
        QVERIFY(home.makeQuiet(AppLanguage::it));
        QProcessEnvironment environment = home.environment();
        if (bus) {
            QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(
                SingleInstance::standardNames().busName));
            environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                               qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"));
        }
        const bool held = first == FirstStart::starting || first == FirstStart::diesWhileStarting;
        const QString release = home.home.filePath(QStringLiteral("release"));
        QProcessEnvironment firstEnvironment = environment;
        if (held)
            firstEnvironment.insert(QStringLiteral("MIVELO_TEST_HOLD_LISTENING"), release);

        QProcess running;
        std::vector<std::unique_ptr<QProcess>> later;
        // Whatever fails, the row ends what it started.
        const auto ended = qScopeGuard([&] {
            std::vector<QProcess *> started{&running};
            for (const std::unique_ptr<QProcess> &process : later)
                started.push_back(process.get());
            for (QProcess *mivelo : started) {
                if (mivelo->state() != QProcess::NotRunning) {
                    mivelo->kill();
                    mivelo->waitForFinished(10000);
                }
            }
        });
        if (held) {
            running.setProcessEnvironment(firstEnvironment);
            running.start(program(), {});
            QVERIFY(running.waitForStarted(10000));
            // It has decided to be the first.
            QVERIFY2(QTest::qWaitFor([&] { return home.lockHolder() == running.processId(); }, 60000),
                     running.readAllStandardError().constData());
        } else {
            QVERIFY(!startUntilLaunched(running, firstEnvironment, {}).isEmpty());
        }
        if (first == FirstStart::crashedBefore) {
            ::kill(pid_t(running.processId()), SIGKILL);
            QVERIFY(QTest::qWaitFor([&running] { return running.state() == QProcess::NotRunning; }, 15000));
            QVERIFY(QFileInfo::exists(home.lock()));
            QVERIFY(QFileInfo::exists(home.socket()));
        }

        QStringList pages;
        for (int n = 0; n < count; ++n) {
            pages << QStringLiteral("http://127.0.0.1:9/while-starting/%1?a=1&b=2").arg(n);
            later.push_back(std::make_unique<QProcess>());
            later.back()->setProcessEnvironment(environment);
            later.back()->start(program(), {QStringLiteral("download"), pages.constLast()});
            QVERIFY(later.back()->waitForStarted(10000));
        }
        QList<QByteArray> out(count);
        QList<QByteArray> err(count);
        const auto read = [&] {
            for (int n = 0; n < count; ++n) {
                out[n] += later[std::size_t(n)]->readAllStandardOutput();
                err[n] += later[std::size_t(n)]->readAllStandardError();
            }
        };
        const QByteArray waiting = SingleInstance::waitingMessage().toUtf8();
        if (held) {
            // Each later start waits for the first, and says so.
            QVERIFY(QTest::qWaitFor(
                [&] {
                    read();
                    return std::all_of(later.cbegin(), later.cend(),
                                       [](const std::unique_ptr<QProcess> &p) { return p->state() == QProcess::NotRunning; })
                        || std::all_of(err.cbegin(), err.cend(), [&waiting](const QByteArray &e) { return e.contains(waiting); });
                },
                60000));
            for (int n = 0; n < count; ++n) {
                QVERIFY2(later[std::size_t(n)]->state() == QProcess::Running, err[n].constData());
                QVERIFY2(err[n].contains(waiting), err[n].constData());
            }
        }

        const QByteArray added("Download aggiunto a Mivelo.");
        // The Mivelo whose queue the pages reach.
        QProcess *owner = &running;
        if (first == FirstStart::diesWhileStarting || first == FirstStart::crashedBefore) {
            if (first == FirstStart::diesWhileStarting) {
                ::kill(pid_t(running.processId()), SIGKILL);
                QVERIFY(QTest::qWaitFor([&running] { return running.state() == QProcess::NotRunning; }, 15000));
            }
            // A later start took the lock over: it is Mivelo now, and queued
            // its page itself.
            int taken = -1;
            QVERIFY(QTest::qWaitFor(
                [&] {
                    const qint64 holder = home.lockHolder();
                    for (int n = 0; n < count; ++n) {
                        if (holder == later[std::size_t(n)]->processId())
                            taken = n;
                    }
                    return taken >= 0;
                },
                60000));
            owner = later[std::size_t(taken)].get();
            QVERIFY(QTest::qWaitFor(
                [&] {
                    read();
                    return out[taken].contains(added);
                },
                60000));
        } else if (first == FirstStart::starting) {
            QFile released(release);
            QVERIFY(released.open(QIODevice::WriteOnly));
        }
        // Every other later start handed its page over and ended.
        for (int n = 0; n < count; ++n) {
            QProcess &mivelo = *later[std::size_t(n)];
            if (&mivelo == owner)
                continue;
            QVERIFY(QTest::qWaitFor(
                [&] {
                    read();
                    return mivelo.state() == QProcess::NotRunning;
                },
                60000));
            read();
            QVERIFY2(mivelo.exitStatus() == QProcess::NormalExit && mivelo.exitCode() == 0, err[n].constData());
            QCOMPARE(out[n].trimmed(), added);
            // Only a start that waited says anything of itself.
            if (first == FirstStart::ready)
                QVERIFY2(err[n].isEmpty(), err[n].constData());
        }

        // The list as the Mivelo that queued them saves it as it ends.
        QVERIFY(endProgram(*owner));
        for (const QString &page : std::as_const(pages))
            QCOMPARE(home.listed(page), 1);
    }

    // kill -TERM while a download runs: the list keeps the item, its working
    // folder keeps the partial file, and the next start resumes it. The
    // program runs alone here, with a stand-in engine as its managed copy.
    void terminationKeepsTheDownloadForTheNextStart()
    {
        QTemporaryDir home;
        const QString data = home.filePath(QStringLiteral("data"));
        const QString config = home.filePath(QStringLiteral("config"));
        const QString control = home.filePath(QStringLiteral("control"));
        const QString destination = home.filePath(QStringLiteral("downloads"));
        for (const QString &folder : {data, config, control, destination, home.filePath(QStringLiteral("runtime"))})
            QVERIFY(QDir().mkpath(folder));
        QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        {
            UserDefaults settings(config + QStringLiteral("/Mivelo/Mivelo.conf"));
            settings.setBoolean(SettingsKey::analyzeBeforeDownload, false);
            settings.setBoolean(SettingsKey::autoUpdateEngine, false);
            settings.setBoolean(SettingsKey::componentCheckDone, true);
            settings.setBoolean(SettingsKey::notifyOnCompletion, false);
            settings.setBoolean(SettingsKey::playSound, false);
            settings.setString(SettingsKey::destinationPath, destination);
        }
        QFile page(control + QStringLiteral("/page.json"));
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write(QJsonDocument(QJsonObject{{QStringLiteral("_type"), QStringLiteral("video")},
                                             {QStringLiteral("id"), QStringLiteral("clip")},
                                             {QStringLiteral("title"), QStringLiteral("Il concerto")},
                                             {QStringLiteral("webpage_url"), QStringLiteral("https://video.example.test/watch/clip")},
                                             {QStringLiteral("extractor_key"), QStringLiteral("Example")}})
                       .toJson());
        page.close();
        QFile hold(control + QStringLiteral("/hold-clip"));
        QVERIFY(hold.open(QIODevice::WriteOnly));
        hold.close();
        TestSupport::FakeTool(data + QStringLiteral("/Mivelo/Engine/yt-dlp"))
            .shell(QStringLiteral("if [ \"$1\" = \"--version\" ]; then echo 2025.01.01; exit 0; fi\n")
                   + QueueTest::engineScript(control))
            .write();

        QProcessEnvironment environment = withoutBus();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), data);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
        const QString list = data + QStringLiteral("/Mivelo/downloads.json");
        const auto savedState = [&list]() -> QString {
            QFile file(list);
            if (!file.open(QIODevice::ReadOnly))
                return {};
            const QJsonArray records = QJsonDocument::fromJson(file.readAll()).array();
            return records.isEmpty() ? QString() : records.first().toObject().value(QStringLiteral("state")).toObject().keys().value(0);
        };

        QProcess first;
        first.setProcessEnvironment(environment);
        first.start(program(), {QStringLiteral("https://video.example.test/watch/clip")});
        QVERIFY(first.waitForStarted(10000));
        // The stand-in holds the download after writing its partial file.
        QString partial;
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         const QStringList found = QDir(data + QStringLiteral("/Mivelo/Temp"))
                                                       .entryList({QStringLiteral("*")}, QDir::Dirs | QDir::NoDotAndDotDot);
                         for (const QString &folder : found) {
                             const QString candidate = data + QStringLiteral("/Mivelo/Temp/") + folder;
                             QDirIterator files(candidate, {QStringLiteral("partial-clip")}, QDir::Files,
                                                QDirIterator::Subdirectories);
                             if (files.hasNext()) {
                                 partial = files.next();
                                 return true;
                             }
                         }
                         return false;
                     },
                     30000),
                 first.readAllStandardError().constData());
        ::kill(pid_t(first.processId()), SIGTERM);
        QVERIFY(QTest::qWaitFor([&first] { return first.state() == QProcess::NotRunning; }, 15000));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);
        QCOMPARE(savedState(), QStringLiteral("downloading"));
        QVERIFY(QFileInfo::exists(partial));

        QProcess second;
        second.setProcessEnvironment(environment);
        second.start(program(), QStringList());
        QVERIFY(second.waitForStarted(10000));
        QVERIFY2(QTest::qWaitFor([&] { return savedState() == QLatin1String("completed"); }, 30000),
                 second.readAllStandardError().constData());
        QFile runs(control + QStringLiteral("/runs"));
        QVERIFY(runs.open(QIODevice::ReadOnly));
        QVERIFY(runs.readAll().contains("resumed clip"));
        const QStringList placed = QDir(destination).entryList(QDir::Files);
        QCOMPARE(placed.size(), 1);
        QFile file(destination + u'/' + placed.constFirst());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("data-clip"));
        ::kill(pid_t(second.processId()), SIGTERM);
        QVERIFY(QTest::qWaitFor([&second] { return second.state() == QProcess::NotRunning; }, 15000));
        QCOMPARE(second.exitCode(), 0);
    }
    // The web engine's start report (the "qt.webenginecontext:" block) stays
    // off the error stream, while the program's own line about the sandbox
    // (as root) is still there; logging rules the user sets still decide.
    void webEngineStartsQuietly_data()
    {
        QTest::addColumn<QString>("userRules");
        QTest::addColumn<bool>("reported");
        QTest::newRow("the program's rules") << QString() << false;
        QTest::newRow("the user's rules") << QStringLiteral("qt.webenginecontext.info=true") << true;
    }

    void webEngineStartsQuietly()
    {
        QFETCH(QString, userRules);
        QFETCH(bool, reported);
        const ProgramHome home;
        QVERIFY(home.make());
        home.settleQuietly(false);
        QProcessEnvironment environment = home.environment();
        // As root the program switches the sandbox off itself, and says so.
        environment.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
        environment.remove(QStringLiteral("QT_LOGGING_RULES"));
        environment.remove(QStringLiteral("QT_LOGGING_CONF"));
        if (!userRules.isEmpty())
            environment.insert(QStringLiteral("QT_LOGGING_RULES"), userRules);

        // The browser's window starts the web engine; its helper processes
        // show that it has (its start report comes before them).
        QProcess mivelo;
        mivelo.setProcessEnvironment(environment);
        mivelo.start(program(), {QStringLiteral("browse"), QStringLiteral("http://127.0.0.1:9/")});
        QVERIFY(mivelo.waitForStarted(10000));
        const QString parent = QString::number(mivelo.processId());
        const auto engineRuns = [&parent] {
            QDirIterator processes(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
            while (processes.hasNext()) {
                QFile status(processes.next() + QStringLiteral("/status"));
                if (!status.open(QIODevice::ReadOnly))
                    continue;
                const QString text = QString::fromUtf8(status.readAll());
                if (text.startsWith(QStringLiteral("Name:\tQtWebEngineProc"))
                    && text.contains(QStringLiteral("\nPPid:\t") + parent + u'\n'))
                    return true;
            }
            return false;
        };
        QByteArray errors;
        const bool started = QTest::qWaitFor(
            [&] {
                errors += mivelo.readAllStandardError();
                return engineRuns();
            },
            60000);
        ::kill(pid_t(mivelo.processId()), SIGTERM);
        QVERIFY(QTest::qWaitFor([&mivelo] { return mivelo.state() == QProcess::NotRunning; }, 15000));
        errors += mivelo.readAllStandardError();
        QVERIFY2(started, errors.constData());

        QCOMPARE(errors.contains("qt.webenginecontext"), reported);
        if (::geteuid() == 0)
            QVERIFY2(errors.contains("Running as root: the web engine's sandbox is switched off for this process"),
                     errors.constData());
    }
};

MIVELO_TEST_MAIN(TestSecondStart)
#include "tst_SecondStart.moc"
