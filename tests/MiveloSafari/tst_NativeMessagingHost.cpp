// The native-messaging host program as a browser runs it: framed messages on
// its standard input, framed answers on its output, and the application's
// program (here a stand-in script beside a copy of the host) started with
// the hand-off link, after a plain start when no Mivelo runs.
#include "platform/NativeMessaging.h"
#include "support/LaunchRecorder.h"
#include "support/TestMain.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>
#include <cstring>

#include <unistd.h>

using TestSupport::recordedLaunches;

namespace {

QByteArray header(std::uint32_t length)
{
    QByteArray bytes(4, Qt::Uninitialized);
    std::memcpy(bytes.data(), &length, 4);
    return bytes;
}

QString builtHost()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../Mivelo/mivelo-nm-host"));
}

// The answers the extension reads: {"ok": true}, or {"ok": false} with the
// reason under "error".
QByteArray taken()
{
    return QByteArrayLiteral("{\"ok\":true}");
}

QJsonObject refusal(const QString &reason)
{
    return QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), reason}};
}

QJsonObject answerOf(const QByteArray &reply)
{
    return QJsonDocument::fromJson(reply).object();
}

QList<QJsonObject> answersOf(const QList<QByteArray> &replies)
{
    QList<QJsonObject> answers;
    for (const QByteArray &reply : replies)
        answers.append(answerOf(reply));
    return answers;
}

const QString notAPage = QStringLiteral("Il messaggio dell'estensione non indica l'indirizzo di una pagina web.");
const QString tooLong = QStringLiteral("Il messaggio dell'estensione è troppo lungo.");
// What a Mivelo without a display writes as it ends (Qt's warning first).
const QString noScreen = QStringLiteral("Mivelo non può aprire la finestra: nessuno schermo raggiungibile (DISPLAY, "
                                        "WAYLAND_DISPLAY).");
const QString fullStore = QStringLiteral("Ci sono già troppi indirizzi in attesa della finestra di aggiunta: questo "
                                         "non è stato accettato.");

struct HostRun
{
    int exitCode = -1;
    bool finished = false;
    QList<QByteArray> replies;
    QByteArray rest;
};

} // namespace

