#include "queue/DownloadStep.h"

#include "analysis/CandidateRefinement.h"
#include "analysis/CookieExporter.h"
#include "base/Errors.h"
#include "base/TextHelpers.h"
#include "download/DirectDownloader.h"
#include "download/DownloadError.h"
#include "download/DownloadJob.h"
#include "download/DownloadProgress.h"
#include "download/EngineRun.h"
#include "download/JobLog.h"
#include "download/SpeedMeter.h"
#include "download/StreamCopy.h"
#include "model/DownloadItem.h"
#include "model/NetworkSettings.h"
#include "model/Settings.h"
#include "platform/FileMoves.h"
#include "platform/UserDefaults.h"
#include "queue/DownloadManager.h"
#include "queue/DownloadNotices.h"
#include "queue/FinalFileNames.h"
#include "queue/ItemProgress.h"
#include "tools/EngineManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <filesystem>
#include <memory>
#include <system_error>

namespace {

bool isMergeComponentMissing(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const DownloadError &failure) {
        return failure.kind() == DownloadError::Kind::mergeComponentMissing;
    } catch (...) {
    }
    return false;
}

// Whether only the sound is asked for.
bool asksAudioOnly(const DownloadOptions &options)
{
    return options.quality == QualityPreset::audioOnly || options.formatID == QStringLiteral("audio");
}

// Whether a download needs FFmpeg to join separate video and audio streams:
// also every picture of a stream that keeps its sound apart.
bool needsMerge(const DownloadJob &job)
{
    if (asksAudioOnly(job.options))
        return false;
    return job.candidate.kind == MediaKind::extractor || job.candidate.kind == MediaKind::dash
           || job.separateAudio().has_value() || job.keepsTheSoundApart();
}

// The address the format choice names when it is itself an http(s) address.
std::optional<QUrl> chosenAddress(const DownloadJob &job)
{
    if (!job.options.formatID)
        return std::nullopt;
    const QString &text = *job.options.formatID;
    const QUrl address(text, QUrl::StrictMode);
    const bool web = text.startsWith(QLatin1String("https:")) || text.startsWith(QLatin1String("http:"));
    if (!web || !address.isValid() || address.isRelative())
        return std::nullopt;
    return address;
}

// The job for a file of a page's video chosen among its others: that file;
// without a choice, the tallest the quality setting allows.
DownloadJob chosenFileJob(DownloadJob job)
{
    if (job.candidate.kind != MediaKind::direct)
        return job;
    const MediaFormat *format = job.chosenFormat();
    std::optional<QUrl> address = chosenAddress(job);
    if (!job.options.formatID) {
        const std::optional<int> cap = DownloadJob::presetHeight(job.options.quality);
        for (const MediaFormat &allowed : std::as_const(job.candidate.formats)) {
            if (!cap || !allowed.url || !allowed.height || *allowed.height > *cap)
                continue;
            format = &allowed;
            address = allowed.url;
            break;
        }
    }
    if (!address)
        return job;
    if (format)
        job.candidate.fileExtension = format->ext;
    job.candidate.mediaURL = *address;
    job.options.formatID.reset();
    return job;
}

// The job the engine gets for a stream: when the format choice is itself an
// http(s) address, the engine fetches that address without a format choice;
// a variant whose sound the master keeps apart is chosen from the master
// with its sound instead.
DownloadJob engineJob(DownloadJob job)
{
    if (job.candidate.kind != MediaKind::hls && job.candidate.kind != MediaKind::dash)
        return job;
    if (job.separateAudio())
        return job;
    const std::optional<QUrl> address = chosenAddress(job);
    if (!address)
        return job;
    job.candidate.mediaURL = *address;
    job.options.formatID.reset();
    return job;
}

void createFolder(const QString &path)
{
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(path).toStdString()), error);
    if (error) {
        throw GenericError(QCoreApplication::translate("DownloadStep", "Impossibile creare la cartella «%1»: %2")
                               .arg(path, FileMoves::errorText(error.value())));
    }
}

void removeCookiesFile(const std::optional<QUrl> &file)
{
    if (file)
        QFile::remove(file->toLocalFile());
}

} // namespace

DownloadStep::DownloadStep(DownloadManager &queue, EngineManager &engine, UserDefaults &defaults,
                           CookieExporter &cookies)
    : m_queue(queue)
    , m_engine(engine)
    , m_defaults(defaults)
    , m_cookies(cookies)
{
}

