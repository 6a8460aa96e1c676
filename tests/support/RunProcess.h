#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace TestSupport {

// The outcome of one program run by runProcess().
struct ProcessResult
{
    bool started = false;
    bool timedOut = false;
    QProcess::ExitStatus exitStatus = QProcess::NormalExit;
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;

    // Started, finished in time and exited with status 0.
    bool succeeded() const { return started && !timedOut && exitStatus == QProcess::NormalExit && exitCode == 0; }
};

// Runs a program (curl, ffprobe, yt-dlp...) to its end while the calling
// thread's event loop keeps running, so a TestHttpServer on this thread
// serves the program meanwhile. Never use QProcess::waitForFinished() against
// a TestHttpServer of the same thread: it blocks the loop the server needs.
// A program still running after timeoutMs is killed (timedOut is set).
//
//   const ProcessResult curl = runProcess("curl", {"-sS", server.urlText("/a")});
//   QVERIFY2(curl.succeeded(), curl.standardError.constData());
ProcessResult runProcess(const QString &program, const QStringList &arguments, int timeoutMs = 60000,
                         const QString &workingDirectory = {});

// Whether the process `pid` still runs: it exists and is no zombie (one that
// has ended but that no one has collected yet counts as ended).
bool isProcessRunning(qint64 pid);

// Ends the process `pid` (SIGKILL) when it still runs, and waits up to ten
// seconds until it no longer does. For a guard that ends what a test
// started, also when the test fails: a process the test did not start as
// its own QProcess child (a detached program) outlives the test otherwise.
void endProcess(qint64 pid);

} // namespace TestSupport
