/*
 * Checks how a URL becomes the opener program's argument and how the program's fate becomes one
 * answer. FakeOpener takes the program's place, ends with a chosen status and keeps the arguments
 * it was run with. A test sets up the spy, calls open() and waits for answered, which carries the
 * URL and whether it opened. That outcome comes from the exit status, from the answer wait running
 * out, or from a program that was not run.
 */
#include "platform/DesktopOpener.h"
#include "support/CapturedStreams.h"
#include "support/FakeOpener.h"
#include "support/TestMain.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using TestSupport::CapturedStreams;
using TestSupport::FakeOpener;
using namespace std::chrono_literals;

// The desktop's opener as the application runs it, with a stand-in for
// xdg-open.
class TestDesktopOpener : public QObject
{
    Q_OBJECT

private slots:
    void argument_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QString>("argument");
        QTest::newRow("page") << QUrl(QStringLiteral("https://example.org/watch?v=1")) << "https://example.org/watch?v=1";
        // Web addresses go out encoded, so the space and the double quote become %20 and %22,
        // while the single quote stays.
        QTest::newRow("spaces and quotes encoded") << QUrl(QStringLiteral("https://example.org/a b\"c'd"))
                                                   << "https://example.org/a%20b%22c'd";
        // A local file is passed as a plain path, with its spaces and brackets unencoded.
        QTest::newRow("file as its path") << QUrl::fromLocalFile(QStringLiteral("/home/me/Video/a b [1].mp4"))
                                          << "/home/me/Video/a b [1].mp4";
        QTest::newRow("folder as its path") << QUrl::fromLocalFile(QStringLiteral("/home/me/Video"))
                                            << "/home/me/Video";
        QTest::newRow("mail") << QUrl(QStringLiteral("mailto:autore@example.org?subject=Mivelo 1.0"))
                              << "mailto:autore@example.org?subject=Mivelo%201.0";
    }

    void argument()
    {
        QFETCH(QUrl, url);
        QFETCH(QString, argument);
        QCOMPARE(DesktopOpener::argument(url), argument);
    }

    // The opener's status tells the outcome; whatever it prints stays off
    // this program's streams.
    void outcomeFollowsTheStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("opened");
        QTest::newRow("opened") << 0 << true;
        QTest::newRow("no application") << 3 << false;
        QTest::newRow("application failed") << 4 << false;
    }

    void outcomeFollowsTheStatus()
    {
        QFETCH(int, status);
        QFETCH(bool, opened);
        FakeOpener fake(status);
        DesktopOpener opener(fake.program());
        QSignalSpy answers(&opener, &DesktopOpener::answered);
        const QUrl page(QStringLiteral("https://example.org/pagina"));
        // Capturing starts before open() so that the output of the started program is caught.
        CapturedStreams streams;
        opener.open(page);
        // The result is kept rather than checked at once: a failing QVERIFY returns from the test,
        // and its message should come after the streams are restored.
        const bool answered = QTest::qWaitFor([&] { return !answers.isEmpty(); }, 10'000);
        streams.restore();
        QVERIFY(answered);
        QCOMPARE(answers.size(), 1);
        QCOMPARE(answers.constFirst().at(0).toUrl(), page);
        QCOMPARE(answers.constFirst().at(1).toBool(), opened);
        QCOMPARE(fake.arguments(), QStringList{page.toString()});
        QVERIFY2(!streams.written().contains("fake-opener"), streams.written().constData());
    }

    // An opener that waits for the application it started has opened the
    // address; it is told once, and the opener is left running.
    void anOpenerThatKeepsRunningHasOpened()
    {
        FakeOpener fake(3, 1.5);
        DesktopOpener opener(fake.program());
        opener.setAnswerWait(100ms);
        QSignalSpy answers(&opener, &DesktopOpener::answered);
        opener.open(QUrl::fromLocalFile(QStringLiteral("/data/uno.mp4")));
        QVERIFY(answers.wait(10'000));
        QCOMPARE(answers.constFirst().at(1).toBool(), true);
        // Its late status, once it has ended, changes nothing.
        QVERIFY(!opener.findChildren<QProcess *>().isEmpty());
        // The child process goes away once it has ended. Counting the answers before that would
        // miss a second one sent for the late status.
        QTRY_VERIFY_WITH_TIMEOUT(opener.findChildren<QProcess *>().isEmpty(), 10'000);
        QCOMPARE(answers.size(), 1);
        QCOMPARE(fake.arguments(), QStringList{QStringLiteral("/data/uno.mp4")});
    }

    void aMissingOpenerOpensNothing()
    {
        QTemporaryDir dir;
        DesktopOpener opener(dir.filePath(QStringLiteral("xdg-open")));
        QSignalSpy answers(&opener, &DesktopOpener::answered);
        opener.open(QUrl(QStringLiteral("https://example.org/")));
        // The count is read before any waiting, so an answer sent inside open() is seen too;
        // QSignalSpy::wait() would wait for a further one.
        QTRY_COMPARE(answers.size(), 1);
        QCOMPARE(answers.constFirst().at(1).toBool(), false);
    }

    void anEmptyAddressOpensNothing()
    {
        FakeOpener fake;
        DesktopOpener opener(fake.program());
        QSignalSpy answers(&opener, &DesktopOpener::answered);
        opener.open(QUrl());
        QTRY_COMPARE(answers.size(), 1);
        QCOMPARE(answers.constFirst().at(1).toBool(), false);
        // No recorded arguments means the program was not run for the empty address.
        QVERIFY(fake.arguments().isEmpty());
    }

    // A bare name is looked up on the search path, as "xdg-open" is.
    void theProgramIsFoundOnThePath()
    {
        FakeOpener fake;
        fake.putFirstOnPath();
        DesktopOpener opener;
        QSignalSpy answers(&opener, &DesktopOpener::answered);
        opener.open(QUrl(QStringLiteral("https://example.org/")));
        QVERIFY(answers.wait(10'000));
        QCOMPARE(answers.constFirst().at(1).toBool(), true);
        QCOMPARE(fake.arguments(), QStringList{QStringLiteral("https://example.org/")});
    }
};

MIVELO_TEST_MAIN(TestDesktopOpener)
#include "tst_DesktopOpener.moc"
