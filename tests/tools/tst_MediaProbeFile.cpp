// test-options: integration
#include "support/Await.h"
#include "support/Files.h"
#include "support/IsolatedEnvironment.h"
#include "support/TestMain.h"
#include "support/TestMedia.h"
#include "tools/MediaProbe.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStandardPaths>
#include <QTest>

using TestSupport::await;
using TestSupport::TestMedia;

// The real ffprobe on real files: a clip made with ffmpeg, and files that
// are no media.
class TestMediaProbeFile : public QObject
{
    Q_OBJECT

private:
    // Set once in initTestCase and used by both tests as the root of the files they write. HOME
    // points to the same folder, which is why a clip in its Video folder is expected to show as
    // ~/Video.
    QString m_home;
    QUrl m_ffprobe;

    // Turns the outcome of a probe into a text that can be compared: the description of a
    // MediaProbe::Failure that await lets through, or "no failure" when the probe succeeds. A
    // success where a failure is expected thus shows up as a plain text mismatch. Exceptions of
    // other types are not caught here.
    QString failureOf(const QString &file) const
    {
        try {
            await(MediaProbe::probe(QUrl::fromLocalFile(file), m_ffprobe));
        } catch (const MediaProbe::Failure &failure) {
            return failure.description();
        }
        return QStringLiteral("no failure");
    }

    // Keeps the order of the sections, so comparing the list checks their sequence as well as
    // their names.
    static QStringList titles(const MediaInfo &info)
    {
        QStringList result;
        for (const MediaInfo::Section &section : info.sections)
            result << section.title;
        return result;
    }

private slots:
    void initTestCase()
    {
        const QString ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
        // findExecutable gives an empty string when the program is not in PATH. A failure in
        // initTestCase makes Qt Test skip the test functions, so none of them runs with an empty
        // m_ffprobe.
        QVERIFY2(!ffprobe.isEmpty(), "ffprobe is not installed");
        m_ffprobe = QUrl::fromLocalFile(ffprobe);
        // The folder row shortens the home folder: a home of the test's own
        // makes it the same on every machine.
        m_home = QDir::cleanPath(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/../home"));
        QVERIFY(QDir().mkpath(m_home + QStringLiteral("/Video")));
        qputenv("HOME", QFile::encodeName(m_home));
        // The expected texts depend on this locale: "48,0 kHz" needs its decimal comma and
        // "Italiano" its language names.
        QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    }

    void clipWithTwoAudioTracksAndChapters()
    {
        const QString made = TestMedia::chapteredMp4();
        QVERIFY(!made.isEmpty());
        const QString clip = m_home + QStringLiteral("/Video/Clip di prova.mp4");
        // QFile::copy refuses to overwrite, so a clip left by an earlier run would make it fail.
        // The result is ignored because the file is normally not there.
        QFile::remove(clip);
        QVERIFY(QFile::copy(made, clip));

        const MediaInfo info = await(MediaProbe::probe(QUrl::fromLocalFile(clip), m_ffprobe));
        QCOMPARE(titles(info), (QStringList{"Generale", "Video", "Audio 1", "Audio 2", "Capitoli (2)"}));
        QCOMPARE(info.value("Generale", "Cartella"), QStringLiteral("~/Video"));
        QCOMPARE(info.value("Video", "Risoluzione"), QStringLiteral("1280 × 720 (720p)"));
        QCOMPARE(info.value("Video", "Fotogrammi"), QStringLiteral("25 fps"));
        QCOMPARE(info.value("Audio 1", "Frequenza"), QStringLiteral("48,0 kHz"));
        QCOMPARE(info.value("Audio 2", "Frequenza"), QStringLiteral("48,0 kHz"));
        QCOMPARE(info.value("Audio 1", "Lingua"), QStringLiteral("Italiano"));
        QCOMPARE(info.value("Audio 2", "Canali"), QStringLiteral("1 (mono)"));

        const QByteArray golden =
            TestSupport::readFile(TestSupport::sourceDirectory() + QStringLiteral("/tests/tools/data/clip-di-prova.txt"));
        const QString text = info.plainText();
        // Prints the whole text with its line breaks, which is easier to hold against the golden
        // file than the single quoted string in a QCOMPARE message.
        if (text.toUtf8() != golden)
            qWarning().noquote() << "plain text:\n" << text;
        QCOMPARE(text, QString::fromUtf8(golden));
    }

    void filesThatAreNoMedia_data()
    {
        QTest::addColumn<QByteArray>("content"); // "<none>": no file
        QTest::addColumn<QString>("expected");
        QTest::newRow("text") << QByteArray("Questo non è un video.\n")
                              << "Impossibile leggere il file: non è un file audio o video riconosciuto.";
        // The length is given because the content starts with a zero byte: without it QByteArray
        // would stop there and the row would test an empty file. The literal is split after \x20
        // because a hex escape takes every hex digit that follows, and the "f" of "ftyp" is one.
        QTest::newRow("truncated mp4") << QByteArray("\0\0\0\x20" "ftypisom\0\0\x02\0isomiso2", 24)
                                       << "Impossibile leggere il file: non è un file audio o video riconosciuto.";
        QTest::newRow("empty") << QByteArray() << "Impossibile leggere il file: il file è vuoto.";
        QTest::newRow("missing") << QByteArray("<none>") << "Impossibile leggere il file: il file non esiste.";
    }

    void filesThatAreNoMedia()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        // Naming the file after the row gives each row a file of its own, so the "missing" row
        // does not find what another row wrote.
        const QString file = m_home + QStringLiteral("/Video/%1.mp4").arg(QString::fromLatin1(QTest::currentDataTag()));
        if (content != "<none>") {
            // The block closes the file, and so flushes it to disk, before failureOf lets ffprobe
            // read it. For the "empty" row the open alone creates the file, and writing nothing
            // returns 0, which equals the size.
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            QCOMPARE(out.write(content), content.size());
        }
        QCOMPARE(failureOf(file), expected);
    }
};

MIVELO_TEST_MAIN(TestMediaProbeFile)
#include "tst_MediaProbeFile.moc"
