#include "base/AsyncTask.h"
#include "base/CancellationToken.h"
#include "base/Errors.h"
#include "support/Await.h"
#include "support/TestMain.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTimer>

using namespace std::chrono_literals;

class TestCancellationToken : public QObject
{
    Q_OBJECT

private slots:
    void callbacksRunOnceOnCancel()
    {
        CancellationToken token;
        int calls = 0;
        token.onCancel([&] { ++calls; });
        QVERIFY(!token.isCancelled());
        token.cancel();
        token.cancel();
        QVERIFY(token.isCancelled());
        QCOMPARE(calls, 1);
    }

    void callbackOnCancelledTokenRunsAtOnce()
    {
        CancellationToken token;
        token.cancel();
        int calls = 0;
        QCOMPARE(token.onCancel([&] { ++calls; }), quint64(0));
        QCOMPARE(calls, 1);
        QVERIFY_THROWS_EXCEPTION(CancellationError, token.throwIfCancelled());
    }

    void removedCallbackDoesNotRun()
    {
        CancellationToken token;
        int calls = 0;
        {
            CancellationToken::Registration registration(token, [&] { ++calls; });
        }
        const quint64 id = token.onCancel([&] { calls += 10; });
        token.removeCallback(id);
        token.cancel();
        QCOMPARE(calls, 0);
    }

    void childFollowsParentButNotBack()
    {
        CancellationToken parent;
        CancellationToken child = parent.child();
        CancellationToken other = parent.child();
        other.cancel();
        QVERIFY(!parent.isCancelled());
        QVERIFY(!child.isCancelled());
        parent.cancel();
        QVERIFY(child.isCancelled());
    }

    void sleepEndsEarlyOnCancel()
    {
        CancellationToken token;
        QTimer::singleShot(50ms, [token] { token.cancel(); });
        QElapsedTimer clock;
        clock.start();
        bool cancelled = false;
        TestSupport::await([&]() -> QCoro::Task<void> {
            try {
                co_await Async::sleep(120s, token);
            } catch (const CancellationError &) {
                cancelled = true;
            }
        }());
        QVERIFY(cancelled);
        // Far from the sleep's own end.
        QVERIFY(clock.elapsed() < 60000);
    }

    void sleepWaitsItsTime()
    {
        QElapsedTimer clock;
        clock.start();
        TestSupport::await(Async::sleep(80ms));
        QVERIFY(clock.elapsed() >= 70);
    }
};

MIVELO_TEST_MAIN(TestCancellationToken)
#include "tst_CancellationToken.moc"
