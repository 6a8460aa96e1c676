#include "download/EngineRun.h"

#include "base/Errors.h"
#include "download/DownloadError.h"
#include "download/EngineOutput.h"
#include "download/EngineReading.h"
#include "download/FilePlacement.h"
#include "download/JobLog.h"
#include "base/ProcessRunner.h"
#include "base/SupportFolders.h"
#include "base/TextHelpers.h"
#include "platform/FileMoves.h"
#include "download/SoundCheck.h"
#include "download/StreamProgressAggregator.h"
#include "download/SpeedMeter.h"
#include "tools/EngineManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace EngineRun {

QString notNamedMessage()
{
    return QCoreApplication::translate("EngineRun", "Il motore di download non ha indicato il file scaricato.");
}

QString retryDetail()
{
    return QCoreApplication::translate("EngineRun", "Accesso negato: nuovo tentativo senza i cookie del browser…");
}

QString safeEngineFileName(const QString &name)
{
    const QFileInfo info(name);
    const QString suffix = info.suffix();
    const bool plainSuffix = !suffix.isEmpty() && suffix.size() <= 10
        && std::all_of(suffix.cbegin(), suffix.cend(), [](QChar c) { return c.isLetterOrNumber() && c.unicode() < 0x80; });
    QString base = safeFileName(plainSuffix ? info.completeBaseName() : name, QStringLiteral("video"));
    // No leading dash: a name that reads as an option to a tool.
    while (!base.isEmpty() && (base.front() == u'-' || base.front() == u' ' || base.front() == u'.'))
        base.remove(0, 1);
    if (base.isEmpty())
        base = QStringLiteral("video");
    return plainSuffix ? base + u'.' + suffix : base;
}

QString notReadMessage()
{
    return QCoreApplication::translate("EngineRun", "Il motore di download non ha descritto il flusso.");
}

Setup setupFrom(const EngineManager &engine)
{
    return Setup{engine.commonArguments(), engine.ffmpegURL().has_value(), engine.ffmpegURL()};
}

namespace {

// One run of the engine, logged as every run is (a tool that could not
// start too); a cancelled run ends with the cancellation.
QCoro::Task<ProcessRunner::Output> runLogged(DownloadJob job, QUrl engine, QStringList arguments,
                                             ProcessRunner::LineCallback onLine, CancellationToken token)
{
    std::optional<ProcessRunner::Output> output;
    std::exception_ptr startFailure;
    try {
        QCoro::Task<ProcessRunner::Output> running =
            ProcessRunner::run(engine.toLocalFile(), arguments, true, std::move(onLine), token);
        output = co_await std::move(running);
    } catch (...) {
        startFailure = std::current_exception();
    }
    if (startFailure) {
        appendToLog(job.logFile, engine, arguments, std::nullopt, startFailure);
        std::rethrow_exception(startFailure);
    }
    appendToLog(job.logFile, engine, arguments, output);
    token.throwIfCancelled();
    co_return *output;
}

// A reading kept for the download, and how the download takes it.
struct KeptReading
{
    QString path;
    EngineReading::Choice choice;
};

// The engine's reading of the job's stream, with the master's word on the
// chosen variant's sound, corrected (EngineReading) and kept in the working
// folder for the download. The run is logged as a download run is. The
// reading may hold the cookies the engine sends: only the user can read it.
QCoro::Task<KeptReading> readStream(DownloadJob job, QUrl engine, Setup setup, CancellationToken token)
{
    const QStringList arguments = setup.commonArguments + job.ytdlpReadingArguments(setup.canMerge);
    QCoro::Task<ProcessRunner::Output> running = runLogged(job, engine, arguments, {}, token);
    const ProcessRunner::Output output = co_await std::move(running);
    if (output.status != 0)
        throw DownloadError::tool(output.errorMessage());
    const QJsonDocument document = QJsonDocument::fromJson(output.stdout);
    if (!document.isObject() || !document.object().value(QLatin1String("formats")).isArray())
        throw DownloadError::tool(notReadMessage());

    // The variant and its sound: those of the master the application read
    // for the job's candidate, else, for the variant the engine chose, what
    // that variant's master tells, read as the engine's requests read it.
    std::optional<EngineReading::Target> target;
    const MediaFormat *picture = job.pictureFormat();
    if (job.candidate.kind == MediaKind::hls && picture && picture->url) {
        target = EngineReading::Target{*picture->url, picture->audioURL};
    } else if (const std::optional<QJsonObject> chosen = EngineReading::chosenVariant(document.object());
               chosen && setup.readMaster) {
        const QUrl master(chosen->value(QLatin1String("manifest_url")).toString());
        QCoro::Task<std::optional<EngineReading::VariantSounds>> readingMaster = setup.readMaster(
            master, job.candidate.pageURL, job.options.audioLanguageCodes(), job.cookiesFile, token);
        const std::optional<EngineReading::VariantSounds> sounds = co_await std::move(readingMaster);
        token.throwIfCancelled();
        // A master that cannot be read, or does not place the variant,
        // joins no rendition to it by guess: the variant goes alone.
        const QUrl variant(chosen->value(QLatin1String("url")).toString());
        if (sounds && sounds->contains(variant))
            target = EngineReading::Target{variant, sounds->value(variant)};
        else
            target = EngineReading::Target{variant, std::nullopt, false};
    }
    const EngineReading::Download download =
        EngineReading::forDownload(document.object(), target, {job.candidate.pageURL, job.candidate.mediaURL});

    const QString path = job.readingPath();
    QDir().mkpath(job.tempDirectory.toLocalFile());
    const QByteArray bytes = QJsonDocument(download.reading).toJson(QJsonDocument::Compact);
    QFile::remove(path);
    int error = 0;
    if (!writeNewPrivateFile(path, bytes, &error)) {
        throw GenericError(QCoreApplication::translate("EngineRun", "Impossibile scrivere il file «%1»: %2")
                               .arg(path, FileMoves::errorText(error)));
    }
    co_return KeptReading{path, download.choice};
}

} // namespace

