#pragma once

#include <QString>
#include <QStringList>

// Starts a program that lives on by itself (a browser on its extensions
// page): detached, in a session of its own, its input and output on the
// null device. No shell is involved; each argument reaches the program as
// it is. True when the program was started.
namespace DetachedProgram {

bool start(const QString &program, const QStringList &arguments);

} // namespace DetachedProgram
