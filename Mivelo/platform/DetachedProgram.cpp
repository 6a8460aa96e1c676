#include "platform/DetachedProgram.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace DetachedProgram {

bool start(const QString &program, const QStringList &arguments)
{
    return startWithId(program, arguments).has_value();
}

std::optional<qint64> startWithId(const QString &program, const QStringList &arguments)
{
    if (program.isEmpty())
        return std::nullopt;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    qint64 id = 0;
    if (!process.startDetached(&id))
        return std::nullopt;
    return id;
}

std::optional<int> startAndWait(const QString &program, const QStringList &arguments,
                                std::chrono::milliseconds wait)
{
    if (program.isEmpty())
        return -1;
    // Everything the child needs is made before it exists: after fork it
    // only calls what is safe there.
    std::vector<QByteArray> texts;
    texts.push_back(QFile::encodeName(program));
    for (const QString &argument : arguments)
        texts.push_back(argument.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        // A session of its own, as start() gives; no input, no output.
        ::setsid();
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, STDIN_FILENO);
            ::dup2(null, STDOUT_FILENO);
        }
        ::execv(argv.front(), argv.data());
        ::_exit(127);
    }
    const QDeadlineTimer deadline(wait);
    for (;;) {
        int status = 0;
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child)
            return WIFEXITED(status) && WEXITSTATUS(status) != 127 ? WEXITSTATUS(status) : -1;
        if (ended < 0 && errno != EINTR)
            return -1;
        if (deadline.hasExpired())
            return std::nullopt;
        QThread::msleep(20);
    }
}

} // namespace DetachedProgram
