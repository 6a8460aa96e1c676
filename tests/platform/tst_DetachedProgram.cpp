// Programs started to live on by themselves, and what they say on their
// error output while another program listens: small shell scripts in a
// folder of the test's own.
#include "platform/DetachedProgram.h"
#include "support/RunProcess.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <signal.h>

class TestDetachedProgram : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // A shell script of that body, ready to run.
    QString script(const QString &name, const QByteArray &body)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QString();
        file.write("#!/bin/sh\n" + body);
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // A program that ends in time: its status, and what it said on its
    // error output (the last errorBytes of it); its standard output goes
    // nowhere.
    void startAndWaitKeepsTheErrorOutput_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("errors");
        QTest::newRow("taken, silent") << QByteArray("echo fuori\nexit 0\n") << 0 << QByteArray();
        QTest::newRow("refused, with its reason")
            << QByteArray("echo fuori\necho 'avviso di Qt' >&2\necho 'Ci sono già troppi indirizzi in attesa.' >&2\nexit 1\n")
            << 1 << QByteArray("avviso di Qt\nCi sono già troppi indirizzi in attesa.\n");
        // More than a pipe holds: it is read while the program runs, and
        // the last errorBytes are kept.
        QTest::newRow("a long output")
            << QByteArray("i=0\nwhile [ $i -lt 3000 ]; do echo 'riga di quarantanove caratteri, tutti uguali....' >&2; "
                          "i=$((i+1)); done\necho fine >&2\nexit 2\n")
            << 2
            << (QByteArray("riga di quarantanove caratteri, tutti uguali....\n").repeated(3000) + "fine\n")
                   .right(DetachedProgram::errorBytes);
    }

    void startAndWaitKeepsTheErrorOutput()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QByteArray, errors);
        const QString program = script(QStringLiteral("program"), body);
        QByteArray said("before");
        QCOMPARE(DetachedProgram::startAndWait(program, {}, std::chrono::seconds(30), said), std::optional<int>(status));
        QCOMPARE(said, errors);
    }

    void lastLine_data()
    {
        QTest::addColumn<QByteArray>("errors");
        QTest::addColumn<QString>("line");
        QTest::newRow("nothing") << QByteArray() << QString();
        QTest::newRow("blank lines") << QByteArray("\n  \n\t\n") << QString();
        QTest::newRow("one line") << QByteArray("Mivelo non può aprire la finestra.\n") << "Mivelo non può aprire la finestra.";
        QTest::newRow("Qt's warning first") << QByteArray("qt.qpa.xcb: could not connect to display :9\nIl motivo.\n\n")
                                            << "Il motivo.";
        QTest::newRow("no line break at the end") << QByteArray("primo\nsecondo") << "secondo";
    }

    void lastLine()
    {
        QFETCH(QByteArray, errors);
        QFETCH(QString, line);
        QCOMPARE(DetachedProgram::lastLine(errors), line);
    }

    // A program that ends at once: what it said is read to its end.
    void aReaderHearsAProgramThatEnds()
    {
        const QString program = script(QStringLiteral("ending"), "echo 'avviso' >&2\necho 'Nessuno schermo.' >&2\nexit 1\n");
        std::optional<DetachedProgram::ErrorReader> reader = DetachedProgram::ErrorReader::start(program, {});
        QVERIFY(reader);
        QTRY_VERIFY(!TestSupport::isProcessRunning(reader->id()));
        QTRY_COMPARE(reader->errors(), QByteArray("avviso\nNessuno schermo.\n"));
        QCOMPARE(DetachedProgram::lastLine(reader->errors()), QStringLiteral("Nessuno schermo."));
    }

    // Once the reader has gone, the program goes on: what it writes on its
    // error output then is lost, and it does not end for it (a Mivelo
    // started by the browser extension's host outlives the host).
    void aProgramOutlivesItsReader()
    {
        const QString go = m_dir.filePath(QStringLiteral("go"));
        const QString wrote = m_dir.filePath(QStringLiteral("wrote"));
        const QString program = script(QStringLiteral("living"),
                                       QStringLiteral("echo 'in avvio' >&2\n"
                                                      "while [ ! -e '%1' ]; do sleep 0.05; done\n"
                                                      "echo 'dopo il lettore' >&2\necho 'ancora' >&2\n"
                                                      ": > '%2'\nexec sleep 30\n")
                                           .arg(go, wrote)
                                           .toUtf8());
        // As a browser leaves its native host: the default action for the
        // signal of a broken pipe.
        const auto previous = std::signal(SIGPIPE, SIG_DFL);
        qint64 id = 0;
        const auto ending = qScopeGuard([&id, previous] {
            std::signal(SIGPIPE, previous);
            if (id > 0)
                ::kill(pid_t(id), SIGKILL);
        });
        {
            std::optional<DetachedProgram::ErrorReader> reader = DetachedProgram::ErrorReader::start(program, {});
            QVERIFY(reader);
            id = reader->id();
            QTRY_COMPARE(reader->errors(), QByteArray("in avvio\n"));
        }
        QVERIFY(QFile(go).open(QIODevice::WriteOnly));
        QTRY_VERIFY(QFileInfo::exists(wrote));
        QVERIFY(TestSupport::isProcessRunning(id));
    }

    void aProgramThatCannotStart()
    {
        QVERIFY(!DetachedProgram::ErrorReader::start(QString(), {}));
        QByteArray said;
        QCOMPARE(DetachedProgram::startAndWait(m_dir.filePath(QStringLiteral("missing")), {}, std::chrono::seconds(10), said),
                 std::optional<int>(-1));
    }
};

MIVELO_TEST_MAIN(TestDetachedProgram)
#include "tst_DetachedProgram.moc"
