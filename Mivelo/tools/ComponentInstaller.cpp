/*
 * Downloads FFmpeg or deno, checks each archive against a published SHA-256, installs the programs
 * and reads installed and published versions. An installation turns the component into download
 * addresses, then takes the archives one after another through download, checksum, hash and
 * unpacking in a temporary folder. The unpacked programs are only collected on the way; one commit
 * at the end moves them into the engine folder with a record of their release. The class holds no
 * state of its own, so what lasts between calls is the files in that folder, where later lookups
 * find the record.
 */
#include "tools/ComponentInstaller.h"

#include "base/ProcessRunner.h"
#include "base/TextHelpers.h"
#include "tools/ArchiveUnpacker.h"
#include "tools/EngineManager.h"
#include "tools/InstallWorkFolder.h"
#include "tools/StagedInstall.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <coroutine>

namespace {

// One archive of a component and the programs taken from it.
struct Archive
{
    QUrl address;
    QStringList programs;
};

// Pairs each download address with the program to take out of it, named after the file up to its
// first dot: "/release/ffprobe.zip" gives "ffprobe". The order of downloadURLs is kept, because
// install reads FFmpeg's version from the first archive.
QList<Archive> archivesOf(const ReleaseService &service, bool arm, ManagedComponent component)
{
    QList<Archive> archives;
    const QList<QUrl> addresses = ComponentInstaller::downloadURLs(service, arm, component);
    for (const QUrl &address : addresses) {
        const QString file = address.path().section(QLatin1Char('/'), -1);
        QString program = file.section(QLatin1Char('.'), 0, 0);
        // The deno archive is named after its platform, so the rule above would give
        // "deno-x86_64-unknown-linux-gnu" instead of the program's own name.
        if (component == ManagedComponent::deno)
            program = QStringLiteral("deno");
        archives.append({address, {program}});
    }
    return archives;
}

// install, remove and installedRelease all build the record's name here, so the file that is
// written is also the one read and deleted later.
QString releaseFileName(ManagedComponent component)
{
    return rawValue(component) + QStringLiteral(".release");
}

// Waits until work on the pool of worker threads has ended.
class WorkFinished
{
public:
    explicit WorkFinished(QFuture<std::exception_ptr> future) : m_future(std::move(future)) {}

    // Work that has already ended lets the coroutine go on at once, without a watcher or a trip
    // through the event loop.
    bool await_ready() const noexcept { return m_future.isFinished(); }

    void await_suspend(std::coroutine_handle<> awaiting)
    {
        // The watcher belongs to the thread that suspends here and is also the context of the
        // connection, so the coroutine resumes on that thread and not on the worker. That thread
        // must run an event loop, or the signal is not delivered.
        m_watcher = std::make_shared<QFutureWatcher<std::exception_ptr>>();
        QObject::connect(m_watcher.get(), &QFutureWatcherBase::finished, m_watcher.get(), [awaiting] { awaiting.resume(); },
                         Qt::QueuedConnection);
        // The future is set only after the connection is made, so even work that ends at this
        // moment is noticed. The queued connection keeps the resumption out of this call, while
        // the coroutine is still being suspended.
        m_watcher->setFuture(m_future);
    }

    // Runs once the future has finished, so result() does not block. A null pointer means that the
    // work threw nothing.
    std::exception_ptr await_resume() const { return m_future.result(); }

private:
    QFuture<std::exception_ptr> m_future;
    std::shared_ptr<QFutureWatcher<std::exception_ptr>> m_watcher;
};

// Runs pure work on the shared pool of worker threads; what it throws is
// thrown here again.
QCoro::Task<void> onWorker(std::function<void()> work)
{
    WorkFinished finished(QtConcurrent::run([work = std::move(work)]() -> std::exception_ptr {
        try {
            work();
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }));
    const std::exception_ptr failure = co_await finished;
    if (failure)
        std::rethrow_exception(failure);
}

// The tag in a release download address: ".../releases/download/<tag>/<asset>".
std::optional<QString> tagInAddress(const QUrl &address)
{
    const QStringList pieces = address.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i + 2 < pieces.size(); ++i) {
        if (pieces.at(i) == QLatin1String("releases") && pieces.at(i + 1) == QLatin1String("download")
            && pieces.at(i + 2) != QLatin1String("latest"))
            return pieces.at(i + 2);
    }
    return std::nullopt;
}


QString firstNonEmptyLine(const QString &text)
{
    qsizetype start = 0;
    // The loop goes one step past the last character, so that the end of the text closes a line
    // just as a break does. For "\n\nabc" the two breaks move start to 2, and the step at 5
    // returns the three characters from there.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || isLineBreak(text.at(i))) {
            if (i > start)
                return text.mid(start, i - start);
            start = i + 1;
        }
    }
    return QString();
}

} // namespace

