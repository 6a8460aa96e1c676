#pragma once

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <utility>

namespace TestSupport {

// Waits for a task in a nested event loop and returns its result, or throws
// what it threw. (QCoro::waitFor alone never returns when the task fails.)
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
