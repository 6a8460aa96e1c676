/*
 * Checks ComponentInstaller with fake programs on disk, so nothing is downloaded here. One group
 * of tests covers where the managed copies lie and which files a removal deletes; the other covers
 * how a version is read from a program's output, first as plain text and then by running a
 * program. Qt Test calls init() before each test and feeds a test from the slot of the same name
 * ending in _data. The Engine folder is shared by the tests, which is why it is emptied each time.
 */
#include "base/SupportFolders.h"
#include "support/Await.h"
#include "support/DataRows.h"
#include "support/FakeTool.h"
#include "support/TestMain.h"
#include "tools/ComponentInstaller.h"
#include "tools/EngineManager.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using TestSupport::await;
using TestSupport::FakeTool;
using TestSupport::optionalText;

class TestComponentInstaller : public QObject
{
    Q_OBJECT

private:
    QString engineFile(const QString &name) const { return EngineManager::engineDirectory() + QLatin1Char('/') + name; }

    // The output is never read by the removal tests that use this; only the file's presence under
    // that name counts.
    void place(const QString &name) const { FakeTool(engineFile(name)).out("x\n").write(); }

private slots:
    void init()
    {
        // The path comes from EngineManager and not from a temporary folder of this class, so
        // files of one test would survive into the next. The check below that the Engine folder
        // does not exist also needs this.
        QDir(EngineManager::engineDirectory()).removeRecursively();
    }

    void managedCopiesLieInTheEngineFolderOfTheSupportFolder()
    {
        const QString support = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + QStringLiteral("/Mivelo");
        QCOMPARE(EngineManager::supportDirectory(), QUrl::fromLocalFile(support));
        // The unqualified call is a free function, not the static method of EngineManager. Both
        // must name the same folder, or parts of the program would look in different places.
        QCOMPARE(EngineManager::supportDirectory().toLocalFile(), supportDirectory());
        QCOMPARE(ComponentInstaller::managedURL(ManagedComponent::ffmpeg),
                 QUrl::fromLocalFile(support + QStringLiteral("/Engine/ffmpeg")));
        QCOMPARE(ComponentInstaller::managedURL(ManagedComponent::deno),
                 QUrl::fromLocalFile(support + QStringLiteral("/Engine/deno")));
        QCOMPARE(EngineManager::managedYTDLPURL(), QUrl::fromLocalFile(support + QStringLiteral("/Engine/yt-dlp")));
        // Nothing is created by asking.
        QVERIFY(!QFile::exists(support + QStringLiteral("/Engine")));
    }

    void componentsInOrderWithTheirTexts()
    {
        // The order of the list is part of the check, so swapping the enumerators fails here.
        QCOMPARE(allCases<ManagedComponent>(), (QList<ManagedComponent>{ManagedComponent::ffmpeg, ManagedComponent::deno}));
        QCOMPARE(rawValue(ManagedComponent::ffmpeg), QStringLiteral("ffmpeg"));
        QCOMPARE(rawValue(ManagedComponent::deno), QStringLiteral("deno"));
        QCOMPARE(fromRawValue<ManagedComponent>(QStringLiteral("deno")), ManagedComponent::deno);
    }

    void removeDeletesTheComponentsFilesOnly_data()
    {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<int>("component");
        QTest::addColumn<QStringList>("left");

        // The enum travels through the table as an int and is cast back in the test, so the column
        // needs no metatype for it.
        const int ffmpeg = int(ManagedComponent::ffmpeg);
        const int deno = int(ManagedComponent::deno);
        const QStringList all{"deno", "ffmpeg", "ffprobe", "yt-dlp"};
        // Removing ffmpeg deletes two files, since ffprobe belongs to the same component; yt-dlp
        // must survive either removal.
        QTest::newRow("ffmpeg takes ffprobe along") << all << ffmpeg << QStringList{"deno", "yt-dlp"};
        QTest::newRow("deno alone") << all << deno << QStringList{"ffmpeg", "ffprobe", "yt-dlp"};
        // A half-present component is still cleaned up: the absent ffmpeg file must not stop the
        // removal of ffprobe.
        QTest::newRow("only ffprobe left of ffmpeg") << QStringList{"ffprobe", "yt-dlp"} << ffmpeg << QStringList{"yt-dlp"};
        QTest::newRow("not installed") << QStringList{"yt-dlp"} << deno << QStringList{"yt-dlp"};
        QTest::newRow("no Engine folder") << QStringList{} << ffmpeg << QStringList{};
    }

    void removeDeletesTheComponentsFilesOnly()
    {
        QFETCH(QStringList, present);
        QFETCH(int, component);
        QFETCH(QStringList, left);
        for (const QString &name : std::as_const(present))
            place(name);

        ComponentInstaller::remove(ManagedComponent(component));

        // QDir::Name sorts the entries, so the lists in the table have to be in alphabetical
        // order. A folder that does not exist gives an empty list, which is what the last row
        // expects.
        QCOMPARE(QDir(EngineManager::engineDirectory()).entryList(QDir::Files, QDir::Name), left);
    }

    void parseVersion_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("version"); // null: none

