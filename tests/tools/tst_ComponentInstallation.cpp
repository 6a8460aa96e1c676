/*
 * Runs the component installer and the manager above it against the local publishers, then checks
 * the files in the engine folder, the error texts and the requests received. `init()` gives each
 * test an empty engine folder, new settings and a new server; the test publishes a release, runs
 * the installation to its end with `await` and compares. Tests of failures take a snapshot of the
 * folder before the attempt and require the same contents afterwards. The engine folder and the
 * system's temporary folder are shared by all the tests, so they cannot run side by side.
 */
#include "ReleaseFixture.h"
#include "support/Await.h"
#include "support/TestMain.h"
#include "tools/ArchiveUnpacker.h"

#include <QSignalSpy>
#include <QTest>

using namespace ToolTest;
using TestSupport::ArchiveEntry;
using TestSupport::await;

namespace {

// Returns the bytes of an archive with these entries. The file is read in full before `dir` goes
// out of scope and deletes it.
QByteArray archiveOf(const QList<ArchiveEntry> &entries, TestSupport::ArchiveFormat format = TestSupport::ArchiveFormat::zip)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a"));
    TestSupport::writeArchive(path, entries, format);
    return readFile(path);
}

// The text an installation error shows, or empty after a success.
QString outcomeOf(QCoro::Task<std::optional<QString>> installation)
{
    // Awaiting the task rethrows what the installation threw. A success discards the published
    // version and gives an empty text, which matches none of the expected messages, so an
    // installation that wrongly succeeds is noticed.
    try {
        // A QCoro task can be moved but not copied.
        await(std::move(installation));
    } catch (const std::exception &error) {
        return ComponentInstaller::installerMessage(error);
    }
    return QString();
}

