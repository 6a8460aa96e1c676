/*
 * Runs coroutines that nobody awaits, and a timed wait that a token can cut short. detach() hands
 * its task to logFailures(), which swallows exceptions and logs those that aren't cancellations;
 * sleep() reports a cancellation by throwing.
 */
#include "base/AsyncTask.h"

#include "base/Errors.h"
#include "base/TextHelpers.h"

#include <QCoro/QCoroSignal>
#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace Async {

QCoro::Task<void> logFailures(QCoro::Task<void> task, QByteArray what)
{
    try {
        co_await std::move(task);
    } catch (const CancellationError &) {
    } catch (const MiveloError &error) {
        qWarning().noquote() << what << "failed:" << withoutUserInfo(error.description());
    } catch (const std::exception &error) {
        qWarning().noquote() << what << "failed:" << withoutUserInfo(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        qWarning().noquote() << what << "failed";
    }
}

void detach(QCoro::Task<void> task, const char *what)
{
    logFailures(std::move(task), QByteArray(what));
}

QCoro::Task<void> sleep(std::chrono::milliseconds duration, CancellationToken token)
{
    token.throwIfCancelled();
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    // The queued call below can arrive after the wait has ended and the timer is gone; the guard
    // is then null and nothing happens.
    QPointer<QTimer> guard(timer.get());
    CancellationToken::Registration registration(token, [guard] {
        // May run on any thread: the timer is touched only on the main
        // thread, where every waiting task lives, so the wait ends at once.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [guard] { if (guard) guard->start(0); }, Qt::QueuedConnection);
    });
    // A cancellation since the registration only queues start(0), so it comes after this start and
    // still wins.
    timer->start(duration);
    co_await qCoro(timer.get(), &QTimer::timeout);
    registration.reset();
    token.throwIfCancelled();
}

} // namespace Async
