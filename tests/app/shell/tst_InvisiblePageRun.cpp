// test-options: web timeout=400
// The program itself, started as a user starts it, downloads a page whose
// video only the page's script adds: the analysis' invisible page finds it
// and ends, the item leaves "analyzing" and its file is placed, and the
// program goes on running until it is asked to quit, whatever the user's
// flags for the web engine (one process: the engine then names the program
// itself as the page's renderer). The same for a start that finds such an
// item left "analyzing" by an earlier run.
#include "model/DownloadItem.h"
#include "model/Settings.h"
#include "platform/UserDefaults.h"
#include "queue/DownloadListStore.h"
#include "support/TestHttpServer.h"
#include "support/TestMain.h"
#include "support/TestMedia.h"

#include <QProcess>
#include <QSaveFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <csignal>

using TestSupport::HttpResponse;
using TestSupport::TestHttpServer;

namespace {

// A home of its own for one run of the program: its data, settings,
// runtime and download folders, and the environment that points it there,
// offscreen and without a session bus.
struct ProgramHome
{
    QTemporaryDir home;
    const QString data = home.filePath(QStringLiteral("data"));
    const QString config = home.filePath(QStringLiteral("config"));
    const QString runtime = home.filePath(QStringLiteral("runtime"));
    const QString downloads = home.filePath(QStringLiteral("Scaricati"));

    // Settings for a start that installs nothing, opens no pane of its
    // own and queues a page at once (searched deeper when its code names no
    // video).
    bool make() const
    {
        for (const QString &folder : {data, config, runtime, downloads}) {
            if (!QDir().mkpath(folder))
                return false;
        }
        if (!QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
            return false;
        UserDefaults settings(config + QStringLiteral("/Mivelo/Mivelo.conf"));
        settings.setBoolean(SettingsKey::analyzeBeforeDownload, false);
        settings.setBoolean(SettingsKey::deepScanWhenEmpty, true);
        settings.setBoolean(SettingsKey::autoUpdateEngine, false);
        settings.setBoolean(SettingsKey::componentCheckDone, true);
        settings.setBoolean(SettingsKey::aboutShownAtLaunch, true);
        settings.setString(SettingsKey::destinationPath, downloads);
        return true;
    }

    QString listPath() const { return data + QStringLiteral("/Mivelo/downloads.json"); }

    // The list as an earlier run left it.
    bool writeList(const QList<DownloadItem::Record> &records) const
    {
        if (!QDir().mkpath(data + QStringLiteral("/Mivelo")))
            return false;
        QSaveFile file(listPath());
        return file.open(QIODevice::WriteOnly) && file.write(DownloadList::encode(records)) >= 0 && file.commit();
    }

    // The records of the list as the program saved it last.
    QList<DownloadItem::Record> list() const
    {
        QFile file(listPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const std::optional<DownloadList::Decoded> decoded = DownloadList::decode(file.readAll());
        return decoded ? decoded->records : QList<DownloadItem::Record>();
    }

    QProcessEnvironment environment(const QString &engineFlags) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY", "QTWEBENGINE_CHROMIUM_FLAGS"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), data);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        if (!engineFlags.isEmpty())
            environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), engineFlags);
        return environment;
    }
};

QString describe(QProcess &program)
{
    QString text;
    if (program.state() == QProcess::NotRunning) {
        text = program.exitStatus() == QProcess::CrashExit ? QStringLiteral("ended by signal %1")
                                                             : QStringLiteral("ended with status %1");
        text = text.arg(program.exitCode());
    } else {
        text = QStringLiteral("running");
    }
    return text + QStringLiteral("\n") + QString::fromLocal8Bit(program.readAllStandardError().right(6000));
}

} // namespace

class TestInvisiblePageRun : public QObject
{
    Q_OBJECT