QUrl ComponentInstaller::managedURL(ManagedComponent component)
{
    return QUrl::fromLocalFile(EngineManager::engineDirectory() + QLatin1Char('/') + rawValue(component));
}

void ComponentInstaller::remove(ManagedComponent component)
{
    const QString engine = EngineManager::engineDirectory() + QLatin1Char('/');
    switch (component) {
    case ManagedComponent::ffmpeg:
        QFile::remove(engine + QStringLiteral("ffmpeg"));
        QFile::remove(engine + QStringLiteral("ffprobe"));
        break;
    case ManagedComponent::deno:
        QFile::remove(engine + QStringLiteral("deno"));
        break;
    }
    // The record of the release the copy came from goes with it.
    QFile::remove(engine + releaseFileName(component));
}

QCoro::Task<std::optional<QString>> ComponentInstaller::installedVersion(QUrl program)
{
    QCoro::Task<VersionReport> asking = queryVersion(std::move(program));
    const VersionReport report = co_await std::move(asking);
    co_return report.version;
}

QCoro::Task<ComponentInstaller::VersionReport> ComponentInstaller::queryVersion(QUrl program)
{
    const QString path = program.toLocalFile();
    // The choice rests on the file name alone, so a copy that has been renamed may be asked with
    // the other form of the option.
    const QString argument = QFileInfo(path).fileName().startsWith(QLatin1String("ff")) ? QStringLiteral("-version")
                                                                                          : QStringLiteral("--version");
    const QStringList arguments{argument};
    ProcessRunner::Output output;
    try {
        // A task of its own: temporaries inside a co_await expression are
        // not safe with every compiler.
        QCoro::Task<ProcessRunner::Output> running = ProcessRunner::run(path, arguments, true);
        output = co_await std::move(running);
    } catch (...) {
        // A program that cannot be run is reported as a value and not as an error. The default
        // report has runs false and no version, whereas runs true without a version means that the
        // program worked but its text was not understood.
        co_return VersionReport{};
    }
    if (output.status != 0)
        co_return VersionReport{};
    co_return VersionReport{true, parseVersion(output.stdoutText())};
}

std::optional<QString> ComponentInstaller::parseVersion(const QString &output)
{
    const QStringList words = firstNonEmptyLine(output).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString word;
    if (words.size() >= 3)
        word = words.at(1) == QLatin1String("version") ? words.at(2) : words.at(1);
    else if (words.size() == 2)
        word = words.at(1);
    else if (words.size() == 1)
        word = words.at(0);
    // The "v" goes before the split at "-", so "v1.2-beta" becomes "1.2". Only one lower-case "v"
    // is dropped.
    if (word.startsWith(QLatin1Char('v')))
        word.remove(0, 1);
    const QStringList pieces = word.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    const QString version = pieces.isEmpty() ? QString() : pieces.first();
    if (version.isEmpty())
        return std::nullopt;
    // Unicode's numeric characters: digits, letter numbers, other numbers.
    char32_t first = version.at(0).unicode();
    // A character beyond the basic plane takes two UTF-16 units, which must be joined before the
    // number test can judge it.
    if (QChar::isHighSurrogate(first) && version.size() > 1 && version.at(1).isLowSurrogate())
        first = QChar::surrogateToUcs4(version.at(0), version.at(1));
    if (!QChar::isNumber(first))
        return std::nullopt;
    return version;
}

// --- Installation ----------------------------------------------------------------

bool ComponentInstaller::buildIsArm()
{
#if defined(__aarch64__) || defined(_M_ARM64)
    return true;
#else
    return false;
#endif
}

QList<QUrl> ComponentInstaller::downloadURLs(const ReleaseService &service, bool arm, ManagedComponent component)
{
    switch (component) {
    case ManagedComponent::deno:
        return {service.webURL(QStringLiteral("/denoland/deno/releases/latest/download/deno-")
                               + (arm ? QStringLiteral("aarch64") : QStringLiteral("x86_64"))
                               + QStringLiteral("-unknown-linux-gnu.zip"))};
    case ManagedComponent::ffmpeg: {
        const QString base = QStringLiteral("/redirect/latest/linux/") + (arm ? QStringLiteral("arm64") : QStringLiteral("amd64"))
                             + QStringLiteral("/release/");
        return {service.ffmpegBuildURL(base + QStringLiteral("ffmpeg.zip")),
                service.ffmpegBuildURL(base + QStringLiteral("ffprobe.zip"))};
    }
    }
    // Reached only for a value outside the cases above. The empty list has no first element, so
    // code that asks for one must know its component is handled.
    return {};
}

qint64 ComponentInstaller::defaultMaximumUnpackedBytes()
{
    return ArchiveUnpacker::defaultMaximumUnpackedBytes;
}

