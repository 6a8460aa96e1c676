/*
 * Checks how a downloaded file gets its final name, using real files in a folder of the queue
 * fixture. renameFile() moves a file to a wanted base name, keeps its extension and avoids names
 * in use. hasCustomNameForm() tells whether a base name already counts as the wanted one, and
 * finalFileURL() brings an item's custom name to its file.
 */
#include "QueueFixture.h"

#include "base/Errors.h"
#include "queue/FinalFileNames.h"
#include "support/Files.h"
#include "support/TestMain.h"

#include <unistd.h>

using QueueTest::Queue;
using QueueTest::readAll;
using TestSupport::writeFile;

class TestFinalFileNames : public QObject
{
    Q_OBJECT

private:
    // Qt Test runs init() and cleanup() around each data row too. renameFile() compares the whole
    // folder listing, so files left by an earlier row would make it fail.
    std::unique_ptr<Queue> q;

private slots:
    void init() { q = std::make_unique<Queue>(); }
    void cleanup() { q.reset(); }

    void renameFile_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("plain") << QStringList{QStringLiteral("a.mp4")} << QStringLiteral("a.mp4") << QStringLiteral("b")
                               << QStringLiteral("b.mp4") << QStringList{QStringLiteral("b.mp4")};
        QTest::newRow("same name") << QStringList{QStringLiteral("a.mp4")} << QStringLiteral("a.mp4") << QStringLiteral("a")
                                   << QStringLiteral("a.mp4") << QStringList{QStringLiteral("a.mp4")};
        // b.mp4 exists, so a.mp4 gets a number and b.mp4 stays. The lists are compared in order,
        // and a space sorts before a dot, which puts the numbered name first.
        QTest::newRow("taken name") << QStringList{QStringLiteral("a.mp4"), QStringLiteral("b.mp4")} << QStringLiteral("a.mp4")
                                    << QStringLiteral("b") << QStringLiteral("b (2).mp4")
                                    << QStringList{QStringLiteral("b (2).mp4"), QStringLiteral("b.mp4")};
        QTest::newRow("no extension") << QStringList{QStringLiteral("a")} << QStringLiteral("a") << QStringLiteral("b")
                                      << QStringLiteral("b") << QStringList{QStringLiteral("b")};
        // No character of this name survives, so the base becomes video; the extension still comes
        // from the old file.
        QTest::newRow("emptied name") << QStringList{QStringLiteral("a.mkv")} << QStringLiteral("a.mkv") << QStringLiteral("/:?")
                                      << QStringLiteral("video.mkv") << QStringList{QStringLiteral("video.mkv")};
        // Letter case only, on a file system that keeps it: an ordinary
        // rename, with no hidden name and no number.
        QTest::newRow("case only") << QStringList{QStringLiteral("clip.mp4"), QStringLiteral("clip.srt")}
                                   << QStringLiteral("clip.mp4") << QStringLiteral("Clip") << QStringLiteral("Clip.mp4")
                                   << QStringList{QStringLiteral("Clip.mp4"), QStringLiteral("Clip.srt")};
        // ... and never over another file that has the new name.
        QTest::newRow("case only, other file")
            << QStringList{QStringLiteral("clip.mp4"), QStringLiteral("Clip.mp4")} << QStringLiteral("clip.mp4")
            << QStringLiteral("Clip") << QStringLiteral("Clip (2).mp4")
            << QStringList{QStringLiteral("Clip (2).mp4"), QStringLiteral("Clip.mp4")};
    }

    void renameFile()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, file);
        QFETCH(QString, name);
        QFETCH(QString, result);
        QFETCH(QStringList, after);
        const QString folder = q->path(QStringLiteral("files"));
        // Each file holds its own original name, so the content check at the end tells which one
        // was moved: b (2).mp4 must contain a.mp4.
        for (const QString &entry : before)
            writeFile(folder + u'/' + entry, entry.toUtf8());
        const QUrl renamed = FinalFileNames::renameFile(QUrl::fromLocalFile(folder + u'/' + file), name);
        QCOMPARE(renamed, QUrl::fromLocalFile(folder + u'/' + result));
        // Covers the neighbours too: in the case only row clip.srt has to follow the video and
        // become Clip.srt.
        QCOMPARE(TestSupport::entriesIn(folder), after);
        QCOMPARE(readAll(renamed.toLocalFile()), file.toUtf8());
    }

    void aCaseOnlyRenameOfOneFileGoesThroughAHiddenName()
    {
        // Two names of one file stand in for a file system that ignores
        // letter case. The second step then finds the name taken: the file
        // comes back under its old name and the rename fails.
        const QString folder = q->path(QStringLiteral("files"));
        writeFile(folder + QStringLiteral("/clip.mp4"), "video");
        // A hard link is a second directory entry for the same file. The file system must keep
        // letter case here; otherwise link() finds the name taken and returns -1.
        QCOMPARE(::link(QFile::encodeName(folder + QStringLiteral("/clip.mp4")).constData(),
                        QFile::encodeName(folder + QStringLiteral("/Clip.mp4")).constData()),
                 0);
        QVERIFY_THROWS_EXCEPTION(GenericError,
                                 FinalFileNames::renameFile(QUrl::fromLocalFile(folder + QStringLiteral("/clip.mp4")),
                                                             QStringLiteral("Clip")));
        // Had the first step not been undone, clip.mp4 would be missing from this list.
        QCOMPARE(TestSupport::entriesIn(folder), (QStringList{QStringLiteral("Clip.mp4"), QStringLiteral("clip.mp4")}));
    }

    void hasCustomNameForm_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<bool>("matches");
        // A number, the HEVC mark, or both in that order may follow the name. The digits need not
        // be ASCII: the last entry is 12 in Arabic-Indic digits.
        for (const char *yes : {"Clip", "Clip (2)", "Clip (HEVC)", "Clip (2) (HEVC)", "Clip (١٢)"})
            QTest::newRow(yes) << QString::fromUtf8(yes) << true;
        for (const char *no : {"Clip-2", "Clip ()", "Clip (x)", "Clip (2)x", "Clip(2)", "Cli", "clip", "Clip (2"})
            QTest::newRow(no) << QString::fromUtf8(no) << false;
    }

    void hasCustomNameForm()
    {
        QFETCH(QString, base);
        QFETCH(bool, matches);
        QCOMPARE(FinalFileNames::hasCustomNameForm(base, QStringLiteral("Clip")), matches);
    }

    void finalFileTakesTheCustomName()
    {
        const QString folder = q->path(QStringLiteral("files"));
        DownloadItem item(QUrl(QStringLiteral("https://example.test/")), Queue::candidate(QStringLiteral("t")),
                          DownloadOptions(), DownloadState::downloading);
        writeFile(folder + QStringLiteral("/Clip (2).mp4"));
        writeFile(folder + QStringLiteral("/engine name.mp4"));
        const QUrl kept = QUrl::fromLocalFile(folder + QStringLiteral("/Clip (2).mp4"));
        QCOMPARE(FinalFileNames::finalFileURL(kept, &item), kept);
        item.setCustomName(QStringLiteral("Clip"));
        // Clip (2) already has the form of the custom name, so the file stays as it is although
        // Clip.mp4 is free.
        QCOMPARE(FinalFileNames::finalFileURL(kept, &item), kept);
        QCOMPARE(FinalFileNames::finalFileURL(QUrl::fromLocalFile(folder + QStringLiteral("/engine name.mp4")), &item),
                 QUrl::fromLocalFile(folder + QStringLiteral("/Clip.mp4")));
        // A file that cannot be renamed keeps the engine's name.
        const QUrl gone = QUrl::fromLocalFile(folder + QStringLiteral("/gone.mp4"));
        // This file was never written, so its rename must fail; the old URL comes back instead of
        // the exception that renameFile() throws.
        QCOMPARE(FinalFileNames::finalFileURL(gone, &item), gone);
    }
};

MIVELO_TEST_MAIN(TestFinalFileNames)
#include "tst_FinalFileNames.moc"
