#pragma once

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <utility>

namespace TestSupport {

// Waits for a task in a nested event loop and returns its result, or throws
// what it threw: a test catches what it expects, and anything else escapes
// the test function and fails its row (ExceptionsFailTheRow, which every
// test main uses). Tests wait for tasks with this, never with QCoro::waitFor,
// which never returns when the task throws.
template<typename T>
T await(QCoro::Task<T> task)
{
    std::exception_ptr failure;
    std::optional<T> value;
    QCoro::waitFor([&]() -> QCoro::Task<void> {
        try {
            value.emplace(co_await std::move(task));
        } catch (...) {
            failure = std::current_exception();
        }
    }());
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*value);
}

inline void await(QCoro::Task<void> task)
{
    std::exception_ptr failure;
    QCoro::waitFor([&]() -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (...) {
            failure = std::current_exception();
        }
    }());
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace TestSupport
