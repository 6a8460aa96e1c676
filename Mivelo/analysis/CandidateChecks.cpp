#include "analysis/CandidateChecks.h"

#include "analysis/ExtractionService.h"
#include "analysis/HTMLMediaScanner.h"
#include "analysis/HTTPProbe.h"
#include "analysis/YTDLPExtractor.h"
#include "tools/EngineManager.h"

#include <QFuture>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <memory>
#include <vector>

namespace {

void reportProgress(const CandidateChecks::Progress &progress, const QString &text)
{
    if (progress)
        progress(text);
}

// The shared state of the detail runs of one list.
struct DetailWork
{
    QList<MediaCandidate> list;
    QList<qsizetype> queue; // positions still to start, in list order
    int finished = 0;
    int total = 0;
};

QCoro::Task<CandidateChecks::Detail> runDetail(QString executable, QStringList arguments, QUrl address,
                                               CancellationToken token)
{
    ProcessRunner::Output output;
    try {
        QCoro::Task<ProcessRunner::Output> running = ProcessRunner::run(executable, arguments, true, {}, token);
        output = co_await std::move(running);
    } catch (...) {
        co_return {}; // not started, or cancelled before the start
    }
    if (token.isCancelled())
        co_return {};
    // A document may be large: it is read on a worker thread.
    QFuture<CandidateChecks::Detail> reading = QtConcurrent::run(&CandidateChecks::detailOf, output, address);
    co_return co_await reading;
}

// Takes positions from the queue one after the other until it is empty.
QCoro::Task<void> detailLane(std::shared_ptr<DetailWork> work, QString executable, QStringList common,
                             CandidateChecks::Progress progress, CancellationToken token)
{
    while (!work->queue.isEmpty()) {
        const qsizetype position = work->queue.takeFirst();
        const QUrl address = work->list[position].mediaURL;
        QCoro::Task<CandidateChecks::Detail> running =
            runDetail(executable, common + CandidateChecks::detailArguments(address), address, token);
        const CandidateChecks::Detail detail = co_await std::move(running);
        ++work->finished;
        reportProgress(progress, CandidateChecks::detailsProgressText(work->finished, work->total));
        work->list[position] = CandidateChecks::applied(work->list[position], detail);
    }
}

} // namespace

bool CandidateChecks::isProbed(const MediaCandidate &candidate)
{
    if (candidate.kind != MediaKind::direct)
        return false;
    return candidate.origin == MediaOrigin::html
           || (candidate.origin == MediaOrigin::webview && !HTMLMediaScanner::classify(candidate.mediaURL));
}

bool CandidateChecks::needsDetails(const MediaCandidate &candidate)
{
    return candidate.kind == MediaKind::extractor && !candidate.duration && candidate.formats.isEmpty();
}

QString CandidateChecks::detailsProgressText(int finished, int total)
{
    return tr("Recupero dei dettagli dei video (%1 di %2)…").arg(finished).arg(total);
}

QStringList CandidateChecks::detailArguments(const QUrl &address)
{
    // After "--" the address is never read as an option.
    return ExtractionService::jsonArguments()
           << QStringLiteral("--no-playlist") << QStringLiteral("--") << address.toString(QUrl::FullyEncoded);
}

