#include "analysis/CandidateRefinement.h"

#include "analysis/CandidateAssembly.h"
#include "analysis/ExtractionService.h"
#include "analysis/HLSPlaylist.h"
#include "analysis/HTTPProbe.h"
#include "analysis/YTDLPExtractor.h"
#include "base/ProcessRunner.h"
#include "base/UserAgent.h"
#include "tools/EngineManager.h"

#include <QFuture>
#include <QHash>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <atomic>

namespace {

std::atomic<qint64> currentMasterPlaylistTimeout{CandidateRefinement::defaultMasterPlaylistTimeout.count()};

// The engine's one candidate for a picked video, when it has formats.
std::optional<MediaCandidate> engineCandidate(const ProcessRunner::Output &output, const QUrl &address)
{
    if (output.status != 0)
        return std::nullopt;
    try {
        const ExtractionResult result = YTDLPExtractor::parse(YTDLPExtractor::readDocument(output.stdout), address);
        if (result.candidates.size() == 1 && !result.candidates.first().formats.isEmpty())
            return result.candidates.first();
    } catch (...) {
        // Not JSON, or not an object.
    }
    return std::nullopt;
}

} // namespace

std::chrono::milliseconds CandidateRefinement::masterPlaylistTimeout()
{
    return std::chrono::milliseconds(currentMasterPlaylistTimeout.load());
}

void CandidateRefinement::setMasterPlaylistTimeout(std::chrono::milliseconds timeout)
{
    currentMasterPlaylistTimeout.store(timeout.count());
}

QNetworkRequest CandidateRefinement::masterPlaylistRequest(const MediaCandidate &candidate)
{
    QNetworkRequest request(candidate.mediaURL);
    request.setTransferTimeout(int(masterPlaylistTimeout().count()));
    request.setRawHeader("Referer", candidate.pageURL.toString(QUrl::FullyEncoded).toUtf8());
    request.setRawHeader("User-Agent", safariUserAgent().toUtf8());
    return request;
}

QCoro::Task<QList<MediaCandidate>> CandidateRefinement::refineHLSMasters(QList<MediaCandidate> candidates,
                                                                         AddressPolicy policy,
                                                                         CancellationToken token)
{
    for (MediaCandidate &candidate : candidates) {
        if (candidate.kind != MediaKind::hls || !candidate.formats.isEmpty())
            continue;
        if (token.isCancelled())
            break;
        QCoro::Task<std::optional<HTTPProbe::Body>> fetching = HTTPProbe::fetchCapped(
            masterPlaylistRequest(candidate), masterPlaylistLimit, policy, token, masterPlaylistDeadline);
        const std::optional<HTTPProbe::Body> body = co_await std::move(fetching);
        if (!body)
            continue;
        // Relative variants resolve against the address asked for, not a
        // redirected one.
        const QList<HLSPlaylist::Variant> variants =
            HLSPlaylist::variants(QString::fromUtf8(body->bytes), candidate.mediaURL);
        if (variants.isEmpty())
            continue;
        QList<MediaFormat> formats;
        std::optional<int> tallest;
        for (const HLSPlaylist::Variant &variant : variants) {
            formats << CandidateAssembly::variantFormat(variant);
            if (variant.height && (!tallest || *variant.height > *tallest))
                tallest = int(*variant.height);
        }
        candidate.formats = std::move(formats);
        candidate.height = tallest;
    }
    co_return candidates;
}

QList<MediaCandidate> CandidateRefinement::disambiguateTitles(QList<MediaCandidate> candidates)
{
    QHash<QString, int> counts;
    for (const MediaCandidate &candidate : std::as_const(candidates))
        ++counts[candidate.title];
    for (MediaCandidate &candidate : candidates) {
        if (candidate.kind == MediaKind::extractor || counts.value(candidate.title) < 2)
            continue;
        const QString name = CandidateAssembly::fileName(candidate.mediaURL);
        if (name.isEmpty() || candidate.title.contains(name, Qt::CaseInsensitive))
            continue;
        candidate.title += QStringLiteral(" — ") + name;
    }
    return candidates;
}

QStringList CandidateRefinement::resolveArguments(const MediaCandidate &candidate)
{
    return QStringList{QStringLiteral("--referer"), candidate.pageURL.toString(QUrl::FullyEncoded),
                       QStringLiteral("--add-header"), QStringLiteral("User-Agent:") + safariUserAgent()}
           + ExtractionService::jsonArguments()
           + QStringList{QStringLiteral("--no-playlist"), QStringLiteral("--"),
                         candidate.mediaURL.toString(QUrl::FullyEncoded)};
}

QCoro::Task<MediaCandidate> CandidateRefinement::resolve(EngineManager &engine, MediaCandidate candidate,
                                                         CancellationToken token)
{
    QCoro::Task<void> idle = engine.waitUntilIdle(token);
    co_await std::move(idle);

    const std::optional<QUrl> executable = engine.ytdlpURL();
    if (executable && AddressPolicy::isWebAddress(candidate.mediaURL)) {
        std::optional<ProcessRunner::Output> output;
        try {
            QCoro::Task<ProcessRunner::Output> running = ProcessRunner::run(
                executable->toLocalFile(), engine.commonArguments() + resolveArguments(candidate), true, {}, token);
            output = co_await std::move(running);
        } catch (...) {
            // Not started or cancelled: the fallback.
        }
        if (output && !token.isCancelled()) {
            QFuture<std::optional<MediaCandidate>> reading =
                QtConcurrent::run(&engineCandidate, *output, candidate.mediaURL);
            const std::optional<MediaCandidate> found = co_await reading;
            if (found) {
                MediaCandidate resolved = *found;
                resolved.id = candidate.id;
                resolved.title = candidate.title;
                resolved.pageURL = candidate.pageURL;
                resolved.origin = MediaOrigin::browser;
                if (!resolved.duration)
                    resolved.duration = candidate.duration;
                co_return resolved;
            }
        }
    }

    QCoro::Task<AddressPolicy> policing = AddressPolicy::forPage(candidate.pageURL);
    const AddressPolicy policy = co_await std::move(policing);
    QCoro::Task<QList<MediaCandidate>> refining = refineHLSMasters({candidate}, policy, token);
    const QList<MediaCandidate> refined = co_await std::move(refining);
    co_return refined.isEmpty() ? candidate : refined.first();
}
