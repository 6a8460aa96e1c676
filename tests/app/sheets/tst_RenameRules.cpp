/*
 * Checks the rules behind the rename sheet, from the name it starts with to what confirming it
 * does. RenameRequest::forItem picks the initial name, extension and note from a download's state
 * and file. RenameRules::initialText makes a name safe to show, withoutRefused filters what is
 * typed, and decide compares the final text with the safe form of the initial name. The tests are
 * table-driven, apart from the one for the list of refused characters.
 */
#include "app/sheets/RenameRequest.h"
#include "app/sheets/RenameRules.h"
#include "model/DownloadItem.h"
#include "support/DataRows.h"
#include "support/TestMain.h"

#include <QTest>

using TestSupport::optionalText;

class TestRenameRules : public QObject
{
    Q_OBJECT

private slots:
    void initialText_data()
    {
        QTest::addColumn<QString>("initialName");
        QTest::addColumn<QString>("expected");
        QTest::newRow("refused characters become spaces") << QStringLiteral("a/b:c") << QStringLiteral("a b c");
        // Each refused character turns into a space, which leaves spaces and one dot. Trimming
        // removes those too, so nothing remains.
        QTest::newRow("only refused, spaces and dots") << QStringLiteral(" /. :") << QString();
        QTest::newRow("spaces collapse") << QStringLiteral("  my   clip ") << QStringLiteral("my clip");
        QTest::newRow("dots trimmed") << QStringLiteral("..clip..") << QStringLiteral("clip");
        // The longer name is cut without an error: 200 characters go in and the first 180 come
        // out.
        QTest::newRow("cut to 180 characters") << TestSupport::repeated(QStringLiteral("x"), 200)
                                              << TestSupport::repeated(QStringLiteral("x"), 180);
    }

    void initialText()
    {
        QFETCH(QString, initialName);
        QFETCH(QString, expected);
        QCOMPARE(RenameRules::initialText(initialName), expected);
    }

