/*
 * Runs small shell scripts through ProcessRunner and checks what comes back: lines, collected
 * output, status, environment and how runs are stopped. A test writes its script with FakeTool
 * into a temporary directory made anew for it, starts the run and awaits the Output; LineLog is
 * the callback in between, recording lines and letting a test react to one while the tool still
 * runs. The terminate delay is set statically and would outlast a test, so cleanup puts it back.
 * For the test of a killed application this executable starts itself again as a child, which
 * enters runTool instead of the tests.
 */
#include "base/CancellationToken.h"
#include "base/Errors.h"
#include "base/ProcessRunner.h"
#include "support/Await.h"
#include "support/FakeTool.h"
#include "support/KillLoop.h"
#include "support/RunProcess.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <thread>

using namespace std::chrono_literals;
using TestSupport::await;
using TestSupport::FakeTool;

namespace {

// What one run gave: its Output and every line the callback got.
struct Result
{
    ProcessRunner::Output output;
    QStringList lines;
    bool linesOnOtherThread = false;
};

// Collects the lines of a run and notes when they arrive; checks that they
// come on the thread that started the run.
struct LineLog
{
    QStringList lines;
    QElapsedTimer clock;
    // Keyed by the text, so a line that comes twice keeps its latest time.
    QHash<QString, qint64> arrivedAt; // line → ms since the log began
    bool onOtherThread = false;
    // Optional hook, called on the thread that delivers the line and after the line is recorded,
    // so it sees the log already complete up to that line.
    std::function<void(const QString &)> onEach;

    // The clock starts with the log, not with the run: the times include starting the tool, so
    // tests compare differences between them.
    LineLog() { clock.start(); }

    // The callback holds a pointer to this log. The log must stay in place until the run has
    // ended, which is why tests declare it before the task.
    ProcessRunner::LineCallback callback()
    {
        return [this](const QString &line) {
            if (QThread::currentThread() != QCoreApplication::instance()->thread())
                onOtherThread = true;
            lines << line;
            arrivedAt.insert(line, clock.elapsed());
            if (onEach)
                onEach(line);
        };
    }
};

// Shared by the test that starts this executable again and by the main macro at the end, which
// hands such a start to runTool.
constexpr const char *runToolArgument = "--run-tool";

// The child of the tests of a killed application: runs the tool through the
// runner and prints every line it writes, until it is killed.
int runTool(const QString &program)
{
    // The task stays in a local while exec() below runs the event loop that the run needs. Nothing
    // here quits that loop; the parent test ends the process with a kill.
    QCoro::Task<ProcessRunner::Output> running = ProcessRunner::run(program, {}, false, [](const QString &line) {
        // Lines come without their line end, so one is added for the parent's readLine. The flush
        // matters because stdout is a pipe here and would otherwise hold the text back in its
        // buffer, leaving the parent waiting.
        fputs(qPrintable(line + u'\n'), stdout);
        fflush(stdout);
    });
    return QCoreApplication::exec();
}

// Ends with a colon on purpose of the comparison: an inherited PATH follows it directly, and
// without one the expected value is this string, colon included.
const QString fixedSearchPath = QStringLiteral(
    "/opt/homebrew/bin:/home/linuxbrew/.linuxbrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin:");

} // namespace

class TestProcessRunner : public QObject
{
    Q_OBJECT

private:
    // Owned here, created in init and deleted in cleanup. Qt calls a _data function before init,
    // so it is null there and data rows cannot use path() or tool().
    QTemporaryDir *m_dir = nullptr;

    QString path(const QString &name) const { return m_dir->filePath(name); }

    // Two different tools in one test need different names, since the name alone decides the file
    // the script is written to.
    FakeTool tool(const QString &name = QStringLiteral("tool")) const { return FakeTool(path(name)); }

    // Runs a tool to its end and gathers both sides of it. The log is a local that the callback
    // points to, which holds because the run is awaited before this returns.
    Result run(const QString &program, const QStringList &arguments = {}, bool collectStdout = false)
    {
        LineLog log;
        Result result;
        result.output = await(ProcessRunner::run(program, arguments, collectStdout, log.callback()));
        result.lines = log.lines;
        result.linesOnOtherThread = log.onOtherThread;
        return result;
    }

    // Starts a run at once; the test awaits it later.
    QCoro::Task<ProcessRunner::Output> start(const QString &program, LineLog &log,
                                             CancellationToken token = CancellationToken::none())
    {
        // Not a coroutine itself: it hands on the runner's task, with a callback pointing into the
        // caller's log. That log has to live until the task is finished.
        return ProcessRunner::run(program, {}, false, log.callback(), token);
    }

