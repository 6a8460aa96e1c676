/*
 * Builds small archives in a temporary folder, extracts one program from each and compares the
 * result, or the type and text of the exception, with what the row expects. Qt Test calls the
 * `_data` function first and then the test of the same name once for each row. A second table
 * checks the rule for link targets by itself, without an archive. The expected messages are the
 * Italian texts shown to the user, so a change of wording must be made here as well.
 */
#include "support/TestArchive.h"
#include "support/TestMain.h"
#include "tools/ArchiveUnpacker.h"
#include "tools/InstallerFailure.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using TestSupport::ArchiveEntry;
using TestSupport::ArchiveFormat;
using Entries = QList<ArchiveEntry>;

// Test columns pass their values through Qt's meta-type system, which has to know these types.
Q_DECLARE_METATYPE(Entries)
Q_DECLARE_METATYPE(ArchiveFormat)

namespace {

// What extracting gives: the program's path, or the error's text.
enum class Outcome { extracted, unsafe, tooLarge, missing };

} // namespace

// The macro specialises a template of Qt and has to stand at global scope, hence after the unnamed
// namespace is closed.
Q_DECLARE_METATYPE(Outcome)

class TestArchiveUnpacker : public QObject
{
    Q_OBJECT

private slots:
    void extractsOnlyTheProgramOrRefusesTheArchive_data()
    {
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<ArchiveFormat>("format");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QString>("missingName"); // the name a missing-program failure carries

        // The test compares the extracted file with its own copy of this text, so both must change
        // together.
        const QByteArray program = "#!/bin/sh\necho deno 2.1.4\n";
        const auto zip = ArchiveFormat::zip;
        const auto tar = ArchiveFormat::tarXz;

        QTest::newRow("program at the root") << Entries{ArchiveEntry::file("deno", program)} << zip << Outcome::extracted << "";
        QTest::newRow("program in a folder, tar.xz")
            << Entries{ArchiveEntry::folder("deno-2.1/"), ArchiveEntry::file("deno-2.1/bin/deno", program),
                       ArchiveEntry::file("deno-2.1/README", "read me")}
            << tar << Outcome::extracted << "";
        // Seen from `lib`, the target `../bin` is `bin` at the root, so the link stays inside and
        // does not spoil the archive.
        QTest::newRow("a link that stays inside is fine")
            << Entries{ArchiveEntry::file("bin/deno", program), ArchiveEntry::symlink("lib/current", "../bin")}
            << tar << Outcome::extracted << "";
        QTest::newRow("no program") << Entries{ArchiveEntry::file("README", "x")} << zip << Outcome::missing << "deno";
        // The folder comes first and takes the name, so the regular file `deno/deno` after it does
        // not count as the program.
        QTest::newRow("a folder of that name first")
            << Entries{ArchiveEntry::folder("deno/"), ArchiveEntry::file("deno/deno", program)} << tar << Outcome::missing
            << "deno";
        // The link itself is harmless, since its target is inside, but only a regular file is
        // accepted as the program.
        QTest::newRow("the program is a link")
            << Entries{ArchiveEntry::file("real", program), ArchiveEntry::symlink("deno", "real")} << tar
            << Outcome::missing << "deno";
        QTest::newRow("the program is a hard link")
            << Entries{ArchiveEntry::file("real", program), ArchiveEntry::hardlink("deno", "real")} << tar
            << Outcome::missing << "deno";
        // One bad path refuses the whole archive, although a usable program follows it.
        QTest::newRow("an absolute path")
            << Entries{ArchiveEntry::file("/tmp/evil", "x"), ArchiveEntry::file("deno", program)} << tar << Outcome::unsafe << "";
        // The path goes down into `a`, back to the root and then above it. The program comes first
        // here, so the refusal must also hold when the bad entry is met later.
        QTest::newRow("a .. entry")
            << Entries{ArchiveEntry::file("deno", program), ArchiveEntry::file("a/../../evil", "x")} << zip << Outcome::unsafe
            << "";
        // The escaping entry is the program itself: the answer has to be "unsafe", not "missing".
        QTest::newRow("a .. entry in a tar")
            << Entries{ArchiveEntry::file("../deno", program)} << tar << Outcome::unsafe << "";
        // From `lib`, the first `..` reaches the root and the second leaves it.
        QTest::newRow("a link that escapes")
            << Entries{ArchiveEntry::symlink("lib/up", "../../etc"), ArchiveEntry::file("deno", program)} << tar
            << Outcome::unsafe << "";
        QTest::newRow("an absolute link")
            << Entries{ArchiveEntry::symlink("etc", "/etc"), ArchiveEntry::file("deno", program)} << zip << Outcome::unsafe
            << "";
        QTest::newRow("a hard link to outside")
            << Entries{ArchiveEntry::hardlink("x", "../outside"), ArchiveEntry::file("deno", program)} << tar
            << Outcome::unsafe << "";
        // The sizes of other entries count too: the program has 26 bytes, but 70,000 bytes of
        // padding exceed the limit of 65,536. Repeated letters compress well, so it is the
        // expanded size that matters.
        QTest::newRow("expands past the limit")
            << Entries{ArchiveEntry::file("deno", program), ArchiveEntry::file("padding", QByteArray(70'000, 'a'))} << zip
            << Outcome::tooLarge << "";
        QTest::newRow("the program alone past the limit")
            << Entries{ArchiveEntry::file("deno", QByteArray(70'000, 'b'))} << tar << Outcome::tooLarge << "";
    }

    void extractsOnlyTheProgramOrRefusesTheArchive()
    {
        QFETCH(Entries, entries);
        QFETCH(ArchiveFormat, format);
        QFETCH(Outcome, outcome);
        QFETCH(QString, missingName);

        QTemporaryDir dir;
        // The tar rows use this name too, so the extension says nothing about the format.
        const QString archive = dir.filePath(QStringLiteral("deno.zip"));
        TestSupport::writeArchive(archive, entries, format);
        // A subfolder of the temporary one, so that a file escaping by one level still lands where
        // the test can look and is removed with it.
        const QString target = dir.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(target));

        constexpr qint64 limit = 64 * 1024;
        try {
            const QHash<QString, QString> found =
                ArchiveUnpacker::extractPrograms(archive, QStringLiteral("deno.zip"), {QStringLiteral("deno")}, target, limit);
            // Reaching this line means nothing was thrown, so a row that expects a refusal fails
            // here.
            QCOMPARE(outcome, Outcome::extracted);
            QCOMPARE(found.value(QStringLiteral("deno")), target + QStringLiteral("/deno"));
            QFile file(found.value(QStringLiteral("deno")));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("#!/bin/sh\necho deno 2.1.4\n"));
            // Nothing but the program reaches the disk.
            QCOMPARE(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                     QStringList{QStringLiteral("deno")});
        } catch (const ArchiveUnpacker::UnsafeArchive &error) {
            // Each handler checks the expected outcome first, so an archive refused for the wrong
            // reason fails the test.
            QCOMPARE(outcome, Outcome::unsafe);
            QCOMPARE(error.description(),
                     QStringLiteral("L'archivio deno.zip contiene percorsi non sicuri: installazione annullata."));
        } catch (const ArchiveUnpacker::TooLarge &error) {
            QCOMPARE(outcome, Outcome::tooLarge);
            QCOMPARE(error.description(), QStringLiteral("L'archivio deno.zip è più grande del previsto: installazione annullata."));
        } catch (const InstallerFailure &error) {
            QCOMPARE(outcome, Outcome::missing);
            QCOMPARE(error, InstallerFailure(InstallerFailure::missingBinary, missingName));
            QCOMPARE(error.description(), QStringLiteral("L'archivio non contiene %1.").arg(missingName));
        }
        // From `out`, the entry `a/../../evil` would be written as `evil` in the temporary folder,
        // which is the place examined here.
        if (outcome != Outcome::extracted)
            QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("evil"))));
    }

    // A web page saved under the archive's name stands for a server that answers with the wrong
    // thing. The failure has to carry `ffmpeg.zip`, the archive, and not `ffmpeg`, the program
    // sought.
    void notAnArchiveNamesTheArchive()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ffmpeg.zip"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<html>not found</html>");
        file.close();
        try {
            ArchiveUnpacker::extractPrograms(path, QStringLiteral("ffmpeg.zip"), {QStringLiteral("ffmpeg")}, dir.path());
            // Reached only if the extraction throws nothing.
            QFAIL("a page is no archive");
        } catch (const InstallerFailure &error) {
            QCOMPARE(error.description(), QStringLiteral("L'archivio non contiene ffmpeg.zip."));
        }
    }

    // A target is resolved from the folder that holds the link, not from the root, so the depth of
    // `path` decides how many `..` are allowed.
    void linkRules_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("safe");

        QTest::newRow("beside") << "a/b" << "c" << true;
        // The link lies one folder deep, so one `..` leads exactly to the root, which is still
        // inside.
        QTest::newRow("up to the root") << "a/b" << "../c" << true;
        QTest::newRow("above the root") << "a/b" << "../../c" << false;
        // The depth goes from 1 to 2 with `x`, then to 1 and 0 with the two `..`, and never below
        // zero.
        QTest::newRow("down and up") << "a/b" << "x/../../c" << true;
        // A `.` piece adds no depth: `./a/./b` is one folder deep, like `a/b`.
        QTest::newRow("dots count nothing") << "./a/./b" << "./../c" << true;
        QTest::newRow("absolute") << "a" << "/etc/passwd" << false;
        QTest::newRow("empty target") << "a" << "" << false;
        // At the root the depth is already 0, so the first `..` leaves the archive.
        QTest::newRow("at the root, going up") << "link" << "../x" << false;
    }

    void linkRules()
    {
        QFETCH(QString, path);
        QFETCH(QString, target);
        QFETCH(bool, safe);
        QCOMPARE(ArchiveUnpacker::isSafeLink(path, target), safe);
    }
};

// The moc output is included after the class because `Q_OBJECT` is used in a source file, and the
// generated code needs the full definition.
MIVELO_TEST_MAIN(TestArchiveUnpacker)
#include "tst_ArchiveUnpacker.moc"