// The component, service and progress callback are taken by value, so they live in the coroutine's
// frame and stay valid across every suspension, whatever the caller does meanwhile. An exception
// at any step before the commit leaves through this frame, and the engine folder's programs are
// not replaced.
QCoro::Task<std::optional<QString>> ComponentInstaller::install(ManagedComponent component, ReleaseService service,
                                                                Progress progress, qint64 maximumUnpackedBytes)
{
    // The working folder goes whatever the outcome.
    InstallWorkFolder workFolder;
    const QString &work = workFolder.path();
    if (!workFolder.create())
        throw GenericError(QCoreApplication::translate("ComponentInstaller", "Impossibile creare la cartella %1")
                               .arg(QDir::toNativeSeparators(work)));

    const QList<Archive> archives = archivesOf(service, buildIsArm(), component);
    QList<std::pair<QString, QString>> programs; // name, unpacked file
    std::optional<QString> published;
    for (qsizetype i = 0; i < archives.size(); ++i) {
        const Archive &archive = archives.at(i);
        const QString fileName = archive.address.path().section(QLatin1Char('/'), -1);
        // Files in the working folder are named by index, "0.zip" and "1.zip", with the matching
        // folders "0" and "1". The two archives cannot collide, and the name in the address is
        // used only for messages and progress.
        const QString archivePath = work + QLatin1Char('/') + QString::number(i) + QStringLiteral(".zip");

        ReleaseService::Progress reportBytes;
        if (progress)
            reportBytes = [progress, fileName](qint64 received, qint64 total) { progress(fileName, received, total); };
        QCoro::Task<ReleaseService::Answer> downloading = service.download(archive.address, archivePath, reportBytes);
        const ReleaseService::Answer answer = co_await std::move(downloading);
        if (answer.status != 200)
            throw Failure(Failure::http, archive.address.toString());

        QUrl checksumAddress;
        if (component == ManagedComponent::deno) {
            checksumAddress = QUrl(archive.address.toString() + QStringLiteral(".sha256sum"));
            // The requested address says only "latest", so the version comes from the redirects
            // followed by the download. The first one that names a tag wins, and published stays
            // empty when none does.
            for (const QUrl &step : answer.redirects) {
                if (const std::optional<QString> tag = tagInAddress(step); tag && !published)
                    published = versionFromTag(*tag);
            }
        } else {
            // The requested FFmpeg address is a redirect to the latest build. Starting from the
            // final address asks for the checksum beside the very build that was downloaded, even
            // if "latest" has moved on since.
            checksumAddress = answer.finalURL.isValid() ? answer.finalURL : archive.address;
            checksumAddress.setPath(checksumAddress.path() + QStringLiteral(".sha256"));
            // One record covers both FFmpeg programs, and it follows the first archive.
            // latestVersion also looks at the first address, so the two values can be compared.
            if (i == 0)
                published = versionFromBuildAddress(answer.finalURL);
        }

        std::optional<QString> expected;
        // A network error and a status other than 200 both leave expected empty, so each ends in
        // the same missing checksum failure below. An archive is never unpacked without a digest
        // to compare.
        try {
            QCoro::Task<ReleaseService::Answer> fetching = service.fetch(checksumAddress);
            const ReleaseService::Answer checksum = co_await std::move(fetching);
            if (checksum.status == 200)
                expected = digestFromChecksumFile(checksum.body);
        } catch (const std::exception &) {
        }
        if (!expected)
            throw Failure(Failure::missingChecksum, fileName);

        QString actual;
        // Hashing a large archive would hold up the calling thread. The worker writes to actual by
        // reference, which is sound because the variable is read only after the await has
        // returned.
        QCoro::Task<void> hashing = onWorker([&actual, archivePath] { actual = sha256Hex(archivePath); });
        co_await std::move(hashing);
        if (actual != *expected)
            throw Failure(Failure::checksumMismatch, fileName);

        const QString unpacked = work + QLatin1Char('/') + QString::number(i);
        if (!QDir().mkpath(unpacked))
            throw GenericError(QCoreApplication::translate("ComponentInstaller", "Impossibile creare la cartella %1")
                                   .arg(QDir::toNativeSeparators(unpacked)));
        QHash<QString, QString> found;
        const QStringList wanted = archive.programs;
        QCoro::Task<void> unpacking = onWorker([&found, archivePath, fileName, wanted, unpacked, maximumUnpackedBytes] {
            found = ArchiveUnpacker::extractPrograms(archivePath, fileName, wanted, unpacked, maximumUnpackedBytes);
        });
        co_await std::move(unpacking);
        for (const QString &program : wanted)
            programs.append({program, found.value(program)});
    }

    // Every archive has passed: the programs replace the old ones together.
    StagedInstall staged(EngineManager::engineDirectory());
    for (const auto &[name, file] : std::as_const(programs))
        staged.stage(name, file);
    // The record is written even when the version is unknown. An empty one replaces that of the
    // previous release, and installedRelease reads it as none, so an old version is not attributed
    // to the new programs.
    staged.stageData(releaseFileName(component), published.value_or(QString()).toUtf8());
    staged.commit();
    co_return published;
}

