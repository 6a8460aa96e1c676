#pragma once

#include "support/ExceptionsFailTheRow.h"
#include "support/IsolatedEnvironment.h"

#include <QCoreApplication>
#include <QString>
#include <QTest>

#include <chrono>
#include <functional>

// Tests that kill a child with SIGKILL at random moments and look at what it
// left. The child is the test's own executable, started with an argument of
// its own (see MIVELO_TEST_MAIN_WITH_CHILD).
namespace TestSupport {

struct KillLoop
{
    // The child's two arguments: the one that makes it the child, and its own.
    QString childArgument;
    QString parameter;
    // At least this many kills, however slow the machine; more while the
    // budget lasts, up to the maximum.
    int minimumKills = 10;
    int maximumKills = 30;
    std::chrono::milliseconds budget{8000};
    // The kill comes up to this long after the child's first output line
    // (the child prints one once its first round of work has ended).
    std::chrono::milliseconds largestDelay{40};
    // How long the child may take to print its first line.
    std::chrono::milliseconds startTimeout{20'000};
};

// Starts the child, waits for its first output, kills it (SIGKILL) after a
// random delay and calls `afterKill` with the number of kills so far; again
// and again as `loop` says. The event loop runs while the child works, so a
// TestHttpServer of the test serves it. Stops at the first failure (of a
// child or in `afterKill`). Returns the number of kills.
int killRepeatedly(const KillLoop &loop, const std::function<void(int kills)> &afterKill);

} // namespace TestSupport

// The main of such a test: started as "<program> CHILD_ARGUMENT PARAMETER",
// it runs `childMain(PARAMETER)` (in the environment the test gave it);
// otherwise the tests, as MIVELO_TEST_MAIN does.
#define MIVELO_TEST_MAIN_WITH_CHILD(TestObject, childArgumentText, childMain) \
    int main(int argc, char *argv[])                                        \
    {                                                                       \
        if (argc == 3 && qstrcmp(argv[1], childArgumentText) == 0) {        \
            QCoreApplication app(argc, argv);                               \
            return childMain(QString::fromLocal8Bit(argv[2]));              \
        }                                                                   \
        TestSupport::IsolatedEnvironment isolatedEnvironment;               \
        QCoreApplication app(argc, argv);                                   \
        TestSupport::ExceptionsFailTheRow<TestObject> testObject;           \
        QTEST_SET_MAIN_SOURCE_PATH                                          \
        return QTest::qExec(&testObject, argc, argv);                       \
    }
