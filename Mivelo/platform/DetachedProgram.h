#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// Starts a program that lives on by itself (a browser on its extensions
// page): detached, in a session of its own, its input and output on the
// null device. No shell is involved; each argument reaches the program as
// it is. True when the program was started.
//
// The two that read the started program's error output (startAndWait(),
// ErrorReader) start it with the broken-pipe signal ignored: once the
// reader has gone, what it still writes there is lost, and it does not end
// for it (a Mivelo started so lives on).
namespace DetachedProgram {

bool start(const QString &program, const QStringList &arguments);
// The same, giving the started process's id (none when it could not be
// started). The process is not this program's child: it is never waited
// for, and its end shows only in the system's list of processes.
std::optional<qint64> startWithId(const QString &program, const QStringList &arguments);

// Starts the program the same way, and waits up to `wait` for it to end:
// its exit status when it ended by itself in time, -1 when it could not be
// started or was killed, none when it still runs (it then goes on by
// itself). What it writes on its error output is kept in `errors` (at most
// errorBytes, its last ones); once this function has returned, whatever it
// still writes there is lost.
std::optional<int> startAndWait(const QString &program, const QStringList &arguments,
                                std::chrono::milliseconds wait, QByteArray &errors);

// The most bytes of a program's error output that are kept.
inline constexpr qsizetype errorBytes = 64 * 1024;

// A program started as start() does, whose error output this program reads
// while it starts (ErrorReader). Once the reader has gone, whatever the
// program writes there is lost: it does not end for it.
class ErrorReader
{
public:
    // Starts the program; none when it could not be started.
    static std::optional<ErrorReader> start(const QString &program, const QStringList &arguments);
    ErrorReader(ErrorReader &&other) noexcept;
    ErrorReader &operator=(ErrorReader &&other) = delete;
    ErrorReader(const ErrorReader &) = delete;
    ~ErrorReader();

    // The started process's id. It is not this program's child.
    qint64 id() const { return m_id; }
    // Reads what the program wrote on its error output since the last call
    // (without waiting), and gives all of it so far (at most errorBytes, its
    // last ones).
    const QByteArray &errors();

private:
    ErrorReader(qint64 id, int descriptor) : m_id(id), m_descriptor(descriptor) {}

    qint64 m_id = 0;
    int m_descriptor = -1;
    QByteArray m_errors;
};

// The last line of a program's error output that holds more than white
// space, without its line break; empty when there is none.
QString lastLine(const QByteArray &errors);

} // namespace DetachedProgram
