#include "base/ProcessRunner.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <coroutine>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::atomic<qint64> terminateDelayMs{ProcessRunner::defaultTerminateDelay.count()};

// The size asked for the pipes of standard output and standard error (the
// system's default is 64 KiB; 1 MiB is what an unprivileged process may
// ask). A tool that writes fast then writes ahead while its lines are cut,
// and every wake-up of the reader takes more at once.
constexpr int pipeBytes = 1 << 20;

// Searched before the inherited PATH, in this order: tools installed by hand
// or with Homebrew (also its Linux prefix) come before the system's.
const char *const searchPathFolders[] = {
    "/opt/homebrew/bin", "/home/linuxbrew/.linuxbrew/bin", "/usr/local/bin", "/usr/bin", "/bin", "/usr/sbin", "/sbin",
};

// A copy of our own environment with the three variables every tool gets.
QProcessEnvironment toolEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QStringList path;
    for (const char *folder : searchPathFolders)
        path << QString::fromLatin1(folder);
    // Appended whole, also where it repeats the folders above; without a
    // PATH of our own the value ends with ":".
    path << environment.value(QStringLiteral("PATH"));
    environment.insert(QStringLiteral("PATH"), path.join(QLatin1Char(':')));
    environment.insert(QStringLiteral("PYTHONUNBUFFERED"), QStringLiteral("1"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    return environment;
}

// Whether the child `pid` has ended. A child that has ended but that its
// QProcess has not collected yet counts as ended; the test leaves it to be
// collected.
bool hasEnded(qint64 pid)
{
    siginfo_t info;
    for (;;) {
        std::memset(&info, 0, sizeof info);
        if (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0)
            return info.si_pid != 0;
        if (errno != EINTR)
            return true; // no such child any more: collected already
    }
}

// The children that are running, for terminateAll. Runs may be started on
// any thread, so the table sits behind a mutex.
struct RunningChildren
{
    QMutex lock;
    QHash<const void *, qint64> processes; // run → process id
};

RunningChildren &runningChildren()
{
    static RunningChildren *const instance = new RunningChildren; // lives as long as the process
    return *instance;
}

// The first line end (CR or LF) in [from, end), or end. Sixteen bytes are
// tested at once; tool output is mostly lines of a few dozen bytes, for
// which a call of memchr per byte value costs more than the search.
const char *findLineEnd(const char *from, const char *end)
{
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    while (end - from >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
        const unsigned hits = unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr))));
        if (hits)
            return from + __builtin_ctz(hits);
        from += 16;
    }
#endif
    for (; from < end; ++from) {
        if (*from == '\n' || *from == '\r')
            return from;
    }
    return end;
}

// Cuts one output stream into lines at CR and LF. Empty lines are dropped,
// lines are not trimmed, and only the unfinished last line is kept between
// chunks. Bytes are decoded line by line, so a character split over two
// chunks is decoded whole.
class LineCutter
{
public:
    template<typename Deliver>
    void append(QByteArrayView chunk, Deliver &&deliver)
    {
        const char *position = chunk.constData();
        const char *const end = position + chunk.size();
        const char *lineEnd = findLineEnd(position, end);
        if (lineEnd == end) {
            m_pending.append(chunk);
            return;
        }
        if (!m_pending.isEmpty()) {
            m_pending.append(position, lineEnd - position);
            deliver(decode(m_pending.constData(), m_pending.size()));
            m_pending.truncate(0);
        } else if (lineEnd > position) {
            deliver(decode(position, lineEnd - position));
        }
        position = lineEnd + 1;
        while (position < end) {
            lineEnd = findLineEnd(position, end);
            if (lineEnd == end)
                break;
            if (lineEnd > position)
                deliver(decode(position, lineEnd - position));
            position = lineEnd + 1;
        }
        m_pending.append(position, end - position);
    }

