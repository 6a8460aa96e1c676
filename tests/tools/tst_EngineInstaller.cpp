/*
 * Runs whole installations of the download engine against a local server that plays the publisher.
 * Publishers sets up the release page, the program and its checksum list; a manager configured for
 * that server downloads, verifies, tries and detects the engine, and the tests compare its status,
 * its update error and the Engine folder. Many tests break one step and check that an existing
 * engine survives and that the failure is reported in the right place. The last ones test address
 * building and checksum parsing alone, without a download.
 */
#include "ReleaseFixture.h"
#include "model/Settings.h"
#include "support/Await.h"
#include "support/TestMain.h"

#include <QSignalSpy>
#include <QTest>

using namespace ToolTest;
using TestSupport::await;
using Status = EngineManager::Status;

class TestEngineInstaller : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
    // Made anew for each test, so routes and request counts begin empty.
    std::unique_ptr<Publishers> m_publishers;

    // The configuration carries the local server's addresses, so what a test publishes is what
    // this manager downloads.
    std::unique_ptr<EngineManager> manager() const
    {
        return std::make_unique<EngineManager>(*m_defaults, m_publishers->configuration());
    }

    // Opens the message of a failed engine installation; the particular reason follows it. The
    // texts are compared literally, so rewording them in the program means changing them here too.
    static QString prefix() { return QStringLiteral("Installazione del motore di download non riuscita: "); }

    // An installed engine that works and prints the version.
    static void installOld(const QByteArray &version = "2025.01.01")
    {
        // Written straight into the Engine folder, without a download or checksum, so a test can
        // begin with a working older engine.
        writeFile(engineFile(QStringLiteral("yt-dlp")), TestSupport::versionScript(version));
    }

