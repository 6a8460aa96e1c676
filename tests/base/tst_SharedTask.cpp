/*
 * Exercises a SharedTask handle from creation to the end of its work, including null handles,
 * failing work and comparison. Most tests make a handle with pending(), give it a coroutine
 * through run(), then drive the event loop with await until the work ends. The helper coroutines
 * write to a string list in the test's own frame, so the order of events can be compared as text,
 * and the work must end before that list goes away.
 */
#include "base/AsyncTask.h"
#include "base/Errors.h"
#include "base/SharedTask.h"
#include "support/Await.h"
#include "support/TestMain.h"

#include <QTest>

using namespace std::chrono_literals;
using TestSupport::await;

namespace {

QCoro::Task<void> work(QStringList *log, QString name, std::chrono::milliseconds duration, bool fails = false)
{
    log->append(name + QStringLiteral(" started"));
    co_await Async::sleep(duration);
    log->append(name + QStringLiteral(" ended"));
    if (fails)
        throw GenericError(QStringLiteral("boom"));
}

// The handle is taken by value, so the coroutine frame holds its own copy while suspended.
QCoro::Task<void> waiter(SharedTask task, QStringList *log, QString name)
{
    co_await task.wait();
    log->append(name + QStringLiteral(" resumed"));
}

} // namespace

class TestSharedTask : public QObject
{
    Q_OBJECT

private slots:
    void noTaskIsFinishedAtOnce()
    {
        const SharedTask none;
        QVERIFY(none.isNull());
        QVERIFY(!none.isFinished());
        QCoro::Task<void> wait = none.wait();
        QVERIFY(wait.isReady());
    }

    void theHandleExistsBeforeTheWorkRuns()
    {
        QStringList log;
        const SharedTask task = SharedTask::pending();
        QVERIFY(!task.isNull());
        QVERIFY(!task.isFinished());
        QCOMPARE(log, QStringList());
        // The work runs inside run() up to its first suspension, so its first entry is logged
        // before any event loop turns, even with a sleep of 0 ms.
        task.run(work(&log, QStringLiteral("work"), 0ms), "test");
        QCOMPARE(log, QStringList{"work started"});
        await(task.wait());
        QVERIFY(task.isFinished());
    }

    void everyWaiterResumesOnceTheWorkHasEnded()
    {
        QStringList log;
        const SharedTask task = SharedTask::pending();
        task.run(work(&log, QStringLiteral("work"), 50ms), "test");
        QCoro::Task<void> first = waiter(task, &log, QStringLiteral("first"));
        QCoro::Task<void> second = waiter(task, &log, QStringLiteral("second"));
        // Only the second waiter is awaited. Waiters resume in the order they began to wait, so
        // the first must be done by then.
        await(std::move(second));
        QVERIFY(first.isReady());
        QCOMPARE(log, (QStringList{"work started", "work ended", "first resumed", "second resumed"}));

        // Awaiting an ended task returns at once.
        QCoro::Task<void> late = waiter(task, &log, QStringLiteral("late"));
        QVERIFY(late.isReady());
    }

    void failingWorkStillEndsForItsWaiters()
    {
        QStringList log;
        const SharedTask task = SharedTask::pending();
        task.run(work(&log, QStringLiteral("work"), 10ms, true), "test");
        // The 10 ms sleep leaves time to announce the warning before it is logged. Its text joins
        // the label given to run() with the error's message.
        QTest::ignoreMessage(QtWarningMsg, "test failed: boom");
        await(task.wait());
        QVERIFY(task.isFinished());
    }

    void handleOutlivesTheWaitersItResumed()
    {
        // Every handle keeps the task's state alive, also after waiters that
        // suspended have resumed and gone. Were the state freed early, the
        // new tasks below would take its memory and this handle would read
        // their state.
        QStringList log;
        const SharedTask task = SharedTask::pending();
        task.run(work(&log, QStringLiteral("work"), 10ms), "test");
        await(waiter(task, &log, QStringLiteral("first")));
        await(waiter(task, &log, QStringLiteral("late")));
        std::vector<SharedTask> others;
        for (int i = 0; i < 8; ++i)
            others.push_back(SharedTask::pending());
        QVERIFY(task.isFinished());
        QCOMPARE(log, (QStringList{"work started", "work ended", "first resumed", "late resumed"}));
    }

    void handlesCompareByIdentity()
    {
        const SharedTask a = SharedTask::pending();
        const SharedTask copy = a;
        QVERIFY(a == copy);
        QVERIFY(!(a == SharedTask::pending()));
        QVERIFY(SharedTask() == SharedTask());
    }
};

MIVELO_TEST_MAIN(TestSharedTask)
#include "tst_SharedTask.moc"
