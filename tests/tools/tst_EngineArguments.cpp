/*
 * Checks how EngineManager turns settings and tool locations into command-line arguments for the
 * engine. Most tests write values into a settings file, or set tools and a status directly on a
 * manager, and compare the whole list from commonArguments(), so a change of order fails too.
 * Others test the pieces it rests on: splitting typed text into arguments, comparing dotted
 * versions, and choosing which ffprobe to use. No engine is run; the fake programs only have to
 * exist and be executable.
 */
#include "support/FakeTool.h"
#include "support/TestMain.h"
#include "tools/EngineManager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <limits>
#include <memory>

using TestSupport::FakeTool;

namespace {

using Status = EngineManager::Status;

QUrl url(const QString &path)
{
    return QUrl::fromLocalFile(path);
}

} // namespace

class TestEngineArguments : public QObject
{
    Q_OBJECT

private:
    // The settings file lies inside this folder, so the folder has to be created first and
    // released last.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<UserDefaults> m_defaults;

    QString folder(const QString &name) const { return m_dir->filePath(name); }

    // Replaces the standard search folders with two in the temporary folder, so tools installed on
    // the computer cannot change a result. The two need not exist until place() fills them. Each
    // call gives a new manager on the same settings.
    std::unique_ptr<EngineManager> manager() const
    {
        EngineManager::Configuration configuration = EngineManager::Configuration::standard();
        configuration.searchDirectories = {folder(QStringLiteral("first")), folder(QStringLiteral("second"))};
        return std::make_unique<EngineManager>(*m_defaults, configuration);
    }

    // A manager with a system engine of the version (a null one: no engine).
    std::unique_ptr<EngineManager> managerWithEngine(const QString &version) const
    {
        auto engine = manager();
        // Path and status are set by hand, without detection, so no program has to exist at the
        // path. With a null version both stay as a new manager has them.
        if (!version.isNull()) {
            engine->setYtdlpURL(url(QStringLiteral("/usr/bin/yt-dlp")));
            engine->setYtdlpStatus(Status::readyWith(version));
        }
        return engine;
    }

    static QString place(const QString &path)
    {
        return FakeTool(path).out("1.0\n").write();
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_defaults = std::make_unique<UserDefaults>(m_dir->filePath(QStringLiteral("settings.conf")));
        // The Engine folder is outside m_dir, so deleting the temporary folder does not empty it.
        // An ffprobe left there would be found ahead of those in the search folders.
        QDir(EngineManager::engineDirectory()).removeRecursively();
    }

    void cleanup()
    {
        // Settings go before the folder that holds their file; the other way round they would
        // outlive it.
        m_defaults.reset();
        m_dir.reset();
    }