// Lists the installer's working folders in the system's temporary folder. A folder left there by
// an earlier, interrupted run would be found as well and make the checks fail.
QStringList workingFolders()
{
    return QDir(QDir::tempPath()).entryList({QStringLiteral("mivelo-install-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
}

} // namespace

// The members are made anew by `init()`, so tests share no settings, routes or request records.
class TestComponentInstallation : public QObject
{
    Q_OBJECT

private:
    // Declared first and so destroyed last: the settings file of `m_defaults` lies in this folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
    std::unique_ptr<Publishers> m_publishers;

    // A previous installation that works.
    static void installOld()
    {
        // The old versions, 6.0 and 1.40.0, differ from the published 7.1 and 2.1.4, so the
        // contents of a file tell whether it was replaced.
        writeFile(engineFile(QStringLiteral("ffmpeg")), TestSupport::versionScript("ffmpeg version 6.0-static"));
        writeFile(engineFile(QStringLiteral("ffprobe")), TestSupport::versionScript("ffprobe version 6.0-static"));
        writeFile(engineFile(QStringLiteral("deno")), TestSupport::versionScript("deno 1.40.0 (stable)"));
    }

private slots:
    // Qt Test calls this before each test function and before each row of a table.
    void init()
    {
        // The engine folder is not tied to `m_dir` and would keep the programs of the previous
        // test, which would spoil the checks that nothing was installed.
        QDir(EngineManager::engineDirectory()).removeRecursively();
        m_dir = std::make_unique<QTemporaryDir>();
        m_defaults = std::make_unique<UserDefaults>(m_dir->filePath(QStringLiteral("settings.conf")));
        m_publishers = std::make_unique<Publishers>();
    }

    void installsFFmpegAndFFprobeAsAPair()
    {
        // With older programs in place this is an update, and the old deno shows whether an
        // unrelated component is left alone.
        installOld();
        m_publishers->publishFFmpeg(QStringLiteral("build_2_7.1"), "7.1");
        QStringList files;
        // Names are added when first seen, so `files` records the order of the downloads. A failed
        // QCOMPARE leaves only the lambda, but the test is still marked as failed.
        ComponentInstaller::Progress progress = [&](const QString &file, qint64 received, qint64 total) {
            QCOMPARE(received, total);
            if (!files.contains(file))
                files << file;
        };

        const std::optional<QString> published =
            await(ComponentInstaller::install(ManagedComponent::ffmpeg, m_publishers->service(), progress));

        // This version comes from the folder in the redirect, `build_2_7.1`, while the check in
        // the loop below uses the installed programs.
        QCOMPARE(published, QStringLiteral("7.1"));
        QCOMPARE(files, (QStringList{QStringLiteral("ffmpeg.zip"), QStringLiteral("ffprobe.zip")}));
        for (const QString &name : {QStringLiteral("ffmpeg"), QStringLiteral("ffprobe")}) {
            QCOMPARE(modeOf(engineFile(name)), 0755);
            // The program's line is `ffmpeg version 7.1-static x`; the suffix must not become part
            // of the version.
            QCOMPARE(await(ComponentInstaller::installedVersion(QUrl::fromLocalFile(engineFile(name)))), QStringLiteral("7.1"));
        }
        QCOMPARE(ComponentInstaller::installedRelease(ManagedComponent::ffmpeg), QStringLiteral("7.1"));
        // deno is not touched; nothing staged is left; the working folder is gone.
        QCOMPARE(readFile(engineFile(QStringLiteral("deno"))), TestSupport::versionScript("deno 1.40.0 (stable)"));
        // The marker's name begins with a dot, so without the Hidden filter the list would leave
        // it out and the check would prove nothing.
        QCOMPARE(QDir(EngineManager::engineDirectory()).entryList({QStringLiteral("*.new"), QStringLiteral(".install-pending")},
                                                                   QDir::Files | QDir::Hidden),
                 QStringList());
        QCOMPARE(workingFolders(), QStringList());
    }

    void installsDenoFromASubfolderOfATarXz()
    {
        // The program lies two folders deep in a tar.xz, while the server delivers it under the
        // usual name and as `application/zip`; the installer has to go by the contents.
        const QByteArray archive = archiveOf({ArchiveEntry::folder(QStringLiteral("deno-x/")),
                                              ArchiveEntry::file(QStringLiteral("deno-x/bin/deno"),
                                                                 TestSupport::versionScript("deno 2.1.4 (stable, release)"))},
                                             TestSupport::ArchiveFormat::tarXz);
        m_publishers->publishDeno(QStringLiteral("v2.1.4"), archive);

        const std::optional<QString> published = await(ComponentInstaller::install(ManagedComponent::deno, m_publishers->service()));

        // The tag is `v2.1.4`; the leading "v" is not part of the version.
        QCOMPARE(published, QStringLiteral("2.1.4"));
        QCOMPARE(modeOf(engineFile(QStringLiteral("deno"))), 0755);
        QCOMPARE(await(ComponentInstaller::installedVersion(ComponentInstaller::managedURL(ManagedComponent::deno))),
                 QStringLiteral("2.1.4"));
    }

    // Each row is one way to refuse an installation, with the exact message expected. Where the
    // checksum column is empty the digest matches, so the refusal has to come from the archive's
    // contents.
    void refusedArchivesLeaveTheEngineFolderUntouched_data()
    {
        // Stored as a number so that the enumeration needs no meta-type declaration; the test
        // casts it back.
        QTest::addColumn<int>("component");
        QTest::addColumn<QByteArray>("archive");   // the deno archive, or the ffprobe archive
        QTest::addColumn<QByteArray>("checksum");  // empty: the archive's own
        QTest::addColumn<QString>("message");

        const QByteArray script = TestSupport::versionScript("x 1.0");
        const int deno = int(ManagedComponent::deno);
        const int ffmpeg = int(ManagedComponent::ffmpeg);
        // The name depends on the processor type, so the messages are put together from it.
        const QString denoName = Publishers::denoLatest().section(QLatin1Char('/'), -1);
        const QString unsafe = QStringLiteral("L'archivio %1 contiene percorsi non sicuri: installazione annullata.");

        QTest::newRow("without the program")
            << deno << archiveOf({ArchiveEntry::file(QStringLiteral("README"), "x")}) << QByteArray()
            << QStringLiteral("L'archivio non contiene deno.");
        QTest::newRow("with a folder of that name")
            << deno << archiveOf({ArchiveEntry::folder(QStringLiteral("deno/")), ArchiveEntry::file(QStringLiteral("deno/deno"), script)},
                                 TestSupport::ArchiveFormat::tarXz)
            << QByteArray() << QStringLiteral("L'archivio non contiene deno.");
        // Unpacked two levels below the temporary folder, the second entry would end up there as
        // `deno`, which the test looks for at its end.
        QTest::newRow("with .. entries")
            << deno << archiveOf({ArchiveEntry::file(QStringLiteral("deno"), script), ArchiveEntry::file(QStringLiteral("../../deno"), script)})
            << QByteArray() << unsafe.arg(denoName);
        QTest::newRow("with an escaping link")
            << deno << archiveOf({ArchiveEntry::symlink(QStringLiteral("bin"), QStringLiteral("../../../usr/bin")),
                                  ArchiveEntry::file(QStringLiteral("deno"), script)})
            << QByteArray() << unsafe.arg(denoName);
        // The digest of these few bytes is right, so the failure arises in unpacking and names the
        // archive, not the program.
        QTest::newRow("not an archive") << deno << QByteArray("<html>") << QByteArray()
                                        << QStringLiteral("L'archivio non contiene %1.").arg(denoName);
        // A well-formed digest, but of other bytes.
        QTest::newRow("deno with a wrong digest")
            << deno << archiveOf({ArchiveEntry::file(QStringLiteral("deno"), script)}) << QByteArray(TestSupport::sha256Hex("x"))
            << QStringLiteral("Il file %1 non corrisponde al checksum pubblicato: installazione annullata.").arg(denoName);
        // Blank but not empty, so it is really served as the checksum file. It holds no digest,
        // which gives a message of its own, different from that of a mismatch.
        QTest::newRow("deno with an empty checksum file")
            << deno << archiveOf({ArchiveEntry::file(QStringLiteral("deno"), script)}) << QByteArray(" \n")
            << QStringLiteral("Checksum di %1 non disponibile: installazione annullata.").arg(denoName);
        // ffmpeg's archive is good and comes first, so the row shows that ffmpeg is not put in
        // place until ffprobe has passed as well.
        QTest::newRow("ffprobe fails its checksum after ffmpeg passed")
            << ffmpeg << archiveOf({ArchiveEntry::file(QStringLiteral("ffprobe"), script)}) << QByteArray(TestSupport::sha256Hex("x"))
            << QStringLiteral("Il file ffprobe.zip non corrisponde al checksum pubblicato: installazione annullata.");
        // The checksum matches this time; what is wrong is the program inside.
        QTest::newRow("ffprobe archive holds ffmpeg")
            << ffmpeg << archiveOf({ArchiveEntry::file(QStringLiteral("ffmpeg"), script)}) << QByteArray()
            << QStringLiteral("L'archivio non contiene ffprobe.");
    }

    void refusedArchivesLeaveTheEngineFolderUntouched()
    {
        QFETCH(int, component);
        QFETCH(QByteArray, archive);
        QFETCH(QByteArray, checksum);
        QFETCH(QString, message);

        installOld();
        if (ManagedComponent(component) == ManagedComponent::deno) {
            // Without a value, `publishDeno` computes the digest of the archive it serves.
            m_publishers->publishDeno(QStringLiteral("v2.1.4"), archive,
                                      checksum.isEmpty() ? std::nullopt : std::optional(checksum));
        } else {
            // Only ffprobe's archive is replaced; the missing value makes `publishFFmpeg` build a
            // good one for ffmpeg.
            m_publishers->publishFFmpeg(QStringLiteral("build_2_7.1"), "7.1", std::nullopt, archive);
            // Has to follow `publishFFmpeg`, which registers the matching checksum under the same
            // path.
            if (!checksum.isEmpty())
                m_publishers->server.route(m_publishers->ffmpegFile(QStringLiteral("build_2_7.1"), QStringLiteral("ffprobe"))
                                               + QStringLiteral(".sha256"),
                                           HttpResponse::text(QString::fromLatin1(checksum)));
        }
        // Taken after `installOld()` and before the attempt, so it holds the old programs that
        // have to survive.
        const auto before = engineFolderContents();

        QCOMPARE(outcomeOf(ComponentInstaller::install(ManagedComponent(component), m_publishers->service())), message);

        // Covers contents and names alike: a replaced program, a staged copy or a hidden marker
        // would each make a difference.
        QCOMPARE(engineFolderContents(), before);
        QCOMPARE(workingFolders(), QStringList());
        QVERIFY(!QFile::exists(QDir::tempPath() + QStringLiteral("/deno")));
    }

    void aFailedDownloadNamesTheArchive()
    {
        installOld();
        m_publishers->publishFFmpeg(QStringLiteral("build_2_7.1"), "7.1");
        // The redirect still works and only the file behind it is gone, so the failure comes in
        // the download itself.
        m_publishers->server.route(m_publishers->ffmpegFile(QStringLiteral("build_2_7.1"), QStringLiteral("ffmpeg")),
                                   HttpResponse::error(404));
        const auto before = engineFolderContents();

        QCOMPARE(outcomeOf(ComponentInstaller::install(ManagedComponent::ffmpeg, m_publishers->service())),
                 QStringLiteral("Download non riuscito: ffmpeg.zip"));
        QCOMPARE(engineFolderContents(), before);
        // Nothing more was fetched after the failure.
        QCOMPARE(m_publishers->requestsFor(Publishers::ffmpegRedirect(QStringLiteral("ffprobe"))), 0);
    }

    void anArchivePastTheSizeLimitIsRefused()
    {
        m_publishers->publishDeno(QStringLiteral("v2.1.4"));
        ReleaseService::Limits limits = m_publishers->configuration().downloadLimits;
        // A zip with one entry needs 98 bytes for its fixed headers alone, so any archive exceeds
        // 50.
        limits.maximumDownloadBytes = 50;
        // Same hosts, only the limits differ, so the routes published above still answer.
        const ReleaseService small(m_publishers->service().hosts(), limits);
        const QString name = Publishers::denoLatest().section(QLatin1Char('/'), -1);

        QCOMPARE(outcomeOf(ComponentInstaller::install(ManagedComponent::deno, small)),
                 QStringLiteral("Il file %1 è più grande del previsto: installazione annullata.").arg(name));
        // No old installation was made here, so the absence of the file shows that nothing was put
        // in place.
        QVERIFY(!QFile::exists(engineFile(QStringLiteral("deno"))));
    }

    void newestVersions()
    {
        m_publishers->publishDeno(QStringLiteral("v2.1.4"));
        // The folder ends with "_", which leaves an empty last piece; the version has to be the
        // last piece that is not empty.
        m_publishers->publishFFmpeg(QStringLiteral("x_7.1_"), "7.1");
        QCOMPARE(await(ComponentInstaller::latestVersion(ManagedComponent::deno, m_publishers->service())), QStringLiteral("2.1.4"));
        // The version is read from the address the redirect leads to, so the archive need not be
        // fetched.
        QCOMPARE(await(ComponentInstaller::latestVersion(ManagedComponent::ffmpeg, m_publishers->service())), QStringLiteral("7.1"));
        // Only the first byte was asked for.
        QCOMPARE(m_publishers->server.requestsFor(Publishers::ffmpegRedirect(QStringLiteral("ffmpeg")).toUtf8()).constFirst().header("range"),
                 QByteArray("bytes=0-0"));

        // Valid JSON without `tag_name`, and below it a redirect whose folder holds no version.
        // Both must give no version instead of an exception, so `await` returns normally.
        m_publishers->server.route(QStringLiteral("/repos/denoland/deno/releases/latest"), HttpResponse::json("{\"message\":\"x\"}"));
        m_publishers->server.route(Publishers::ffmpegRedirect(QStringLiteral("ffmpeg")), HttpResponse::redirect(QStringLiteral("/latest/ffmpeg.zip")));
        QCOMPARE(await(ComponentInstaller::latestVersion(ManagedComponent::deno, m_publishers->service())), std::nullopt);
        QCOMPARE(await(ComponentInstaller::latestVersion(ManagedComponent::ffmpeg, m_publishers->service())), std::nullopt);
    }

    void versionRules_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("version");
        // The last piece counts: `build_2_7.1` gives 7.1, not 2.
        QTest::newRow("build folder") << "https://h/builds/build_2_7.1/ffmpeg.zip" << "7.1";
        // A null string stands for "no version"; the test turns it into `std::nullopt`.
        QTest::newRow("latest") << "https://h/builds/latest/ffmpeg.zip" << QString();
        QTest::newRow("empty pieces") << "https://h/builds/x_7.1_/ffmpeg.zip" << "7.1";
    }

    void versionRules()
    {
        QFETCH(QString, address);
        QFETCH(QString, version);
        QCOMPARE(ComponentInstaller::versionFromBuildAddress(QUrl(address)), version.isNull() ? std::nullopt : std::optional(version));
    }

    void checksumFilesAndDigests()
    {
        // The digest is the first word of the file, in lower case so that it can be compared with
        // a computed one; the file name and later lines are ignored.
        QCOMPARE(ComponentInstaller::digestFromChecksumFile("ABCDEF  deno.zip\nmore"), QStringLiteral("abcdef"));
        // A blank file gives no value, which an installation reports as a checksum that is not
        // available.
        QCOMPARE(ComponentInstaller::digestFromChecksumFile("  \n"), std::nullopt);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("f"));
        // 3,145,733 bytes, five more than 3 MiB, so a reader that works in blocks also has to
        // handle a short last one.
        writeFile(path, QByteArray(3 * 1024 * 1024 + 5, 'z'), false);
        QCOMPARE(ComponentInstaller::sha256Hex(path).toLatin1(), TestSupport::sha256Hex(QByteArray(3 * 1024 * 1024 + 5, 'z')));
    }

    void aComponentIsNotInstalledTwiceAtOnce()
    {
        // Kept in a variable so that the slow route below serves the very bytes whose checksum was
        // published.
        const QByteArray archive = TestSupport::programArchive(QStringLiteral("deno"), "deno 2.1.4");
        m_publishers->publishDeno(QStringLiteral("v2.1.4"), archive);
        m_publishers->publishFFmpeg(QStringLiteral("build_2_7.1"), "7.1");
        // The path that `publishDeno` builds for this tag; it is registered again below, so the
        // two must agree.
        const QString denoFile = QStringLiteral("/denoland/deno/releases/download/v2.1.4/")
                                 + Publishers::denoLatest().section(QLatin1Char('/'), -1);
        // Slow enough that the second call comes while the first downloads.
        m_publishers->server.route(denoFile, HttpResponse::bytes(archive).dripping(64, 10ms));
        EngineManager engine(*m_defaults, m_publishers->configuration());
        QSignalSpy installing(&engine, &EngineManager::installingComponentsChanged);

        // The coroutine below sets these flags, and both must be true at the end: a flag still
        // false means that the body did not get that far or that deno was no longer being
        // installed.
        bool secondReturned = false;
        bool ffmpegDone = false;
        // A QCoro task starts running when it is called, so the first installation is under way
        // before the second call is made.
        auto first = engine.install(ManagedComponent::deno);
        // The coroutine reaches its captures through the lambda object, which therefore has a name
        // and outlives the task.
        auto body = [&]() -> QCoro::Task<void> {
            QCoro::Task<void> again = engine.install(ManagedComponent::deno);
            co_await std::move(again);
            // Returns at once, while the first one still runs.
            secondReturned = engine.installingComponents().contains(ManagedComponent::deno);
            // The lock is per component: ffmpeg installs while deno is still downloading.
            QCoro::Task<void> other = engine.install(ManagedComponent::ffmpeg);
            co_await std::move(other);
            ffmpegDone = true;
        };
        auto second = body();
        await(std::move(second));
        // The first task has to end before the checks, and before the manager it works on is
        // destroyed at the end of the test.
        await(std::move(first));

        QVERIFY(secondReturned);
        QVERIFY(ffmpegDone);
        // A single request for the address shows that the second call started no download of its
        // own.
        QCOMPARE(m_publishers->requestsFor(Publishers::denoLatest()), 1);
        QVERIFY(engine.installingComponents().isEmpty());
        QVERIFY(engine.componentErrors().isEmpty());
        QVERIFY(engine.usesManagedCopy(ManagedComponent::deno));
        QVERIFY(engine.usesManagedCopy(ManagedComponent::ffmpeg));
        QCOMPARE(engine.ffmpegVersion(), QStringLiteral("7.1"));
    }

    void aFailedInstallationIsTheComponentsError()
    {
        // The archive is good but the published digest is that of "x", so the installation fails
        // after the download.
        m_publishers->publishDeno(QStringLiteral("v2.1.4"), std::nullopt, QByteArray(TestSupport::sha256Hex("x")));
        EngineManager engine(*m_defaults, m_publishers->configuration());
        const QString name = Publishers::denoLatest().section(QLatin1Char('/'), -1);

        // The manager does not pass the exception on: the task ends normally and the message is
        // found in `componentErrors()`.
        await(engine.install(ManagedComponent::deno));
        QCOMPARE(engine.componentErrors().value(ManagedComponent::deno),
                 QStringLiteral("Il file %1 non corrisponde al checksum pubblicato: installazione annullata.").arg(name));
        // A failure has to clear the entry as well, or the retry below would be taken for a second
        // call and return at once.
        QVERIFY(engine.installingComponents().isEmpty());

        // Publishing the same tag again replaces the wrong checksum with a matching one.
        m_publishers->publishDeno(QStringLiteral("v2.1.4"));
        await(engine.install(ManagedComponent::deno));
        // A success removes the error of the earlier attempt.
        QVERIFY(!engine.componentErrors().contains(ManagedComponent::deno));
        QCOMPARE(engine.jsRuntimeVersion(), QStringLiteral("2.1.4"));
    }

    void secureConnectionTexts()
    {
        using Error = ReleaseService::SecureConnectionError;
        // The host `objects.github.com` is shown as GitHub, a name the user knows.
        QCOMPARE(Error(Error::Kind::badDate, QStringLiteral("objects.github.com")).description(),
                 QStringLiteral("Non riesco a collegarmi in modo sicuro a GitHub: controlla che data e ora del computer siano giuste, poi riprova."));
        // Other hosts are shown as they are. Only the beginning is compared, so the advice that
        // follows may change freely.
        QVERIFY(Error(Error::Kind::untrusted, QStringLiteral("ffmpeg.example.org")).description().startsWith(
            QStringLiteral("Non riesco a collegarmi in modo sicuro a ffmpeg.example.org. Di solito")));
        // Without a host the text falls back to a general phrase for the components' server.
        QVERIFY(Error(Error::Kind::untrusted, std::nullopt).description().startsWith(
            QStringLiteral("Non riesco a collegarmi in modo sicuro a il server dei componenti.")));
    }
};

MIVELO_TEST_MAIN(TestComponentInstallation)
#include "tst_ComponentInstallation.moc"