private slots:
    void init()
    {
        // The Engine folder is not part of m_dir and would keep the engine installed by the test
        // before.
        QDir(EngineManager::engineDirectory()).removeRecursively();
        m_dir = std::make_unique<QTemporaryDir>();
        m_defaults = std::make_unique<UserDefaults>(m_dir->filePath(QStringLiteral("settings.conf")));
        m_publishers = std::make_unique<Publishers>();
    }

    void installsTheVerifiedEngineAndDetectsIt()
    {
        m_publishers->publishEngine(QStringLiteral("2026.03.01"));
        const auto engine = manager();
        QList<EngineManager::Transfer> seen;
        // The entry for yt-dlp is gone once the download is over, so the signal can also come
        // without it. Copies are kept because the transfers themselves cannot be read afterwards.
        connect(engine.get(), &EngineManager::transfersChanged, engine.get(), [&] {
            if (engine->transfers().contains(QStringLiteral("yt-dlp")))
                seen << engine->transfers().value(QStringLiteral("yt-dlp"));
        });
        QList<Status> statuses;
        connect(engine.get(), &EngineManager::ytdlpStatusChanged, engine.get(), [&] { statuses << engine->ytdlpStatus(); });
        // One second of slack, so that a stored date cut to whole seconds does not seem to lie
        // before the start.
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);

        await(engine->installYTDLP());

        const QString installed = engineFile(QStringLiteral("yt-dlp"));
        QCOMPARE(readFile(installed), m_publishers->engineProgram);
        // The server sends only bytes, so the installer has to make the file executable itself.
        QCOMPARE(modeOf(installed), 0755);
        QCOMPARE(engine->ytdlpStatus(), Status::readyWith(QStringLiteral("2026.03.01")));
        QCOMPARE(engine->ytdlpURL(), EngineManager::managedYTDLPURL());
        QCOMPARE(engine->ytdlpUpdateError(), std::nullopt);
        // The status passes through installing on its way to ready; only the recorded changes can
        // show this after the end.
        QVERIFY(statuses.contains(Status(Status::installing)));
        const std::optional<QDateTime> stored = Settings::lastEngineUpdateCheckDate(*m_defaults);
        // A successful installation also counts as an update check and stores its time.
        QVERIFY(stored && *stored >= before);
        // The asset of the release the latest page names, with its progress.
        QCOMPARE(m_publishers->requestsFor(Publishers::releasePath(QStringLiteral("download/2026.03.01/")) + Publishers::engineAsset()), 1);
        // The last progress seen must be the complete size, and the entry must then be gone.
        QVERIFY(!seen.isEmpty());
        QCOMPARE(seen.last().file, Publishers::engineAsset());
        QCOMPARE(seen.last().received, qint64(m_publishers->engineProgram.size()));
        QCOMPARE(seen.last().total, qint64(m_publishers->engineProgram.size()));
        QVERIFY(engine->transfers().isEmpty());
        // Hidden entries are listed as well, so a leftover temporary file of any name would fail
        // this.
        QCOMPARE(QDir(EngineManager::engineDirectory()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("yt-dlp")});
        // The handle of the running installation has to be cleared at the end, or a later call
        // could take the finished one for a running one.
        QVERIFY(!engine->ytdlpInstallTask());
    }

    void withoutTheLatestTagTheLatestDownloadAddressesAreUsed()
    {
        m_publishers->publishEngine(QStringLiteral("2026.03.01"));
        // Kept so that the same bytes can be served at the other address and hashed for the list.
        const QByteArray program = m_publishers->engineProgram;
        // The latest page does not answer: both files come from the
        // latest-download form.
        m_publishers->server.route(Publishers::releasePath(QStringLiteral("latest")), HttpResponse::error(500));
        m_publishers->server.route(Publishers::releasePath(QStringLiteral("latest/download/")) + Publishers::engineAsset(),
                                   HttpResponse::bytes(program));
        // The single line has no line break at its end, and it must be read all the same.
        m_publishers->server.route(Publishers::releasePath(QStringLiteral("latest/download/SHA2-256SUMS")),
                                   HttpResponse::text(QString::fromLatin1(TestSupport::sha256Hex(program) + "  ")
                                                      + Publishers::engineAsset()));
        const auto engine = manager();

        await(engine->installYTDLP());

        // The failed tag lookup alone is no failure of the installation.
        QCOMPARE(engine->ytdlpStatus(), Status::readyWith(QStringLiteral("2026.03.01")));
        // The checksum list is still fetched on this path: without a tag the download is verified
        // just the same.
        QCOMPARE(m_publishers->requestsFor(Publishers::releasePath(QStringLiteral("latest/download/SHA2-256SUMS"))), 1);
    }

    void refusedDownloadsKeepTheInstalledCopy_data()
    {
        QTest::addColumn<QByteArray>("sums"); // empty: the right list
        QTest::addColumn<int>("truncateAt");  // -1: the whole body
        QTest::addColumn<QByteArray>("program"); // empty: a working one
        QTest::addColumn<QString>("message");

        const QString asset = Publishers::engineAsset();
        const QString missing = QStringLiteral("Checksum di %1 non disponibile: installazione annullata.").arg(asset);
        const QByteArray good = TestSupport::versionScript("2026.03.01");
        const QByteArray digest = TestSupport::sha256Hex(good);
        const QByteArray name = asset.toUtf8();

        // The line is well formed but its digest belongs to other content, so this row reports a
        // mismatch; the four after it report a checksum that is not available.
        QTest::newRow("wrong digest") << QByteArray(TestSupport::sha256Hex("other") + "  " + name + "\n") << -1 << QByteArray()
                                      << QStringLiteral("Il file %1 non corrisponde al checksum pubblicato: installazione annullata.").arg(asset);
        // The digest is right but stands beside another file name, so it must not be used for this
        // asset.
        QTest::newRow("no line of the asset") << QByteArray(digest + "  yt-dlp.exe\n") << -1 << QByteArray() << missing;
        // Digest and name are both right, yet a line with a third field is not accepted.
        QTest::newRow("three fields") << QByteArray(digest + "  " + name + " extra\n") << -1 << QByteArray() << missing;
        // One character short of a SHA-256 in hex: the line is passed over, and the report is an
        // unavailable checksum, not a mismatch.
        QTest::newRow("63 characters") << QByteArray(digest.left(63) + "  " + name + "\n") << -1 << QByteArray() << missing;
        // A lone line break is used because an empty value in this column stands for the right
        // list.
        QTest::newRow("empty list") << QByteArray("\n") << -1 << QByteArray() << missing;
        // Ten bytes of the body arrive. The exact reason is left open by the empty message, so
        // only the common beginning is compared.
        QTest::newRow("truncated body") << QByteArray() << 10 << QByteArray() << QString();
        // Here the checksum matches, so the refusal comes from the trial run: the script ends with
        // status 3.
        QTest::newRow("verified but does not start")
            << QByteArray() << -1 << QByteArray("#!/bin/sh\nexit 3\n")
            << QStringLiteral("Il programma %1 scaricato non si avvia su questo computer: installazione annullata.").arg(asset);
    }

    void refusedDownloadsKeepTheInstalledCopy()
    {
        QFETCH(QByteArray, sums);
        QFETCH(int, truncateAt);
        QFETCH(QByteArray, program);
        QFETCH(QString, message);

        const QString tag = QStringLiteral("2026.03.01");
        m_publishers->publishEngine(tag, program.isEmpty() ? std::nullopt : std::optional(program),
                                    sums.isEmpty() ? std::nullopt : std::optional(sums));
        // Has to come after publishEngine(), which creates the program served here; the new route
        // then stands in place of the complete one.
        if (truncateAt >= 0)
            m_publishers->server.route(Publishers::releasePath(QStringLiteral("download/%1/%2").arg(tag, Publishers::engineAsset())),
                                       HttpResponse::bytes(m_publishers->engineProgram).truncatedAt(truncateAt));
        installOld();
        // Taken after the old engine is written and before the attempt. Comparing the whole folder
        // later shows a replaced program as well as a file left behind.
        const auto before = engineFolderContents();
        const auto engine = manager();
        // Cleared after the manager exists, so a value found at the end can only come from the
        // failed installation.
        m_defaults->remove(SettingsKey::lastEngineUpdateCheck);

        await(engine->installYTDLP());

        QCOMPARE(engineFolderContents(), before);
        // The old copy still works and stays in use; the failure is kept
        // as the update's error.
        QCOMPARE(engine->ytdlpStatus(), Status::readyWith(QStringLiteral("2025.01.01")));
        QVERIFY(engine->ytdlpUpdateError());
        QVERIFY(engine->ytdlpUpdateError()->startsWith(prefix()));
        if (!message.isEmpty())
            QCOMPARE(*engine->ytdlpUpdateError(), prefix() + message);
        // A failed attempt stores no date, so it does not count as a check that has been made.
        QVERIFY(!m_defaults->hasStoredValue(SettingsKey::lastEngineUpdateCheck));
        QVERIFY(engine->transfers().isEmpty());
    }

    void aFailureWithoutAWorkingEngineIsItsStatus()
    {
        // The list names the right asset with the digest of other content, so the download
        // completes and fails in verification.
        m_publishers->publishEngine(QStringLiteral("2026.03.01"), std::nullopt,
                                    QByteArray(TestSupport::sha256Hex("x") + "  " + Publishers::engineAsset().toUtf8()));
        const auto engine = manager();
        // Detection runs first, so the manager knows that there is no engine before the attempt
        // begins.
        await(engine->refresh());
        QVERIFY(engine->ytdlpStatus().is(Status::missing));

        await(engine->installYTDLP());

        // With no working engine to fall back on, the failure becomes the status itself, and the
        // update error stays empty. With an old engine in place it is the other way round.
        QCOMPARE(engine->ytdlpStatus(),
                 Status::failure(prefix()
                                 + QStringLiteral("Il file %1 non corrisponde al checksum pubblicato: installazione annullata.")
                                       .arg(Publishers::engineAsset())));
        QCOMPARE(engine->ytdlpUpdateError(), std::nullopt);
        QVERIFY(!QFile::exists(engineFile(QStringLiteral("yt-dlp"))));
        // Neither the final file nor the one ending in .new may remain from a refused download.
        QVERIFY(!QFile::exists(engineFile(QStringLiteral("yt-dlp.new"))));

        // The next good installation clears it.
        m_publishers->publishEngine(QStringLiteral("2026.03.02"));
        await(engine->installYTDLP());
        QCOMPARE(engine->ytdlpStatus(), Status::readyWith(QStringLiteral("2026.03.02")));
    }

    // The start-up check installs the engine, FFmpeg and the runtime; the
    // engine's download fails, FFmpeg's ends later and detects the tools
    // again, as the runtime's failure does. The engine stays failed with its
    // message through those detections, until the next attempt.
    void aFailureStaysThroughTheDetectionsOfOtherInstallations()
    {
        // Only FFmpeg is published. The engine and the runtime have nothing to download, and so
        // both fail.
        m_publishers->publishFFmpeg(QStringLiteral("ffmpeg-7.1_7.1"), "7.1");
        const QString archive = m_publishers->ffmpegFile(QStringLiteral("ffmpeg-7.1_7.1"), QStringLiteral("ffprobe"));
        // Replaces the published ffprobe archive with one sent in small pieces with pauses, so
        // FFmpeg is still downloading when the engine has already failed.
        m_publishers->server.route(archive, HttpResponse::bytes(TestSupport::programArchive(QStringLiteral("ffprobe"),
                                                                                              "ffprobe version 7.1-static x"),
                                                                "application/zip")
                                                .dripping(64, 20ms));
        const auto engine = manager();
        await(engine->refresh());
        QVERIFY(engine->ytdlpStatus().is(Status::missing));

        // A QCoro task starts running when it is created, not when it is awaited. All three are
        // created before the first wait, so the installations overlap.
        QCoro::Task<void> installingEngine = engine->installYTDLP();
        QCoro::Task<void> installingFFmpeg = engine->install(ManagedComponent::ffmpeg);
        QCoro::Task<void> installingRuntime = engine->install(ManagedComponent::deno);
        await(std::move(installingEngine));
        // The status is kept whole, so the comparisons below also notice a changed message.
        const Status failed = engine->ytdlpStatus();
        QVERIFY2(failed.is(Status::failed) && failed.failureMessage().startsWith(prefix()),
                 qPrintable(failed.failureMessage()));
        await(std::move(installingFFmpeg));
        await(std::move(installingRuntime));
        // Shows that FFmpeg really was installed, and thus that its closing detection had
        // something new to find.
        QVERIFY(engine->isAvailable(ManagedComponent::ffmpeg));
        QCOMPARE(engine->ytdlpStatus(), failed);
        // Any later detection keeps it too.
        await(engine->refresh(true));
        QCOMPARE(engine->ytdlpStatus(), failed);
        // The failure must not move to the update error, which is for a failed update beside a
        // working engine.
        QCOMPARE(engine->ytdlpUpdateError(), std::nullopt);

        // A new attempt drops it at once; its own failure takes its place.
        m_publishers->publishEngine(QStringLiteral("2026.03.01"), std::nullopt,
                                    QByteArray(TestSupport::sha256Hex("x") + "  " + Publishers::engineAsset().toUtf8()));
        // Recorded from here on, so the first entry belongs to the new attempt. It must be
        // installing, with no repeat of the old failure before it.
        QList<Status> statuses;
        connect(engine.get(), &EngineManager::ytdlpStatusChanged, engine.get(), [&] { statuses << engine->ytdlpStatus(); });
        await(engine->installYTDLP());
        QVERIFY(!statuses.isEmpty());
        QCOMPARE(statuses.constFirst(), Status(Status::installing));
        const Status mismatch = Status::failure(
            prefix()
            + QStringLiteral("Il file %1 non corrisponde al checksum pubblicato: installazione annullata.").arg(Publishers::engineAsset()));
        QCOMPARE(engine->ytdlpStatus(), mismatch);
        // The runtime is still not published, so this fails again and sets off one more detection;
        // the newer message must remain.
        await(engine->install(ManagedComponent::deno));
        QCOMPARE(engine->ytdlpStatus(), mismatch);

        // A working engine ends it: once it is gone again, it is missing.
        m_publishers->publishEngine(QStringLiteral("2026.03.02"));
        await(engine->installYTDLP());
        QCOMPARE(engine->ytdlpStatus(), Status::readyWith(QStringLiteral("2026.03.02")));
        // Deleting the file by hand and detecting again shows that the old failure was forgotten:
        // had it been kept, it would come back here in place of missing.
        QVERIFY(QFile::remove(engineFile(QStringLiteral("yt-dlp"))));
        await(engine->refresh(true));
        QCOMPARE(engine->ytdlpStatus(), Status(Status::missing));
    }

    void twoInstallationsAtOnceMakeOneDownload()
    {
        m_publishers->publishEngine(QStringLiteral("2026.03.01"));
        const QString asset = Publishers::releasePath(QStringLiteral("download/2026.03.01/")) + Publishers::engineAsset();
        // The body is sent slowly so that the download is still running when the second call
        // arrives.
        m_publishers->server.route(asset, HttpResponse::bytes(m_publishers->engineProgram).dripping(16, 20ms));
        const auto engine = manager();
        int ended = 0;
        // The captures live in the lambda object, not in the coroutine, so both lambdas are named
        // locals that outlive their tasks. Calling a temporary lambda would leave the captures
        // dangling after the first suspension.
        auto first = [&]() -> QCoro::Task<void> {
            QCoro::Task<void> installing = engine->installYTDLP();
            co_await std::move(installing);
            ++ended;
        };
        auto second = [&]() -> QCoro::Task<void> {
            QCoro::Task<void> installing = engine->installYTDLP();
            co_await std::move(installing);
            ++ended;
        };
        // Both are started before either is awaited; awaiting the first at once would make them
        // run one after the other.
        QCoro::Task<void> a = first();
        QCoro::Task<void> b = second();
        await(std::move(a));
        await(std::move(b));

        // The caller that joins a running installation has to be resumed too, not just the one
        // that started it.
        QCOMPARE(ended, 2);
        // One request for the asset shows that the second call shared the first download.
        QCOMPARE(m_publishers->requestsFor(asset), 1);
        QCOMPARE(engine->ytdlpStatus(), Status::readyWith(QStringLiteral("2026.03.01")));
        QVERIFY(!engine->ytdlpInstallTask());
    }

    void tagOfAReleasePage_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("tag"); // null: none

        QTest::newRow("tag page") << "https://github.com/yt-dlp/yt-dlp/releases/tag/2025.10.22" << "2025.10.22";
        // The host must be the one the service is set up with, even if the path has the right
        // form.
        QTest::newRow("another host") << "https://example.com/yt-dlp/yt-dlp/releases/tag/2025.10.22" << QString();
        QTest::newRow("not a tag page") << "https://github.com/yt-dlp/yt-dlp/releases/latest" << QString();
        // The path ends in a slash after "tag", so there is no tag to return; an empty text would
        // be wrong.
        QTest::newRow("empty last component") << "https://github.com/yt-dlp/yt-dlp/releases/tag/" << QString();
        QTest::newRow("two components") << "https://github.com/tag" << QString();
        // The components before "tag" are not checked: it is enough that "tag" comes next to last
        // with a name after it.
        QTest::newRow("shortest") << "https://github.com/tag/x" << "x";
    }

    void tagOfAReleasePage()
    {
        QFETCH(QString, address);
        QFETCH(QString, tag);
        const std::optional<QString> found = EngineInstaller::tagFromReleaseURL(QUrl(address), QUrl(QStringLiteral("https://github.com")));
        QCOMPARE(found, tag.isNull() ? std::nullopt : std::optional(tag));
    }

    void assetAddresses()
    {
        // Only the first address is filled in, as the asset addresses need no other. They are
        // built without any request.
        const ReleaseService service({QUrl(QStringLiteral("https://github.com")), {}, {}}, {});
        QCOMPARE(EngineInstaller::releaseAssetURL(service, QStringLiteral("SHA2-256SUMS"), QStringLiteral("2025.10.22")),
                 QUrl(QStringLiteral("https://github.com/yt-dlp/yt-dlp/releases/download/2025.10.22/SHA2-256SUMS")));
        // A slash inside a tag has to become %2F, or it would split the tag into two path
        // components. The fully encoded text is compared to make that visible.
        QCOMPARE(EngineInstaller::releaseAssetURL(service, QStringLiteral("yt-dlp_linux"), QStringLiteral("a/b"))
                     .toString(QUrl::FullyEncoded),
                 QStringLiteral("https://github.com/yt-dlp/yt-dlp/releases/download/a%2Fb/yt-dlp_linux"));
        // Without a tag the address takes the latest/download form, which the server resolves to
        // the newest release.
        QCOMPARE(EngineInstaller::releaseAssetURL(service, QStringLiteral("yt-dlp_linux"), std::nullopt),
                 QUrl(QStringLiteral("https://github.com/yt-dlp/yt-dlp/releases/latest/download/yt-dlp_linux")));
    }

    void checksumLists()
    {
        const QString a(64, QLatin1Char('A'));
        const QString b(64, QLatin1Char('b'));
        // Two lines name the asset: the first one wins, and its digest comes back in lower case.
        // Windows line ends and a single space between the fields are accepted.
        QCOMPARE(EngineInstaller::expectedChecksum(QStringLiteral("yt-dlp_linux"), a + QStringLiteral(" yt-dlp_linux\r\n") + b
                                                                                       + QStringLiteral(" yt-dlp_linux\n")),
                 a.toLower());
        // The name in capitals does not match, so no checksum is found.
        QCOMPARE(EngineInstaller::expectedChecksum(QStringLiteral("yt-dlp_linux"), b + QStringLiteral("\tYT-DLP_LINUX")), std::nullopt);
        // The first line has 65 characters in place of 64 and is skipped, but the search goes on
        // and finds the second. U+2028 counts as a line break here.
        QCOMPARE(EngineInstaller::expectedChecksum(QStringLiteral("yt-dlp_linux"),
                                                   QString(65, QLatin1Char('c')) + QStringLiteral(" yt-dlp_linux\u2028")
                                                       + b + QStringLiteral("  yt-dlp_linux")),
                 b);
    }

    void assetOfThisProcessor()
    {
        // The processor type is passed in as a flag, so both names can be checked on either kind
        // of computer.
        QCOMPARE(EngineInstaller::assetName(false), QStringLiteral("yt-dlp_linux"));
        QCOMPARE(EngineInstaller::assetName(true), QStringLiteral("yt-dlp_linux_aarch64"));
    }
};

MIVELO_TEST_MAIN(TestEngineInstaller)
#include "tst_EngineInstaller.moc"
