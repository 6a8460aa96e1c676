/*
 * Restarts the program in two halves that run in different processes. The old process asks to quit
 * and, once that is agreed, starts its successor with its own process identifier on the command
 * line. The successor reads that identifier back and polls until the process is gone. Both halves
 * share the option's name, so writing, reading and stripping it must stay in step.
 */
#include "app/shell/Relaunch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QProcess>
#include <QThread>

#include <cerrno>
#include <csignal>

namespace {

// The event is sent, not posted, so its handlers have run when the call returns. An event starts
// out accepted; a handler refuses by ignoring it.
bool sendQuitEvent()
{
    QCoreApplication *application = QCoreApplication::instance();
    if (!application)
        return false;
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(application, &quit);
    return quit.isAccepted();
}

} // namespace

Relaunch::Relaunch(QObject *parent) : QObject(parent)
{
}

Relaunch::Relaunch(Configuration configuration, QObject *parent) : QObject(parent)
{
    setConfiguration(std::move(configuration));
}

Relaunch &Relaunch::shared()
{
    static Relaunch relaunch;
    return relaunch;
}

void Relaunch::setConfiguration(Configuration configuration)
{
    m_configuration = std::move(configuration);
}

QStringList Relaunch::relaunchArguments() const
{
    const qint64 pid = m_configuration.pid > 0 ? m_configuration.pid : QCoreApplication::applicationPid();
    return {QString::fromLatin1(relaunchAfterOption), QString::number(pid)};
}

bool Relaunch::relaunchApp()
{
    // Quitting is settled before anything is started: a successor started earlier would wait for a
    // process whose user chose to stay.
    const bool quitting = m_configuration.requestQuit ? m_configuration.requestQuit() : sendQuitEvent();
    if (!quitting)
        return false;
    const QString executable = m_configuration.executable.isEmpty() ? QCoreApplication::applicationFilePath()
                                                                    : m_configuration.executable;
    qint64 pid = 0;
    // The quit was already agreed above, so a false from here does not mean that the application
    // stays open.
    if (!QProcess::startDetached(executable, relaunchArguments(), QString(), &pid)) {
        qWarning("Mivelo could not be started again; it has to be reopened by hand.");
        return false;
    }
    emit started(pid);
    return true;
}

bool Relaunch::isRunning(qint64 pid)
{
    // For kill(), zero and negative numbers mean process groups, not one process.
    if (pid <= 0)
        return false;
    // Signal 0 delivers nothing and just checks the target. EPERM means that the process exists
    // but may not be signalled by this user.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

bool Relaunch::waitForPredecessor(const QStringList &arguments, std::chrono::milliseconds interval, int polls)
{
    const qsizetype at = arguments.indexOf(QString::fromLatin1(relaunchAfterOption));
    if (at < 0 || at + 1 >= arguments.size())
        return true;
    bool ok = false;
    const qint64 pid = arguments.at(at + 1).toLongLong(&ok);
    // Waiting for its own identifier would use up every poll, so that counts as nothing to wait
    // for, like a malformed number.
    if (!ok || pid <= 0 || pid == QCoreApplication::applicationPid())
        return true;
    for (int poll = 0; poll < polls; ++poll) {
        if (!isRunning(pid))
            return true;
        QThread::msleep(static_cast<unsigned long>(interval.count()));
    }
    // One last look, for a process that ended during the final sleep.
    return !isRunning(pid);
}

QStringList Relaunch::withoutRelaunchArguments(const QStringList &arguments)
{
    QStringList result;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String(relaunchAfterOption)) {
            // Skips the identifier as well; when the option comes last, this just ends the loop.
            ++i;
            continue;
        }
        result.append(arguments.at(i));
    }
    return result;
}