QCoro::Task<std::optional<QString>> ComponentInstaller::latestVersion(ManagedComponent component, ReleaseService service)
{
    switch (component) {
    case ManagedComponent::deno: {
        QCoro::Task<std::optional<QString>> looking =
            service.latestTag(service.apiURL(QStringLiteral("/repos/denoland/deno/releases/latest")));
        const std::optional<QString> tag = co_await std::move(looking);
        if (!tag)
            co_return std::nullopt;
        co_return versionFromTag(*tag);
    }
    case ManagedComponent::ffmpeg: {
        const QList<QUrl> addresses = downloadURLs(service, buildIsArm(), component);
        // Only the address where the redirects end is needed, since the version stands in a folder
        // name there. constFirst relies on downloadURLs giving a non-empty list for FFmpeg.
        QCoro::Task<std::optional<QUrl>> looking = service.finalAddressOfFile(addresses.constFirst());
        const std::optional<QUrl> final = co_await std::move(looking);
        if (!final)
            co_return std::nullopt;
        co_return versionFromBuildAddress(*final);
    }
    }
    co_return std::nullopt;
}

std::optional<QString> ComponentInstaller::versionFromBuildAddress(const QUrl &finalAddress)
{
    QStringList components = finalAddress.path().split(QLatin1Char('/'));
    if (components.size() < 2)
        return std::nullopt;
    // Drops the file name, so the last component is the folder. For "/builds/1700_7.1/ffmpeg.zip"
    // that is "1700_7.1", whose last piece is "7.1". An address that was not redirected ends in
    // the folder "release", which does not begin with a number and gives none.
    components.removeLast();
    const QStringList pieces = components.constLast().split(QLatin1Char('_'), Qt::SkipEmptyParts);
    if (pieces.isEmpty() || !pieces.constLast().at(0).isNumber())
        return std::nullopt;
    return pieces.constLast();
}

std::optional<QString> ComponentInstaller::versionFromTag(const QString &tag)
{
    // "v2.1.4" gives "2.1.4" and a lone "v" gives none. Unlike parseVersion, nothing checks that
    // the rest begins with a number.
    const QString version = tag.startsWith(QLatin1Char('v')) ? tag.mid(1) : tag;
    if (version.isEmpty())
        return std::nullopt;
    return version;
}

std::optional<QString> ComponentInstaller::installedRelease(ManagedComponent component)
{
    QFile file(EngineManager::engineDirectory() + QLatin1Char('/') + releaseFileName(component));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // At most 256 bytes are read, enough for a version and a bound on whatever else the file may
    // hold. An empty or blank record counts as unknown, like a missing one.
    const QString text = QString::fromUtf8(file.read(256)).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QString ComponentInstaller::sha256Hex(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw GenericError(file.errorString());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (;;) {
        const QByteArray chunk = file.read(1024 * 1024);
        // An empty read means either the end of the file or an error. Without the check of
        // error(), a file that broke off halfway would give the digest of its first part.
        if (chunk.isEmpty()) {
            if (file.error() != QFileDevice::NoError)
                throw GenericError(file.errorString());
            break;
        }
        hash.addData(chunk);
    }
    return QString::fromLatin1(hash.result().toHex());
}

std::optional<QString> ComponentInstaller::digestFromChecksumFile(const QByteArray &text)
{
    // simplified() turns tabs and line breaks into single spaces, so "ABC1  deno.zip" yields
    // "abc1". Lower case matters because install compares the result with sha256Hex as plain text.
    // The form of the token is not checked here; one that is no digest fails that comparison.
    const QStringList tokens = QString::fromUtf8(text).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (tokens.isEmpty())
        return std::nullopt;
    return tokens.constFirst().toLower();
}

QString ComponentInstaller::installerMessage(const std::exception &error)
{
    if (const auto *own = dynamic_cast<const MiveloError *>(&error))
        return own->description();
    return QString::fromLocal8Bit(error.what());
}

// An exception pointer can be examined only by throwing it again, so this does that and hands
// standard exceptions to the overload above. The pointer must not be null. Anything not derived
// from std::exception gets the general text.
QString ComponentInstaller::installerMessage(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &failure) {
        return installerMessage(failure);
    } catch (...) {
    }
    return QCoreApplication::translate("ComponentInstaller", "Errore sconosciuto.");
}