    void splitArguments_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("arguments");

        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("only white space") << " \t\n " << QStringList{};
        QTest::newRow("runs of white space") << "  -f \t best\n\n--no-mtime\r\n" << QStringList{"-f", "best", "--no-mtime"};
        // The separators are a no-break space, an em space, a line separator and an ideographic
        // space, as can come in with pasted text.
        QTest::newRow("Unicode white space") << QString::fromUtf8("a\u00a0b\u2003c\u2028d\u3000e")
                                             << QStringList{"a", "b", "c", "d", "e"};
        // Quotes with nothing between them make an empty argument, which differs from no argument
        // at all; compare the "empty" row.
        QTest::newRow("two double quotes") << "\"\"" << QStringList{""};
        QTest::newRow("two single quotes between words") << "a '' b" << QStringList{"a", "", "b"};
        QTest::newRow("quoted template with spaces") << "-o \"%(title)s - %(id)s.%(ext)s\""
                                                     << QStringList{"-o", "%(title)s - %(id)s.%(ext)s"};
        // A quote does not start a new argument. It only makes white space ordinary until it
        // closes, so the three parts join into one.
        QTest::newRow("quoted middle part") << "ab\"c d\"ef" << QStringList{"abc def"};
        QTest::newRow("pieces written together") << "'a'\"b\"c" << QStringList{"abc"};
        // Text without its closing quote is not refused: the rest becomes one argument, with both
        // spaces between c and d kept.
        QTest::newRow("unclosed double quote") << "a \"b c  d" << QStringList{"a", "b c  d"};
        // The opening quote alone already begins an argument, so an empty one is added at the end.
        QTest::newRow("double quote last after a space") << "a \"" << QStringList{"a", ""};
        // A backslash does not protect the space after it, so the text still splits in two and the
        // backslash is kept.
        QTest::newRow("backslash is ordinary") << "a\\ b" << QStringList{"a\\", "b"};
        // Inside one kind of quote the other kind is an ordinary character, here and in the next
        // row.
        QTest::newRow("single quote inside double quotes") << "\"it's\"" << QStringList{"it's"};
        QTest::newRow("double quote inside single quotes") << "'say \"hi\"'" << QStringList{"say \"hi\""};
        QTest::newRow("line break inside quotes") << "'a\nb'" << QStringList{"a\nb"};
    }

    void splitArguments()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, arguments);
        QCOMPARE(EngineManager::splitArguments(text), arguments);
    }

    void nothingToAdd()
    {
        // These two arguments are present even with no settings made. An engine that knows
        // --js-runtimes does not get it when no runtime is set.
        QCOMPARE(managerWithEngine(QStringLiteral("2025.11.12"))->commonArguments(),
                 (QStringList{"--no-color", "--ignore-config"}));
    }

    void everythingInItsOrder()
    {
        auto engine = managerWithEngine(QStringLiteral("2025.11.12"));
        // The spaces in the paths are deliberate: each path must stay a single list element and
        // must not pass through the splitting used for extra arguments.
        engine->setFfmpegURL(url(QStringLiteral("/opt/my tools/ffmpeg")));
        engine->setJsRuntime(EngineManager::JSRuntime{QStringLiteral("deno"), url(QStringLiteral("/x y/deno"))});
        m_defaults->setBoolean(QStringLiteral("speedLimitEnabled"), true);
        m_defaults->setReal(QStringLiteral("speedLimitMB"), 1.25);
        // White space around the proxy is trimmed before use.
        m_defaults->setString(QStringLiteral("proxy"), QStringLiteral(" \tsocks5://127.0.0.1:9050 \t"));
        m_defaults->setString(QStringLiteral("extraYTDLPArguments"),
                              QStringLiteral("--no-mtime  -o \"%(title)s [%(id)s].%(ext)s\""));

        // The user's extra arguments come last, after those from the settings; yt-dlp lets a later
        // option override an earlier one. The rate is 1.25 × 1024 = 1280K.
        QCOMPARE(engine->commonArguments(),
                 (QStringList{"--no-color", "--ignore-config", "--ffmpeg-location", "/opt/my tools/ffmpeg",
                              "--js-runtimes", "deno:/x y/deno", "--limit-rate", "1280K", "--proxy",
                              "socks5://127.0.0.1:9050", "--no-mtime", "-o", "%(title)s [%(id)s].%(ext)s"}));
    }

    void speedLimit_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<double>("megabytes");
        QTest::addColumn<QString>("rate"); // empty: no limit

        // The stored number has no effect while the switch is off.
        QTest::newRow("off") << false << 5.0 << "";
        QTest::newRow("5") << true << 5.0 << "5120K";
        QTest::newRow("0.5") << true << 0.5 << "512K";
        QTest::newRow("1.25") << true << 1.25 << "1280K";
        QTest::newRow("500") << true << 500.0 << "512000K";
        // A typed value counts as typed, outside the stepper's bounds too,
        // rounded once to whole kilobytes (at least 1). 0 is no limit.
        QTest::newRow("0.2, below the stepper") << true << 0.2 << "205K";
        // 0.03 × 1024 = 30.72, rounded to 31; in the row above 204.8 becomes 205.
        QTest::newRow("0.03") << true << 0.03 << "31K";
        QTest::newRow("12.5") << true << 12.5 << "12800K";
        QTest::newRow("750, above the stepper") << true << 750.0 << "768000K";
        // 0.0006 × 1024 is about 0.61, which must not end as 0K.
        QTest::newRow("tiny") << true << 0.0006 << "1K";
        QTest::newRow("0") << true << 0.0 << "";
        QTest::newRow("negative") << true << -2.0 << "";
        // NaN is treated like 0, as no limit, while the infinite value below ends at the upper
        // bound.
        QTest::newRow("not a number") << true << std::numeric_limits<double>::quiet_NaN() << "";
        // Very large values stop at a fixed ceiling, so the argument stays a plain whole number
        // and the conversion cannot overflow.
        QTest::newRow("huge") << true << 1e300 << "1000000000000K";
        QTest::newRow("infinite") << true << std::numeric_limits<double>::infinity() << "1000000000000K";
    }

    void speedLimit()
    {
        QFETCH(bool, enabled);
        QFETCH(double, megabytes);
        QFETCH(QString, rate);
        m_defaults->setBoolean(QStringLiteral("speedLimitEnabled"), enabled);
        m_defaults->setReal(QStringLiteral("speedLimitMB"), megabytes);

        // An empty rate means that the option is absent altogether, not passed with an empty
        // value.
        QStringList expected{"--no-color", "--ignore-config"};
        if (!rate.isEmpty())
            expected << "--limit-rate" << rate;
        QCOMPARE(manager()->commonArguments(), expected);
    }

    void proxyOfOnlySpacesIsNone()
    {
        // Trimming leaves nothing, so --proxy must be left out. Passed with an empty value, it
        // would tell yt-dlp to connect directly.
        m_defaults->setString(QStringLiteral("proxy"), QStringLiteral("  \t "));
        QCOMPARE(manager()->commonArguments(), (QStringList{"--no-color", "--ignore-config"}));
    }

    // Older engines stop at "--js-runtimes" ("no such option").
    void jsRuntimesOnlyForEnginesThatKnowThem_data()
    {
        QTest::addColumn<QString>("version"); // null: no engine in use
        QTest::addColumn<bool>("managed");
        QTest::addColumn<bool>("passed");

        QTest::newRow("first release that knows it") << "2025.11.12" << false << true;
        // The extra fourth piece makes this version greater than 2025.11.12, so it passes.
        QTest::newRow("nightly of that day") << "2025.11.12.232930" << false << true;
        QTest::newRow("later") << "2026.01.03" << false << true;
        QTest::newRow("a day before") << "2025.11.11" << false << false;
        QTest::newRow("Debian's") << "2023.03.04" << false << false;
        // The suffix makes the version impossible to compare, and the option is then withheld,
        // since an engine that does not know it would stop.
        QTest::newRow("not a dotted version") << "2025.11.12-dev" << false << false;
        QTest::newRow("no engine") << QString() << false << false;
        // The managed copy is recognised by its path, so its version text is not consulted.
        QTest::newRow("managed copy, whatever it prints") << "unknown" << true << true;
    }

    void jsRuntimesOnlyForEnginesThatKnowThem()
    {
        QFETCH(QString, version);
        QFETCH(bool, managed);
        QFETCH(bool, passed);
        auto engine = managerWithEngine(version);
        // Only the path changes; the status keeps the version from the row. That isolates the path
        // as the reason for acceptance.
        if (managed)
            engine->setYtdlpURL(EngineManager::managedYTDLPURL());
        engine->setJsRuntime(EngineManager::JSRuntime{QStringLiteral("node"), url(QStringLiteral("/usr/bin/node"))});

        QStringList expected{"--no-color", "--ignore-config"};
        if (passed)
            expected << "--js-runtimes" << "node:/usr/bin/node";
        QCOMPARE(engine->commonArguments(), expected);
        // The query and the argument list must agree, or callers would be told something other
        // than what is passed.
        QCOMPARE(engine->engineAcceptsJSRuntimes(), passed);
    }

    void compareDottedVersions_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order"); // 2: not comparable

        QTest::newRow("equal") << "2025.11.12" << "2025.11.12" << 0;
        // As text "9" would sort after "11"; as numbers 9 is less than 11, so the result is -1.
        QTest::newRow("numbers, not texts") << "2025.9.1" << "2025.11.12" << -1;
        QTest::newRow("leading zeros") << "2023.03.04" << "2023.3.4" << 0;
        QTest::newRow("extra piece") << "2025.11.12.1" << "2025.11.12" << 1;
        // The shorter version is filled up with zeros: 2025.11.12 counts as 2025.11.12.0. In the
        // row above, the extra 1 is compared with such a 0 and wins.
        QTest::newRow("missing pieces count as 0") << "2025.11.12.0" << "2025.11.12" << 0;
        // An empty piece is not read as 0. It makes the whole version invalid, and the result is
        // empty instead of an order.
        QTest::newRow("empty piece") << "2025..12" << "2025.11.12" << 2;
        QTest::newRow("letters") << "2025.11.12a" << "2025.11.12" << 2;
        QTest::newRow("empty") << "" << "1" << 2;
    }

    void compareDottedVersions()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        const std::optional<int> result = EngineManager::compareDottedVersions(a, b);
        QCOMPARE(result, order == 2 ? std::nullopt : std::optional<int>(order));
        // Swapping the two versions must turn the sign round; 0 stays 0.
        if (result)
            QCOMPARE(EngineManager::compareDottedVersions(b, a), -*result);
    }

    void ffprobeBesideACustomFFmpegComesFirst()
    {
        // All three places get a copy at the start. Removing the winner each time shows the next
        // in line: beside the chosen ffmpeg, then the Engine folder, then the search folders.
        const QString custom = place(m_dir->filePath(QStringLiteral("custom/ffmpeg")));
        const QString beside = place(m_dir->filePath(QStringLiteral("custom/ffprobe")));
        const QString managed = place(EngineManager::engineDirectory() + QStringLiteral("/ffprobe"));
        const QString system = place(folder(QStringLiteral("second")) + QStringLiteral("/ffprobe"));
        auto engine = manager();
        engine->setFfmpegURL(url(custom));

        QCOMPARE(engine->ffprobeURL(), url(beside));
        QFile::remove(beside);
        // No detection runs between the removal and this call, so the manager has to look at the
        // disk each time it is asked.
        QCOMPARE(engine->ffprobeURL(), url(managed));
        QFile::remove(managed);
        QCOMPARE(engine->ffprobeURL(), url(system));
        // Not executable: passed over.
        QVERIFY(QFile::setPermissions(system, QFile::ReadOwner | QFile::WriteOwner));
        // With the last candidate not executable there is none left, and the result is empty.
        QCOMPARE(engine->ffprobeURL(), std::nullopt);
        // Losing ffprobe must not take the chosen ffmpeg away.
        QVERIFY(engine->ffmpegURL());
    }

    void ffprobeWithoutFFmpeg()
    {
        const QString first = place(folder(QStringLiteral("first")) + QStringLiteral("/ffprobe"));
        // A second copy in the later search folder shows that the folders are tried in their given
        // order.
        place(folder(QStringLiteral("second")) + QStringLiteral("/ffprobe"));
        auto engine = manager();
        QCOMPARE(engine->ffprobeURL(), url(first));
        const QString managed = place(EngineManager::engineDirectory() + QStringLiteral("/ffprobe"));
        // Placed after the first query, the managed copy still wins at once over the search
        // folders.
        QCOMPARE(engine->ffprobeURL(), url(managed));
    }
};

MIVELO_TEST_MAIN(TestEngineArguments)
#include "tst_EngineArguments.moc"

