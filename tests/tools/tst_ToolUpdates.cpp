/*
 * Exercises how the engine manager keeps its own copies of the programs current, through a daily
 * update that depends on the last check and a launch step that installs what is missing or broken.
 * Each test writes version scripts into the engine folder or the system folder, builds a manager
 * with a fixed clock and awaits its operations. Results are read from the versions the manager
 * reports and from the number of requests the publishers received. The programs are put on disk
 * behind the manager's back, so most tests call refresh before they update.
 */
#include "ReleaseFixture.h"
#include "model/Settings.h"
#include "support/Await.h"
#include "support/TestMain.h"

#include <QTest>

using namespace ToolTest;
using TestSupport::await;
using Status = EngineManager::Status;

namespace {

// The fixed time given to every manager here, so that limits can be tested to the second and the
// stored check date compared exactly.
const QDateTime now = QDateTime(QDate(2026, 5, 1), QTime(12, 0), Qt::UTC);

} // namespace

class TestToolUpdates : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<Publishers> m_publishers;

    QString systemFolder() const { return m_dir->filePath(QStringLiteral("bin")); }

    // Called by each test itself and not by init, so that settings and programs can be put in
    // place first. The manager is local to the test and is gone before the next init replaces the
    // settings it was given.
    std::unique_ptr<EngineManager> manager() const
    {
        EngineManager::Configuration configuration = m_publishers->configuration({systemFolder()});
        configuration.now = [] { return now; };
        return std::make_unique<EngineManager>(*m_defaults, configuration);
    }

    // Lookups ask which release is the newest, downloads fetch the program. Counting them apart
    // shows whether a check went on to install something.
    int engineLookups() const { return m_publishers->requestsFor(QStringLiteral("/repos/yt-dlp/yt-dlp/releases/latest")); }
    int denoLookups() const { return m_publishers->requestsFor(QStringLiteral("/repos/denoland/deno/releases/latest")); }
    // An FFmpeg install fetches two programs; counting only ffprobe makes one install count as 1.
    int ffmpegDownloads() const { return m_publishers->requestsFor(Publishers::ffmpegRedirect(QStringLiteral("ffprobe"))); }
    int denoDownloads() const { return m_publishers->requestsFor(Publishers::denoLatest()); }

    void publishAll()
    {
        m_publishers->publishEngine(QStringLiteral("2026.04.01"));
        m_publishers->publishFFmpeg(QStringLiteral("build_3_7.1"), "7.1");
        m_publishers->publishDeno(QStringLiteral("v2.1.4"));
    }

    // An empty argument leaves that component without a managed copy. ffmpeg and ffprobe are
    // written as a pair with the same version.
    static void installManaged(const QByteArray &engine, const QByteArray &ffmpeg, const QByteArray &deno)
    {
        if (!engine.isEmpty())
            writeFile(engineFile(QStringLiteral("yt-dlp")), TestSupport::versionScript(engine));
        if (!ffmpeg.isEmpty()) {
            writeFile(engineFile(QStringLiteral("ffmpeg")), TestSupport::versionScript("ffmpeg version " + ffmpeg));
            writeFile(engineFile(QStringLiteral("ffprobe")), TestSupport::versionScript("ffprobe version " + ffmpeg));
        }
        if (!deno.isEmpty())
            writeFile(engineFile(QStringLiteral("deno")), TestSupport::versionScript("deno " + deno));
    }