    // Both times stay at -1 until set; cancelledAt is set when the "ready" line arrives.
    struct CancelledRun
    {
        ProcessRunner::Output output;
        qint64 cancelledAt = -1; // ms on the log's clock
        qint64 sinceCancel = -1; // ms from the cancel to the end of the run
    };

    // Runs `program` and cancels the run once the tool prints "ready" (from
    // the callback, or from another thread).
    CancelledRun runCancelledWhenReady(const QString &program, LineLog &log, bool fromAnotherThread = false)
    {
        CancellationToken token;
        CancelledRun result;
        // The handler refers to locals of this call. It stays in the log after the return, so the
        // log must not be used for a further run.
        log.onEach = [&](const QString &line) {
            if (line != QLatin1String("ready"))
                return;
            // Noted before the cancel, so that sinceCancel also covers the time the cancel itself
            // takes. In the threaded case the thread gets a copy of the token, which shares its
            // state with the one given to the run, and the join keeps the callback waiting until
            // the cancel is done.
            result.cancelledAt = log.clock.elapsed();
            if (fromAnotherThread)
                std::thread([token] { token.cancel(); }).join();
            else
                token.cancel();
        };
        result.output = await(start(program, log, token));
        result.sinceCancel = log.clock.elapsed() - result.cancelledAt;
        return result;
    }

private slots:
    // Called by Qt before each test and each data row, so no marker or script is left over from an
    // earlier one.
    void init()
    {
        m_dir = new QTemporaryDir;
        QVERIFY(m_dir->isValid());
    }

    // Runs after a failed test too. Without the reset, a delay of 10 s or 200 ms set by one test
    // would change the timing the later ones measure.
    void cleanup()
    {
        ProcessRunner::setTerminateDelay(ProcessRunner::defaultTerminateDelay);
        delete m_dir;
        m_dir = nullptr;
    }

    // The rules the rows pin down: LF, CR and CR LF each end a line, empty lines are dropped, a
    // last piece without an end still counts as a line, and bytes that are no UTF-8 become U+FFFD.
    void linesOfTheOutput_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks"); // written with a short pause between
        QTest::addColumn<QStringList>("lines");

        QTest::newRow("CR LF, CR and no final line end")
            << QList<QByteArray>{"a\r\nb\rc"} << QStringList{"a", "b", "c"};
        QTest::newRow("LF") << QList<QByteArray>{"one\ntwo\n"} << QStringList{"one", "two"};
        QTest::newRow("empty lines dropped")
            << QList<QByteArray>{"\n\n\r\r\nx\n\r\n\n"} << QStringList{"x"};
        // A line of nothing but spaces and tabs is not empty: " \t " must come through unchanged.
        QTest::newRow("spaces and tabs kept")
            << QList<QByteArray>{"  lead\ttrail  \n \t \n"} << QStringList{"  lead\ttrail  ", " \t "};
        QTest::newRow("progress rewritten with CR")
            << QList<QByteArray>{"10%\r20%\r30%"} << QStringList{"10%", "20%", "30%"};
        // The bytes ff and fe are invalid one by one, so two replacement characters are expected,
        // not one for the pair.
        QTest::newRow("invalid UTF-8")
            << QList<QByteArray>{"ok\xff\xfe!\n"} << QStringList{QStringLiteral("ok\uFFFD\uFFFD!")};
        QTest::newRow("non-ASCII") << QList<QByteArray>{"\xc3\xa8 pi\xc3\xb9\r\xe2\x82\xac 3\n"}
                                   << QStringList{QStringLiteral("è più"), QStringLiteral("€ 3")};
        // The first read ends with c3, the first byte of é, and the second starts with a9.
        // Decoding each read by itself would give replacement characters in place of the letter.
        QTest::newRow("character split over two reads")
            << QList<QByteArray>{"caf\xc3", "\xa9 ok\n"} << QStringList{QStringLiteral("café ok")};
        // Also splits a CR LF: "ld\r" ends "world", and the LF opening the next read may not
        // produce a line of its own before "!".
        QTest::newRow("line split over reads")
            << QList<QByteArray>{"hel", "lo\nwor", "ld\r", "\n!"} << QStringList{"hello", "world", "!"};

