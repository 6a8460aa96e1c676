// An exception that escapes a test function fails its row alone: the other
// rows and the functions after it still run, and the failure names the
// exception. The rows run in a child (this executable, started with an
// argument of its own) whose output the test reads.
#include "base/AsyncTask.h"
#include "base/Errors.h"
#include "base/StoredJson.h"
#include "support/Await.h"
#include "support/KillLoop.h"
#include "support/RunProcess.h"
#include "support/TestMain.h"

using namespace std::chrono_literals;

namespace {

constexpr const char *rowsArgument = "--rows-of-a-test";

enum class Ending { answer, error, otherThrow };

// A task that answers, or throws once it has waited, as a request that
// fails does.
QCoro::Task<int> request(Ending ending)
{
    co_await Async::sleep(10ms);
    if (ending == Ending::error)
        throw GenericError(QStringLiteral("Risposta mancata"));
    if (ending == Ending::otherThrow)
        throw StoredJson::ReadError();
    co_return 7;
}

// The child: rows whose awaited task throws between rows that pass.
class Rows : public QObject
{
    Q_OBJECT

private slots:
    void awaitedTasks_data()
    {
        QTest::addColumn<Ending>("ending");
        QTest::newRow("answered") << Ending::answer;
        QTest::newRow("an error") << Ending::error;
        QTest::newRow("something else thrown") << Ending::otherThrow;
        QTest::newRow("answered again") << Ending::answer;
    }

    void awaitedTasks()
    {
        QFETCH(Ending, ending);
        QCOMPARE(TestSupport::await(request(ending)), 7);
    }

    void theNextFunction() { QCOMPARE(TestSupport::await(request(Ending::answer)), 7); }
};

int runRows(const QString &)
{
    TestSupport::ExceptionsFailTheRow<Rows> rows;
    return QTest::qExec(&rows, QStringList{QCoreApplication::applicationFilePath()});
}

} // namespace

class TestExceptionsFailTheRow : public QObject
{
    Q_OBJECT

private slots:
    void anExceptionFailsItsRowAlone()
    {
        const TestSupport::ProcessResult run = TestSupport::runProcess(
            QCoreApplication::applicationFilePath(), {QString::fromLatin1(rowsArgument), QStringLiteral("-")});
        const QByteArray out = run.standardOutput;
        QVERIFY(run.started && !run.timedOut);
        // The run went to its end and counts two failures.
        QVERIFY2(run.exitStatus == QProcess::NormalExit, out.constData());
        QVERIFY2(run.exitCode == 2, out.constData());
        for (const char *line : {"PASS   : Rows::awaitedTasks(answered)\n",
                                 "FAIL!  : Rows::awaitedTasks(an error) An exception escaped the test: GenericError: "
                                 "Risposta mancata\n",
                                 "FAIL!  : Rows::awaitedTasks(something else thrown) An exception escaped the test: "
                                 "StoredJson::ReadError\n",
                                 "PASS   : Rows::awaitedTasks(answered again)\n", "PASS   : Rows::theNextFunction()\n",
                                 "Totals: 5 passed, 2 failed"})
            QVERIFY2(out.contains(line), qPrintable(QString::fromLatin1(line) + u'\n' + QString::fromUtf8(out)));
    }
};

// The test's own executable runs the rows when started with its argument;
// otherwise it runs the test as usual.
MIVELO_TEST_MAIN_WITH_CHILD(TestExceptionsFailTheRow, rowsArgument, runRows)

#include "tst_ExceptionsFailTheRow.moc"
