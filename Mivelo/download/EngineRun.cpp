#include "download/EngineRun.h"

#include "download/DownloadError.h"
#include "download/EngineOutput.h"
#include "download/FilePlacement.h"
#include "download/JobLog.h"
#include "base/ProcessRunner.h"
#include "base/TextHelpers.h"
#include "download/StreamProgressAggregator.h"
#include "download/SpeedMeter.h"
#include "tools/EngineManager.h"

#include <QCoreApplication>
#include <QFileInfo>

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

Setup setupFrom(const EngineManager &engine)
{
    return Setup{engine.commonArguments(), engine.ffmpegURL().has_value()};
}

QCoro::Task<QUrl> run(DownloadJob job, QUrl engine, Setup setup, ProgressCallback progress, CancellationToken token)
{
    const QStringList arguments = setup.commonArguments + job.ytdlpArguments(setup.canMerge);
    // Shared with the line handler, which the runner may keep a little
    // longer than this frame.
    auto aggregator = std::make_shared<StreamProgressAggregator>();
    const auto onLine = [aggregator, progress](const QString &line) {
        EngineOutput::handleEngineLine(line, *aggregator, progress);
    };

    std::optional<ProcessRunner::Output> output;
    std::exception_ptr startFailure;
    try {
        // Tasks are made in statements of their own: temporaries inside a
        // co_await expression are not safe with every compiler.
        QCoro::Task<ProcessRunner::Output> running =
            ProcessRunner::run(engine.toLocalFile(), arguments, true, onLine, token);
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

    if (output->status != 0) {
        ProcessRunner::Output cleaned = *output;
        cleaned.stderr = EngineOutput::withoutProgressMarkers(cleaned.stderr);
        throw DownloadError::tool(cleaned.errorMessage());
    }
    // Only the engine's standard output names the file.
    const std::optional<QString> path = EngineOutput::finalPath(output->stdout);
    if (!path || path->isEmpty())
        throw DownloadError::tool(notNamedMessage());
    if (!QFileInfo::exists(*path))
        throw missingFileError(output->stderr);
    // Only a file the engine wrote into this job's own output folder is
    // taken: a line echoed from a site must never move a file of the user's.
    const std::optional<QString> ownFile = regularFileInside(*path, job.outputDirectoryPath());
    if (!ownFile)
        throw DownloadError::tool(notNamedMessage());

    const bool moveSubtitles = !arguments.contains(QStringLiteral("--embed-subs"));
    const QUrl file = QUrl::fromLocalFile(*ownFile);
    const QUrl destination = job.destination;
    const QString outputFolder = job.outputDirectoryPath();
    // A name the engine made from the site's texts follows our own rules;
    // one of ours (the job gave the engine the name) stays as it is.
    const QString name = job.enginePicksTheName() ? safeEngineFileName(QFileInfo(*ownFile).fileName()) : QString();
    QCoro::Task<QUrl> placing = placeFile([file, destination, moveSubtitles, outputFolder, name] {
        return moveToDestination(file, destination, moveSubtitles, outputFolder, name);
    });
    co_return co_await std::move(placing);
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

QCoro::Task<QUrl> runRetryingWithoutCookies(DownloadJob job, QUrl engine, Setup setup, ProgressCallback progress,
                                            CookieRetry retry, CancellationToken token)
{
    std::exception_ptr failure;
    try {
        QCoro::Task<QUrl> first = run(job, engine, setup, progress, token);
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
    QCoro::Task<QUrl> second = run(job, engine, fresh, progress, token);
    co_return co_await std::move(second);
}

} // namespace EngineRun