    // The unfinished last line (empty when there is none); nothing stays
    // pending.
    QString takePending()
    {
        QString text = m_pending.isEmpty() ? QString() : QString(decode(m_pending.constData(), m_pending.size()));
        m_pending.clear();
        return text;
    }

private:
    // Lossy UTF-8 (every invalid sequence becomes U+FFFD) into one reused
    // string, so a line costs no allocation unless the callback keeps a copy
    // of the previous one.
    const QString &decode(const char *data, qsizetype size)
    {
        if (m_line.size() != size)
            m_line.resize(size);
        // Plain ASCII, the usual case, is widened in place (a loop without
        // early exit, which the compiler vectorises); any other byte hands
        // the line to the decoder.
        char16_t *out = reinterpret_cast<char16_t *>(m_line.data());
        uchar seen = 0;
        for (qsizetype i = 0; i < size; ++i) {
            const uchar byte = uchar(data[i]);
            out[i] = byte;
            seen |= byte;
        }
        if (seen & 0x80) {
            const QChar *stop = m_decoder.appendToBuffer(m_line.data(), QByteArrayView(data, size));
            m_line.truncate(stop - m_line.constData());
        }
        return m_line;
    }

    QByteArray m_pending;
    QString m_line;
    QStringDecoder m_decoder{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless};
};

// Lets QProcess go on the event loop of its thread, so that a run may end
// inside one of its signals and a last reference dropped on another thread
// does not delete it there.
struct LaterDeleter
{
    void operator()(QProcess *process) const
    {
        process->disconnect();
        process->deleteLater();
    }
};

// One run of a tool. Everything but onTokenCancelled() happens on the thread
// that called ProcessRunner::run.
class Run : public std::enable_shared_from_this<Run>
{
public:
    Run(bool collectStdout, ProcessRunner::LineCallback onLine, qint64 outputLimit)
        : m_process(new QProcess), m_collectStdout(collectStdout), m_onLine(std::move(onLine)),
          m_outputLimit(outputLimit)
    {
    }

    ~Run() { unregister(); }

