/*
 * Runs programs to their end, and checks or ends processes by pid. runProcess() waits in a local
 * event loop that the program's end, a failed start or the timeout quits, then collects the
 * outcome. endProcess() asks isProcessRunning(), which reads /proc, before it kills and while it
 * polls afterwards.
 */
#include "support/RunProcess.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <csignal>

namespace TestSupport {

ProcessResult runProcess(const QString &program, const QStringList &arguments, int timeoutMs,
                         const QString &workingDirectory)
{
    ProcessResult result;
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);

    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // A program that fails to start never emits finished, so this error has to quit the loop
    // itself.
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            loop.quit();
    });
    QObject::connect(&timeout, &QTimer::timeout, &loop, [&] {
        result.timedOut = true;
        loop.quit();
    });

    process.start(program, arguments);
    timeout.start(timeoutMs);
    // If start() fails at once, quit() has already run on a loop not yet running and had no
    // effect; exec() would then wait for the timeout.
    if (process.state() != QProcess::NotRunning || process.error() != QProcess::FailedToStart)
        loop.exec();

    if (process.error() == QProcess::FailedToStart) {
        result.standardError = process.errorString().toUtf8();
        return result;
    }
    result.started = true;
    if (result.timedOut) {
        process.kill();
        process.waitForFinished(5000);
    }
    result.exitStatus = process.exitStatus();
    result.exitCode = process.exitCode();
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    return result;
}

bool isProcessRunning(qint64 pid)
{
    // Also keeps endProcess() from handing kill() 0 or a negative pid, which would signal more
    // than one process.
    if (pid <= 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    // "pid (name) state …": the name may hold spaces and parentheses.
    const QByteArray line = stat.readAll();
    const qsizetype nameEnd = line.lastIndexOf(')');
    if (nameEnd < 0 || nameEnd + 2 >= line.size())
        return false;
    // In "7 (a b) S 1" the last ')' is at 6, so the state is at 8.
    const char state = line.at(nameEnd + 2);
    return state != 'Z' && state != 'X';
}

void endProcess(qint64 pid)
{
    if (!isProcessRunning(pid))
        return;
    ::kill(pid_t(pid), SIGKILL);
    QDeadlineTimer deadline(10'000);
    while (isProcessRunning(pid) && !deadline.hasExpired())
        QThread::msleep(10);
}

} // namespace TestSupport
