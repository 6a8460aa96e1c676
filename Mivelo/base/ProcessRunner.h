#pragma once

#include "base/CancellationToken.h"
#include "base/Errors.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

// Starts the external tools (download engine, FFmpeg, ffprobe, …). Every
// child gets the same environment (less the variables its run leaves out)
// and reads its standard input from "/dev/null"; its output reaches the
// caller line by line while it runs.
//
// Runs live on the thread that called run() (the main thread in the
// application): output lines, the end of the process and a cancellation all
// arrive there through its event loop.
//
// No child outlives the application: one whose application ends, even by
// SIGKILL or a crash, is killed by the system at once (as it is when the
// thread that started it ends, which a run's own thread never does before
// the run has ended).
class ProcessRunner
{
public:
    ProcessRunner() = delete;

    // The result of one run.
    struct Output
    {
        // The exit code of the process, or the number of the signal that
        // ended it.
        int status = 0;
        // Everything the process wrote to standard output, only when the
        // caller asked for it; otherwise empty.
        QByteArray stdout;
        // Everything the process wrote to standard error (lossy UTF-8).
        QString stderr;
        // The run was given an output limit and the program wrote more than
        // that to one of its streams: it was stopped, and what it wrote is
        // cut at the limit.
        bool outputLimitReached = false;

        // stdout decoded as UTF-8, invalid sequences replaced by U+FFFD.
        QString stdoutText() const;
        // One short Italian sentence that says why the run failed, made from
        // stderr (never empty). Meant for runs whose status is not 0.
        QString errorMessage() const;
    };

    // The program could not be started (missing, not executable, …). The
    // description is one Italian sentence that names the program's file and
    // the reason; the system's own (English) message is kept for logs.
    class StartError : public MiveloError
    {
    public:
        StartError(QString program, QString systemMessage);
        QString description() const override { return m_description; }
        QString program() const { return m_program; }
        QString systemMessage() const { return m_systemMessage; }

    private:
        QString m_program;
        QString m_systemMessage;
        QString m_description;
    };

    using LineCallback = std::function<void(const QString &line)>;

    // Runs `executable` (a file path) with `arguments`, handed over as they
    // are, without a shell. `onLine` gets every non-empty line of standard
    // output and standard error, cut at CR or LF and not trimmed, on the
    // calling thread, in order within each stream; a last line without a
    // line end comes when the process ends (standard output's first). It
    // must not throw. Returns once the process has ended, whatever its
    // status.
    //
    // Throws CancellationError when `token` is cancelled before the start
    // (the program is then never started) and StartError when the program
    // cannot be started. A cancellation while the program runs interrupts it
    // at once and terminates it terminateDelay() later if it still runs; the
    // run then returns the Output of the stopped process, so callers test
    // their token after the call.
    //
    // With an `outputLimit` above 0, a program that writes more bytes than
    // that to standard output (when it is collected) or to standard error is
    // stopped as on a cancellation; the Output keeps the first outputLimit
    // bytes of each and says outputLimitReached.
    //
    // The variables named in `leftOutVariables` are not in the program's
    // environment (FFmpeg reading through a relay must not learn from
    // "no_proxy" to go around it).
    static QCoro::Task<Output> run(QString executable, QStringList arguments, bool collectStdout = false,
                                   LineCallback onLine = {},
                                   CancellationToken token = CancellationToken::none(), qint64 outputLimit = 0,
                                   QStringList leftOutVariables = {});

    // Interrupts every running child, waits until they have all ended or the
    // grace time has passed (polling every terminateAllPollInterval), then
    // terminates those still running. Blocks the calling thread; returns at
    // once when no child runs. Used once while the application quits.
    static void terminateAll(double graceSeconds);

    // How long a cancelled run may take to end after its interrupt before it
    // is terminated.
    static constexpr std::chrono::milliseconds defaultTerminateDelay{2000};
    static std::chrono::milliseconds terminateDelay();
    // Tests shorten the delay; the value applies to cancellations made after
    // the call.
    static void setTerminateDelay(std::chrono::milliseconds delay);

    static constexpr std::chrono::milliseconds terminateAllPollInterval{50};
};
