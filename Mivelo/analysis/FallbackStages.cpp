/*
 * Supplies the stages that follow the engine: searching the page's code, merging the deep scan's
 * findings and turning the raw candidates into the final list. Fetching and probing are
 * coroutines, while the merging is done by plain functions that take the state and return it
 * changed. The finishing stage consumes the state and hands back only the list. How far its probes
 * may go depends on the page's own address, which is looked up at most once per run.
 */
#include "analysis/FallbackStages.h"

#include "analysis/AddressPolicy.h"
#include "analysis/CandidateAssembly.h"
#include "analysis/CandidateChecks.h"
#include "analysis/CandidateRefinement.h"
#include "analysis/PageFetch.h"
#include "base/NetworkError.h"
#include "model/Settings.h"
#include "tools/EngineManager.h"

#include <QHash>
#include <QSet>

namespace {

QCoro::Task<ExtractionService::Analysis> nothingMore(ExtractionService::Analysis state, ExtractionService::Progress,
                                                     CancellationToken)
{
    co_return state;
}

// True when the list holds something finish() may have to request: a candidate that gets probed,
// or an HLS stream without formats yet.
bool needsPolicy(const QList<MediaCandidate> &candidates)
{
    for (const MediaCandidate &candidate : candidates) {
        if (CandidateChecks::isProbed(candidate) || (candidate.kind == MediaKind::hls && candidate.formats.isEmpty()))
            return true;
    }
    return false;
}

} // namespace

ExtractionService::Stages FallbackStages::standard(EngineManager &engine, ExtractionService::Stages::Step deepScan)
{
    ExtractionService::Stages stages;
    // The engine is captured by reference here and in the finishing stage, so it must outlive the
    // returned stages and their copies.
    stages.pageCode = [&engine](Analysis state, Progress progress, CancellationToken token) {
        return pageCode(engine, std::move(state), std::move(progress), std::move(token));
    };
    // analyze() calls this stage without testing it, so an empty function is replaced by one that
    // returns the state as it came.
    stages.deepScan = deepScan ? std::move(deepScan) : ExtractionService::Stages::Step(&nothingMore);
    stages.finish = [&engine](Analysis state, Progress progress, CancellationToken token) {
        return finish(engine, std::move(state), std::move(progress), std::move(token));
    };
    return stages;
}

QCoro::Task<FallbackStages::Analysis> FallbackStages::pageCode(EngineManager &engine, Analysis state, Progress,
                                                               CancellationToken token)
{
    const bool italian = Settings::prefersItalian(engine.defaults());
    std::optional<PageFetch::Page> page;
    try {
        QCoro::Task<PageFetch::Page> fetching = PageFetch::fetchPage(state.url, italian, token);
        page = co_await std::move(fetching);
    } catch (const NetworkError &error) {
        // A page that cannot be had adds nothing, and no note, unless the
        // proxy setting kept it from being asked for: then the user learns why.
        if (error.isRefusal() && !state.notes.contains(error.description()))
            state.notes << error.description();
        co_return state;
    } catch (...) {
        // A cancellation is seen at the next checkpoint.
        co_return state;
    }
    // The address led straight to a media file: there is no code to scan, and the file itself
    // becomes the candidate.
    if (page->kind == PageFetch::Page::Kind::media) {
        state.candidates << CandidateAssembly::pageMediaCandidate(page->url, page->mediaKind, state.url);
        co_return state;
    }
    QCoro::Task<HTMLMediaScanner::Result> scanning = HTMLMediaScanner::scanInBackground(page->text, page->url);
    const HTMLMediaScanner::Result scan = co_await std::move(scanning);
    co_return applyScan(std::move(state), scan, engine.ytdlpStatus().is(EngineManager::Status::ready));
}

// Restores characters the engine lost, by comparing only the ASCII parts of both titles. For
// "Caff[U+FFFD] nero (2)" and the page's "Caffè nero" these are "Caff nero (2)" and "Caff nero",
// 13 and 9 characters long. The second begins the first, so the page's title is used with the last
// 4 characters of the engine's: "Caffè nero (2)".
QString FallbackStages::repairedTitle(const QString &engineTitle, const QString &pageTitle)
{
    // A title without the replacement character needs no repair, and a page title that contains
    // one is no better source.
    if (!engineTitle.contains(QChar::ReplacementCharacter) || pageTitle.contains(QChar::ReplacementCharacter))
        return engineTitle;
    // What both keep of the text: its ASCII characters.
    const auto skeleton = [](const QString &text) {
        QString ascii;
        for (const QChar c : text) {
            if (c.unicode() < 128)
                ascii.append(c);
        }
        return ascii;
    };
    const QString engine = skeleton(engineTitle);
    const QString page = skeleton(pageTitle);
    // An empty text begins every string, so a page title without ASCII characters would match any
    // engine title; it is refused.
    if (page.trimmed().isEmpty() || !engine.startsWith(page))
        return engineTitle;
    // The engine's own ending (" (2)") stays.
    return pageTitle + engineTitle.right(engine.size() - page.size());
}