private slots:
    void init()
    {
        // This folder is shared by all tests, so a copy left by an earlier one would change what
        // the manager finds.
        QDir(EngineManager::engineDirectory()).removeRecursively();
        m_dir = std::make_unique<QTemporaryDir>();
        QDir().mkpath(systemFolder());
        m_defaults = std::make_unique<UserDefaults>(m_dir->filePath(QStringLiteral("settings.conf")));
        // Only autoUpdateEngine set to false turns updating off; the other tests expect it to be
        // on with these defaults.
        Settings::registerDefaults(*m_defaults);
        m_publishers = std::make_unique<Publishers>();
        publishAll();
    }

    void dailyUpdateIsDue_data()
    {
        QTest::addColumn<int>("secondsAgo"); // INT_MIN: never checked
        QTest::addColumn<bool>("due");
        QTest::newRow("never") << INT_MIN << true;
        // The limit is 24 hours, inclusive: a check on 30 April at 12:00:00 is due again at the
        // fixed time, one at 12:00:01 is not.
        QTest::newRow("86,400 s ago") << 86'400 << true;
        QTest::newRow("86,399 s ago") << 86'399 << false;
        QTest::newRow("a minute ago") << 60 << false;
        // Minus 3,600 seconds puts the last check at 13:00, an hour ahead of the clock. It counts
        // as due, so a clock that was set back does not hold up updates.
        QTest::newRow("in the future") << -3'600 << true;
    }

    void dailyUpdateIsDue()
    {
        QFETCH(int, secondsAgo);
        QFETCH(bool, due);
        installManaged("2026.04.01", "7.1-static", "2.1.4");
        // The "never" row leaves the date unset instead of storing a very old one.
        if (secondsAgo != INT_MIN)
            m_defaults->setDate(SettingsKey::lastEngineUpdateCheck, now.addSecs(-secondsAgo));
        const auto engine = manager();
        await(engine->refresh());

        QCOMPARE(engine->isUpdateDue(), due);
        await(engine->autoUpdateIfDue());

        // The zero for rows that are not due also shows that refresh makes no lookup of its own.
        QCOMPARE(engineLookups(), due ? 1 : 0);
        QCOMPARE(denoLookups(), due ? 1 : 0);
        // The date comes from the manager's configured clock, so it equals the fixed time exactly.
        if (due)
            QCOMPARE(Settings::lastEngineUpdateCheckDate(*m_defaults), now);
        QVERIFY(!engine->autoUpdating());
        // Everything was up to date: nothing was downloaded.
        QCOMPARE(ffmpegDownloads() + denoDownloads(), 0);
    }

    // The switch covers both paths. The engine folder is empty, so with updating on the launch
    // step would install all three components, as launchInstallsWhatIsMissing shows.
    void switchedOffNothingHappens()
    {
        m_defaults->setBoolean(SettingsKey::autoUpdateEngine, false);
        const auto engine = manager();
        await(engine->prepareAtLaunch());
        await(engine->autoUpdateIfDue());
        QCOMPARE(m_publishers->server.requests().size(), 0);
        QVERIFY(!QFile::exists(engineFile(QStringLiteral("yt-dlp"))));
    }

    void aFailedLookupStoresNothingAndTriesAgain()
    {
        installManaged("2025.01.01", "6.0", "1.0.0");
        // Replaces the answer published by init for this one address; the other lookups would
        // still succeed.
        m_publishers->server.route(QStringLiteral("/repos/yt-dlp/yt-dlp/releases/latest"), HttpResponse::error(503));
        const auto engine = manager();
        await(engine->refresh());

        await(engine->autoUpdateIfDue());
        QVERIFY(!m_defaults->hasStoredValue(SettingsKey::lastEngineUpdateCheck));
        // The engine is looked up first, and its failure ends the round before deno is asked
        // about.
        QCOMPARE(denoLookups(), 0);
        QVERIFY(!engine->autoUpdating());
        await(engine->autoUpdateIfDue());
        // With no date stored the update stays due, so the second call looks again, which makes
        // two lookups.
        QCOMPARE(engineLookups(), 2);
    }

    void dailyUpdateReplacesOutdatedManagedCopies()
    {
        // Two of the texts carry extras, "-static" and "(stable)", that must not keep the versions
        // from being compared.
        installManaged("2025.01.01", "6.0-static", "1.0.0 (stable)");
        const auto engine = manager();
        await(engine->refresh());

        await(engine->autoUpdateIfDue());

        QCOMPARE(engine->ytdlpStatus(), Status::readyWith(QStringLiteral("2026.04.01")));
        QCOMPARE(engine->ffmpegVersion(), QStringLiteral("7.1"));
        QCOMPARE(engine->jsRuntimeVersion(), QStringLiteral("2.1.4"));
        // The newest versions are kept without the decoration of their release names:
        // "build_3_7.1" becomes 7.1 and "v2.1.4" becomes 2.1.4.
        QCOMPARE(engine->componentLatest().value(ManagedComponent::ffmpeg), QStringLiteral("7.1"));
        QCOMPARE(engine->componentLatest().value(ManagedComponent::deno), QStringLiteral("2.1.4"));
    }

    void anEngineFoundElsewhereIsNotUpdated()
    {
        writeFile(systemFolder() + QStringLiteral("/yt-dlp"), TestSupport::versionScript("2024.01.01"));
        installManaged(QByteArray(), "6.0", QByteArray());
        const auto engine = manager();
        await(engine->refresh());

        await(engine->autoUpdateIfDue());

        // 2024.01.01 is older than the published 2026.04.01, but the copy belongs to the system:
        // it stays in use and no managed one is put beside it.
        QCOMPARE(engine->ytdlpStatus(), Status::readyWith(QStringLiteral("2024.01.01")));
        QVERIFY(!QFile::exists(engineFile(QStringLiteral("yt-dlp"))));
        // The managed FFmpeg is still brought up to date; deno, not managed, is left.
        QCOMPARE(engine->ffmpegVersion(), QStringLiteral("7.1"));
        QCOMPARE(denoDownloads(), 0);
    }

    void anUnreadableVersionFollowsTheReleaseItCameFrom()
    {
        // A build whose version text cannot be read, installed from the
        // release that is still the newest: not downloaded again.
        m_publishers->publishFFmpeg(QStringLiteral("build_3_7.1"), "7.1",
                                    TestSupport::programArchive(QStringLiteral("ffmpeg"), "ffmpeg version N-1234-gabcdef"),
                                    TestSupport::programArchive(QStringLiteral("ffprobe"), "ffprobe version N-1234-gabcdef"));
        // FFmpeg is left out so that the manager installs it below and records the release it came
        // from.
        installManaged("2026.04.01", QByteArray(), "2.1.4");
        const auto engine = manager();
        await(engine->install(ManagedComponent::ffmpeg));
        // The version is unknown, so only the recorded release, 7.1, can be compared with the
        // newest one.
        QCOMPARE(engine->ffmpegVersion(), std::nullopt);
        QCOMPARE(ComponentInstaller::installedRelease(ManagedComponent::ffmpeg), QStringLiteral("7.1"));
        QCOMPARE(ffmpegDownloads(), 1);

        await(engine->autoUpdateIfDue());
        // The count stays at 1, from the install above: the recorded 7.1 equals the newest
        // release.
        QCOMPARE(ffmpegDownloads(), 1);

        // A new release is.
        m_publishers->publishFFmpeg(QStringLiteral("build_4_7.2"), "7.2");
        // The update above stored the fixed time as the last check, and the clock does not move;
        // without removing it the next call would not be due.
        m_defaults->remove(SettingsKey::lastEngineUpdateCheck);
        await(engine->autoUpdateIfDue());
        QCOMPARE(ffmpegDownloads(), 2);
        QCOMPARE(engine->ffmpegVersion(), QStringLiteral("7.2"));
    }

    void aBrokenManagedCopyIsRepaired()
    {
        installManaged("2026.04.01", "7.1", "2.1.4");
        // Only ffmpeg is broken; ffprobe next to it still reports 7.1, the newest version. The
        // repair therefore cannot come from a version being behind.
        writeFile(engineFile(QStringLiteral("ffmpeg")), "#!/bin/sh\nexit 1\n");
        const auto engine = manager();
        await(engine->refresh());
        QVERIFY(!engine->isAvailable(ManagedComponent::ffmpeg));

        await(engine->autoUpdateIfDue());

        QCOMPARE(ffmpegDownloads(), 1);
        QCOMPARE(engine->ffmpegVersion(), QStringLiteral("7.1"));
    }

    void launchInstallsWhatIsMissing()
    {
        const auto engine = manager();
        // No refresh comes first: the launch step has to find out by itself that nothing is
        // installed.
        await(engine->prepareAtLaunch());

        QCOMPARE(engine->ytdlpStatus(), Status::readyWith(QStringLiteral("2026.04.01")));
        QVERIFY(engine->usesManagedCopy(ManagedComponent::ffmpeg));
        QVERIFY(engine->usesManagedCopy(ManagedComponent::deno));
        // Awaiting the launch step covers the installs too, so none may be left under way.
        QVERIFY(engine->installingComponents().isEmpty());
    }

    void launchRepairsABrokenManagedEngine()
    {
        writeFile(engineFile(QStringLiteral("yt-dlp")), "#!/bin/sh\necho 'ERROR: broken' >&2\nexit 1\n");
        writeFile(systemFolder() + QStringLiteral("/ffmpeg"), TestSupport::versionScript("ffmpeg version 5.0"));
        writeFile(systemFolder() + QStringLiteral("/node"), TestSupport::versionScript("v20.0.0"));
        const auto engine = manager();
        await(engine->refresh());
        // The file is there but exits with 1, which gives the failed status. The launch step has
        // to replace it and not take its presence as enough.
        QVERIFY(engine->ytdlpStatus().is(Status::failed));

        await(engine->prepareAtLaunch());

        QCOMPARE(engine->ytdlpStatus(), Status::readyWith(QStringLiteral("2026.04.01")));
        // A system FFmpeg and a node count as available: nothing else installed.
        QCOMPARE(ffmpegDownloads() + denoDownloads(), 0);
    }

    void aBrokenManagedDenoGivesWayToTheSystemsRuntime()
    {
        installManaged("2026.04.01", "7.1", QByteArray());
        writeFile(engineFile(QStringLiteral("deno")), "#!/bin/sh\nexit 1\n");
        writeFile(systemFolder() + QStringLiteral("/node"), TestSupport::versionScript("v20.0.0"));
        const auto engine = manager();
        await(engine->refresh());

        // The broken deno is passed over although its file exists, and the system's node is used
        // in its place.
        QCOMPARE(engine->jsRuntime()->name, QStringLiteral("node"));
        QVERIFY(!engine->usesManagedCopy(ManagedComponent::deno));

        // Without any runtime it is missing, and the launch installs deno.
        QFile::remove(systemFolder() + QStringLiteral("/node"));
        // The first refresh found node, so this one, called with true, has to drop it now that the
        // file is gone.
        await(engine->refresh(true));
        QVERIFY(!engine->isAvailable(ManagedComponent::deno));
        await(engine->prepareAtLaunch());
        // The new deno takes the place of the broken script, which was still in the engine folder.
        QVERIFY(engine->usesManagedCopy(ManagedComponent::deno));
        QCOMPARE(engine->jsRuntimeVersion(), QStringLiteral("2.1.4"));
    }
};

MIVELO_TEST_MAIN(TestToolUpdates)
#include "tst_ToolUpdates.moc"
