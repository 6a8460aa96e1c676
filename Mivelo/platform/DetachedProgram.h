#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// Starts a program that lives on by itself (a browser on its extensions
// page): detached, in a session of its own, its input and output on the
// null device. No shell is involved; each argument reaches the program as
// it is. True when the program was started.
namespace DetachedProgram {

bool start(const QString &program, const QStringList &arguments);
// The same, giving the started process's id (none when it could not be
// started). The process is not this program's child: it is never waited
// for, and its end shows only in the system's list of processes.
std::optional<qint64> startWithId(const QString &program, const QStringList &arguments);

// Starts the program the same way (its errors go to this program's error
// output), and waits up to `wait` for it to end: its exit status when it
// ended by itself in time, -1 when it could not be started or was killed,
// none when it still runs (it then goes on by itself).
std::optional<int> startAndWait(const QString &program, const QStringList &arguments,
                                std::chrono::milliseconds wait);

} // namespace DetachedProgram