QCoro::Task<QList<MediaCandidate>> CandidateChecks::dropWebPages(QList<MediaCandidate> candidates, QUrl analysedURL,
                                                                 AddressPolicy policy, CancellationToken token)
{
    // The address of each probed file, and whether the web view saw it.
    QList<std::pair<QUrl, bool>> probed;
    for (const MediaCandidate &candidate : std::as_const(candidates)) {
        if (probed.size() == maxProbes)
            break;
        if (isProbed(candidate))
            probed.append({candidate.mediaURL, candidate.origin == MediaOrigin::webview});
    }
    if (probed.isEmpty())
        co_return candidates;

    // All probes start at once; their answers are collected as they come.
    std::vector<QCoro::Task<HTTPProbe::FileStart>> probes;
    probes.reserve(probed.size());
    for (const auto &file : std::as_const(probed))
        probes.push_back(HTTPProbe::fileStart(file.first, analysedURL, policy, token));
    QSet<QUrl> noMedia;
    for (qsizetype i = 0; i < probed.size(); ++i) {
        const HTTPProbe::FileStart answer = co_await std::move(probes[size_t(i)]);
        // A player loaded what the web view saw: a page or a picture
        // answering at that address now does not make it none of the page's
        // media; only a subtitle file does.
        const bool seenByWebView = probed[i].second;
        if (answer == HTTPProbe::FileStart::textTrack || (!seenByWebView && answer != HTTPProbe::FileStart::other))
            noMedia.insert(probed[i].first);
    }

    QList<MediaCandidate> kept;
    kept.reserve(candidates.size());
    for (const MediaCandidate &candidate : std::as_const(candidates)) {
        if (!noMedia.contains(candidate.mediaURL))
            kept << candidate;
    }
    co_return kept;
}

QCoro::Task<QList<MediaCandidate>> CandidateChecks::fillEmbedDetails(EngineManager &engine,
                                                                     QList<MediaCandidate> candidates,
                                                                     Progress progress, CancellationToken token)
{
    const std::optional<QUrl> executable = engine.ytdlpURL();
    if (!executable)
        co_return candidates;

    auto work = std::make_shared<DetailWork>();
    for (qsizetype i = 0; i < candidates.size() && work->queue.size() < maxDetails; ++i) {
        // Only web addresses go to the engine.
        if (needsDetails(candidates[i]) && AddressPolicy::isWebAddress(candidates[i].mediaURL))
            work->queue << i;
    }
    work->total = int(work->queue.size());
    if (work->total == 0)
        co_return candidates;
    work->list = std::move(candidates);

    const QStringList common = engine.commonArguments();
    reportProgress(progress, detailsProgressText(0, work->total));
    // Each lane starts the next run as soon as its own has finished, so no
    // more than maxParallelDetails run at once.
    std::vector<QCoro::Task<void>> lanes;
    const int laneCount = std::min(work->total, maxParallelDetails);
    for (int i = 0; i < laneCount; ++i)
        lanes.push_back(detailLane(work, executable->toLocalFile(), common, progress, token));
    for (QCoro::Task<void> &lane : lanes)
        co_await std::move(lane);
    co_return std::move(work->list);
}

QList<MediaCandidate> CandidateChecks::applyEmbedTitles(QList<MediaCandidate> candidates,
                                                        const QHash<QString, QString> &embedTitles)
{
    if (embedTitles.isEmpty())
        return candidates;
    for (MediaCandidate &candidate : candidates) {
        if (!needsDetails(candidate))
            continue;
        const auto found = embedTitles.constFind(HTMLMediaScanner::mediaKey(candidate.mediaURL));
        if (found != embedTitles.constEnd())
            candidate.title = *found;
    }
    return candidates;
}

CandidateChecks::Detail CandidateChecks::detailOf(const ProcessRunner::Output &output, const QUrl &address)
{
    Detail detail;
    if (output.status != 0) {
        if (YTDLPExtractor::isUnavailable(output.stderr))
            detail.unavailableReason = output.errorMessage();
        return detail;
    }
    try {
        const ExtractionResult result = YTDLPExtractor::parse(YTDLPExtractor::readDocument(output.stdout), address);
        if (result.candidates.size() == 1)
            detail.candidate = result.candidates.first();
    } catch (...) {
        // Not JSON, or not an object: no detail.
    }
    return detail;
}

MediaCandidate CandidateChecks::applied(const MediaCandidate &candidate, const Detail &detail)
{
    if (detail.candidate) {
        MediaCandidate detailed = *detail.candidate;
        detailed.id = candidate.id;
        detailed.pageURL = candidate.pageURL;
        return detailed;
    }
    if (detail.unavailableReason) {
        MediaCandidate marked = candidate;
        marked.unavailableReason = detail.unavailableReason;
        return marked;
    }
    return candidate;
}
