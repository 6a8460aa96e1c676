#pragma once

#include "base/CancellationToken.h"

#include <QByteArray>
#include <QCoro/QCoroTask>

#include <chrono>

namespace Async {

// Starts a task that nobody awaits. A failure is logged with `what`;
// a cancellation ends it quietly.
void detach(QCoro::Task<void> task, const char *what);

// Awaits the task and never fails: a failure is logged with `what`, a
// cancellation ends it quietly.
QCoro::Task<void> logFailures(QCoro::Task<void> task, QByteArray what);

// Waits on the event loop of the calling thread. Throws CancellationError as
// soon as the token is cancelled, also when it already was.
QCoro::Task<void> sleep(std::chrono::milliseconds duration, CancellationToken token = CancellationToken::none());

} // namespace Async