    void prepare(const QString &executable, const QStringList &arguments, const QStringList &leftOutVariables)
    {
        QProcess *process = m_process.get();
        process->setProgram(executable);
        process->setArguments(arguments);
        QProcessEnvironment environment = toolEnvironment();
        for (const QString &name : leftOutVariables)
            environment.remove(name);
        process->setProcessEnvironment(environment);
        process->setStandardInputFile(QProcess::nullDevice());
        // Runs in the child between fork and exec, where the two pipes are
        // its standard output and error already; a refusal of the larger
        // pipes changes nothing.
        //
        // The child ends with us: when the thread that starts it ends (the
        // run's thread, which outlives the run), or the whole application
        // with it, however abruptly, the system kills the child. A child
        // whose parent died before that took hold kills itself. So no tool
        // goes on writing behind a killed Mivelo, over files the next start
        // tidies up.
        const pid_t parent = ::getpid();
        process->setChildProcessModifier([parent] {
            ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, pipeBytes);
            ::fcntl(STDERR_FILENO, F_SETPIPE_SZ, pipeBytes);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::raise(SIGKILL);
        });
        std::weak_ptr<Run> weak = weak_from_this();
        QObject::connect(process, &QProcess::readyReadStandardOutput, process, [weak] {
            if (auto run = weak.lock())
                run->read(QProcess::StandardOutput);
        });
        QObject::connect(process, &QProcess::readyReadStandardError, process, [weak] {
            if (auto run = weak.lock())
                run->read(QProcess::StandardError);
        });
        QObject::connect(process, &QProcess::finished, process, [weak](int exitCode) {
            if (auto run = weak.lock())
                run->finish(exitCode);
        });
    }

    // Starts the program; on failure returns false with the system's message.
    bool start(QString *error)
    {
        m_process->start(QIODevice::ReadOnly);
        if (!m_process->waitForStarted(-1)) {
            *error = m_process->errorString();
            return false;
        }
        {
            QMutexLocker locker(&runningChildren().lock);
            runningChildren().processes.insert(this, m_process->processId());
        }
        // A cancellation from another thread may have come while the program
        // was starting; it found nothing to stop.
        if (m_cancelled.load())
            cancel();
        return true;
    }

    // Called by the token, on any thread.
    static void onTokenCancelled(const std::weak_ptr<Run> &weak)
    {
        auto run = weak.lock();
        if (!run)
            return;
        run->m_cancelled.store(true);
        QProcess *process = run->m_process.get();
        if (QThread::currentThread() == process->thread()) {
            run->cancel();
        } else {
            QMetaObject::invokeMethod(
                process, [weak] { if (auto run = weak.lock()) run->cancel(); }, Qt::QueuedConnection);
        }
    }

    // Interrupts a running program once, and terminates it later if it is
    // still running then.
    void cancel()
    {
        m_cancelled.store(true);
        if (m_interrupted || m_process->state() != QProcess::Running)
            return;
        m_interrupted = true;
        ::kill(pid_t(m_process->processId()), SIGINT);
        QProcess *process = m_process.get();
        QTimer::singleShot(ProcessRunner::terminateDelay(), process, [process] {
            if (process->state() == QProcess::Running)
                process->terminate();
        });
    }

    // Awaited by run() until the process has ended and its output is known.
    struct EndAwaiter
    {
        Run *run;
        bool await_ready() const noexcept { return run->m_ended; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { run->m_waiter = waiter; }
        void await_resume() const noexcept {}
    };
    EndAwaiter ended() { return EndAwaiter{this}; }

    ProcessRunner::Output takeOutput() { return std::move(m_output); }

private:
    struct Channel
    {
        LineCutter lines;
        QByteArray kept;
        // What one read takes, reused: a fresh array for every chunk of a
        // fast tool costs more than cutting its lines.
        QByteArray buffer;
        bool reading = false;
    };

    // The size of a channel's read buffer.
    static constexpr qsizetype readBytes = 256 * 1024;

    void read(QProcess::ProcessChannel which)
    {
        const bool isStdout = which == QProcess::StandardOutput;
        Channel &channel = isStdout ? m_out : m_err;
        // A callback that spins an event loop may bring us back here; the
        // loop further up the stack then takes the new bytes, in order.
        if (channel.reading)
            return;
        channel.reading = true;
        const auto done = qScopeGuard([&channel] { channel.reading = false; });
        if (channel.buffer.isEmpty())
            channel.buffer.resize(readBytes);
        for (;;) {
            // Set before every read: a callback may have read the other channel.
            m_process->setReadChannel(which);
            const qint64 size = m_process->read(channel.buffer.data(), channel.buffer.size());
            if (size <= 0)
                break;
            const QByteArrayView chunk(channel.buffer.constData(), size);
            if (m_limitReached)
                continue; // stopping; the rest is dropped
            if (m_outputLimit > 0 && (!isStdout || m_collectStdout)
                && channel.kept.size() + chunk.size() > m_outputLimit) {
                const QByteArrayView allowed = chunk.first(m_outputLimit - channel.kept.size());
                channel.kept.append(allowed);
                if (m_onLine)
                    channel.lines.append(allowed, m_onLine);
                m_limitReached = true;
                cancel();
                continue;
            }
            if (!isStdout || m_collectStdout)
                channel.kept.append(chunk);
            if (m_onLine)
                channel.lines.append(chunk, m_onLine);
        }
    }

    void finish(int exitCode)
    {
        if (m_out.reading || m_err.reading) {
            // Ended while a callback ran: finish once its lines are out.
            std::weak_ptr<Run> weak = weak_from_this();
            QMetaObject::invokeMethod(
                m_process.get(), [weak, exitCode] { if (auto run = weak.lock()) run->finish(exitCode); },
                Qt::QueuedConnection);
            return;
        }
        unregister();
        read(QProcess::StandardOutput);
        read(QProcess::StandardError);
        const QString outPiece = m_out.lines.takePending();
        const QString errPiece = m_err.lines.takePending();
        if (m_onLine) {
            if (!outPiece.isEmpty())
                m_onLine(outPiece);
            if (!errPiece.isEmpty())
                m_onLine(errPiece);
        }
        // For a process ended by a signal Qt reports the signal's number.
        m_output.status = exitCode;
        m_output.outputLimitReached = m_limitReached;
        m_output.stdout = std::move(m_out.kept);
        m_output.stderr = QString::fromUtf8(m_err.kept);
        m_ended = true;
        // Resume the waiting run() from the event loop, not from inside
        // QProcess's signal.
        std::weak_ptr<Run> weak = weak_from_this();
        QMetaObject::invokeMethod(
            m_process.get(),
            [weak] {
                if (auto run = weak.lock()) {
                    if (auto waiter = std::exchange(run->m_waiter, {}))
                        waiter.resume();
                }
            },
            Qt::QueuedConnection);
    }

    void unregister()
    {
        QMutexLocker locker(&runningChildren().lock);
        runningChildren().processes.remove(this);
    }

    std::unique_ptr<QProcess, LaterDeleter> m_process;
    const bool m_collectStdout;
    const ProcessRunner::LineCallback m_onLine;
    const qint64 m_outputLimit;
    bool m_limitReached = false;
    Channel m_out;
    Channel m_err;
    std::atomic<bool> m_cancelled{false};
    bool m_interrupted = false;
    bool m_ended = false;
    std::coroutine_handle<> m_waiter;
    ProcessRunner::Output m_output;
};

} // namespace