    TestHttpServer m_server;

private slots:
    void initTestCase()
    {
        const QString video = TestSupport::TestMedia::h264Mp4();
        QVERIFY(!video.isEmpty());
        // The page's code names no video: its script gives the player one.
        m_server.route(QStringLiteral("/film.html"),
                       HttpResponse::html(QStringLiteral(
                           "<!doctype html><html><head><meta charset=\"utf-8\"><title>Film di prova</title></head>"
                           "<body><video id=\"player\" autoplay muted></video><script>"
                           "document.getElementById('player').src = '/media/' + ['film', 'mp4'].join('.');"
                           "</script></body></html>")));
        m_server.route(QStringLiteral("/media/film.mp4"), HttpResponse::file(video, "video/mp4"));
    }

    void theProgramOutlivesTheInvisiblePage_data()
    {
        QTest::addColumn<QString>("engineFlags");
        // Started with the page to download, or finding it left "analyzing".
        QTest::addColumn<bool>("leftAnalyzing");
        QTest::newRow("one process, download") << QStringLiteral("--single-process") << false;
        QTest::newRow("one process, left analyzing") << QStringLiteral("--single-process") << true;
        QTest::newRow("several processes, download") << QString() << false;
        QTest::newRow("several processes, left analyzing") << QString() << true;
    }

    void theProgramOutlivesTheInvisiblePage()
    {
        QFETCH(QString, engineFlags);
        QFETCH(bool, leftAnalyzing);
        const ProgramHome home;
        QVERIFY(home.make());
        const QString page = m_server.urlText(QStringLiteral("/film.html"));
        QStringList arguments;
        if (leftAnalyzing) {
            DownloadItem::Record record;
            record.id = QUuid::createUuid();
            record.createdAt = QDateTime::currentDateTimeUtc();
            record.sourceURL = WebAddress(page);
            record.state = DownloadState(DownloadState::analyzing);
            record.title = page;
            QVERIFY(home.writeList({record}));
        } else {
            arguments = QStringList{QStringLiteral("download"), page};
        }

        QProcess program;
        program.setProcessEnvironment(home.environment(engineFlags));
        program.setProcessChannelMode(QProcess::SeparateChannels);
        program.start(QStringLiteral(MIVELO_PROGRAM), arguments);
        QVERIFY(program.waitForStarted(10000));
        const auto ended = qScopeGuard([&program] {
            if (program.state() != QProcess::NotRunning) {
                program.kill();
                program.waitForFinished(10000);
            }
        });

        // The item leaves "analyzing" and comes to its end, or the program
        // ends; whichever comes first.
        const auto settled = [&home] {
            const QList<DownloadItem::Record> records = home.list();
            return records.size() == 1 && records.first().state.isFinished();
        };
        QVERIFY2(QTest::qWaitFor([&] { return settled() || program.state() == QProcess::NotRunning; }, 240'000),
                 qPrintable(describe(program)));
        QVERIFY2(program.state() == QProcess::Running, qPrintable(describe(program)));
        const QList<DownloadItem::Record> records = home.list();
        QCOMPARE(records.size(), 1);
        QVERIFY2(records.first().state.kind() == DownloadState::completed,
                 qPrintable(DownloadState::caseName(records.first().state.kind()) + QStringLiteral("\n")
                            + describe(program)));
        QVERIFY(records.first().fileURL);
        QVERIFY(QFileInfo(records.first().fileURL->toLocalFile()).dir() == QDir(home.downloads));
        QVERIFY(QFile::exists(records.first().fileURL->toLocalFile()));

        // It runs on until it is asked to quit, and then quits as asked.
        ::kill(pid_t(program.processId()), SIGTERM);
        QVERIFY(QTest::qWaitFor([&program] { return program.state() == QProcess::NotRunning; }, 30'000));
        QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0, qPrintable(describe(program)));
    }
};

MIVELO_TEST_MAIN(TestInvisiblePageRun)

#include "tst_InvisiblePageRun.moc"