QCoro::Task<PlacedFile> run(DownloadJob job, QUrl engine, Setup setup, ProgressCallback progress,
                            CancellationToken token)
{
    KeptReading reading;
    if (job.readsTheStreamFirst()) {
        QCoro::Task<KeptReading> readingStream = readStream(job, engine, setup, token);
        reading = co_await std::move(readingStream);
    }
    const QStringList arguments =
        setup.commonArguments + job.ytdlpArguments(setup.canMerge, reading.path, reading.choice);
    // Shared with the line handler, which the runner may keep a little
    // longer than this frame.
    auto aggregator = std::make_shared<StreamProgressAggregator>();
    const auto onLine = [aggregator, progress](const QString &line) {
        EngineOutput::handleEngineLine(line, *aggregator, progress);
    };

    // Tasks are made in statements of their own: temporaries inside a
    // co_await expression are not safe with every compiler.
    QCoro::Task<ProcessRunner::Output> running = runLogged(job, engine, arguments, onLine, token);
    const ProcessRunner::Output output = co_await std::move(running);

    if (output.status != 0) {
        ProcessRunner::Output cleaned = output;
        cleaned.stderr = EngineOutput::withoutProgressMarkers(cleaned.stderr);
        throw DownloadError::tool(cleaned.errorMessage());
    }
    // Only the engine's standard output names the file.
    const std::optional<QString> path = EngineOutput::finalPath(output.stdout);
    if (!path || path->isEmpty())
        throw DownloadError::tool(notNamedMessage());
    if (!QFileInfo::exists(*path))
        throw missingFileError(output.stderr);
    // Only a file the engine wrote into this job's own output folder is
    // taken: a line echoed from a site must never move a file of the user's.
    const std::optional<QString> ownFile = regularFileInside(*path, job.outputDirectoryPath());
    if (!ownFile)
        throw DownloadError::tool(notNamedMessage());

    // A variant that keeps its sound apart gives a file with that sound, or
    // no file: the engine may still have taken a picture alone.
    if (reading.choice.needsSound && setup.ffmpeg) {
        QCoro::Task<bool> checking = SoundCheck::fileHasSound(*setup.ffmpeg, *ownFile, token);
        const bool sound = co_await std::move(checking);
        if (!sound) {
            QFile::remove(*ownFile);
            throw DownloadError::tool(SoundCheck::lostSoundMessage());
        }
    }

    const bool moveSubtitles = !arguments.contains(QStringLiteral("--embed-subs"));
    const QUrl file = QUrl::fromLocalFile(*ownFile);
    const QUrl destination = job.destination;
    const QString outputFolder = job.outputDirectoryPath();
    // A name the engine made from the site's texts follows our own rules;
    // one of ours (the job gave the engine the name) stays as it is.
    const QString ownName = QFileInfo(*ownFile).fileName();
    const QString name = job.enginePicksTheName() ? safeEngineFileName(ownName) : QString();
    QCoro::Task<QUrl> placing = placeFile([file, destination, moveSubtitles, outputFolder, name] {
        return moveToDestination(file, destination, moveSubtitles, outputFolder, name);
    });
    const QUrl placed = co_await std::move(placing);
    co_return PlacedFile{placed, name.isEmpty() ? ownName : name};
}

bool shouldRetryWithoutCookies(const DownloadJob &job, std::exception_ptr error)
{
    if (!job.cookiesFile || !error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const DownloadError &failure) {
        return failure.kind() == DownloadError::Kind::tool && failure.message().contains(QLatin1String("403"));
    } catch (...) {
    }
    return false;
}

QCoro::Task<PlacedFile> runRetryingWithoutCookies(DownloadJob job, QUrl engine, Setup setup, ProgressCallback progress,
                                                  CookieRetry retry, CancellationToken token)
{
    std::exception_ptr failure;
    try {
        QCoro::Task<PlacedFile> first = run(job, engine, setup, progress, token);
        co_return co_await std::move(first);
    } catch (...) {
        failure = std::current_exception();
    }
    if (token.isCancelled() || !shouldRetryWithoutCookies(job, failure))
        std::rethrow_exception(failure);

    job.cookiesFile.reset();
    if (retry.meter)
        retry.meter->reset();
    if (retry.beforeRetry)
        retry.beforeRetry();
    const Setup fresh = retry.freshSetup ? retry.freshSetup() : setup;
    QCoro::Task<PlacedFile> second = run(job, engine, fresh, progress, token);
    co_return co_await std::move(second);
}

} // namespace EngineRun
