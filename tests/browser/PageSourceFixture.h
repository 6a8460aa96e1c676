#pragma once

// A loader's answer for the page source tests, given by the test when it likes.

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QString>

#include <memory>
#include <optional>

namespace PageSourceTest {

// One answer of a loader: started before the load waits on it, then given
// by setting `html` and finishing `given`.
struct Answer
{
    std::optional<QString> html;
    QPromise<void> given;
};

// What a load hands back: the answer's HTML once the test has given it.
inline QCoro::Task<std::optional<QString>> awaitAnswer(std::shared_ptr<Answer> answer)
{
    QFuture<void> given = answer->given.future();
    co_await given;
    co_return answer->html;
}

} // namespace PageSourceTest