ProcessRunner::StartError::StartError(QString program, QString systemMessage)
    : m_program(std::move(program)), m_systemMessage(std::move(systemMessage))
{
    // Why, as far as the file tells: the system's message is English.
    const QFileInfo file(m_program);
    const char *reason = QT_TRANSLATE_NOOP("ProcessRunner", "il sistema non è riuscito a eseguirlo.");
    if (!file.exists())
        reason = QT_TRANSLATE_NOOP("ProcessRunner", "il file non esiste.");
    else if (file.isDir())
        reason = QT_TRANSLATE_NOOP("ProcessRunner", "è una cartella, non un programma.");
    else if (!file.isExecutable())
        reason = QT_TRANSLATE_NOOP("ProcessRunner", "il file non è eseguibile.");
    m_description = QCoreApplication::translate("ProcessRunner", "Impossibile avviare «%1»: %2")
                        .arg(file.fileName(), QCoreApplication::translate("ProcessRunner", reason));
}

QString ProcessRunner::Output::stdoutText() const
{
    return QString::fromUtf8(stdout);
}

QCoro::Task<ProcessRunner::Output> ProcessRunner::run(QString executable, QStringList arguments, bool collectStdout,
                                                      LineCallback onLine, CancellationToken token,
                                                      qint64 outputLimit, QStringList leftOutVariables)
{
    auto run = std::make_shared<Run>(collectStdout, std::move(onLine), outputLimit);
    run->prepare(executable, arguments, leftOutVariables);
    CancellationToken::Registration registration(
        token, [weak = std::weak_ptr<Run>(run)] { Run::onTokenCancelled(weak); });
    if (token.isCancelled())
        throw CancellationError();
    QString error;
    if (!run->start(&error))
        throw StartError(executable, error);
    co_await run->ended();
    registration.reset();
    co_return run->takeOutput();
}

void ProcessRunner::terminateAll(double graceSeconds)
{
    QList<qint64> running;
    {
        QMutexLocker locker(&runningChildren().lock);
        for (qint64 pid : std::as_const(runningChildren().processes)) {
            if (!hasEnded(pid))
                running << pid;
        }
    }
    if (running.isEmpty())
        return;

    for (qint64 pid : std::as_const(running))
        ::kill(pid_t(pid), SIGINT);

    const QDeadlineTimer deadline(qint64(graceSeconds * 1000.0));
    const auto allEnded = [&running] {
        return std::all_of(running.cbegin(), running.cend(), [](qint64 pid) { return hasEnded(pid); });
    };
    while (!deadline.hasExpired() && !allEnded())
        QThread::msleep(static_cast<unsigned long>(terminateAllPollInterval.count()));

    for (qint64 pid : std::as_const(running)) {
        if (!hasEnded(pid))
            ::kill(pid_t(pid), SIGTERM);
    }
}

std::chrono::milliseconds ProcessRunner::terminateDelay()
{
    return std::chrono::milliseconds(terminateDelayMs.load());
}

void ProcessRunner::setTerminateDelay(std::chrono::milliseconds delay)
{
    terminateDelayMs.store(delay.count());
}