QCoro::Task<void> DownloadStep::run(DownloadItem *item, CancellationToken token)
{
    QPointer<DownloadManager> queue(&m_queue);
    const QUuid id = item->id();

    if (!item->candidate()) {
        item->setState(DownloadState::analyzing);
        co_return;
    }
    const QUrl temp = m_queue.tempDirectory(item);
    // A pause or cancel that came before the step began.
    if (token.isCancelled()) {
        const bool paused = m_queue.endStopped(item);
        if (paused)
            item->setStatusDetail(std::nullopt);
        m_queue.removeTempDirectory(paused, temp);
        co_return;
    }

    m_queue.takeDiscardRequest(id);
    // A file placed before the application last ended (its conversion
    // question was still open) is not fetched again: the step goes on from
    // it. One gone meanwhile is downloaded anew, from nothing.
    std::optional<QUrl> placed = item->fileURL();
    if (placed && !QFileInfo(placed->toLocalFile()).isFile()) {
        placed.reset();
        item->setFileURL(std::nullopt);
        item->resetProgress();
    }
    const bool resumption = item->downloadedBytes() > 0 || (item->fraction() && *item->fraction() > 0);
    if (!resumption && !placed)
        item->resetProgress();
    item->setBytesPerSecond(std::nullopt);
    item->setEtaSeconds(std::nullopt);

    const MediaCandidate candidate = *item->candidate();
    const DownloadOptions options = item->options();
    if (placed)
        item->setStatusDetail(std::nullopt);
    else if (resumption)
        item->setStatusDetail(QCoreApplication::translate("DownloadStep", "Ripresa…"));
    else if (candidate.kind == MediaKind::direct)
        item->setStatusDetail(QCoreApplication::translate("DownloadStep", "Connessione…"));
    else
        item->setStatusDetail(QCoreApplication::translate("DownloadStep", "Recupero delle informazioni dal sito…"));

    QUrl destination = options.destinationURL(m_defaults);
    if (const std::optional<QString> subfolder =
            Settings::folderName(Settings::current<SubfolderStyle>(m_defaults), candidate)) {
        destination = QUrl::fromLocalFile(pathAppending(destination, *subfolder));
    }
    QDir().mkpath(temp.toLocalFile());

    std::optional<QUrl> cookies;
    if (candidate.kind != MediaKind::direct && !placed)
        cookies = co_await m_cookies.exportCookies(candidate.pageURL);
    if (!queue) {
        removeCookiesFile(cookies);
        co_return;
    }

    DownloadJob job;
    job.candidate = candidate;
    job.options = options;
    job.destination = destination;
    job.tempDirectory = temp;
    job.cookiesFile = cookies;
    job.logFile = item->logURL();
    job.fileNameStyle = Settings::current<FileNameStyle>(m_defaults);
    // A name the user chose is the title of the row: a file the job names
    // is named after it and carries it.
    if (item->customName())
        job.candidate.title = item->title();
    job = chosenFileJob(std::move(job));

    auto meter = std::make_shared<SpeedMeter>(m_queue.speedWindow());
    QPointer<DownloadItem> weakItem(item);
    const ProgressCallback progress = ItemProgress::relay(item, meter);

    co_await m_engine.waitUntilIdle(token);
    if (!queue) {
        removeCookiesFile(cookies);
        co_return;
    }

    std::optional<QUrl> file;
    // The name the engine's file was placed for, without the number the
    // placement adds to a name already taken.
    std::optional<QString> placedFor;
    std::exception_ptr failure;
    try {
        // A pause or cancel that came during the waits stops the step here.
        token.throwIfCancelled();
        createFolder(destination.toLocalFile());

        // A stream whose master nothing has read (picked in the browser and
        // queued at once, found in a page whose scan could not read it) is
        // read as the analysis reads it before its way is chosen: its
        // variants and the sound each keeps apart decide the merge, the
        // engine's reading and the copy, as for a master the analysis read.
        // The sound of a variant is the one its audio group plays for the
        // audio languages of the download, so a master the analysis read
        // (for none) is read again where the download asks for some: a
        // rendition in such a language then goes with the variant, also
        // where the group's default sound is the variant's own. The read
        // carries what the engine's requests carry: the page as referrer,
        // the browser's user agent and the cookies given to the engine.
        if (!placed && (m_engine.ytdlpURL() || m_engine.ffmpegURL())) {
            QCoro::Task<MediaCandidate> reading = CandidateRefinement::refineHLSMaster(
                job.candidate, job.options.audioLanguageCodes(), token, job.cookiesFile);
            job.candidate = co_await std::move(reading);
            if (!queue) {
                removeCookiesFile(cookies);
                co_return;
            }
            token.throwIfCancelled();
        }
        const std::optional<QUrl> engineURL = m_engine.ytdlpURL();
        const std::optional<QUrl> ffmpegURL = m_engine.ffmpegURL();
        // The speed limit and the proxy, as the engine gets them among its
        // common arguments.
        const NetworkSettings network = NetworkSettings::current(m_defaults);
        // Taken just before each engine run: a changed setting counts. The
        // master of a stream is read as the analysis reads it.
        const auto setup = [queue, engine = &m_engine] {
            EngineRun::Setup taken = queue ? EngineRun::setupFrom(*engine) : EngineRun::Setup{};
            taken.readMaster = &CandidateRefinement::readVariantSounds;
            return taken;
        };
        if (placed) {
            file = placed;
        } else if (candidate.kind == MediaKind::direct) {
            // Audio only: the engine fetches the file and FFmpeg keeps its
            // sound, never the whole video in its place.
            const bool audioOnly = asksAudioOnly(job.options);
            if (audioOnly && !engineURL)
                throw DownloadError::missingTool(QCoreApplication::translate("DownloadStep", "Il motore di download"));
            if (audioOnly && !ffmpegURL)
                throw DownloadError::mergeComponentMissing();
            const bool throughEngine =
                audioOnly || ((network.speedLimitKilobytes || !network.proxy.isEmpty()) && engineURL);
            if (throughEngine) {
                const PlacedFile engineFile = co_await EngineRun::run(job, *engineURL, setup(), progress, token);
                file = engineFile.url;
                placedFor = engineFile.name;
            } else {
                file = co_await DirectDownloader::download(job, network, progress, token);
            }
        } else if (engineURL) {
            if (needsMerge(job) && !ffmpegURL)
                throw DownloadError::mergeComponentMissing();
            EngineRun::CookieRetry retry;
            retry.freshSetup = setup;
            retry.meter = meter;
            retry.beforeRetry = [weakItem] {
                if (!weakItem)
                    return;
                weakItem->resetProgress();
                weakItem->setStatusDetail(EngineRun::retryDetail());
            };
            const PlacedFile engineFile = co_await EngineRun::runRetryingWithoutCookies(
                engineJob(job), *engineURL, setup(), progress, std::move(retry), token);
            file = engineFile.url;
            placedFor = engineFile.name;
        } else if ((candidate.kind == MediaKind::hls || candidate.kind == MediaKind::dash) && ffmpegURL) {
            file = co_await downloadStream(job, *ffmpegURL, network, progress, token);
        } else {
            throw DownloadError::missingTool(QCoreApplication::translate("DownloadStep", "Il motore di download"));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!queue) {
        removeCookiesFile(cookies);
        co_return;
    }

    bool keepFolder = false;
    if (file) {
        const QUrl named = FinalFileNames::finalFileURL(*file, item);
        item->setFileURL(named);
        // A video the engine found again in a page it read itself takes the
        // name the engine gave its file; a name the file only took because
        // another file had its own (" (2)") is the placement's, not the
        // video's, as for every other download.
        if (placedFor && candidate.kind == MediaKind::extractor && candidate.origin != MediaOrigin::ytdlp
            && !item->customName())
            item->setTitle(FinalFileNames::baseName(*placedFor));
        // The list names the file through the delayed save: a finished
        // download costs no write of the whole list at once. A conversion
        // question or a conversion that follows saves the list at once
        // itself, so that a crash there goes on from this file.
        m_queue.scheduleSave();
        const QUrl ended = co_await m_queue.convertIfNeeded(item, named, token);
        if (!queue) {
            removeCookiesFile(cookies);
            co_return;
        }
        // The file is in its place: a pause that came too late to stop the
        // download is dropped rather than left to turn a later stop into a pause.
        m_queue.dropPauseRequest(id);
        if (m_queue.takeDiscardRequest(id)) {
            m_queue.discardDownloaded(item, ended);
        } else {
            const QUrl finalFile = FinalFileNames::finalFileURL(ended, item);
            item->setFileURL(finalFile);
            item->setState(DownloadState::completed);
            item->setFraction(1.0);
            item->setCompletedAt(QDateTime::currentDateTimeUtc());
            item->setStatusDetail(std::nullopt);
            if (const QFileInfo info(finalFile.toLocalFile()); info.exists()) {
                item->setTotalBytes(info.size());
                item->setDownloadedBytes(info.size());
            }
            m_queue.notices().notifyCompleted(*item);
            item->setBytesPerSecond(std::nullopt);
            item->setEtaSeconds(std::nullopt);
            // A question or a conversion left the list naming its file,
            // which has just taken the name the user gave the item meanwhile.
            if (finalFile != ended)
                m_queue.save();
        }
    } else {
        if (m_queue.isTerminating()) {
            keepFolder = true;
        } else if (token.isCancelled() || isCancellation(failure)) {
            keepFolder = m_queue.endStopped(item);
            if (keepFolder)
                item->setStatusDetail(std::nullopt);
        } else {
            item->setState(DownloadState::failure(JobLog::describe(failure)));
            m_queue.notices().notifyFailed(*item);
            if (isMergeComponentMissing(failure)) {
                co_await m_engine.refresh(false);
                if (!queue) {
                    removeCookiesFile(cookies);
                    co_return;
                }
            }
        }
        item->setBytesPerSecond(std::nullopt);
        item->setEtaSeconds(std::nullopt);
    }

    removeCookiesFile(cookies);
    m_queue.removeTempDirectory(keepFolder, temp);
}
