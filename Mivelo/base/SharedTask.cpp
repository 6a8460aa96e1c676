#include "base/SharedTask.h"

#include "base/AsyncTask.h"

SharedTask SharedTask::pending()
{
    SharedTask task;
    task.d = std::make_shared<State>();
    return task;
}

void SharedTask::run(QCoro::Task<void> work, const char *what) const
{
    Q_ASSERT(d && !d->finished);
    drive(d, std::move(work), QByteArray(what));
}

bool SharedTask::isFinished() const
{
    return d && d->finished;
}

QCoro::Task<void> SharedTask::wait() const
{
    if (!d)
        co_return;
    // A named awaiter: GCC 12 destroys a braced temporary in a co_await
    // expression twice, which released the state one time too many.
    Awaiter awaiter{d};
    co_await awaiter;
}

QCoro::Task<void> SharedTask::drive(std::shared_ptr<State> state, QCoro::Task<void> work, QByteArray what)
{
    co_await Async::logFailures(std::move(work), std::move(what));
    state->finished = true;
    // A waiter may start new work that waits on other tasks; it never waits
    // on this one again, so the list is taken out before anyone resumes.
    const std::vector<std::coroutine_handle<>> waiters = std::move(state->waiters);
    state->waiters.clear();
    for (std::coroutine_handle<> waiter : waiters)
        waiter.resume();
}
