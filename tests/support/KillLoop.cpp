/*
 * Repeatedly starts the test program as a child, waits for its first output, kills it after a
 * random delay and lets the caller inspect what is left. A failed check in either step ends the
 * loop.
 */
#include "support/KillLoop.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>

namespace TestSupport {

namespace {

// One child: started, heard from, killed. False (with the test failed)
// when any of that does not happen.
bool startAndKill(const KillLoop &loop)
{
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({loop.childArgument, loop.parameter});
    QSignalSpy output(&child, &QProcess::readyReadStandardOutput);
    QSignalSpy finished(&child, &QProcess::finished);
    child.start();
    // A failing QVERIFY returns from the function it stands in. Inside the lambda that skips only
    // the remaining steps, so the cleanup below still ends a running child.
    [&] {
        QVERIFY(child.waitForStarted());
        QVERIFY2(output.wait(int(loop.startTimeout.count())), child.readAllStandardError().constData());
        // The upper bound is exclusive, hence the + 1: a largest delay of 40 gives 0 to 40 ms.
        QTest::qWait(QRandomGenerator::global()->bounded(0, int(loop.largestDelay.count()) + 1));
        child.kill(); // SIGKILL
        QVERIFY(finished.count() > 0 || finished.wait(10'000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    }();
    if (child.state() != QProcess::NotRunning) {
        child.kill();
        child.waitForFinished();
    }
    return !QTest::currentTestFailed();
}

} // namespace

int killRepeatedly(const KillLoop &loop, const std::function<void(int kills)> &afterKill)
{
    const QDeadlineTimer budget(loop.budget);
    int kills = 0;
    // With the defaults, the budget is ignored for the first 10 kills and can stop the loop from
    // then on; 30 is the limit.
    while (kills < loop.maximumKills && (kills < loop.minimumKills || !budget.hasExpired())) {
        if (!startAndKill(loop))
            break;
        ++kills;
        afterKill(kills);
        if (QTest::currentTestFailed())
            break;
    }
    return kills;
}

} // namespace TestSupport