    // Typed text is treated differently from an initial name: refused characters are dropped, not
    // replaced by spaces, so "x?y" becomes "xy" here while initialText turns "a/b:c" into "a b c".
    void withoutRefused_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<bool>("refused");
        QTest::newRow("nothing refused") << QStringLiteral("clip 1") << QStringLiteral("clip 1") << false;
        QTest::newRow("question mark") << QStringLiteral("x?y") << QStringLiteral("xy") << true;
        QTest::newRow("all ten visible") << QStringLiteral("a/:\\?%*|\"<>b") << QStringLiteral("ab") << true;
        QTest::newRow("line break and tab pasted") << QStringLiteral("a\nb\tc\r") << QStringLiteral("abc") << true;
        QTest::newRow("other control character") << QStringLiteral("a\u0007b") << QStringLiteral("ab") << true;
        // The emoji takes two UTF-16 units in a QString, and both must survive the filter.
        QTest::newRow("accents and emoji stay") << QStringLiteral("città 🎬") << QStringLiteral("città 🎬") << false;
    }

    void withoutRefused()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(bool, refused);
        // Starts as the opposite of the expected answer, so the test fails if the call leaves the
        // flag untouched, whether something was refused or not.
        bool wasRefused = !refused;
        QCOMPARE(RenameRules::withoutRefused(typed, &wasRefused), kept);
        QCOMPARE(wasRefused, refused);
    }

    void refusedLineNamesTheTenVisibleCharacters()
    {
        QCOMPARE(RenameRules::refusedCharacterList(), QStringLiteral("/ : \\ ? % * | \" < >"));
    }

    void decide_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("initialName");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("name");
        QTest::newRow("empty stays open") << QString() << QStringLiteral("clip") << int(RenameRules::Decision::stayOpen)
                                          << QString();
        QTest::newRow("only spaces stay open") << QStringLiteral("   ") << QStringLiteral("clip")
                                               << int(RenameRules::Decision::stayOpen) << QString();
        // The comparison is with the safe form, not the raw name: "a/b:c" is shown as "a b c", so
        // leaving that text alone counts as no change and must not rename anything.
        QTest::newRow("unchanged safe form closes")
            << QStringLiteral("a b c") << QStringLiteral("a/b:c") << int(RenameRules::Decision::closeOnly) << QString();
        QTest::newRow("unchanged with spaces around closes")
            << QStringLiteral("  clip ") << QStringLiteral("clip") << int(RenameRules::Decision::closeOnly) << QString();
        // Spaces and the line break around the text are trimmed before the name is handed on,
        // while the space inside stays.
        QTest::newRow("new name trimmed") << QStringLiteral("  new name \n") << QStringLiteral("clip")
                                          << int(RenameRules::Decision::rename) << QStringLiteral("new name");
        // A change of case alone is a real rename, so the comparison must stay case-sensitive.
        QTest::newRow("letter case counts") << QStringLiteral("Clip") << QStringLiteral("clip")
                                            << int(RenameRules::Decision::rename) << QStringLiteral("Clip");
    }

    void decide()
    {
        QFETCH(QString, text);
        QFETCH(QString, initialName);
        QFETCH(int, kind);
        QFETCH(QString, name);
        const RenameRules::Decision decision = RenameRules::decide(text, initialName);
        QCOMPARE(int(decision.kind), kind);
        QCOMPARE(decision.name, name);
        // canRename is true for closeOnly as well: an unchanged name may be confirmed, and just a
        // blank text holds the sheet open.
        QCOMPARE(RenameRules::canRename(text), kind != RenameRules::Decision::stayOpen);
    }

    // Null strings stand for absent values. An extension can also be present but empty, which a
    // null cannot express, so the "<empty>" marker is used for that case.
    void requestForItem_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("customName"); // null: none
        QTest::addColumn<QString>("file");       // null: none
        QTest::addColumn<bool>("fileMissing");
        QTest::addColumn<QString>("initialName");
        QTest::addColumn<QString>("extension"); // null: none; "<empty>": empty
        QTest::addColumn<QString>("note");      // null: none

        const QString pending = QStringLiteral("Il file avrà questo nome quando il download sarà finito.");
        const QString gone = QStringLiteral("Il file non si trova più: cambia solo il nome nell'elenco.");
        // The colon becomes a space and the two spaces then collapse into one, giving "My video".
        // Without a file there is no extension to show.
        QTest::newRow("queued: no extension, pending note")
            << int(DownloadState::queued) << QStringLiteral("My: video") << QString() << QString() << false
            << QStringLiteral("My video") << QString() << pending;
        // With neither title nor custom name the sheet falls back to "video", so it never starts
        // out empty here.
        QTest::newRow("queued without title or name") << int(DownloadState::queued) << QString() << QString()
                                                      << QString() << false << QStringLiteral("video") << QString()
                                                      << pending;
        QTest::newRow("custom name wins over title")
            << int(DownloadState::failed) << QStringLiteral("Title") << QStringLiteral("Chosen") << QString() << false
            << QStringLiteral("Chosen") << QString() << pending;
        // A file on disk outranks both the title and the custom name. It is split at the last dot,
        // so "clip.final.mkv" gives "clip.final" and "mkv".
        QTest::newRow("completed with file") << int(DownloadState::completed) << QStringLiteral("Title")
                                             << QStringLiteral("Other") << QStringLiteral("/tmp/dl/clip.final.mkv")
                                             << false << QStringLiteral("clip.final") << QStringLiteral("mkv")
                                             << QString();
        QTest::newRow("completed, file without extension")
            << int(DownloadState::completed) << QStringLiteral("Title") << QString() << QStringLiteral("/tmp/dl/clip")
            << false << QStringLiteral("clip") << QStringLiteral("<empty>") << QString();
        // The path is still recorded, but a missing file supplies neither name nor extension: the
        // title is used and the note says that just the list entry changes.
        QTest::newRow("completed, file missing") << int(DownloadState::completed) << QStringLiteral("Title")
                                                 << QString() << QStringLiteral("/tmp/dl/clip.mp4") << true
                                                 << QStringLiteral("Title") << QString() << gone;
    }

    void requestForItem()
    {
        QFETCH(int, state);
        QFETCH(QString, title);
        QFETCH(QString, customName);
        QFETCH(QString, file);
        QFETCH(bool, fileMissing);
        QFETCH(QString, initialName);
        QFETCH(QString, extension);
        QFETCH(QString, note);

        // A failed state carries a message and is therefore built through failure(); the other
        // states are made from the bare case.
        DownloadItem item(QUrl(QStringLiteral("https://example.com/v")), std::nullopt, DownloadOptions(),
                          state == DownloadState::failed ? DownloadState::failure(QStringLiteral("x"))
                                                         : DownloadState(DownloadState::Case(state)));
        item.setTitle(title);
        item.setCustomName(optionalText(customName));
        if (!file.isNull())
            item.setFileURL(QUrl::fromLocalFile(file));
        item.setFileMissing(fileMissing);

        const RenameRequest request = RenameRequest::forItem(item);
        QCOMPARE(request.title, QStringLiteral("Rinomina"));
        QCOMPARE(request.initialName, initialName);
        // Present-but-empty is checked in two steps, as a comparison with optionalText could not
        // tell it from absent.
        if (extension == QStringLiteral("<empty>")) {
            QVERIFY(request.fileExtension.has_value());
            QVERIFY(request.fileExtension->isEmpty());
        } else {
            QCOMPARE(request.fileExtension, optionalText(extension));
        }
        QCOMPARE(request.note, optionalText(note));
        // The request names a file to rename exactly when there is no note. Both notes in the
        // table explain why no file is renamed now.
        QCOMPARE(request.file.has_value(), note.isNull());
    }
};

MIVELO_TEST_MAIN(TestRenameRules)
#include "tst_RenameRules.moc"
