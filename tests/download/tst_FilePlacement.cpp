#include "download/DownloadError.h"
#include "base/Errors.h"
#include "download/FilePlacement.h"
#include "platform/FileMoves.h"
#include "support/Files.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using TestSupport::filesIn;
using TestSupport::readFile;
using TestSupport::writeFile;

namespace {


mode_t modeOf(const QString &path)
{
    struct stat status;
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 0777 : 0;
}

dev_t deviceOf(const QString &path)
{
    struct stat status;
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_dev : 0;
}


} // namespace

class TestFilePlacement : public QObject
{
    Q_OBJECT

private slots:
    void placesBesideATakenNameWithItsSubtitles()
    {
        QTemporaryDir root;
        const QString work = root.filePath(QStringLiteral("work/out"));
        const QString destination = root.filePath(QStringLiteral("Scaricati"));
        writeFile(work + QStringLiteral("/Clip.mp4"), "new video", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        for (const char *name : {"Clip.it.srt", "Clip.en.VTT", "Clip.srt", "Clip.it.mp4", "Clip.a.b.vtt", "Other.it.srt"})
            writeFile(work + u'/' + QLatin1String(name), name);
        writeFile(destination + QStringLiteral("/Clip.mp4"), "old video");
        writeFile(destination + QStringLiteral("/Clip (2).it.srt"), "old subtitles");

        const QUrl placed = moveToDestination(QUrl::fromLocalFile(work + QStringLiteral("/Clip.mp4")),
                                              QUrl::fromLocalFile(destination), true);
        QCOMPARE(placed.toLocalFile(), destination + QStringLiteral("/Clip (2).mp4"));
        QCOMPARE(readFile(destination + QStringLiteral("/Clip.mp4")), QByteArray("old video"));
        QCOMPARE(readFile(placed.toLocalFile()), QByteArray("new video"));
        QCOMPARE(modeOf(placed.toLocalFile()), mode_t(0644));
        QCOMPARE(readFile(destination + QStringLiteral("/Clip (2).it.srt")), QByteArray("old subtitles"));
        QCOMPARE(readFile(destination + QStringLiteral("/Clip (2).it (2).srt")), QByteArray("Clip.it.srt"));
        QCOMPARE(readFile(destination + QStringLiteral("/Clip (2).en.VTT")), QByteArray("Clip.en.VTT"));
        QCOMPARE(filesIn(work), (QStringList{QStringLiteral("Clip.a.b.vtt"), QStringLiteral("Clip.it.mp4"),
                                             QStringLiteral("Clip.srt"), QStringLiteral("Other.it.srt")}));
    }

    void subtitlesStayWhenNotAsked()
    {
        QTemporaryDir root;
        const QString work = root.filePath(QStringLiteral("out"));
        writeFile(work + QStringLiteral("/Clip.mkv"), "video");
        writeFile(work + QStringLiteral("/Clip.it.srt"), "sub");
        const QUrl placed = moveToDestination(QUrl::fromLocalFile(work + QStringLiteral("/Clip.mkv")),
                                              QUrl::fromLocalFile(root.filePath(QStringLiteral("a/b"))), false);
        QCOMPARE(placed.toLocalFile(), root.filePath(QStringLiteral("a/b/Clip.mkv")));
        QCOMPARE(filesIn(work), QStringList{QStringLiteral("Clip.it.srt")});
    }

    // A subtitle "file" that is a link to a file of the user's stays put.
    void linkedSubtitlesStay()
    {
        QTemporaryDir root;
        const QString work = root.filePath(QStringLiteral("out"));
        writeFile(work + QStringLiteral("/Clip.mp4"), "video");
        writeFile(root.filePath(QStringLiteral("private.txt")), "secret");
        QVERIFY(QFile::link(root.filePath(QStringLiteral("private.txt")), work + QStringLiteral("/Clip.it.srt")));
        moveToDestination(QUrl::fromLocalFile(work + QStringLiteral("/Clip.mp4")),
                          QUrl::fromLocalFile(root.filePath(QStringLiteral("dest"))), true);
        QCOMPARE(filesIn(root.filePath(QStringLiteral("dest"))), QStringList{QStringLiteral("Clip.mp4")});
        QCOMPARE(readFile(root.filePath(QStringLiteral("private.txt"))), QByteArray("secret"));
    }

    void unusableDestinationFails()
    {
        QTemporaryDir root;
        writeFile(root.filePath(QStringLiteral("file")), "x");
        writeFile(root.filePath(QStringLiteral("Clip.mp4")), "video");
        QVERIFY_THROWS_EXCEPTION(GenericError,
                                 moveToDestination(QUrl::fromLocalFile(root.filePath(QStringLiteral("Clip.mp4"))),
                                                   QUrl::fromLocalFile(root.filePath(QStringLiteral("file/sub"))), true));
        QCOMPARE(readFile(root.filePath(QStringLiteral("Clip.mp4"))), QByteArray("video"));
        try {
            moveAvoidingClash(QUrl::fromLocalFile(root.filePath(QStringLiteral("missing.mp4"))),
                              QUrl::fromLocalFile(root.filePath(QStringLiteral("x.mp4"))));
            QFAIL("a missing file moved");
        } catch (const GenericError &error) {
            QVERIFY2(error.description().contains(QStringLiteral("missing.mp4")), qPrintable(error.description()));
        }
    }

    void moveNeverReplaces()
    {
        QTemporaryDir root;
        const QString source = root.filePath(QStringLiteral("a"));
        const QString target = root.filePath(QStringLiteral("b"));
        writeFile(source, "source");
        writeFile(target, "target");
        const FileMoves::Result result = FileMoves::moveNoReplace(source, target);
        QCOMPARE(result.outcome, FileMoves::Outcome::targetExists);
        QCOMPARE(readFile(source), QByteArray("source"));
        QCOMPARE(readFile(target), QByteArray("target"));
    }

    // Across file systems: a hidden copy in the target's folder, renamed
    // into place without replacing; nothing is left behind.
    void moveAcrossFileSystems()
    {
        QTemporaryDir local;
        const QString shared = QStringLiteral("/dev/shm");
        if (!QFileInfo(shared).isWritable() || deviceOf(shared) == deviceOf(local.path()))
            QSKIP("no second writable file system here");
        QTemporaryDir other(shared + QStringLiteral("/mivelo-test-XXXXXX"));
        QVERIFY(other.isValid());
        const QByteArray content = QByteArray(3 << 20, 'v') + "end";
        writeFile(local.filePath(QStringLiteral("Clip.mp4")), content);
        writeFile(other.filePath(QStringLiteral("Clip.mp4")), "taken");

        const QUrl placed = moveAvoidingClash(QUrl::fromLocalFile(local.filePath(QStringLiteral("Clip.mp4"))),
                                              QUrl::fromLocalFile(other.filePath(QStringLiteral("Clip.mp4"))));
        QCOMPARE(placed.toLocalFile(), other.filePath(QStringLiteral("Clip (2).mp4")));
        QCOMPARE(readFile(placed.toLocalFile()), content);
        QCOMPARE(modeOf(placed.toLocalFile()), mode_t(0644));
        QCOMPARE(readFile(other.filePath(QStringLiteral("Clip.mp4"))), QByteArray("taken"));
        QVERIFY(!QFile::exists(local.filePath(QStringLiteral("Clip.mp4"))));
        QCOMPARE(filesIn(other.path()), (QStringList{QStringLiteral("Clip (2).mp4"), QStringLiteral("Clip.mp4")}));

        // A target taken outright: no copy is left, the source stays.
        writeFile(local.filePath(QStringLiteral("x")), "x");
        const FileMoves::Result result =
            FileMoves::moveNoReplace(local.filePath(QStringLiteral("x")), other.filePath(QStringLiteral("Clip.mp4")));
        QCOMPARE(result.outcome, FileMoves::Outcome::targetExists);
        QCOMPARE(readFile(local.filePath(QStringLiteral("x"))), QByteArray("x"));
        QCOMPARE(filesIn(other.path()).size(), 2);
    }

    // The name of the file checked is swapped for a link to a file of the
    // user's after the check: the link is not placed (it goes back where it
    // was) and the user's file keeps its mode.
    void aNameSwappedAfterTheCheckIsNotPlaced()
    {
        QTemporaryDir root;
        const QString user = root.filePath(QStringLiteral("secret"));
        writeFile(user, "secret", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const QString source = root.filePath(QStringLiteral("out/Clip.mp4"));
        writeFile(source, "video");
        const int fd = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        QVERIFY(QFile::remove(source));
        QVERIFY(QFile::link(user, source));

        const QString target = root.filePath(QStringLiteral("Scaricati/Clip.mp4"));
        QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
        const FileMoves::Result result = FileMoves::moveOpenFile(fd, source, target, 0644);
        ::close(fd);
        QCOMPARE(result.outcome, FileMoves::Outcome::failed);
        QVERIFY(!QFileInfo::exists(target) && !QFileInfo(target).isSymLink());
        QCOMPARE(QFileInfo(source).symLinkTarget(), user);
        QCOMPARE(modeOf(user), mode_t(0600));
    }

    // A name found free is taken by someone else before the move (a file,
    // a folder, a link, a link that leads nowhere): the move tries the next
    // free name, leaves what took the name as it is, and gives up after the
    // last attempt with the source still in place.
    void aNameTakenMeanwhileIsTriedAgain_data()
    {
        QTest::addColumn<QString>("taker");
        QTest::addColumn<int>("times");
        QTest::addColumn<QString>("placed"); // empty: the move fails
        QTest::newRow("file") << QStringLiteral("file") << 1 << QStringLiteral("Clip (2).mp4");
        QTest::newRow("folder") << QStringLiteral("folder") << 1 << QStringLiteral("Clip (2).mp4");
        QTest::newRow("link to a file") << QStringLiteral("link") << 1 << QStringLiteral("Clip (2).mp4");
        QTest::newRow("dangling link") << QStringLiteral("dangling") << 1 << QStringLiteral("Clip (2).mp4");
        QTest::newRow("dangling link twice") << QStringLiteral("dangling") << 2 << QStringLiteral("Clip (3).mp4");
        QTest::newRow("file at every attempt") << QStringLiteral("file") << 6 << QString();
    }

    void aNameTakenMeanwhileIsTriedAgain()
    {
        QFETCH(QString, taker);
        QFETCH(int, times);
        QFETCH(QString, placed);
        QTemporaryDir root;
        const QString source = root.filePath(QStringLiteral("work/Clip.mp4"));
        writeFile(source, "new video");
        const QString user = root.filePath(QStringLiteral("user.txt"));
        writeFile(user, "user", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const QString destination = root.filePath(QStringLiteral("Scaricati"));
        QVERIFY(QDir().mkpath(destination));

        QStringList taken;
        setBeforePlacementMove([&](const QString &target) {
            if (taken.size() >= times)
                return;
            taken << QFileInfo(target).fileName();
            if (taker == u"file")
                writeFile(target, "taken");
            else if (taker == u"folder")
                QDir().mkpath(target);
            else if (taker == u"link")
                QFile::link(user, target);
            else
                QFile::link(root.filePath(QStringLiteral("nowhere")), target);
        });
        const auto reset = qScopeGuard([] { setBeforePlacementMove({}); });

        const QUrl target = QUrl::fromLocalFile(destination + QStringLiteral("/Clip.mp4"));
        if (placed.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(GenericError, moveAvoidingClash(QUrl::fromLocalFile(source), target));
            QCOMPARE(readFile(source), QByteArray("new video"));
        } else {
            QCOMPARE(moveAvoidingClash(QUrl::fromLocalFile(source), target).toLocalFile(),
                     destination + u'/' + placed);
            QCOMPARE(readFile(destination + u'/' + placed), QByteArray("new video"));
            QCOMPARE(modeOf(destination + u'/' + placed), mode_t(0644));
            QVERIFY(!QFileInfo::exists(source));
        }
        QCOMPARE(taken.size(), times);
        QCOMPARE(taken.value(0), QStringLiteral("Clip.mp4"));
        // What took the names is as it was.
        for (const QString &name : std::as_const(taken)) {
            const QFileInfo info(destination + u'/' + name);
            if (taker == u"file")
                QCOMPARE(readFile(info.filePath()), QByteArray("taken"));
            else if (taker == u"folder")
                QVERIFY(info.isDir() && QDir(info.filePath()).isEmpty());
            else
                QVERIFY(info.isSymLink());
        }
        if (taker == u"dangling")
            QVERIFY(!QFileInfo::exists(root.filePath(QStringLiteral("nowhere"))));
        QCOMPARE(readFile(user), QByteArray("user"));
        QCOMPARE(modeOf(user), mode_t(0600));
    }

    // Only a regular file with a single name is placed: a link or a hard
    // link would carry a file from elsewhere.
    void onlyAFileWithASingleNameMoves_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("hard link") << QStringLiteral("hard");
        QTest::newRow("link") << QStringLiteral("soft");
    }

    void onlyAFileWithASingleNameMoves()
    {
        QFETCH(QString, kind);
        QTemporaryDir root;
        const QString user = root.filePath(QStringLiteral("secret"));
        writeFile(user, "secret", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const QString source = root.filePath(QStringLiteral("Clip.mp4"));
        if (kind == u"hard")
            QCOMPARE(::link(QFile::encodeName(user).constData(), QFile::encodeName(source).constData()), 0);
        else
            QVERIFY(QFile::link(user, source));
        QVERIFY_THROWS_EXCEPTION(GenericError,
                                 moveAvoidingClash(QUrl::fromLocalFile(source),
                                                   QUrl::fromLocalFile(root.filePath(QStringLiteral("placed.mp4")))));
        QVERIFY(!QFileInfo::exists(root.filePath(QStringLiteral("placed.mp4"))));
        QCOMPARE(modeOf(user), mode_t(0600));
    }

    void regularFileInside_data()
    {
        QTest::addColumn<QString>("path"); // relative to the root, or absolute when it begins with "/"
        QTest::addColumn<bool>("accepted");
        QTest::newRow("file in the folder") << QStringLiteral("out/Clip.mp4") << true;
        QTest::newRow("file in a subfolder") << QStringLiteral("out/sub/Clip.mp4") << true;
        QTest::newRow("file beside the folder") << QStringLiteral("user.mp4") << false;
        QTest::newRow("way out and back in") << QStringLiteral("out/../out/Clip.mp4") << true;
        QTest::newRow("way out") << QStringLiteral("out/../user.mp4") << false;
        QTest::newRow("link to a file outside") << QStringLiteral("out/link.mp4") << false;
        QTest::newRow("file behind a linked folder") << QStringLiteral("out/linked/user.mp4") << false;
        QTest::newRow("the folder itself") << QStringLiteral("out") << false;
        QTest::newRow("a folder inside") << QStringLiteral("out/sub") << false;
        QTest::newRow("missing file") << QStringLiteral("out/none.mp4") << false;
        QTest::newRow("relative path") << QStringLiteral("/out/Clip.mp4") << false;
        QTest::newRow("hard link to a file outside") << QStringLiteral("out/hard.mp4") << false;
    }

    void regularFileInside()
    {
        QFETCH(QString, path);
        QFETCH(bool, accepted);
        QTemporaryDir root;
        writeFile(root.filePath(QStringLiteral("out/Clip.mp4")), "v");
        writeFile(root.filePath(QStringLiteral("out/sub/Clip.mp4")), "v");
        writeFile(root.filePath(QStringLiteral("user.mp4")), "u");
        QVERIFY(QFile::link(root.filePath(QStringLiteral("user.mp4")), root.filePath(QStringLiteral("out/link.mp4"))));
        QVERIFY(QFile::link(root.path(), root.filePath(QStringLiteral("out/linked"))));
        QCOMPARE(::link(QFile::encodeName(root.filePath(QStringLiteral("user.mp4"))).constData(),
                        QFile::encodeName(root.filePath(QStringLiteral("out/hard.mp4"))).constData()),
                 0);
        const QString full = path.startsWith(u'/') ? path.mid(1) : root.filePath(path);
        const std::optional<QString> result = ::regularFileInside(full, root.filePath(QStringLiteral("out")));
        QCOMPARE(result.has_value(), accepted);
        if (accepted)
            QCOMPARE(*result, QFileInfo(full).canonicalFilePath());
    }

    void errorTexts_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("expected");
        QTest::newRow("tool") << 0 << QStringLiteral("Accesso negato dal server (HTTP 403).");
        QTest::newRow("missing tool")
            << 1 << QStringLiteral("Il motore di download non è disponibile. Installalo dalle Impostazioni › Motore.");
        QTest::newRow("http") << 2 << QStringLiteral("Il server ha risposto con errore HTTP 404.");
        QTest::newRow("web page") << 3
                                  << QStringLiteral("Il link porta a una pagina web, non a un file video: aprila nel "
                                                    "browser di Mivelo e avvia il video.");
        QTest::newRow("merge component")
            << 4
            << QStringLiteral("Per questo video serve il componente di Mivelo che unisce video e audio, ma manca o non "
                              "funziona. Installalo con il pulsante in cima alla finestra, poi scegli «Riprova».");
    }

    void errorTexts()
    {
        QFETCH(int, which);
        QFETCH(QString, expected);
        const DownloadError errors[] = {
            DownloadError::tool(QStringLiteral("Accesso negato dal server (HTTP 403).")),
            DownloadError::missingTool(QStringLiteral("Il motore di download")),
            DownloadError::http(404),
            DownloadError::webPage(),
            DownloadError::mergeComponentMissing(),
        };
        QCOMPARE(errors[which].errorDescription(), expected);
        QCOMPARE(errors[which].description(), expected);
    }

    void missingFile_data()
    {
        QTest::addColumn<QString>("errorOutput");
        QTest::addColumn<bool>("merge");
        QTest::newRow("formats not merged")
            << QStringLiteral("WARNING: You have requested merging of multiple formats but ffmpeg is not installed. "
                              "The formats won't be merged\n")
            << true;
        QTest::newRow("ffmpeg not found") << QStringLiteral("ERROR: ffmpeg not found. Please install") << true;
        QTest::newRow("case matters") << QStringLiteral("FFmpeg Not Found") << false;
        QTest::newRow("other") << QStringLiteral("WARNING: nothing to see") << false;
    }

    void missingFile()
    {
        QFETCH(QString, errorOutput);
        QFETCH(bool, merge);
        const DownloadError error = missingFileError(errorOutput);
        if (merge) {
            QCOMPARE(error.kind(), DownloadError::Kind::mergeComponentMissing);
        } else {
            QCOMPARE(error, DownloadError::tool(QStringLiteral(
                                "Il motore di download ha terminato, ma il file scaricato non è stato trovato. "
                                "Dettagli nel registro.")));
        }
    }
};

MIVELO_TEST_MAIN(TestFilePlacement)
#include "tst_FilePlacement.moc"
