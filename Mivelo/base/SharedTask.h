#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>

#include <coroutine>
#include <memory>
#include <vector>

// A task with no result that any number of callers may await; each waiting
// caller resumes once it has ended. Handles are copied freely and compared by
// identity: two handles are equal when they stand for the same task.
//
// A handle is made first and the work started afterwards, so the owner can
// store the handle before any of the work runs:
//
//   SharedTask pass = SharedTask::pending();
//   m_pass = pass;
//   pass.run(work(), "detection");
//
// The work never fails as seen by its waiters: an exception it throws is
// logged (a cancellation quietly) and the task counts as ended.
class SharedTask
{
public:
    // No task.
    SharedTask() = default;

    // A task that has not started yet; it ends when the work given to run()
    // has ended.
    static SharedTask pending();

    // Starts the work of a pending task. `what` names it in the log.
    void run(QCoro::Task<void> work, const char *what) const;

    bool isNull() const { return !d; }
    explicit operator bool() const { return bool(d); }
    // Whether the work has ended (false for no task).
    bool isFinished() const;

    // Returns once the task has ended; at once for no task or an ended one.
    QCoro::Task<void> wait() const;

    bool operator==(const SharedTask &other) const { return d == other.d; }

private:
    struct State
    {
        bool finished = false;
        std::vector<std::coroutine_handle<>> waiters;
    };

    struct Awaiter
    {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->finished; }
        void await_suspend(std::coroutine_handle<> waiter) { state->waiters.push_back(waiter); }
        void await_resume() const noexcept {}
    };

    static QCoro::Task<void> drive(std::shared_ptr<State> state, QCoro::Task<void> work, QByteArray what);

    std::shared_ptr<State> d;
};