class TestNativeMessagingHost : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_host;
    QString m_launches;
    QString m_emptyPath;

    // Runs the host with the input, from the folder of that name: "with" the
    // stand-in application beside it, "failing" with one that cannot start,
    // "without" a program "mivelo" beside it or on the search path.
    HostRun run(const QByteArray &input, const QString &application = QStringLiteral("with"))
    {
        QFile::remove(m_launches);
        const QString folder = m_dir.filePath(application);
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PATH"), m_emptyPath);
        process.setProcessEnvironment(environment);
        process.start(QDir(folder).filePath(QStringLiteral("mivelo-nm-host")),
                      {QStringLiteral("chrome-extension://kkdglodepbagpigljllojcomioddllge/")});
        HostRun result;
        if (!process.waitForStarted(10000))
            return result;
        process.write(input);
        process.closeWriteChannel();
        result.finished = process.waitForFinished(10000);
        result.exitCode = process.exitCode();
        QByteArray output = process.readAllStandardOutput();
        QBuffer buffer(&output);
        buffer.open(QIODevice::ReadOnly);
        for (;;) {
            const NativeMessaging::ReadResult read = NativeMessaging::readMessage(buffer);
            if (read.status != NativeMessaging::ReadStatus::message)
                break;
            result.replies.append(read.message);
        }
        result.rest = buffer.readAll();
        return result;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY2(QFileInfo::exists(builtHost()), qPrintable(builtHost()));
        m_launches = m_dir.filePath(QStringLiteral("launches.txt"));
        m_emptyPath = m_dir.filePath(QStringLiteral("empty"));
        QVERIFY(QDir().mkpath(m_emptyPath));
        for (const QString &name : {QStringLiteral("with"), QStringLiteral("failing"), QStringLiteral("without")}) {
            const QString folder = m_dir.filePath(name);
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(QFile::copy(builtHost(), QDir(folder).filePath(QStringLiteral("mivelo-nm-host"))));
        }
        // The stand-in application: one line per start, holding its arguments.
        TestSupport::writeLaunchRecorder(m_dir.filePath(QStringLiteral("with/mivelo")), m_launches);
        TestSupport::writeLaunchRecorder(m_dir.filePath(QStringLiteral("failing/mivelo")), m_launches, 0, false,
                                         QStringLiteral("qt.qpa.xcb: could not connect to display\n") + noScreen);
    }

    // No Mivelo runs when a test begins, nor after it.
    void init() { TestSupport::endStandInApplication(); }
    void cleanup() { TestSupport::endStandInApplication(); }

    // One message each: the answer, and the starts it makes (with no Mivelo
    // running, a plain start, then the start with the link).
    void oneMessage_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("launch");

        QTest::newRow("browse, capital scheme") << QByteArray("{\"url\":\"HTTP://127.0.0.1/x\",\"action\":\"browse\"}")
                                                << true << QStringLiteral("1|mivelo://browse?url=HTTP%3A%2F%2F127.0.0.1%2Fx|");
        QTest::newRow("download") << QByteArray("{\"url\":\"http://127.0.0.1:8000/a?b=1&c=2\",\"action\":\"download\"}")
                                  << true
                                  << QStringLiteral("1|mivelo://download?url=http%3A%2F%2F127.0.0.1%3A8000%2Fa%3Fb%3D1%26c%3D2|");
        QTest::newRow("script") << QByteArray("{\"url\":\"javascript:1\"}") << false << QString();
        QTest::newRow("file") << QByteArray("{\"url\":\"file:///etc/passwd\",\"action\":\"browse\"}") << false << QString();
        QTest::newRow("not JSON") << QByteArray("hello") << false << QString();
        QTest::newRow("an option for a url") << QByteArray("{\"url\":\"--help\"}") << false << QString();
    }
    void oneMessage()
    {
        QFETCH(QByteArray, message);
        QFETCH(bool, ok);
        QFETCH(QString, launch);

        const HostRun result = run(NativeMessaging::frame(message));
        QVERIFY(result.finished);
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.replies.size(), 1);
        if (ok)
            QCOMPARE(result.replies.constFirst(), taken());
        else
            QCOMPARE(answerOf(result.replies.constFirst()), refusal(notAPage));
        QCOMPARE(result.rest, QByteArray());
        QCOMPARE(recordedLaunches(m_launches, launch.isEmpty() ? 0 : 2),
                 launch.isEmpty() ? QStringList() : (QStringList{QStringLiteral("0|"), launch}));
    }

    // Broken framing ends the host quietly, or with one refusal, and starts
    // nothing.
    void brokenInput_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QList<QJsonObject>>("replies");

        const QByteArray valid = "{\"url\":\"http://127.0.0.1/v\"}";
        QTest::newRow("length of 2 GiB") << header(2u * 1024 * 1024 * 1024) + valid
                                         << QList<QJsonObject>{refusal(tooLong)};
        QTest::newRow("just over 1 MiB") << header(1024 * 1024 + 1) + valid << QList<QJsonObject>{refusal(tooLong)};
        QTest::newRow("body cut short") << header(std::uint32_t(valid.size())) + valid.left(10) << QList<QJsonObject>{};
        QTest::newRow("header cut short") << header(20).left(2) << QList<QJsonObject>{};
        QTest::newRow("no input") << QByteArray() << QList<QJsonObject>{};
    }
    void brokenInput()
    {
        QFETCH(QByteArray, input);
        QFETCH(QList<QJsonObject>, replies);

        const HostRun result = run(input);
        QVERIFY(result.finished);
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(answersOf(result.replies), replies);
        QCOMPARE(result.rest, QByteArray());
        QCOMPARE(recordedLaunches(m_launches, 0), QStringList());
    }

    // Several messages on one input: one answer each, in order; Mivelo is
    // started once, and each link handed to it in turn.
    void severalMessages()
    {
        const QByteArray input = NativeMessaging::frame("{\"url\":\"javascript:1\"}")
            + NativeMessaging::frame("{\"url\":\"https://a.example/1\"}")
            + NativeMessaging::frame("{\"url\":\"https://a.example/2\",\"action\":\"browse\"}");
        const HostRun result = run(input);
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(answersOf(result.replies), (QList<QJsonObject>{refusal(notAPage), answerOf(taken()), answerOf(taken())}));
        QCOMPARE(recordedLaunches(m_launches, 3),
                 (QStringList{QStringLiteral("0|"), QStringLiteral("1|mivelo://download?url=https%3A%2F%2Fa.example%2F1|"),
                              QStringLiteral("1|mivelo://browse?url=https%3A%2F%2Fa.example%2F2|")}));
    }

    // The browser has closed its end of the pipe before the answer: the
    // host still hands the page over, and ends normally instead of dying of
    // the broken pipe.
    void closedOutput()
    {
        QFile::remove(m_launches);
        int ends[2];
        QVERIFY(::pipe(ends) == 0);
        ::close(ends[0]);
        const int writeEnd = ends[1];
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PATH"), m_emptyPath);
        process.setProcessEnvironment(environment);
        process.setChildProcessModifier([writeEnd] {
            // As a browser leaves it: the default action for the signal, and
            // an output whose reader has gone.
            std::signal(SIGPIPE, SIG_DFL);
            ::dup2(writeEnd, STDOUT_FILENO);
        });
        process.start(m_dir.filePath(QStringLiteral("with/mivelo-nm-host")), {});
        QVERIFY(process.waitForStarted(10000));
        ::close(writeEnd);
        process.write(NativeMessaging::frame("{\"url\":\"https://a.example/1\"}")
                      + NativeMessaging::frame("{\"url\":\"https://a.example/2\"}"));
        process.closeWriteChannel();
        QVERIFY(process.waitForFinished(10000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        // The first page was handed over; the host ended at its answer.
        QCOMPARE(recordedLaunches(m_launches, 2),
                 (QStringList{QStringLiteral("0|"), QStringLiteral("1|mivelo://download?url=https%3A%2F%2Fa.example%2F1|")}));
    }

    // With Mivelo running, the answer is the running one's: the start that
    // hands the link over ends with Mivelo's answer, and a link it does not
    // take (a full store, say) is answered with false and Mivelo's reason,
    // the last line it wrote.
    void answerOfTheRunningApplication_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("said");
        QTest::addColumn<QJsonObject>("reply");
        QTest::newRow("taken") << 0 << QString() << answerOf(taken());
        QTest::newRow("refused, the store full")
            << 1 << (QStringLiteral("QStandardPaths: wrong permissions on runtime directory\n") + fullStore + u'\n')
            << refusal(fullStore);
        QTest::newRow("refused without a word") << 1 << QString()
                                                << refusal(QStringLiteral("Mivelo non ha accettato l'indirizzo."));
    }
    void answerOfTheRunningApplication()
    {
        QFETCH(int, answer);
        QFETCH(QString, said);
        QFETCH(QJsonObject, reply);
        // The running Mivelo: the instance lock, held by this live process.
        const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        QLockFile instance(QDir(runtime).filePath(QStringLiteral("mivelo-instance.lock")));
        QVERIFY(instance.tryLock(0));
        const QString folder = m_dir.filePath(QStringLiteral("answering"));
        QVERIFY(QDir().mkpath(folder));
        QFile::remove(QDir(folder).filePath(QStringLiteral("mivelo-nm-host")));
        QVERIFY(QFile::copy(builtHost(), QDir(folder).filePath(QStringLiteral("mivelo-nm-host"))));
        TestSupport::writeLaunchRecorder(QDir(folder).filePath(QStringLiteral("mivelo")), m_launches, answer, true, said);

        QFile::remove(m_launches);
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PATH"), m_emptyPath);
        process.setProcessEnvironment(environment);
        process.start(QDir(folder).filePath(QStringLiteral("mivelo-nm-host")), {});
        QVERIFY(process.waitForStarted(10000));
        process.write(NativeMessaging::frame("{\"url\":\"https://a.example/1\"}"));
        process.closeWriteChannel();
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitCode(), 0);
        QByteArray output = process.readAllStandardOutput();
        QBuffer buffer(&output);
        buffer.open(QIODevice::ReadOnly);
        const NativeMessaging::ReadResult read = NativeMessaging::readMessage(buffer);
        QCOMPARE(read.status, NativeMessaging::ReadStatus::message);
        QCOMPARE(answerOf(read.message), reply);
        QCOMPARE(recordedLaunches(m_launches, 1),
                 QStringList{QStringLiteral("1|mivelo://download?url=https%3A%2F%2Fa.example%2F1|")});
    }

    // Without the application anywhere, or with one that cannot start (no
    // display, say), a valid address is answered with false and why: the
    // hand-off cannot be delivered, and the link is never passed on.
    void noApplication_data()
    {
        QTest::addColumn<QString>("application");
        QTest::addColumn<QStringList>("launches");
        QTest::addColumn<QString>("reason");
        QTest::newRow("none") << QStringLiteral("without") << QStringList()
                              << QStringLiteral("Mivelo non si trova: il programma mivelo non è accanto a questo né nel "
                                                "percorso di ricerca.");
        QTest::newRow("cannot start") << QStringLiteral("failing") << QStringList{QStringLiteral("0|")} << noScreen;
    }
    void noApplication()
    {
        QFETCH(QString, application);
        QFETCH(QStringList, launches);
        QFETCH(QString, reason);
        const HostRun result = run(NativeMessaging::frame("{\"url\":\"https://a.example/\"}"), application);
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(answersOf(result.replies), QList<QJsonObject>{refusal(reason)});
        QCOMPARE(recordedLaunches(m_launches, launches.size()), launches);
    }
};

MIVELO_TEST_MAIN(TestNativeMessagingHost)
#include "tst_NativeMessagingHost.moc"