        // The word after "version" is taken and cut at the dash: "6.1-static" becomes "6.1". The
        // second line plays no part.
        QTest::newRow("name version x") << "name version 6.1-static extra\nsecond line" << "6.1";
        QTest::newRow("name x (…)") << "name 2.0.1 (stable, release)" << "2.0.1";
        // With a single word, that word itself is examined: the leading v goes, then everything
        // from the dash on, leaving "1.2.3".
        QTest::newRow("one word with v and suffix") << "v1.2.3-beta" << "1.2.3";
        QTest::newRow("two words") << "deno 2.1.4" << "2.1.4";
        QTest::newRow("FFmpeg's first line")
            << "ffmpeg version 5.1.9-0+deb12u1 Copyright (c) 2000-2026 the FFmpeg developers\nbuilt with gcc" << "5.1.9";
        QTest::newRow("node") << "v20.20.2\n" << "20.20.2";
        QTest::newRow("deno's three lines") << "deno 2.1.4 (stable, release, x86_64-unknown-linux-gnu)\nv8 13.0\ntypescript 5.6"
                                            << "2.1.4";
        // Empty lines are skipped, but the line after U+2028 holds a space and so counts as the
        // first line. It has no word in it, and the search does not go on to "bun 1.1.0".
        QTest::newRow("empty lines first") << "\r\n\n\u2028 \nbun 1.1.0" << QString();
        QTest::newRow("line breaks of all kinds skipped") << "\r\n\x0b\x0c\u0085\u2029v3.0" << "3.0";
        // Cutting "-7.1" at the dash gives an empty piece and "7.1"; the empty one is dropped, so
        // the number is still found.
        QTest::newRow("leading dash pieces dropped") << "x -7.1" << "7.1";
        // The first piece is "N", which has no digit, and the later pieces are not tried.
        QTest::newRow("git describe") << "N-1-gabc" << QString();
        // Words are split at spaces, so this stays one word that begins with "name".
        QTest::newRow("tab is no separator") << "name\t1.0" << QString();
        QTest::newRow("empty") << "" << QString();
        QTest::newRow("name version") << "name version" << QString();
        // Digits are recognised by their Unicode class, not just 0 to 9, and are returned
        // unchanged.
        QTest::newRow("Arabic-Indic digit counts") << "tool \u0661.\u0662" << "\u0661.\u0662";
        QTest::newRow("Roman numeral counts") << "tool \u2167" << "\u2167";
        QTest::newRow("only v") << "v" << QString();
        QTest::newRow("word without digits") << "tool beta" << QString();
        // The word "version" has no special role in first place: the second word is taken, as in
        // "deno 2.1.4".
        QTest::newRow("version word but two words") << "version 1.0" << "1.0";
    }

    void parseVersion()
    {
        QFETCH(QString, output);
        QFETCH(QString, version);
        QCOMPARE(ComponentInstaller::parseVersion(output), optionalText(version));
    }

    void installedVersion_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("stdout");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("version");

        // The file name decides the argument: ffprobe is asked with one dash, the runtimes below
        // with two.
        QTest::newRow("ff programs get -version") << "ffprobe" << QByteArray("ffprobe version 7.1 Copyright\n") << 0
                                                  << "-version" << "7.1";
        QTest::newRow("runtimes get --version") << "node" << QByteArray("v22.1.0\n") << 0 << "--version" << "22.1.0";
        // Readable output is not enough; a nonzero exit status discards the version.
        QTest::newRow("a version then status 1") << "deno" << QByteArray("deno 2.1.4\n") << 1 << "--version" << QString();
        QTest::newRow("no version printed") << "bun" << QByteArray("\n") << 0 << "--version" << QString();
    }

    void installedVersion()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, stdout);
        QFETCH(int, status);
        QFETCH(QString, argument);
        QFETCH(QString, version);

        QTemporaryDir dir;
        const QString arguments = dir.filePath(QStringLiteral("arguments"));
        // The fake must carry the real tool's name, because the argument is chosen by it. It
        // writes what it was called with to a file that is read back after the run.
        const QString program =
            FakeTool(dir.filePath(name)).recordArguments(arguments).out(stdout).exitWith(status).write();

        QCOMPARE(await(ComponentInstaller::installedVersion(QUrl::fromLocalFile(program))), optionalText(version));
        // Comparing the whole list also shows that nothing else was passed.
        QCOMPARE(FakeTool::recordedArguments(arguments), QStringList{argument});
    }

    void installedVersionOfAProgramThatCannotStartIsNone()
    {
        QTemporaryDir dir;
        const QString program = FakeTool(dir.filePath(QStringLiteral("deno"))).write();
        // An interpreter that does not exist: the start fails.
        QFile file(program);
        // Truncating the existing file keeps its permission bits, so it stays executable and the
        // start fails at the interpreter line, not for lack of permission.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("#!/nonexistent/interpreter\n");
        file.close();

        QCOMPARE(await(ComponentInstaller::installedVersion(QUrl::fromLocalFile(program))), std::nullopt);
        // A path with no file behind it must end the same way, with an empty result and not with a
        // wait that never finishes.
        QCOMPARE(await(ComponentInstaller::installedVersion(QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing"))))),
                 std::nullopt);
    }
};

// The class with Q_OBJECT is defined in a source file, so the moc output has to be included here,
// after the class.
MIVELO_TEST_MAIN(TestComponentInstaller)
#include "tst_ComponentInstaller.moc"
