/*
 * Completes HLS candidates from their master playlists and tidies the list they stand in. The text
 * fetched by masterText() goes through masterFormats() into withMasterFormats(), which gives a
 * bare candidate its formats or renews the sound of formats it already has. withoutMasterParts()
 * recognises a master by those formats, so it finds nothing to drop before refineHLSMasters() has
 * run. For a single picked video, resolve() asks the engine first and ends in refineHLSMaster()
 * when that gives nothing usable. The functions share no state but the idle time-out; lists and
 * candidates are taken by value and handed back.
 */
#include "analysis/CandidateRefinement.h"

#include "analysis/CandidateAssembly.h"
#include "analysis/ExtractionService.h"
#include "analysis/HLSPlaylist.h"
#include "analysis/HTMLMediaScanner.h"
#include "analysis/HTTPProbe.h"
#include "analysis/YTDLPExtractor.h"
#include "base/ProcessRunner.h"
#include "base/UserAgent.h"
#include "download/CookieFile.h"
#include "tools/EngineManager.h"

#include <QFuture>
#include <QHash>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <atomic>

namespace {

// Held as a plain count of milliseconds. Each request reads it when it is built, so a new value
// does not reach requests already made.
std::atomic<qint64> currentMasterPlaylistTimeout{CandidateRefinement::defaultMasterPlaylistTimeout.count()};

// The engine's one candidate for a picked video, when it has formats.
std::optional<MediaCandidate> engineCandidate(const ProcessRunner::Output &output, const QUrl &address)
{
    if (output.status != 0)
        return std::nullopt;
    try {
        const ExtractionResult result = YTDLPExtractor::parse(YTDLPExtractor::readDocument(output.stdout), address);
        // Several candidates, or a single one without formats, count as no answer, so that
        // resolve() goes on to the playlist.
        if (result.candidates.size() == 1 && !result.candidates.first().formats.isEmpty())
            return result.candidates.first();
    } catch (...) {
        // Not JSON, or not an object.
    }
    return std::nullopt;
}

// A master's variants with one listing per address (a variant is listed
// once per audio group), at the place of its best one: the listing with
// AAC sound where there is one, else the first.
QList<HLSPlaylist::Variant> uniqueVariants(const QList<HLSPlaylist::Variant> &variants)
{
    // A variant that states no codecs counts as one without AAC, so a later listing of its address
    // that names mp4a takes its place.
    const auto hasAAC = [](const HLSPlaylist::Variant &variant) {
        return variant.codecs && variant.codecs->contains(QLatin1String("mp4a"), Qt::CaseInsensitive);
    };
    QList<HLSPlaylist::Variant> unique;
    for (const HLSPlaylist::Variant &variant : variants) {
        const auto same = std::find_if(unique.begin(), unique.end(),
                                       [&](const HLSPlaylist::Variant &kept) { return kept.url == variant.url; });
        // The replacement happens in place, so the order of first appearance stays. For one
        // address listed with ac-3, then mp4a, then mp4a again, the second listing overwrites the
        // first and the third is ignored: one entry is left, at the first position.
        if (same == unique.end())
            unique.append(variant);
        else if (!hasAAC(*same) && hasAAC(variant))
            *same = variant;
    }
    return unique;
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
    // This limits the silence between bytes, not the whole transfer; masterText() passes the total
    // limit separately. Qt takes zero as no time-out.
    request.setTransferTimeout(int(masterPlaylistTimeout().count()));
    request.setRawHeader("Referer", candidate.pageURL.toString(QUrl::FullyEncoded).toUtf8());
    request.setRawHeader("User-Agent", safariUserAgent().toUtf8());
    return request;
}

QCoro::Task<QList<MediaCandidate>> CandidateRefinement::refineHLSMasters(QList<MediaCandidate> candidates,
                                                                         AddressPolicy policy,
                                                                         CancellationToken token)
{
    // The list is the coroutine's own parameter and keeps its size during the loop, so the
    // reference stays valid across the co_await.
    for (MediaCandidate &candidate : candidates) {
        if (candidate.kind != MediaKind::hls || !candidate.formats.isEmpty())
            continue;
        // Candidates refined before the cancellation keep their formats; the rest are returned as
        // they came.
        if (token.isCancelled())
            break;
        QCoro::Task<std::optional<QString>> reading = masterText(candidate, policy, token);
        const std::optional<QString> text = co_await std::move(reading);
        if (text)
            candidate = withMasterFormats(std::move(candidate), *text, {});
    }
    co_return candidates;
}

QCoro::Task<MediaCandidate> CandidateRefinement::refineHLSMaster(MediaCandidate candidate, QStringList languages,
                                                                 CancellationToken token,
                                                                 std::optional<QUrl> cookies)
{
    // A master the analysis read gives the sound its groups play by
    // default: only languages asked for can change it.
    if (candidate.kind != MediaKind::hls || (!candidate.formats.isEmpty() && languages.isEmpty()))
        co_return candidate;
    QCoro::Task<AddressPolicy> policing = AddressPolicy::forPage(candidate.pageURL);
    const AddressPolicy policy = co_await std::move(policing);
    QCoro::Task<std::optional<QString>> reading = masterText(candidate, policy, token, cookies);
    const std::optional<QString> text = co_await std::move(reading);
    // The candidate has not been moved from yet, so it can be returned whole.
    if (!text)
        co_return candidate;
    co_return withMasterFormats(std::move(candidate), *text, languages);
}

QCoro::Task<std::optional<QString>> CandidateRefinement::masterText(MediaCandidate candidate, AddressPolicy policy,
                                                                    CancellationToken token,
                                                                    std::optional<QUrl> cookies)
{
    // Stays empty without a cookie file, and the read then carries no cookies of its own.
    QList<QNetworkCookie> given;
    if (cookies)
        given = CookieFile::read(cookies->toLocalFile());
    // Three limits apply together: the idle time-out inside the request, the byte cap and the
    // overall deadline.
    QCoro::Task<std::optional<HTTPProbe::Body>> fetching =
        HTTPProbe::fetchCapped(masterPlaylistRequest(candidate), masterPlaylistLimit, policy, token,
                               masterPlaylistDeadline, std::move(given));
    const std::optional<HTTPProbe::Body> body = co_await std::move(fetching);
    if (!body)
        co_return std::nullopt;
    // Bytes that are not valid UTF-8 become replacement characters instead of an error, so a body
    // that is no playlist shows only later, by having no variants.
    co_return QString::fromUtf8(body->bytes);
}

MediaCandidate CandidateRefinement::withMasterFormats(MediaCandidate candidate, const QString &text,
                                                      const QStringList &languages)
{
    // Relative variants resolve against the address asked for, not a
    // redirected one.
    QList<MediaFormat> formats = masterFormats(text, candidate.mediaURL, languages);
    // A playlist without variants is no master: the candidate stays as it is, with its former
    // formats and height.
    if (formats.isEmpty())
        return candidate;
    if (!candidate.formats.isEmpty()) {
        // The formats read before keep what they are (a choice names them):
        // only the sound of each variant the text lists is its own.
        for (MediaFormat &format : candidate.formats) {
            const auto read = std::find_if(formats.cbegin(), formats.cend(),
                                           [&format](const MediaFormat &variant) { return variant.url == format.url; });
            // The check of format.url is needed although the search came first: two absent
            // addresses compare equal, so a format without an address could otherwise take the
            // sound of an unrelated one. A format the text no longer lists keeps its former sound.
            if (!format.url || read == formats.cend())
                continue;
            // Copied even when empty: if the sound for these languages plays inside the variant, a
            // separate sound address from an earlier read has to go.
            format.audioURL = read->audioURL;
            format.audioLanguage = read->audioLanguage;
        }
        return candidate;
    }
    // Variants without a height are passed over: 720, none and 1080 give 1080. If no variant
    // states one, the candidate's height is cleared too.
    std::optional<int> tallest;
    for (const MediaFormat &format : std::as_const(formats)) {
        if (format.height && (!tallest || *format.height > *tallest))
            tallest = format.height;
    }
    candidate.formats = std::move(formats);
    candidate.height = tallest;
    return candidate;
}

QList<MediaFormat> CandidateRefinement::masterFormats(const QString &text, const QUrl &masterURL,
                                                     const QStringList &languages)
{
    const QList<HLSPlaylist::Variant> variants = HLSPlaylist::variants(text, masterURL);
    if (variants.isEmpty())
        return {};
    const QList<HLSPlaylist::AudioRendition> renditions = HLSPlaylist::audioRenditions(text, masterURL);
    // Only a sound with a playlist of its own is apart from the picture.
    const auto soundOf = [&renditions, &languages](const HLSPlaylist::Variant &variant) {
        // The rendition is chosen first and dropped afterwards if it has no address. Filtering the
        // renditions beforehand could make another language's sound win over the one that plays
        // inside the variant.
        std::optional<HLSPlaylist::AudioRendition> sound = HLSPlaylist::groupSound(variant, renditions, languages);
        if (sound && !sound->url)
            sound.reset();
        return sound;
    };
    QList<MediaFormat> formats;
    for (const HLSPlaylist::Variant &variant : uniqueVariants(variants))
        formats << CandidateAssembly::variantFormat(variant, soundOf(variant));
    return formats;
}

// The result tells three cases apart: an address means separate sound, an entry without an address
// means the variant's own sound, and a missing entry means the sound is not known.
EngineReading::VariantSounds CandidateRefinement::variantSounds(const QString &text, const QUrl &masterURL,
                                                               const QStringList &languages)
{
    const QList<HLSPlaylist::AudioRendition> renditions = HLSPlaylist::audioRenditions(text, masterURL);
    EngineReading::VariantSounds sounds;
    for (const HLSPlaylist::Variant &variant : uniqueVariants(HLSPlaylist::variants(text, masterURL))) {
        const std::optional<HLSPlaylist::AudioRendition> sound =
            HLSPlaylist::groupSound(variant, renditions, languages);
        // A group the master does not list leaves the variant's sound untold.
        if (variant.audioGroup && !sound)
            continue;
        sounds.insert(variant.url, sound ? sound->url : std::nullopt);
    }
    return sounds;
}

QCoro::Task<std::optional<EngineReading::VariantSounds>> CandidateRefinement::readVariantSounds(
    QUrl master, QUrl page, QStringList languages, std::optional<QUrl> cookies, CancellationToken token)
{
    // Only a carrier for the two addresses that masterText() and masterPlaylistRequest() read; its
    // other fields stay at their defaults.
    MediaCandidate stream;
    stream.mediaURL = master;
    stream.pageURL = page;
    QCoro::Task<AddressPolicy> policing = AddressPolicy::forPage(page);
    const AddressPolicy policy = co_await std::move(policing);
    QCoro::Task<std::optional<QString>> reading = masterText(stream, policy, token, cookies);
    const std::optional<QString> text = co_await std::move(reading);
    // Tells a text that is no master (none) from a master whose variants all name unlisted groups,
    // which gives an empty set of sounds.
    if (!text || HLSPlaylist::variants(*text, master).isEmpty())
        co_return std::nullopt;
    co_return variantSounds(*text, master, languages);
}

QList<MediaCandidate> CandidateRefinement::withoutMasterParts(QList<MediaCandidate> candidates)
{
    // All parts are gathered before anything is removed, so a variant standing ahead of its master
    // is found as well.
    QSet<QString> parts;
    for (const MediaCandidate &candidate : std::as_const(candidates)) {
        if (candidate.kind != MediaKind::hls || candidate.formats.isEmpty())
            continue;
        const QString own = HTMLMediaScanner::mediaKey(candidate.mediaURL);
        for (const MediaFormat &format : candidate.formats) {
            for (const std::optional<QUrl> &address : {format.url, format.audioURL}) {
                // An address with the master's own key is not a part of it; taking it as one would
                // drop another entry for the same stream that has no formats yet.
                if (address && HTMLMediaScanner::mediaKey(*address) != own)
                    parts.insert(HTMLMediaScanner::mediaKey(*address));
            }
        }
    }
    if (parts.isEmpty())
        return candidates;
    // Only HLS entries without formats go. A file of another kind with the same key stays, and so
    // does a listed playlist that has formats itself.
    candidates.removeIf([&parts](const MediaCandidate &candidate) {
        return candidate.kind == MediaKind::hls && candidate.formats.isEmpty()
               && parts.contains(HTMLMediaScanner::mediaKey(candidate.mediaURL));
    });
    return candidates;
}

QList<MediaCandidate> CandidateRefinement::disambiguateTitles(QList<MediaCandidate> candidates)
{
    // Counted before any title changes, so every one of the equal titles is extended: two files
    // titled "Trailer" both get their name, not just the second. Engine pages are counted too, so
    // a file sharing its title with one is extended while the page keeps its own.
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
    // The referrer and user agent match those of masterPlaylistRequest(), so the engine and the
    // fallback present themselves alike. The address stands last, after "--", so it cannot be read
    // as an option.
    return QStringList{QStringLiteral("--referer"), candidate.pageURL.toString(QUrl::FullyEncoded),
                       QStringLiteral("--add-header"), QStringLiteral("User-Agent:") + safariUserAgent()}
           + ExtractionService::jsonArguments()
           + QStringList{QStringLiteral("--no-playlist"), QStringLiteral("--"),
                         candidate.mediaURL.toString(QUrl::FullyEncoded)};
}

QCoro::Task<MediaCandidate> CandidateRefinement::resolve(EngineManager &engine, MediaCandidate candidate,
                                                         CancellationToken token)
{
    // The engine's address is asked for only after this wait, so it is the one that holds once the
    // engine is idle.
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
        // Output that arrives together with a cancellation is not read.
        if (output && !token.isCancelled()) {
            // Parsing runs on a worker thread to keep the main thread free; QtConcurrent::run
            // copies its arguments, so the worker shares no locals with this coroutine.
            QFuture<std::optional<MediaCandidate>> reading =
                QtConcurrent::run(&engineCandidate, *output, candidate.mediaURL);
            const std::optional<MediaCandidate> found = co_await reading;
            if (found) {
                // The engine's fields are the base, and what identifies the picked video is put
                // back over them, so the caller can still match the result to its entry by
                // identifier.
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

    // Reached without an engine, for an address that is no web address, and after a failed,
    // cancelled or unusable run. With no languages given, a candidate that already has formats
    // comes back unchanged without a fetch.
    QCoro::Task<MediaCandidate> refining = refineHLSMaster(std::move(candidate), {}, token);
    co_return co_await std::move(refining);
}
