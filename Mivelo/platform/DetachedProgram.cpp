#include "platform/DetachedProgram.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <utility>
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

namespace {

// The program's name and arguments as execv() takes them, made before any
// fork: after it the child only calls what is safe there.
struct ArgumentVector
{
    std::vector<QByteArray> texts;
    std::vector<char *> pointers;

    ArgumentVector(const QString &program, const QStringList &arguments)
    {
        texts.push_back(QFile::encodeName(program));
        for (const QString &argument : arguments)
            texts.push_back(argument.toLocal8Bit());
        for (QByteArray &text : texts)
            pointers.push_back(text.data());
        pointers.push_back(nullptr);
    }
};

// In a child after fork: no input, no output, the error output on
// `errors`, the broken-pipe signal ignored (its reader may go before it
// does), then the program. Never returns.
[[noreturn]] void execWithErrorsTo(int errors, ArgumentVector &argv)
{
    ::signal(SIGPIPE, SIG_IGN);
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
    }
    ::dup2(errors, STDERR_FILENO);
    ::execv(argv.pointers.front(), argv.pointers.data());
    ::_exit(127);
}

// Appends what can be read from the descriptor now, keeping the last
// errorBytes. False once the writing end is closed everywhere.
bool drainErrors(int descriptor, QByteArray &errors)
{
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        if (count > 0) {
            errors.append(buffer, count);
            if (errors.size() > errorBytes)
                errors.remove(0, errors.size() - errorBytes);
            continue;
        }
        if (count == 0)
            return false;
        return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK;
    }
}

} // namespace

std::optional<int> startAndWait(const QString &program, const QStringList &arguments,
                                std::chrono::milliseconds wait, QByteArray &errors)
{
    errors.clear();
    if (program.isEmpty())
        return -1;
    ArgumentVector argv(program, arguments);
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return -1;
    // Only this end waits for nothing: the program's writes wait for room.
    ::fcntl(pipe[0], F_SETFL, ::fcntl(pipe[0], F_GETFL) | O_NONBLOCK);

    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipe[0]);
        ::close(pipe[1]);
        return -1;
    }
    if (child == 0) {
        // A session of its own, as start() gives.
        ::setsid();
        execWithErrorsTo(pipe[1], argv);
    }
    ::close(pipe[1]);
    const QDeadlineTimer deadline(wait);
    std::optional<int> result;
    for (;;) {
        drainErrors(pipe[0], errors);
        int status = 0;
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child) {
            drainErrors(pipe[0], errors);
            result = WIFEXITED(status) && WEXITSTATUS(status) != 127 ? WEXITSTATUS(status) : -1;
            break;
        }
        if (ended < 0 && errno != EINTR) {
            result = -1;
            break;
        }
        if (deadline.hasExpired())
            break;
        QThread::msleep(20);
    }
    ::close(pipe[0]);
    return result;
}

std::optional<ErrorReader> ErrorReader::start(const QString &program, const QStringList &arguments)
{
    if (program.isEmpty())
        return std::nullopt;
    ArgumentVector argv(program, arguments);
    int errors[2];
    int report[2];
    if (::pipe2(errors, O_CLOEXEC) != 0)
        return std::nullopt;
    if (::pipe2(report, O_CLOEXEC) != 0) {
        ::close(errors[0]);
        ::close(errors[1]);
        return std::nullopt;
    }
    // Detached as start() does it: a child that starts the program in a
    // session of its own and ends at once, telling the program's id.
    const pid_t middle = ::fork();
    if (middle == 0) {
        ::setsid();
        const pid_t started = ::fork();
        if (started == 0)
            execWithErrorsTo(errors[1], argv);
        const qint64 id = started;
        const ssize_t written = ::write(report[1], &id, sizeof id);
        ::_exit(written == ssize_t(sizeof id) ? 0 : 1);
    }
    ::close(errors[1]);
    ::close(report[1]);
    qint64 id = -1;
    if (middle > 0) {
        int status = 0;
        while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
        }
        ssize_t count = 0;
        do {
            count = ::read(report[0], &id, sizeof id);
        } while (count < 0 && errno == EINTR);
        if (count != ssize_t(sizeof id))
            id = -1;
    }
    ::close(report[0]);
    if (id <= 0) {
        ::close(errors[0]);
        return std::nullopt;
    }
    ::fcntl(errors[0], F_SETFL, ::fcntl(errors[0], F_GETFL) | O_NONBLOCK);
    return ErrorReader(id, errors[0]);
}

ErrorReader::ErrorReader(ErrorReader &&other) noexcept
    : m_id(other.m_id)
    , m_descriptor(std::exchange(other.m_descriptor, -1))
    , m_errors(std::move(other.m_errors))
{
}

ErrorReader::~ErrorReader()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

const QByteArray &ErrorReader::errors()
{
    if (m_descriptor >= 0 && !drainErrors(m_descriptor, m_errors)) {
        ::close(m_descriptor);
        m_descriptor = -1;
    }
    return m_errors;
}

QString lastLine(const QByteArray &errors)
{
    const QStringList lines = QString::fromLocal8Bit(errors).split(u'\n');
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        const QString trimmed = line->trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return QString();
}

} // namespace DetachedProgram