FallbackStages::Analysis FallbackStages::applyScan(Analysis state, const HTMLMediaScanner::Result &scan,
                                                   bool engineReady)
{
    if (scan.title) {
        if (state.pageTitle)
            state.pageTitle = repairedTitle(*state.pageTitle, *scan.title);
        for (MediaCandidate &candidate : state.candidates) {
            // Only the engine's candidates can carry a title it damaged; the others are added
            // further down with the page's title.
            if (candidate.origin == MediaOrigin::ytdlp)
                candidate.title = repairedTitle(candidate.title, *scan.title);
        }
    }
    state.thumbnail = scan.thumbnailURL;
    if (!state.pageTitle)
        state.pageTitle = scan.title;
    if (!scan.fileHosts.isEmpty())
        state.notes << CandidateAssembly::fileHostingNote(scan.fileHosts);
    // A video the page names in several forms is one candidate, where the
    // first of its addresses stands.
    QHash<QString, qsizetype> videoOf;
    for (qsizetype i = 0; i < scan.videos.size(); ++i) {
        for (const HTMLMediaScanner::Source &source : scan.videos[i]) {
            // An address listed under two videos stays with the first of them.
            if (!videoOf.contains(source.url.text()))
                videoOf.insert(source.url.text(), i);
        }
    }
    // Indexes of the videos that already have their candidate. If video 0 holds addresses A and B
    // and the page's media are A, C, B, then A brings the candidate of video 0, C gets one of its
    // own and B is skipped.
    QSet<qsizetype> listed;
    for (const HTMLMediaScanner::Found &found : scan.media) {
        const qsizetype video = videoOf.value(found.url.text(), -1);
        if (video < 0) {
            state.candidates << CandidateAssembly::scannedCandidate(found, scan.title, scan.thumbnailURL, state.url);
            continue;
        }
        if (listed.contains(video))
            continue;
        listed.insert(video);
        const CandidateAssembly::Video made =
            CandidateAssembly::videoCandidate(scan.videos[video], scan.title, scan.thumbnailURL, state.url);
        state.candidates << made.candidate;
        // Stored under the candidate's identifier, which finish() hands to the deduplication
        // together with the list.
        if (!made.otherAddresses.isEmpty())
            state.otherAddresses.insert(made.candidate.id, made.otherAddresses);
    }
    // The details of an embedded player are asked of the engine in finish(), so embeds are listed
    // only when it is ready.
    if (engineReady) {
        for (const WebAddress &embed : scan.embeds)
            state.candidates << CandidateAssembly::embedCandidate(embed.toUrl(), state.url);
    }
    state.embedTitles = scan.embedTitles;
    return state;
}

QString FallbackStages::drmNote()
{
    return tr("Il video di questa pagina è protetto con il DRM (come su Netflix, Prime Video, Disney+): "
              "Mivelo non può scaricarlo.");
}

FallbackStages::Analysis FallbackStages::applyDeepScan(Analysis state, const DeepScanFindings &findings)
{
    // The note does not end the stage: media caught on a protected page are still added below.
    if (findings.isProtected)
        state.notes << drmNote();
    if (!state.pageTitle)
        state.pageTitle = findings.title;
    // Settled before the loop, which gives this picture to each candidate; one found in the page's
    // code takes precedence.
    if (!state.thumbnail)
        state.thumbnail = findings.thumbnailURL;
    for (const DeepScanFindings::Medium &medium : findings.media) {
        // The title passed on is the one the web view saw, even when the state keeps an earlier
        // page title.
        state.candidates << CandidateAssembly::webViewCandidate(medium.url, medium.kind, findings.title, medium.title,
                                                                state.thumbnail, state.url);
    }
    return state;
}

QCoro::Task<QList<MediaCandidate>> FallbackStages::finish(EngineManager &engine, Analysis state, Progress progress,
                                                          CancellationToken token)
{
    // Duplicates go first, so that none of them costs a probe of its own.
    QList<MediaCandidate> list = CandidateAssembly::deduplicated(state.candidates, state.otherAddresses);

    // Where the page's links may lead the probes: anywhere only when the page
    // itself is on this computer or the local network. Asked once, and only
    // when something is to be probed.
    std::optional<AddressPolicy> policy;
    if (needsPolicy(list)) {
        QCoro::Task<AddressPolicy> policing = AddressPolicy::forPage(state.url);
        policy = co_await std::move(policing);
    }

    // Without a policy there was nothing to probe, and the narrower choice fills the parameter.
    QCoro::Task<QList<MediaCandidate>> probing = CandidateChecks::dropWebPages(
        std::move(list), state.url, policy.value_or(AddressPolicy::publicOnly()), token);
    list = co_await std::move(probing);
    QCoro::Task<QList<MediaCandidate>> detailing =
        CandidateChecks::fillEmbedDetails(engine, std::move(list), progress, token);
    list = co_await std::move(detailing);
    list = CandidateChecks::applyEmbedTitles(std::move(list), state.embedTitles);
    // Repeated because the first pass compared the candidates before the engine's details were
    // filled in.
    list = CandidateAssembly::deduplicated(list, state.otherAddresses);
    // The engine's details may have brought streams that were not there.
    if (!policy && needsPolicy(list)) {
        QCoro::Task<AddressPolicy> policing = AddressPolicy::forPage(state.url);
        policy = co_await std::move(policing);
    }
    QCoro::Task<QList<MediaCandidate>> refining = CandidateRefinement::refineHLSMasters(
        std::move(list), policy.value_or(AddressPolicy::publicOnly()), token);
    list = co_await std::move(refining);
    list = CandidateRefinement::withoutMasterParts(std::move(list));
    // Titles are told apart last, when no later step can remove a candidate from the list.
    co_return CandidateRefinement::disambiguateTitles(std::move(list));
}