        // Lines of every length from 0 to 40 (short lines are cut another
        // way than long ones), ended in turn by LF, CR and CR LF, some with
        // a non-ASCII letter.
        QByteArray bytes;
        QStringList lines;
        const QByteArray ends[] = {"\n", "\r", "\r\n"};
        // The remainder of length by 3 picks the end: 0 gives LF, 1 CR, 2 CR LF. Remainder 1 also
        // swaps the middle letter for à, so length 4 becomes "eeàe", 5 bytes long, followed by CR.
        for (int length = 0; length <= 40; ++length) {
            QByteArray line(length, 'a' + length % 26);
            if (length % 3 == 1)
                line.replace(length / 2, 1, "\xc3\xa0"); // à
            bytes += line + ends[length % 3];
            // Length 0 adds a bare LF to the bytes and nothing to the expected lines.
            if (!line.isEmpty())
                lines << QString::fromUtf8(line);
        }
        QTest::newRow("lengths 0 to 40") << QList<QByteArray>{bytes} << lines;

        // Many short lines of random length, letters and line ends.
        QRandomGenerator random(20240601);
        // Characters of one to four bytes in UTF-8. The length drawn below counts characters, so
        // 20 of them can take up to 80 bytes. The seed is fixed, so a failure comes back with the
        // same data.
        const QByteArray letters[] = {"a", "Z", "7", " ", "\t", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x8e\xac"};
        // The row added above keeps its own copy of both, so they can be emptied and filled again.
        bytes.clear();
        lines.clear();
        for (int i = 0; i < 3000; ++i) {
            QByteArray line;
            const int length = random.bounded(21);
            for (int k = 0; k < length; ++k)
                line += letters[random.bounded(int(std::size(letters)))];
            // An empty line adds just a line end. Its LF may follow a CR and turn into a CR LF
            // with it; the expected lines are the same either way, as empty ones are dropped.
            bytes += line + ends[random.bounded(3)];
            if (!line.isEmpty())
                lines << QString::fromUtf8(line);
        }
        QTest::newRow("random short lines") << QList<QByteArray>{bytes} << lines;

        // Neither the length nor the kind of line end may cut such a line in pieces, and the short
        // "y" after them must still arrive.
        const QByteArray longLine(200000, 'x');
        QTest::newRow("long lines")
            << QList<QByteArray>{longLine + "\r\n" + longLine + "\ny"}
            << QStringList{QString::fromLatin1(longLine), QString::fromLatin1(longLine), "y"};
    }

