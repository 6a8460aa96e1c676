/*
 * Writes one cookie line at a time into a temporary file in the Netscape format, reads it back and
 * compares a short text of what came out. Lines that give no cookie must yield an empty list
 * rather than an error.
 */
#include "download/CookieFile.h"
#include "support/TestMain.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The engine's cookie file read back: what each line gives.
class TestCookieFile : public QObject
{
    Q_OBJECT

private slots:
    void read_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("cookie"); // "name=value domain path secure httpOnly session"; empty: none
        QTest::newRow("a cookie of one host")
            << QByteArray("example.test\tFALSE\t/\tFALSE\t0\tsid\tabc") << "sid=abc example.test / - - session";
        // An expiry time other than 0 makes the cookie a kept one; 0 in the other rows means a
        // session cookie.
        QTest::newRow("shared with the subdomains")
            << QByteArray(".example.test\tTRUE\t/a\tTRUE\t2000000000\tsid\tabc") << "sid=abc .example.test /a secure - kept";
        // The TRUE flag decides: the domain gains its leading dot even when the file leaves it
        // out.
        QTest::newRow("shared, written without the dot")
            << QByteArray("example.test\tTRUE\t/\tFALSE\t0\tsid\tabc") << "sid=abc .example.test / - - session";
        // This prefix starts with the comment sign but marks a cookie, so it must be recognised
        // before comments are skipped.
        QTest::newRow("kept from scripts")
            << QByteArray("#HttpOnly_example.test\tFALSE\t/\tFALSE\t0\tsid\tabc") << "sid=abc example.test / - httpOnly session";
        // The tab at the end makes an empty seventh field, which is valid; the short line below
        // has six fields and is dropped.
        QTest::newRow("an empty value") << QByteArray("example.test\tFALSE\t/\tFALSE\t0\tsid\t") << "sid= example.test / - - session";
        QTest::newRow("a carriage return at the end")
            << QByteArray("example.test\tFALSE\t/\tFALSE\t0\tsid\tabc\r") << "sid=abc example.test / - - session";
        QTest::newRow("a comment") << QByteArray("# Netscape HTTP Cookie File") << "";
        QTest::newRow("a short line") << QByteArray("example.test\tFALSE\t/\tFALSE\t0\tsid") << "";
        QTest::newRow("no name") << QByteArray("example.test\tFALSE\t/\tFALSE\t0\t\tabc") << "";
        QTest::newRow("no domain") << QByteArray("\tFALSE\t/\tFALSE\t0\tsid\tabc") << "";
        QTest::newRow("blank") << QByteArray("") << "";
    }

    void read()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, cookie);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile file(dir.filePath(QStringLiteral("cookies.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The header and a blank line come first, so each row also checks that reading goes on
        // past them.
        file.write("# Netscape HTTP Cookie File\n\n" + line + '\n');
        file.close();
        QStringList found;
        for (const QNetworkCookie &read : CookieFile::read(file.fileName())) {
            found << QStringLiteral("%1=%2 %3 %4 %5 %6 %7")
                         .arg(QString::fromUtf8(read.name()), QString::fromUtf8(read.value()), read.domain(),
                              read.path(), read.isSecure() ? QStringLiteral("secure") : QStringLiteral("-"),
                              read.isHttpOnly() ? QStringLiteral("httpOnly") : QStringLiteral("-"),
                              read.isSessionCookie() ? QStringLiteral("session") : QStringLiteral("kept"));
        }
        // Comparing whole lists also catches a surplus cookie.
        QCOMPARE(found, cookie.isEmpty() ? QStringList() : QStringList{cookie});
    }

    void aFileThatCannotBeReadGivesNone()
    {
        QVERIFY(CookieFile::read(QStringLiteral("/nonexistent/cookies.txt")).isEmpty());
    }
};

MIVELO_TEST_MAIN(TestCookieFile)
#include "tst_CookieFile.moc"
