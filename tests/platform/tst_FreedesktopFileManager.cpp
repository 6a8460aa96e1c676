// test-options: dbus
#include "platform/FreedesktopFileManager.h"
#include "support/FakeFileManager.h"
#include "support/FakeOpener.h"
#include "support/TestMain.h"

#include <QDBusConnection>
#include <QSignalSpy>

#include <algorithm>
#include <memory>

namespace {

// Builds the address from a path instead of parsing it as one, so the '#' in /other/#2.webm stays
// part of the file name and does not start a fragment.
QUrl file(const QString &path)
{
    return QUrl::fromLocalFile(path);
}

} // namespace

using TestSupport::FakeFileManager;

// Two records tell which way a request went: shown, in the fake file manager, lists what reached
// the service on the bus, and opened() lists what was handed to the desktop's opener. A test
// checks both, or waits on one to be sure the other stayed empty.
class TestFreedesktopFileManager : public QObject
{
    Q_OBJECT

private:
    // The desktop's opener of each test; what it opened.
    std::unique_ptr<TestSupport::FakeOpener> m_opener;

    // Reads the record of the current opener, so makeFileManager has to be called first: before
    // that m_opener is null.
    QList<QUrl> opened() const { return m_opener->opened(); }

    // The tests give 0 where opening should succeed and 3 where openFailed should follow. The
    // opener is made first because the manager is given its program, and a second call in one test
    // replaces it, so opened() then reads the new one.
    std::unique_ptr<FreedesktopFileManager> makeFileManager(int openerStatus = 0)
    {
        m_opener = std::make_unique<TestSupport::FakeOpener>(openerStatus);
        return std::make_unique<FreedesktopFileManager>(QDBusConnection::sessionBus(), m_opener->program());
    }

private slots:
    void fileUriIsPercentEncoded_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("uri");
        QTest::addRow("plain") << QStringLiteral("video.mp4") << QStringLiteral("video.mp4");
        QTest::addRow("space") << QStringLiteral("a b.mp4") << QStringLiteral("a%20b.mp4");
        QTest::addRow("hash and question mark") << QStringLiteral("#1?.mp4") << QStringLiteral("%231%3F.mp4");
        // A percent sign left as it is would be read as the start of an escape when the URI is
        // decoded.
        QTest::addRow("percent") << QStringLiteral("100%.mp4") << QStringLiteral("100%25.mp4");
        // The escapes stand for UTF-8 bytes, so one accented letter gives two of them: é becomes
        // %C3%A9.
        QTest::addRow("accented") << QStringLiteral("perché è.mp4") << QStringLiteral("perch%C3%A9%20%C3%A8.mp4");
        QTest::addRow("brackets") << QStringLiteral("[HD] {x}.mp4") << QStringLiteral("%5BHD%5D%20%7Bx%7D.mp4");
        // These characters may stand bare in the path of a URI, but the expected text escapes them
        // all: '(' gives %28 and '+' gives %2B.
        QTest::addRow("sub-delimiters") << QStringLiteral("a (1) + b's, c=d;e&f!.mp4")
                                        << QStringLiteral("a%20%281%29%20%2B%20b%27s%2C%20c%3Dd%3Be%26f%21.mp4");
        QTest::addRow("unreserved") << QStringLiteral("A-z_0.9~.mp4") << QStringLiteral("A-z_0.9~.mp4");
        QTest::addRow("quotes and backslash") << QStringLiteral("\"a\"\\b.mp4") << QStringLiteral("%22a%22%5Cb.mp4");
        QTest::addRow("control character") << QStringLiteral("a\nb.mp4") << QStringLiteral("a%0Ab.mp4");
    }

    void fileUriIsPercentEncoded()
    {
        QFETCH(QString, name);
        QFETCH(QString, uri);
        const QString folder = QStringLiteral("/home/me/Scaricati/");
        const QString encoded = FreedesktopFileManager::fileUri(folder + name);
        // The folder is expected unchanged, so the slashes between the parts of the path must not
        // be escaped.
        QCOMPARE(encoded, QStringLiteral("file://") + folder + uri);
        // Read back, the URI names the same file.
        QCOMPARE(QUrl::fromEncoded(encoded.toLatin1(), QUrl::StrictMode).toLocalFile(), folder + name);
    }

    void revealSendsAllFilesInOneRequest()
    {
        FakeFileManager fileManager;
        QVERIFY(fileManager.start());
        const auto manager = makeFileManager();
        // The web address in the middle has no local file to show: of the three addresses two are
        // sent, in the order given.
        manager->reveal({file(QStringLiteral("/data/a b.mp4")), QUrl(QStringLiteral("https://example.org/x.mp4")),
                         file(QStringLiteral("/other/#2.webm"))});
        QTRY_COMPARE(fileManager.shown.size(), 1);
        QCOMPARE(fileManager.shown.constFirst(), (QStringList{QStringLiteral("file:///data/a%20b.mp4"),
                                                              QStringLiteral("file:///other/%232.webm")}));
        QCOMPARE(fileManager.startupIds.constFirst(), QString());
        // Nothing can be polled for when the point is that nothing happens, so a fallback opened
        // by mistake gets a moment to show up.
        QTest::qWait(50);
        QVERIFY(opened().isEmpty());
    }

    void revealOfNothingLocalDoesNothing()
    {
        FakeFileManager fileManager;
        QVERIFY(fileManager.start());
        const auto manager = makeFileManager();
        manager->reveal({});
        manager->reveal({QUrl(QStringLiteral("https://example.org/x.mp4"))});
        QTest::qWait(50);
        QVERIFY(fileManager.shown.isEmpty());
        QVERIFY(opened().isEmpty());
    }

    // The first row has no service on the bus at all; in the second the service takes the call and
    // fails it.
    void withoutFileManagerTheFoldersOpen_data()
    {
        QTest::addColumn<bool>("serviceExists");
        QTest::addRow("no file manager") << false;
        QTest::addRow("file manager fails") << true;
    }

    void withoutFileManagerTheFoldersOpen()
    {
        QFETCH(bool, serviceExists);
        std::unique_ptr<FakeFileManager> fileManager;
        if (serviceExists) {
            fileManager = std::make_unique<FakeFileManager>();
            fileManager->failing = true;
            QVERIFY(fileManager->start());
        }
        const auto manager = makeFileManager();
        // Three files in two folders: /data comes up twice but must be opened once, which makes
        // two openings.
        manager->reveal({file(QStringLiteral("/data/one.mp4")), file(QStringLiteral("/other/two.mp4")),
                         file(QStringLiteral("/data/three.mp4"))});
        // Each folder once (the openers run side by side, in any order).
        QTRY_COMPARE(opened().size(), 2);
        QList<QUrl> folders = opened();
        std::sort(folders.begin(), folders.end());
        QCOMPARE(folders, (QList<QUrl>{file(QStringLiteral("/data")), file(QStringLiteral("/other"))}));
        // The failing service did get the request, so the folders opened because of its error and
        // not because the bus was passed over.
        if (fileManager)
            QCOMPARE(fileManager->shown.size(), 1);
    }

    void fileManagerThatNeverAnswers()
    {
        // A file manager that hangs counts as missing once the wait is over.
        FakeFileManager fileManager;
        fileManager.hanging = true;
        QVERIFY(fileManager.start());
        const auto manager = makeFileManager();
        // Well under the five seconds QTRY_COMPARE waits by default, so the fallback comes while
        // the test is still looking for it.
        manager->setCallTimeout(std::chrono::milliseconds(200));
        manager->reveal({file(QStringLiteral("/data/one.mp4"))});
        QTRY_COMPARE(fileManager.shown.size(), 1);
        // Checked after the request has arrived and before the 200 ms are over: the folder must
        // not open while an answer may still come.
        QVERIFY(opened().isEmpty());
        QTRY_COMPARE(opened(), QList<QUrl>{file(QStringLiteral("/data"))});
    }

    // Opening goes through the desktop's opener; what it opened nothing
    // for is reported, with the address asked for.
    void openGoesThroughTheOpener()
    {
        auto manager = makeFileManager(0);
        QSignalSpy failures(manager.get(), &FileManager::openFailed);
        // Waiting for the answer gives the count of failures below its meaning: before the opener
        // has ended, zero would prove nothing.
        QSignalSpy answers(&manager->opener(), &DesktopOpener::answered);
        manager->open(QUrl(QStringLiteral("https://example.org/")));
        QTRY_COMPARE(answers.size(), 1);
        QCOMPARE(opened(), QList<QUrl>{QUrl(QStringLiteral("https://example.org/"))});
        QCOMPARE(failures.size(), 0);

        // The assignment destroys the first manager, and the spies on it with nothing left to
        // hear, so the new one needs a spy of its own.
        manager = makeFileManager(3);
        QSignalSpy refused(manager.get(), &FileManager::openFailed);
        manager->open(file(QStringLiteral("/data/one.mp4")));
        QTRY_COMPARE(refused.size(), 1);
        QCOMPARE(refused.constFirst().constFirst().toUrl(), file(QStringLiteral("/data/one.mp4")));
        QCOMPARE(opened(), QList<QUrl>{file(QStringLiteral("/data/one.mp4"))});
    }

    // A folder a reveal falls back on that nothing opens is reported too.
    void aFolderNothingOpensIsReported()
    {
        // The failure names the folder that was tried, /data, and not the file the reveal was
        // asked for.
        const auto manager = makeFileManager(3);
        QSignalSpy failures(manager.get(), &FileManager::openFailed);
        manager->reveal({file(QStringLiteral("/data/one.mp4"))});
        QTRY_COMPARE(failures.size(), 1);
        QCOMPARE(failures.constFirst().constFirst().toUrl(), file(QStringLiteral("/data")));
    }
};

MIVELO_TEST_MAIN(TestFreedesktopFileManager)
#include "tst_FreedesktopFileManager.moc"