    void linesOfTheOutput()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QStringList, lines);
        FakeTool fake = tool();
        for (int i = 0; i < chunks.size(); ++i) {
            // The pause gives the runner time to read one chunk before the next is written.
            // Without it the chunks could arrive together and the rows about split characters and
            // lines would test nothing.
            if (i > 0)
                fake.sleep(0.05);
            fake.out(chunks.at(i));
        }
        const Result result = run(fake.write());
        QCOMPARE(result.lines, lines);
        QVERIFY(!result.linesOnOtherThread);
        QCOMPARE(result.output.status, 0);
        QVERIFY(result.output.stdout.isEmpty()); // not asked for
    }

    void linesArriveWhileTheToolRuns()
    {
        // The tool waits (at most 5 s) until the test has seen "20%"; it
        // fails with 9 if the lines only came at its end.
        const QString marker = path("seen");
        // The loop polls for the marker 250 times at 0.02 s, about 5 s in all, and the check after
        // it turns a missing marker into status 9.
        const QString program =
            tool()
                .out("10%\r20%\r30%")
                .shell(QStringLiteral("i=0; while [ ! -e %1 ] && [ $i -lt 250 ]; do sleep 0.02; i=$((i+1)); done")
                           .arg(FakeTool::quote(marker)))
                .shell(QStringLiteral("[ -e %1 ] || exit 9").arg(FakeTool::quote(marker)))
                .write();
        LineLog log;
        log.onEach = [&](const QString &line) {
            // "20%" is already ended by its CR while the tool waits, whereas "30%" has no end yet
            // and could not serve as the signal. An empty file is enough, since the script just
            // asks whether it exists.
            if (line == QLatin1String("20%")) {
                QFile file(marker);
                QVERIFY(file.open(QIODevice::WriteOnly));
            }
        };
        const ProcessRunner::Output output = await(start(program, log));
        QCOMPARE(output.status, 0);
        QCOMPARE(log.lines, (QStringList{"10%", "20%", "30%"}));
        QVERIFY(!log.onOtherThread);
    }

    // Lines of both streams go to the callback, while Output.stderr keeps the error text as one
    // piece with its CR LF intact and the invalid byte replaced.
    void standardErrorKeptWholeAndLastPiecesInOrder()
    {
        const QString program = tool().out("o1\nout-tail").err("e1\r\nerr \xff tail").write();
        const Result result = run(program);
        QCOMPARE(result.lines.size(), 4);
        // "o1" and "e1" travel on separate streams, so either may come first; comparing them as a
        // set leaves their order open.
        QCOMPARE(QSet<QString>(result.lines.cbegin(), result.lines.cbegin() + 2), (QSet<QString>{"o1", "e1"}));
        // The unfinished pieces come at the end, standard output's first.
        QCOMPARE(result.lines.mid(2), (QStringList{"out-tail", QStringLiteral("err \uFFFD tail")}));
        QCOMPARE(result.output.stderr, QStringLiteral("e1\r\nerr \uFFFD tail"));
        QVERIFY(result.output.stdout.isEmpty());
    }

    // Collected output is kept as raw bytes, ff included; stdoutText() is what decodes it.
    // Collecting does not replace the callback, which gets its lines as well.
    void collectsStandardOutputWhenAsked()
    {
        const QByteArray bytes("first\r\nx\xff\ny");
        const QString program = tool().out(bytes).err("warn\n").write();

        const Result withLines = run(program, {}, true);
        QCOMPARE(withLines.output.stdout, bytes);
        QCOMPARE(withLines.output.stdoutText(), QStringLiteral("first\r\nx\uFFFD\ny"));
        QCOMPARE(withLines.output.stderr, QStringLiteral("warn\n"));
        // A set again, because "warn" comes from the error stream and may land anywhere among the
        // other lines.
        QCOMPARE(QSet<QString>(withLines.lines.cbegin(), withLines.lines.cend()),
                 (QSet<QString>{"first", QStringLiteral("x\uFFFD"), "y", "warn"}));

        // No callback is given this time: collecting must work without one.
        const ProcessRunner::Output quiet = await(ProcessRunner::run(program, {}, true));
        QCOMPARE(quiet.stdout, bytes);
        QCOMPARE(quiet.stderr, QStringLiteral("warn\n"));
    }

    // Standard output counts towards the limit when it is collected, error output even when
    // collecting is off, hence the different flags. With exec, `yes` takes the place of the shell
    // and gets the signal itself.
    void outputLimitStopsATalkativeTool_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("collect");
        QTest::newRow("standard output") << "exec yes 0123456789" << true;
        QTest::newRow("error output") << "exec yes 0123456789 >&2" << false;
    }

    void outputLimitStopsATalkativeTool()
    {
        QFETCH(QString, command);
        QFETCH(bool, collect);
        constexpr qint64 limit = 100'000;
        const QString program = tool().shell(command).write();
        QElapsedTimer clock;
        clock.start();
        const ProcessRunner::Output output =
            await(ProcessRunner::run(program, {}, collect, {}, CancellationToken::none(), limit));
        // `yes` never ends by itself: the run ending at all is the stop.
        QVERIFY2(clock.elapsed() < 60000, "the tool was not stopped");
        QVERIFY(output.outputLimitReached);
        // The runner stops the tool with an interrupt, and the status of a signalled tool is the
        // signal's number.
        QCOMPARE(output.status, int(SIGINT));
        const qint64 kept = collect ? output.stdout.size() : output.stderr.size();
        // Cut to the byte: a line is 11 bytes, so 100000 holds 9090 whole lines and the 10 digits
        // of the next without its LF. The error output is counted in characters, which equals
        // bytes for this ASCII text.
        QCOMPARE(kept, limit);
        QVERIFY((collect ? output.stdout : output.stderr.toUtf8()).startsWith("0123456789\n0123456789\n"));
    }

    void outputWithinTheLimitIsWhole()
    {
        const QString program = tool().out("12345").err("abc").write();
        // Five bytes at a limit of 5 are still within it. The two streams are counted apart:
        // together they have 8 bytes, yet neither is cut.
        const ProcessRunner::Output exact = await(ProcessRunner::run(program, {}, true, {}, CancellationToken::none(), 5));
        QVERIFY(!exact.outputLimitReached);
        QCOMPARE(exact.stdout, QByteArray("12345"));
        QCOMPARE(exact.stderr, QStringLiteral("abc"));
        QCOMPARE(exact.status, 0);
        // Output that is not collected does not count.
        const QString quiet = tool(QStringLiteral("quiet")).out("1234567890").write();
        QVERIFY(!await(ProcessRunner::run(quiet, {}, false, {}, CancellationToken::none(), 5)).outputLimitReached);
    }

    void environmentOfTheTool_data()
    {
        QTest::addColumn<bool>("hasPath");
        QTest::addColumn<QByteArray>("inheritedPath");
        QTest::addColumn<QString>("childPath");
        QTest::newRow("inherited PATH appended whole")
            << true << QByteArray("/custom/bin:/usr/bin") << fixedSearchPath + "/custom/bin:/usr/bin";
        QTest::newRow("no PATH") << false << QByteArray() << fixedSearchPath;
    }

    void environmentOfTheTool()
    {
        QFETCH(bool, hasPath);
        QFETCH(QByteArray, inheritedPath);
        QFETCH(QString, childPath);

        const QByteArray savedPath = qgetenv("PATH");
        // The variables belong to the test process itself, and a failing check returns early, so a
        // guard undoes the changes on every way out.
        const auto restore = qScopeGuard([&] {
            qputenv("PATH", savedPath);
            qunsetenv("LC_ALL");
            qunsetenv("PYTHONUNBUFFERED");
            qunsetenv("MIVELO_TEST_MARK");
        });
        if (hasPath)
            qputenv("PATH", inheritedPath);
        else
            qunsetenv("PATH");
        // Set to values other than the expected ones, so that C.UTF-8 and 1 in the tool's output
        // prove that the runner overrides what it inherits. The mark shows that other variables
        // pass through.
        qputenv("LC_ALL", "fr_FR.UTF-8");
        qputenv("PYTHONUNBUFFERED", "0");
        qputenv("MIVELO_TEST_MARK", "kept");

        // Besides the variables, the script reports what its standard input is, through Linux's
        // /proc, and its working directory. `pwd -P` resolves symbolic links, which is why the
        // expected value is a canonical path.
        const QString program =
            tool()
                .shell(QStringLiteral("printf 'PATH=%s\\n' \"$PATH\""))
                .shell(QStringLiteral("printf 'LC_ALL=%s\\n' \"$LC_ALL\""))
                .shell(QStringLiteral("printf 'PYTHONUNBUFFERED=%s\\n' \"$PYTHONUNBUFFERED\""))
                .shell(QStringLiteral("printf 'MARK=%s\\n' \"$MIVELO_TEST_MARK\""))
                .shell(QStringLiteral("printf 'STDIN=%s\\n' \"$(readlink /proc/$$/fd/0)\""))
                .shell(QStringLiteral("printf 'PWD=%s\\n' \"$(pwd -P)\""))
                .write();
        const Result result = run(program, {}, true);
        QCOMPARE(result.output.status, 0);
        QCOMPARE(result.lines,
                 (QStringList{"PATH=" + childPath, "LC_ALL=C.UTF-8", "PYTHONUNBUFFERED=1", "MARK=kept",
                              "STDIN=/dev/null", "PWD=" + QDir::current().canonicalPath()}));
    }

    // A run may leave variables of our environment out of its tool's; the
    // others stay, and so do the ones every tool is given.
    void variablesLeftOutOfTheEnvironment()
    {
        const auto restore = qScopeGuard([] {
            qunsetenv("no_proxy");
            qunsetenv("MIVELO_TEST_MARK");
        });
        qputenv("no_proxy", "*");
        qputenv("MIVELO_TEST_MARK", "kept");
        const QString program = tool()
                                    .shell(QStringLiteral("printf 'no_proxy=%s\\n' \"${no_proxy-unset}\""))
                                    .shell(QStringLiteral("printf 'MARK=%s\\n' \"${MIVELO_TEST_MARK-unset}\""))
                                    .shell(QStringLiteral("printf 'LC_ALL=%s\\n' \"${LC_ALL-unset}\""))
                                    .write();
        // LC_ALL is on the list although the runner sets it itself: the list wins, and the tool
        // sees it unset. The script's "${name-unset}" prints "unset" for a missing variable but
        // not for an empty one. The limit of 0 cuts nothing here.
        const ProcessRunner::Output output = await(ProcessRunner::run(
            program, {}, true, {}, CancellationToken::none(), 0, {QStringLiteral("no_proxy"), QStringLiteral("LC_ALL")}));
        QCOMPARE(output.status, 0);
        QCOMPARE(output.stdoutText(), QStringLiteral("no_proxy=unset\nMARK=kept\nLC_ALL=unset\n"));
        // Without the list, the tool has our variables.
        const ProcessRunner::Output whole = await(ProcessRunner::run(program, {}, true));
        QCOMPARE(whole.stdoutText(), QStringLiteral("no_proxy=*\nMARK=kept\nLC_ALL=C.UTF-8\n"));
    }

    // The arguments hold quotes, a variable, a wildcard, a command substitution and an empty
    // string. Any shell between runner and tool would expand, split or drop some of them.
    void argumentsReachTheToolAsTheyAre()
    {
        const QString record = path("arguments");
        const QString program = tool().recordArguments(record).write();
        const QStringList arguments{"two words", "it's", "\"quoted\"", "$HOME", "a;b && c", "*", "", "`id`",
                                    "\\n", QStringLiteral("città")};
        const Result result = run(program, arguments);
        QCOMPARE(result.output.status, 0);
        QCOMPARE(FakeTool::recordedArguments(record), arguments);
    }

    // One number serves for both kinds of ending: the exit code of a tool that exits, or the
    // signal's number for one that is killed. `$$` is the script's own process, so it kills
    // itself.
    void statusOfTheRun_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<int>("status");
        QTest::newRow("success") << "exit 0" << 0;
        QTest::newRow("failure") << "exit 3" << 3;
        QTest::newRow("failure 255") << "exit 255" << 255;
        QTest::newRow("killed by a signal") << "kill -KILL $$" << int(SIGKILL);
    }

    void statusOfTheRun()
    {
        QFETCH(QString, ending);
        QFETCH(int, status);
        const QString program = tool().err("ERROR: boom\n").shell(ending).write();
        const Result result = run(program);
        QCOMPARE(result.output.status, status);
        QCOMPARE(result.output.stderr, QStringLiteral("ERROR: boom\n"));
    }

    // The rows name a kind instead of a path, because the test's directory does not exist yet when
    // they are made; the test turns the kind into a file.
    void programThatCannotStart_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("description"); // %1: the file's name
        QTest::newRow("missing") << "missing" << "Impossibile avviare «%1»: il file non esiste.";
        QTest::newRow("not executable") << "plain file" << "Impossibile avviare «%1»: il file non è eseguibile.";
        QTest::newRow("folder") << "folder" << "Impossibile avviare «%1»: è una cartella, non un programma.";
        QTest::newRow("not a program") << "empty executable"
                                       << "Impossibile avviare «%1»: il sistema non è riuscito a eseguirlo.";
    }

    void programThatCannotStart()
    {
        QFETCH(QString, kind);
        QFETCH(QString, description);
        // Nothing is created under this name, which makes it the "missing" case as it stands.
        QString program = path("nothing-here");
        if (kind == QLatin1String("plain file")) {
            program = path("plain");
            QFile file(program);
            // A valid script that lacks the permission to execute, so the permission is the one
            // reason for the failure.
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\necho hi\n");
        } else if (kind == QLatin1String("empty executable")) {
            program = path("empty");
            QFile file(program);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The literal is split because E is a hex digit: written in one piece, the escape
            // would read on as \x7fE. The file is executable but no program the system can load,
            // so the failure comes from the attempt to run it.
            file.write("\x7f" "ELF not really");
            QVERIFY(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
        } else if (kind == QLatin1String("folder")) {
            program = m_dir->path();
        }
        LineLog log;
        // The failure reaches the caller as an exception from the awaited run, not as a status in
        // an Output.
        try {
            await(start(program, log));
            QFAIL("the run should have failed");
        } catch (const ProcessRunner::StartError &error) {
            // The user reads Italian; the system's own words stay for the log.
            QCOMPARE(error.description(), description.arg(QFileInfo(program).fileName()));
            QVERIFY(!error.systemMessage().isEmpty());
            QCOMPARE(error.program(), program);
        }
        QVERIFY(log.lines.isEmpty());
    }

    // A cancel before the start throws CancellationError and no tool is started. That differs from
    // a cancel during a run, which ends normally with an Output whose status is the signal.
    void cancelledBeforeTheStart()
    {
        const QString marker = path("ran");
        const QString program = tool().shell(QStringLiteral("touch %1").arg(FakeTool::quote(marker))).out("hi\n").write();
        CancellationToken token;
        token.cancel();
        LineLog log;
        QVERIFY_THROWS_EXCEPTION(CancellationError, await(start(program, log, token)));
        QTest::qWait(200); // time enough for a started tool to leave its mark
        QVERIFY(!QFile::exists(marker));
        QVERIFY(log.lines.isEmpty());

        // The same tool, not cancelled, does leave it.
        run(program);
        QVERIFY(QFile::exists(marker));
    }

    void cancelInterruptsTheToolAtOnce()
    {
        // A terminate would come too late to end this run in time.
        ProcessRunner::setTerminateDelay(10s);
        LineLog log;
        // With exec, the sleep takes the script's process, so the interrupt ends it directly. The
        // bound of 3 s lies well below both the 10 s delay and the 30 s of sleep.
        const CancelledRun run = runCancelledWhenReady(tool().out("ready\n").shell("exec sleep 30").write(), log);
        QCOMPARE(run.output.status, int(SIGINT));
        QVERIFY2(run.sinceCancel < 3000, qPrintable(QString::number(run.sinceCancel)));
    }

    void cancelFromAnotherThreadInterruptsTheTool()
    {
        // As above, the long delay rules out the terminate as the cause of the end. The line check
        // at the end makes sure that the foreign thread cancels but does not deliver lines.
        ProcessRunner::setTerminateDelay(10s);
        LineLog log;
        const CancelledRun run =
            runCancelledWhenReady(tool().out("ready\n").shell("exec sleep 30").write(), log, true);
        QCOMPARE(run.output.status, int(SIGINT));
        QVERIFY(!log.onOtherThread);
    }

    void toolIgnoringTheInterruptIsTerminatedTwoSecondsLater()
    {
        // Holds because cleanup restores the default after tests that change it.
        QCOMPARE(ProcessRunner::terminateDelay(), 2000ms);
        // Notes the interrupt and goes on until it is terminated.
        const QString program = tool()
                                    .shell("trap 'echo interrupted' INT")
                                    .out("ready\n")
                                    .shell("while :; do sleep 0.05; done")
                                    .write();
        LineLog log;
        const CancelledRun run = runCancelledWhenReady(program, log);
        QCOMPARE(run.output.status, int(SIGTERM));
        QCOMPARE(log.lines, (QStringList{"ready", "interrupted"}));
        QVERIFY2(log.arrivedAt.value("interrupted") - run.cancelledAt < 1000, "the interrupt came late");
        // 1900 is 2000 less the 5 % a timer may fire early; the upper bound leaves room for a slow
        // machine.
        QVERIFY2(run.sinceCancel >= 1900 && run.sinceCancel < 4000, qPrintable(QString::number(run.sinceCancel)));
    }

    void terminateDelayCanBeShortened()
    {
        ProcessRunner::setTerminateDelay(200ms);
        LineLog log;
        const CancelledRun run =
            runCancelledWhenReady(tool().ignoreInterrupt().out("ready\n").shell("exec sleep 30").write(), log);
        QCOMPARE(run.output.status, int(SIGTERM));
        QVERIFY2(run.sinceCancel >= 150 && run.sinceCancel < 1500, qPrintable(QString::number(run.sinceCancel)));
    }

    // In the second row the empty trap makes the shell ignore the signals, and exec passes that on
    // to sleep. An end by interrupt, terminate or hangup is then ruled out.
    void aToolEndsWithItsApplication_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::newRow("tool") << QString();
        QTest::newRow("tool that ignores interrupt and terminate") << QStringLiteral("trap '' INT TERM HUP");
    }

    void aToolEndsWithItsApplication()
    {
        QFETCH(QString, setup);
        // Tells its process identifier, then sleeps as that process.
        FakeTool script = tool();
        if (!setup.isEmpty())
            script.shell(setup);
        const QString program = script.shell(QStringLiteral("echo $$")).shell(QStringLiteral("exec sleep 30")).write();

        QProcess application;
        // The application is this very test program; its argument makes it act as the child that
        // runs the tool.
        application.setProgram(QCoreApplication::applicationFilePath());
        application.setArguments({QString::fromLatin1(runToolArgument), program});
        application.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        application.start();
        QVERIFY(application.waitForStarted());
        // The first line is the tool's process id, which exec leaves unchanged for the sleep.
        // Checking that it runs before the kill gives the later check its meaning.
        QVERIFY(application.waitForReadyRead(20000));
        const qint64 pid = application.readLine().trimmed().toLongLong();
        QVERIFY(TestSupport::isProcessRunning(pid));

        application.kill(); // SIGKILL: nothing of the application runs any more
        QVERIFY(application.waitForFinished());
        // Five seconds are far less than the 30 s of sleep, so the tool cannot pass by simply
        // finishing.
        QTRY_VERIFY_WITH_TIMEOUT(!TestSupport::isProcessRunning(pid), 5000);
    }

    void terminateAllWithoutChildrenReturnsAtOnce()
    {
        // A run that has ended is no child to wait for.
        run(tool().out("done\n").write());
        QElapsedTimer clock;
        clock.start();
        ProcessRunner::terminateAll(60.0);
        // Far from the grace it would have waited out.
        QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
    }

    // The script's sleep runs in the background because a shell leaves `wait` at once for a trap,
    // but would finish a foreground command first. Its streams go to /dev/null so that it does not
    // hold the tool's output open. The pid is stored before "ready" is printed, so the trap always
    // has it.
    void terminateAllReturnsSoonAfterTheChildrenExit()
    {
        // Each child ends 0.3 s after its interrupt, with status 5.
        const QString program = tool()
                                    .shell("trap 'kill $pid 2>/dev/null; sleep 0.3; exit 5' INT")
                                    .shell("sleep 30 </dev/null >/dev/null 2>&1 & pid=$!")
                                    .shell("echo \"ready $$\"")
                                    .shell("wait $pid")
                                    .write();
        LineLog first;
        LineLog second;
        // Both runs are under way together, and are awaited only after terminateAll has returned.
        auto firstRun = start(program, first);
        auto secondRun = start(program, second);
        // The process id each child gives with its "ready".
        const auto readyChild = [](const LineLog &log) -> qint64 {
            // Gives 0 until the line is there, which the wait below takes as not ready. From
            // "ready 4242" it cuts the six characters before the number.
            for (const QString &line : log.lines) {
                if (line.startsWith(QLatin1String("ready ")))
                    return line.mid(6).toLongLong();
            }
            return 0;
        };
        QTRY_VERIFY(readyChild(first) > 0 && readyChild(second) > 0);

        QElapsedTimer clock;
        clock.start();
        ProcessRunner::terminateAll(60.0);
        const qint64 elapsed = clock.elapsed();
        // It waited for the children to end, and returned long before the
        // grace ran out.
        QVERIFY(!TestSupport::isProcessRunning(readyChild(first)));
        QVERIFY(!TestSupport::isProcessRunning(readyChild(second)));
        QVERIFY2(elapsed < 30000, qPrintable(QString::number(elapsed)));
        // Neither was terminated.
        QCOMPARE(await(std::move(firstRun)).status, 5);
        QCOMPARE(await(std::move(secondRun)).status, 5);
    }

    // Two tools ignore the interrupt and one does not, so the statuses show the order: an
    // interrupt for all, then a terminate for those still running when the grace is over.
    void terminateAllTerminatesTheRestAtTheDeadline()
    {
        const QString stubborn = tool("stubborn").ignoreInterrupt().out("ready\n").shell("exec sleep 30").write();
        const QString willing = tool("willing").out("ready\n").shell("exec sleep 30").write();
        LineLog first;
        LineLog second;
        LineLog third;
        auto firstRun = start(stubborn, first);
        auto secondRun = start(stubborn, second);
        auto willingRun = start(willing, third);
        // Waiting for all three matters: an interrupt sent before a stubborn tool has begun to
        // ignore it would end that tool and give the wrong status.
        QTRY_VERIFY(first.lines.contains("ready") && second.lines.contains("ready") && third.lines.contains("ready"));

        QElapsedTimer clock;
        clock.start();
        // The grace is given in seconds, so this is 400 ms; 5 % early would be 380, and the check
        // below allows 350.
        ProcessRunner::terminateAll(0.4);
        const qint64 elapsed = clock.elapsed();
        // It waited out the grace (a timer may fire up to 5 % early); the
        // stubborn ones ending by SIGTERM shows it did not wait for their 30 s.
        QVERIFY2(elapsed >= 350, qPrintable(QString::number(elapsed)));
        QCOMPARE(await(std::move(firstRun)).status, int(SIGTERM));
        QCOMPARE(await(std::move(secondRun)).status, int(SIGTERM));
        QCOMPARE(await(std::move(willingRun)).status, int(SIGINT));
    }
};

// The test's own executable is the killed application when started with
// its argument; otherwise it runs the tests as usual.
MIVELO_TEST_MAIN_WITH_CHILD(TestProcessRunner, runToolArgument, runTool)
#include "tst_ProcessRunner.moc"
