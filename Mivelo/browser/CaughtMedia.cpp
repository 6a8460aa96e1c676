/*
 * Collects the media addresses a page requests, learns about them through asynchronous probes and
 * page scripts, and turns them into videos with formats to choose from. add() admits an item;
 * startProbe() and readPlayerLabel() fill maps keyed by its address. A single-shot timer then runs
 * regroup(), which rebuilds groups and fragments from those maps. The coroutines can outlive this
 * object or their item, so they check a QPointer and their cancellation token after waiting;
 * drop() and clear() cancel the work whose state they remove. Finally download() turns a chosen
 * format into a candidate to hand off.
 */
#include "browser/CaughtMedia.h"

#include "analysis/ExtractionService.h"
#include "base/AsyncTask.h"
#include "base/Enumeration.h"
#include "base/Errors.h"
#include "base/StreamContext.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>

namespace {

// One locator serves all CaughtMedia objects. It is empty until setFfprobeLocator() fills it, and
// until then probeByKind() passes no path on.
std::function<std::optional<QString>()> &ffprobeLocator()
{
    static std::function<std::optional<QString>()> locator;
    return locator;
}

// The default prober. The parameters are values because a coroutine may resume after the caller's
// objects are gone. An extractor item, or a DASH manifest whose text cannot be fetched, gives
// none, and applyProbeOutcome() then stores nothing.
QCoro::Task<std::optional<StreamProbe::Outcome>> probeByKind(SniffedMedia item, std::optional<QUrl> referrer,
                                                             CancellationToken token)
{
    switch (item.kind) {
    case MediaKind::direct: {
        const std::optional<QString> ffprobe = ffprobeLocator() ? ffprobeLocator()() : std::nullopt;
        co_return co_await StreamProbe::probeFile(item.url, referrer, ffprobe, token);
    }
    case MediaKind::hls:
        co_return co_await StreamProbe::probePlaylist(item.url, referrer, token);
    case MediaKind::dash: {
        const std::optional<QString> text = co_await StreamProbe::fetchText(item.url, referrer, token);
        if (!text)
            co_return std::nullopt;
        co_return StreamProbe::Outcome{StreamProbe::dashDetails(*text), {}};
    }
    case MediaKind::extractor:
        break;
    }
    co_return std::nullopt;
}

QString addressText(const QUrl &url)
{
    return url.toString(QUrl::FullyEncoded);
}

// The frame an item was requested in, as the key of the label cache.
QString frameCacheKey(const SniffedMedia &item)
{
    return item.frameURL ? addressText(*item.frameURL) : QString();
}

// Whole seconds of a duration, halves away from zero; none when it does not
// fit (a playlist may declare anything).
std::optional<qint64> wholeSeconds(double seconds)
{
    const double rounded = std::round(seconds);
    // 9.2e18 lies just below the largest qint64 (about 9.223e18), so the cast cannot overflow. NaN
    // and infinity are caught by the finite test.
    if (!std::isfinite(rounded) || rounded >= 9.2e18 || rounded <= -9.2e18)
        return std::nullopt;
    return qint64(rounded);
}

// Two copies of one stream in a video have equal keys.
struct DuplicateKey
{
    // Rounded, so copies that report 59.6 and 60.4 seconds both count as 60.
    qint64 seconds = 0;
    std::optional<int> height;
    std::optional<int> qualities;
    bool audioOnly = false;
    std::optional<QStringList> subtitles;
    // Part of the key, so an HLS and a DASH copy of the same video are both kept.
    MediaKind kind = MediaKind::direct;

    friend bool operator==(const DuplicateKey &, const DuplicateKey &) = default;
};

// Unset numbers hash as -1 and unset subtitles as an empty list plus a flag. Equal keys therefore
// hash alike; where different keys collide, operator== tells them apart.
size_t qHash(const DuplicateKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.seconds, key.height.value_or(-1), key.qualities.value_or(-1), key.audioOnly,
                      key.subtitles.has_value(), key.subtitles.value_or(QStringList()), int(key.kind));
}

// Negated without overflow (a bandwidth may be anything a playlist says).
qint64 negated(std::optional<qint64> value)
{
    if (!value)
        return 0;
    // The smallest qint64 has no positive counterpart, so it becomes the largest value.
    return *value == std::numeric_limits<qint64>::min() ? std::numeric_limits<qint64>::max() : -*value;
}

using SortKey = std::tuple<qint64, qint64, qint64>;

// The lower key sorts first. Streams with qualities have rank 0, plain ones 1, audio 2; within a
// rank the greater height wins, then the greater bandwidth, hence the negated values. A plain
// stream 1080 high gives {1, -1080, ...} and precedes a 720 one at {1, -720, ...}. An item without
// details gives {1, 0, 0}, which puts it behind plain streams of known height but ahead of audio.
SortKey sortKey(const std::optional<StreamDetails> &details)
{
    if (!details)
        return {1, 0, 0};
    const qint64 rank = details->qualities ? 0 : (details->audioOnly ? 2 : 1);
    return {rank, details->height ? -qint64(*details->height) : 0, negated(details->bandwidth)};
}

QString kindLabel(MediaKind kind)
{
    return label(kind);
}

// Tells whether a codec list can stand for a video quality. An empty list counts as video, as it
// rules nothing out. audioOnly is set but not cleared here, so a caller looping over variants
// learns whether at least one of them was audio.
bool countsAsVideo(const QString &codecs, bool &audioOnly)
{
    const QStringList entries = codecs.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (entries.isEmpty())
        return true;
    for (const QString &entry : entries) {
        if (StreamProbe::isVideoCodec(entry))
            return true;
    }
    audioOnly = true;
    return false;
}

// Zero, negative and too large values become none; buildFormats() leaves out a variant whose
// height ends up that way.
std::optional<int> pixels(std::optional<qint64> value)
{
    if (!value || *value <= 0 || *value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*value);
}

} // namespace

// The single-shot timer lets a burst of changes end in one regroup().
CaughtMedia::CaughtMedia(QObject *parent) : QObject(parent), m_prober(probeByKind)
{
    m_regroupTimer.setSingleShot(true);
    connect(&m_regroupTimer, &QTimer::timeout, this, &CaughtMedia::regroup);
}

// Probes and label reads still under way hold copies of these tokens. They see the cancellation,
// or the null QPointer, when they resume and do not touch the destroyed object.
CaughtMedia::~CaughtMedia()
{
    for (const CancellationToken &token : std::as_const(m_probes))
        token.cancel();
    for (const CancellationToken &token : std::as_const(m_contextReads))
        token.cancel();
}

// Takes effect for all instances, from their next probe of a direct file on.
void CaughtMedia::setFfprobeLocator(std::function<std::optional<QString>()> locator)
{
    ffprobeLocator() = std::move(locator);
}

// m_clock, when set, replaces the steady clock, which lets the age of cached labels be measured
// against a supplied time.
std::chrono::steady_clock::time_point CaughtMedia::now() const
{
    return m_clock ? m_clock() : std::chrono::steady_clock::now();
}

// --- What was caught -----------------------------------------------------------

bool CaughtMedia::isSegment(const QUrl &url)
{
    // The whole address is searched, so a query such as "?Range=0-1023" counts as well as
    // "/Segment12" in the path; lower-casing makes both match.
    const QString text = addressText(url).toLower();
    return text.contains(QLatin1String("range=")) || text.contains(QLatin1String("/range/"))
        || text.contains(QLatin1String("/segment"));
}

CaughtMedia::Admission CaughtMedia::add(const QString &text, const SniffedMedia &item)
{
    // These refusals come before the text is remembered, so the same text may be offered again,
    // for example once the list has room.
    if (m_media.size() >= maxMedia || m_textTracks.contains(item.url))
        return Admission::refused;
    if (m_seen.contains(text))
        return Admission::refused;
    m_seen.insert(text);
    // Probe results and label reads look here to learn whether their item still matters.
    m_seenAddresses.insert(item.url);
    const bool segment = item.kind == MediaKind::direct && isSegment(item.url);
    if (segment) {
        // A player that fetches one file in many pieces does not fill the list.
        if (m_addressFragments >= maxAddressFragments)
            return Admission::refused;
        // The count goes down in clear() alone; a dropped segment does not give its place back.
        ++m_addressFragments;
    }
    // Newest first. computeGroups() walks the list backwards for that reason, and finishGroup()
    // uses the position to prefer the newer of two equal copies.
    m_media.prepend(item);
    emit mediaChanged();
    scheduleRegroup();
    return segment ? Admission::segment : Admission::media;
}

// Remembering the address makes add() refuse it from now on; items already caught under it go at
// once, together with their running work.
void CaughtMedia::addTextTrack(const QUrl &url)
{
    m_textTracks.add(url);
    drop([this](const QUrl &address) { return m_textTracks.contains(address); });
}

// Removes the matching items and what is stored under their addresses: probes, label reads,
// details, labels and custom names. The text in m_seen stays, so add() does not admit a dropped
// item under the same text before clear().
void CaughtMedia::drop(const std::function<bool(const QUrl &url)> &isDropped)
{
    QSet<QUrl> gone;
    for (const SniffedMedia &item : std::as_const(m_media)) {
        if (isDropped(item.url))
            gone.insert(item.url);
    }
    if (gone.isEmpty())
        return;
    bool detailsGone = false;
    bool labelsGone = false;
    bool namesGone = false;
    for (const QUrl &url : std::as_const(gone)) {
        if (const auto probe = m_probes.constFind(url); probe != m_probes.constEnd()) {
            probe->cancel();
            m_probes.erase(probe);
        }
        if (const auto read = m_contextReads.constFind(url); read != m_contextReads.constEnd()) {
            read->cancel();
            m_contextReads.erase(read);
        }
        m_seenAddresses.remove(url);
        // remove() stands left of the ||, so it runs even when the flag is already true. The other
        // way round, short-circuiting would leave the entries of later addresses in the map.
        detailsGone = m_details.remove(url) > 0 || detailsGone;
        labelsGone = m_labels.remove(url) > 0 || labelsGone;
        namesGone = m_customNames.remove(url) > 0 || namesGone;
    }
    m_media.removeIf([&gone](const SniffedMedia &item) { return gone.contains(item.url); });
    // Signals go out once all the removals are done, so a listener that reads back finds no
    // details or labels of a removed item.
    emit mediaChanged();
    if (detailsGone)
        emit detailsChanged();
    if (labelsGone)
        emit labelsChanged();
    if (namesGone)
        emit customNamesChanged();
    scheduleRegroup();
}

void CaughtMedia::startProbe(const SniffedMedia &item, const std::optional<QUrl> &pageAddress)
{
    if (!m_prober)
        return;
    CancellationToken token;
    // Stored before the coroutine starts. One that finished without suspending would otherwise
    // look for its entry too early, and the entry added afterwards would stay.
    m_probes.insert(item.url, token);
    Async::detach(runProbe(item, pageAddress, token), "Browser: stream probe");
}

QCoro::Task<void> CaughtMedia::runProbe(SniffedMedia item, std::optional<QUrl> referrer, CancellationToken token)
{
    // This object may be destroyed while the probe is awaited, so no member is used after the wait
    // until self has been checked.
    QPointer<CaughtMedia> self(this);
    std::optional<StreamProbe::Outcome> outcome;
    try {
        outcome = co_await m_prober(item, referrer, token);
    } catch (const std::exception &error) {
        // The outcome stays empty after a failure, and the code goes on so that the entry in
        // m_probes is still removed.
        qInfo("Browser: the probe of a caught stream failed: %s", error.what());
    }
    if (!self || token.isCancelled())
        co_return;
    // A newer probe of the same address may have replaced the token; the comparison leaves that
    // probe's entry alone.
    if (m_probes.value(item.url) == token)
        m_probes.remove(item.url);
    applyProbeOutcome(item, outcome);
}

void CaughtMedia::applyProbeOutcome(const SniffedMedia &item, const std::optional<StreamProbe::Outcome> &outcome)
{
    // The address may have been dropped while the probe ran. Storing its details then would bring
    // back an entry that drop() has removed.
    if (!outcome || !m_seenAddresses.contains(item.url))
        return;
    // A subtitle file is no stream of the page's videos.
    if (outcome->isTextTrack) {
        drop([&item](const QUrl &url) { return url == item.url; });
        return;
    }
    // Stored before the fragment test, because isFragment() judges a direct file by the size found
    // here.
    m_details.insert(item.url, outcome->details);
    emit detailsChanged();
    if (isFragment(item)) {
        const auto fragments = std::count_if(m_media.cbegin(), m_media.cend(),
                                             [this](const SniffedMedia &media) { return isFragment(media); });
        // The new fragment is part of the count: with a limit of 50, the 51st is taken out again.
        // Its text stays in m_seen, so the same text is not admitted anew.
        if (fragments > maxProbedFragments) {
            m_media.removeIf([&](const SniffedMedia &media) { return media.url == item.url; });
            emit mediaChanged();
            m_details.remove(item.url);
            emit detailsChanged();
            return;
        }
    }
    if (!outcome->variants.isEmpty()) {
        // m_variantOrder holds each variant address once, in the order first met, which keeps the
        // choice in buildFormats() repeatable. The two maps take the latest values, so a variant
        // named by two masters belongs to the one probed last.
        for (const HLSPlaylist::Variant &variant : outcome->variants) {
            if (!m_variants.contains(variant.url))
                m_variantOrder.append(variant.url);
            m_variants.insert(variant.url, variant);
            m_masters.insert(variant.url, item.url);
        }
        emit variantsChanged();
        emit mastersChanged();
    }
    scheduleRegroup();
}

std::optional<QString> CaughtMedia::labelScript(const SniffedMedia &item)
{
    // Writing the addresses as JSON escapes quotes and backslashes, so they remain string literals
    // inside the script.
    const QByteArray arguments =
        QJsonDocument(QJsonArray{frameCacheKey(item), addressText(item.url)}).toJson(QJsonDocument::Compact);
    if (arguments.isEmpty())
        return std::nullopt;
    return QStringLiteral("window.__miveloContext ? window.__miveloContext.apply(null, ")
        + QString::fromUtf8(arguments) + QStringLiteral(") : null");
}

// Gives the item a label from the cache or starts a script read for it. Items of one frame share a
// cached label while it is younger than labelCacheAge; items without a frame address share the
// empty key.
void CaughtMedia::readPlayerLabel(const SniffedMedia &item, const std::optional<QUrl> &pageAddress)
{
    const QString key = frameCacheKey(item);
    if (const auto cached = m_contextCache.constFind(key);
        cached != m_contextCache.constEnd() && now() - cached->at < m_timing.labelCacheAge) {
        m_labels.insert(item.url, cached->label);
        emit labelsChanged();
        return;
    }
    // The page stored with the item goes before the address passed in; its host is later handed to
    // the label cleaning.
    const std::optional<QUrl> page = item.pageURL ? item.pageURL : pageAddress;
    std::optional<QString> host;
    if (page && !page->host().isEmpty())
        host = page->host(QUrl::FullyDecoded);
    // A stream of an embedded frame offers the frame's title.
    std::optional<QString> hint;
    // With no page address to compare against, a known frame counts as embedded.
    if (item.frameURL && (!item.pageURL || *item.frameURL != *item.pageURL))
        hint = item.title;
    const std::optional<QString> script = labelScript(item);
    if (!script || !m_runScript)
        return;
    // As in startProbe(), the token must be in the map before the coroutine runs, since finish()
    // looks for it there.
    CancellationToken token;
    m_contextReads.insert(item.url, token);
    Async::detach(runLabelRead(item, *script, hint, host, token), "Browser: player label");
}

// Asks the page at most twice. A label from the player's surroundings ends the loop at once; a
// weaker label is stored and asked for again after labelRetryDelay. When the second answer has no
// label either, the cleaned title of the item is used, if there is one.
QCoro::Task<void> CaughtMedia::runLabelRead(SniffedMedia item, QString script, std::optional<QString> hint,
                                            std::optional<QString> host, CancellationToken token)
{
    QPointer<CaughtMedia> self(this);
    // Removes this read's own token and leaves a newer one for the same address alone. The early
    // returns can skip this step, because drop() and clear() take the entry out themselves when
    // they cancel.
    const auto finish = [&] {
        if (self && !token.isCancelled() && m_contextReads.value(item.url) == token)
            m_contextReads.remove(item.url);
    };
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!self || token.isCancelled() || !m_seenAddresses.contains(item.url))
            break;
        const QVariant result = co_await m_runScript(script);
        if (!self || token.isCancelled())
            co_return;
        bool retry = false;
        std::optional<QString> label;
        if (result.typeId() == QMetaType::QVariantMap) {
            const StreamContext context = StreamContext::fromDictionary(result.toMap());
            label = context.bestLabel(hint, host);
            if (label) {
                storeLabel(*label, item);
                // A label from a weaker source than the player's surroundings
                // is asked for once more, when the page may have settled.
                retry = attempt == 0 && !context.near && !context.heading && !context.active;
            }
        }
        if (!label) {
            // The title has to wait for the second attempt, as the page may still come up with a
            // better label.
            if (attempt == 0) {
                retry = true;
            } else if (const std::optional<QString> cleaned = StreamContext::cleanLabel(item.title, std::nullopt, host)) {
                storeLabel(*cleaned, item);
            }
        }
        if (!retry)
            break;
        try {
            co_await Async::sleep(m_timing.labelRetryDelay, token);
        } catch (const CancellationError &) {
            co_return;
        }
        // The head of the loop checks the token and the address once more before the script runs
        // again.
        if (!self)
            co_return;
    }
    finish();
}

void CaughtMedia::storeLabel(const QString &label, const SniffedMedia &item)
{
    m_labels.insert(item.url, label);
    emit labelsChanged();
    // Cached by frame as well, so that the next item of the same frame gets this label without a
    // script.
    m_contextCache.insert(frameCacheKey(item), CachedLabel{now(), label});
    scheduleRegroup();
}

void CaughtMedia::clear()
{
    // The tokens are cancelled while the map still holds them. Coroutines on their way see this
    // when they resume and write nothing into the emptied maps.
    for (const CancellationToken &token : std::as_const(m_probes))
        token.cancel();
    m_probes.clear();
    for (const CancellationToken &token : std::as_const(m_contextReads))
        token.cancel();
    m_contextReads.clear();
    m_addressFragments = 0;
    // A regroup still pending would merely announce the empty lists a second time.
    m_regroupTimer.stop();
    // Everything is emptied before anyone hears of it, so that no reader
    // sees the videos gone and their media still there.
    m_groups.clear();
    m_fragments.clear();
    m_contextCache.clear();
    m_media.clear();
    m_details.clear();
    m_variants.clear();
    m_variantOrder.clear();
    m_labels.clear();
    m_customNames.clear();
    m_masters.clear();
    m_seen.clear();
    m_seenAddresses.clear();
    m_textTracks.clear();
    emit groupsChanged();
    emit fragmentsChanged();
    emit mediaChanged();
    emit detailsChanged();
    emit variantsChanged();
    emit labelsChanged();
    emit customNamesChanged();
    emit mastersChanged();
}

// --- Videos ---------------------------------------------------------------------------

void CaughtMedia::scheduleRegroup()
{
    // Starting a running timer restarts it, so regroup() follows the last change of a burst. With
    // a delay of 300 ms, changes at 0 and 200 ms lead to one run at 500 ms.
    m_regroupTimer.start(m_timing.regroupDelay);
}

void CaughtMedia::regroup()
{
    // rename() calls this directly, and a timer still pending would then repeat the work on the
    // same data.
    m_regroupTimer.stop();
    ++m_regroupCount;
    // Videos and fragments change together: whoever hears of the one finds
    // the other already up to date.
    m_groups = computeGroups();
    QList<SniffedMedia> fragments;
    for (const SniffedMedia &item : std::as_const(m_media)) {
        if (isFragment(item))
            fragments.append(item);
    }
    const bool fragmentsDiffer = fragments != m_fragments;
    if (fragmentsDiffer)
        m_fragments = std::move(fragments);
    emit groupsChanged();
    if (fragmentsDiffer)
        emit fragmentsChanged();
}

// Until a probe has found its size, a direct file is a fragment by its address alone. A small file
// may therefore appear as a video first and move to the fragments when its details arrive.
bool CaughtMedia::isFragment(const SniffedMedia &item) const
{
    if (item.kind != MediaKind::direct)
        return false;
    if (isSegment(item.url))
        return true;
    const auto details = m_details.constFind(item.url);
    return details != m_details.constEnd() && details->size && *details->size < fragmentSize;
}

// Joins what the probe found with what the master playlist declares. A variant that was not probed
// starts from empty details, so it is described as soon as its master has been read.
std::optional<StreamDetails> CaughtMedia::effectiveDetails(const QUrl &url) const
{
    const auto base = m_details.constFind(url);
    if (const auto variant = m_variants.constFind(url); variant != m_variants.constEnd())
        return (base != m_details.constEnd() ? *base : StreamDetails{}).filled(*variant);
    if (base != m_details.constEnd())
        return *base;
    return std::nullopt;
}

// A duration that is not finite counts as unknown. NaN compares false with the tolerance in
// placeInGroup(), so such an item would otherwise pass the length test of any group that has a
// duration.
std::optional<double> CaughtMedia::durationOf(const std::optional<StreamDetails> &details) const
{
    if (!details || !details->duration || !std::isfinite(*details->duration))
        return std::nullopt;
    return details->duration;
}

QList<MediaGroup> CaughtMedia::computeGroups() const
{
    QList<MediaGroup> groups;
    // Oldest first; the masters' groups exist before their variants are placed.
    for (const bool variants : {false, true}) {
        for (auto item = m_media.crbegin(); item != m_media.crend(); ++item) {
            // The first pass takes items without a master, the second the variants; fragments are
            // left out of both.
            if (m_masters.contains(item->url) != variants || isFragment(*item))
                continue;
            placeInGroup(*item, groups);
        }
    }
    QHash<QUrl, qsizetype> positions;
    positions.reserve(m_media.size());
    // An address caught more than once keeps its smallest index, that of the newest item: found at
    // 2 and 5, it stays at 2.
    for (qsizetype i = 0; i < m_media.size(); ++i)
        positions.insert(m_media[i].url, std::min(i, positions.value(m_media[i].url, i)));
    for (MediaGroup &group : groups)
        finishGroup(group, positions);
    return groups;
}

// Tries the group that holds the item's master, then the first group of matching length and no
// conflicting name, and opens a new group when neither exists.
void CaughtMedia::placeInGroup(const SniffedMedia &item, QList<MediaGroup> &groups) const
{
    const std::optional<double> duration = durationOf(effectiveDetails(item.url));
    const auto labelEntry = m_labels.constFind(item.url);
    const std::optional<QString> label =
        labelEntry != m_labels.constEnd() ? std::optional<QString>(*labelEntry) : std::nullopt;

    // A variant joins its master whatever its own duration or label. When no group holds the
    // master, it is matched by duration like other items.
    if (const auto master = m_masters.constFind(item.url); master != m_masters.constEnd()) {
        for (MediaGroup &group : groups) {
            const bool holdsMaster = std::any_of(group.items.cbegin(), group.items.cend(),
                                                 [&](const SniffedMedia &member) { return member.url == *master; });
            if (holdsMaster) {
                group.items.append(item);
                return;
            }
        }
    }
    if (duration) {
        for (MediaGroup &group : groups) {
            // The comparison is with the duration of the item that opened the group, which does
            // not change later, so groups cannot drift. With a tolerance of 2, a group opened at
            // 100 seconds takes 102 but not 104 afterwards.
            if (!group.duration || std::abs(*group.duration - *duration) > durationTolerance)
                continue;
            // Two different names keep videos of equal length apart. A missing name conflicts with
            // nothing, and the group then takes the first label that comes in.
            if (group.name && label && *group.name != *label)
                continue;
            group.items.append(item);
            if (!group.name)
                group.name = label;
            return;
        }
    }
    MediaGroup group;
    // The item that opens the group gives the id, so later members do not change it.
    group.id = item.url;
    group.name = label;
    group.duration = duration;
    group.items = {item};
    groups.append(std::move(group));
}

// Sorts the members, removes duplicates and derives name, formats and subtitles from what is left.
// The sorting must come first, because each later step takes the first entry that fits.
void CaughtMedia::finishGroup(MediaGroup &group, const QHash<QUrl, qsizetype> &positions) const
{
    struct Sorted
    {
        SortKey key;
        qsizetype position;
        SniffedMedia item;
        std::optional<StreamDetails> details;
    };
    QList<Sorted> sorted;
    sorted.reserve(group.items.size());
    for (const SniffedMedia &item : std::as_const(group.items)) {
        std::optional<StreamDetails> details = effectiveDetails(item.url);
        // A braced list is evaluated from left to right, so sortKey() reads the details before the
        // last element moves them away.
        sorted.append({sortKey(details), positions.value(item.url), item, std::move(details)});
    }
    std::stable_sort(sorted.begin(), sorted.end(), [](const Sorted &a, const Sorted &b) {
        // With equal keys the lower position in m_media decides, which puts the newer copy first.
        return std::tie(a.key, a.position) < std::tie(b.key, b.position);
    });

    QSet<DuplicateKey> keys;
    QList<Sorted> kept;
    kept.reserve(sorted.size());
    for (Sorted &entry : sorted) {
        const std::optional<StreamDetails> &details = entry.details;
        // Without a positive duration there is too little to recognise a copy by, so the item is
        // kept.
        if (details && details->duration && *details->duration > 0) {
            // A duration that is no whole number of seconds keeps its item.
            if (const std::optional<qint64> seconds = wholeSeconds(*details->duration)) {
                const DuplicateKey key{*seconds, details->height, details->qualities, details->audioOnly,
                                       details->subtitles, entry.item.kind};
                // Bandwidth is not in the key. Of two copies that differ in nothing else, the one
                // with more bandwidth was sorted first and stays.
                if (keys.contains(key))
                    continue;
                keys.insert(key);
            }
        }
        kept.append(std::move(entry));
    }

    // A name given by the user replaces the label; if several members carry one, the best-sorted
    // member decides.
    for (const Sorted &entry : std::as_const(kept)) {
        if (const auto name = m_customNames.constFind(entry.item.url); name != m_customNames.constEnd()) {
            group.name = *name;
            break;
        }
    }
    QList<SniffedMedia> items;
    items.reserve(kept.size());
    for (const Sorted &entry : std::as_const(kept))
        items.append(entry.item);
    group.formats = buildFormats(items, group.duration);
    group.subtitles.reset();
    for (const Sorted &entry : std::as_const(kept)) {
        if (entry.details && entry.details->subtitles) {
            group.subtitles = entry.details->subtitles;
            break;
        }
    }
    // Replaced at the end, as buildFormats() still needed the list.
    group.items = std::move(items);
}

std::optional<qint64> CaughtMedia::estimate(std::optional<qint64> averageBandwidth, std::optional<double> duration)
{
    // Written as !(x > 0) so that NaN is refused too; x <= 0 would let it through.
    if (!averageBandwidth || !duration || *averageBandwidth <= 0 || !(*duration > 0))
        return std::nullopt;
    // Bits per second times 0.125 are bytes per second: 4000000 over 60 seconds gives 500000 * 60
    // = 30000000 bytes.
    const double bytes = double(*averageBandwidth) * 0.125 * *duration;
    // A playlist may declare any bandwidth and duration.
    if (!std::isfinite(bytes) || bytes >= 9.2e18)
        return std::nullopt;
    return qint64(bytes);
}

// Expects the items as finishGroup() sorted them, so that the first master is the best one. The
// list starts with one best format per master, goes on with the lower heights and the audio of the
// first master, and ends with the items that no master covers.
QList<VideoFormat> CaughtMedia::buildFormats(const QList<SniffedMedia> &items, std::optional<double> duration) const
{
    QList<VideoFormat> main;
    QList<VideoFormat> side;

    QList<SniffedMedia> masters;
    QList<StreamDetails> masterDetails;
    for (const SniffedMedia &item : items) {
        const std::optional<StreamDetails> details = effectiveDetails(item.url);
        // A set qualities value is what marks an item as a master here.
        if (details && details->qualities) {
            masters.append(item);
            masterDetails.append(*details);
        }
    }
    QSet<QUrl> masterAddresses;
    for (const SniffedMedia &master : std::as_const(masters))
        masterAddresses.insert(master.url);
    const bool subtitlesPresent = std::any_of(masterDetails.cbegin(), masterDetails.cend(),
                                              [](const StreamDetails &details) { return details.subtitles.has_value(); });

    for (qsizetype i = 0; i < masters.size(); ++i) {
        const StreamDetails &details = masterDetails[i];
        VideoFormat format;
        format.id = addressText(masters[i].url);
        format.kind = VideoFormat::Kind::best;
        format.item = masters[i];
        format.width = details.width;
        format.height = details.height;
        format.codec = details.videoCodec;
        if (!details.size)
            format.estimatedSize = estimate(details.averageBandwidth, durationOf(details));
        format.container = details.container ? details.container : std::optional<QString>(kindLabel(masters[i].kind));
        format.recommended = i == 0;
        // Marked only when another master of the group does have subtitles; if none has any, there
        // is no difference to point out.
        format.withoutSubtitles = subtitlesPresent && !details.subtitles;
        main.append(std::move(format));
    }

    if (!masters.isEmpty()) {
        // Further masters keep just their best format. Their variants are skipped in the last loop
        // as well, so the same heights are not listed twice.
        const SniffedMedia &master = masters.first();
        const QString masterText = addressText(master.url);
        bool audioVariant = false;
        // Tallest first; per height the variant with the highest bandwidth.
        std::map<int, HLSPlaylist::Variant, std::greater<int>> chosen;
        for (const QUrl &address : std::as_const(m_variantOrder)) {
            if (m_masters.value(address) != master.url)
                continue;
            const auto variant = m_variants.constFind(address);
            if (variant == m_variants.constEnd())
                continue;
            // An audio variant adds no height but sets audioVariant, which leads to a single audio
            // format below.
            if (variant->codecs && !countsAsVideo(*variant->codecs, audioVariant))
                continue;
            const std::optional<int> height = pixels(variant->height);
            if (!height)
                continue;
            const auto known = chosen.find(*height);
            // The unequal defaults settle missing bandwidths: of two variants without one, the
            // later replaces the earlier (0 > -1). With equal declared values the earlier one
            // stays.
            if (known == chosen.end() || variant->bandwidth.value_or(0) > known->second.bandwidth.value_or(-1))
                chosen.insert_or_assign(*height, *variant);
        }
        const QString masterLabel = kindLabel(master.kind);
        bool tallest = true;
        for (const auto &[height, variant] : chosen) {
            // Heights 1080, 720 and 480 thus give quality formats for 720 and 480.
            if (tallest) {
                // The best format of the master already stands for it.
                tallest = false;
                continue;
            }
            VideoFormat format;
            // These formats share the master's address, so the height is appended to keep their
            // ids distinct.
            format.id = masterText + QLatin1Char('#') + QString::number(height);
            format.kind = VideoFormat::Kind::quality;
            format.item = master;
            // The item remains the master; "height:720" is what carries the choice through
            // download().
            format.formatID = QStringLiteral("height:") + QString::number(height);
            format.width = pixels(variant.width);
            format.height = height;
            format.codec = variant.codecs ? StreamProbe::codecName(*variant.codecs) : std::nullopt;
            format.estimatedSize = estimate(variant.averageBandwidth, duration);
            format.container = masterLabel;
            main.append(std::move(format));
        }
        if (audioVariant) {
            VideoFormat format;
            format.id = masterText + QStringLiteral("#audio");
            format.kind = VideoFormat::Kind::audio;
            format.item = master;
            format.formatID = QStringLiteral("audio");
            format.container = masterLabel;
            main.append(std::move(format));
        }
    }

    for (const SniffedMedia &item : items) {
        if (masterAddresses.contains(item.url))
            continue;
        // A variant whose master is not in this group is not covered and gets a format of its own.
        if (const auto master = m_masters.constFind(item.url);
            master != m_masters.constEnd() && masterAddresses.contains(*master))
            continue;
        const std::optional<StreamDetails> details = effectiveDetails(item.url);
        VideoFormat format;
        format.id = addressText(item.url);
        format.item = item;
        const QString fallback = kindLabel(item.kind);
        // Nothing is known yet, so the format has neither size nor height. It stays pending when
        // the probe fails, since no details are stored then.
        if (!details) {
            format.kind = VideoFormat::Kind::pending;
            format.container = fallback;
            main.append(std::move(format));
            continue;
        }
        if (details->audioOnly) {
            // One audio format is enough: that of the master, or the first audio item, stands for
            // the others.
            const bool hasAudio = std::any_of(main.cbegin(), main.cend(), [](const VideoFormat &known) {
                return known.kind == VideoFormat::Kind::audio;
            });
            if (hasAudio)
                continue;
            format.kind = VideoFormat::Kind::audio;
            format.container = details->container ? details->container : std::optional<QString>(fallback);
            main.append(std::move(format));
            continue;
        }
        if (item.kind == MediaKind::direct) {
            format.kind = VideoFormat::Kind::file;
            format.width = details->width;
            format.height = details->height;
            format.codec = details->videoCodec;
            format.size = details->size;
            if (!details->size)
                format.estimatedSize = estimate(details->averageBandwidth, durationOf(details));
            format.container = details->container ? details->container : std::optional<QString>(QStringLiteral("video"));
            main.append(std::move(format));
            continue;
        }
        format.kind = VideoFormat::Kind::stream;
        format.container = details->container ? details->container : std::optional<QString>(fallback);
        // A stream of unknown height is set aside. The first of these is offered when there is no
        // other format, so a group with streams alone does not end up empty.
        if (!details->height) {
            side.append(std::move(format));
            continue;
        }
        format.width = details->width;
        format.height = details->height;
        format.codec = details->videoCodec;
        if (!details->size)
            format.estimatedSize = estimate(details->averageBandwidth, durationOf(details));
        main.append(std::move(format));
    }
    if (!main.isEmpty())
        return main;
    if (!side.isEmpty())
        return {side.first()};
    return {};
}

// --- Names and hand-off ----------------------------------------------------------------------

void CaughtMedia::rename(const MediaGroup &group, const QString &name)
{
    // A blank name removes the custom one, and the label shows again. The name is kept per
    // address, so it survives later regrouping.
    const QString trimmed = name.trimmed();
    for (const SniffedMedia &item : group.items) {
        if (trimmed.isEmpty())
            m_customNames.remove(item.url);
        else
            m_customNames.insert(item.url, trimmed);
        emit customNamesChanged();
    }
    // Run at once instead of through the timer, so the groups carry the new name when this
    // returns.
    regroup();
}

std::optional<QString> CaughtMedia::videoName(const QUrl &url) const
{
    if (const auto name = m_customNames.constFind(url); name != m_customNames.constEnd())
        return *name;
    if (const auto label = m_labels.constFind(url); label != m_labels.constEnd())
        return *label;
    return std::nullopt;
}

// Describes an item for the hand-off; each value comes from the first source that has one. The
// item's own page goes before the address passed in, and a given name before custom name, label,
// page title and item title.
MediaCandidate CaughtMedia::makeCandidate(const SniffedMedia &item, const std::optional<QString> &name,
                                          const QString &pageTitle, const std::optional<QUrl> &pageAddress) const
{
    MediaCandidate candidate;
    candidate.pageURL = item.pageURL ? *item.pageURL
        : pageAddress                ? *pageAddress
        : item.frameURL              ? *item.frameURL
                                     : item.url;
    if (name) {
        candidate.title = *name;
    } else if (const std::optional<QString> known = videoName(item.url)) {
        candidate.title = *known;
    } else if (!pageTitle.isEmpty()) {
        candidate.title = pageTitle;
    } else if (item.title && !item.title->isEmpty()) {
        candidate.title = *item.title;
    } else {
        candidate.title = item.url.fileName();
        // An address that ends in a slash has no file name, so the host serves as the title.
        if (candidate.title.isEmpty())
            candidate.title = item.url.host();
    }
    candidate.mediaURL = item.url;
    candidate.kind = item.kind;
    candidate.origin = MediaOrigin::browser;
    const std::optional<StreamDetails> details = effectiveDetails(item.url);
    // A height found by the probe or declared by a master goes before a hint taken from the
    // address text.
    candidate.height = details && details->height ? details->height : ExtractionService::heightHint(addressText(item.url));
    // "clip.MP4" gives "mp4"; without a suffix the field stays unset.
    const QString extension = QFileInfo(item.url.path()).suffix().toLower();
    if (!extension.isEmpty())
        candidate.fileExtension = extension;
    return candidate;
}

CaughtMedia::Download CaughtMedia::download(const MediaGroup &group, const VideoFormat &format,
                                            const QString &pageTitle, const std::optional<QUrl> &pageAddress) const
{
    Download download{makeCandidate(format.item, group.name, pageTitle, pageAddress), format.formatID};
    // For a lower quality the item is the master, whose own height is not the chosen one, so the
    // height of the format replaces it.
    if (format.height)
        download.candidate.height = format.height;
    download.candidate.duration = group.duration;
    // Only a known size is passed on; an estimate stays with the format.
    download.candidate.filesize = format.size;
    return download;
}

// A fragment belongs to no group, so its title comes from its own address entries or the page, and
// no format is selected.
CaughtMedia::Download CaughtMedia::downloadFragment(const SniffedMedia &fragment, const QString &pageTitle,
                                                    const std::optional<QUrl> &pageAddress) const
{
    return {makeCandidate(fragment, std::nullopt, pageTitle, pageAddress), std::nullopt};
}

// Gives the title a download of the first item would get, so the text offered for renaming matches
// the name in use.
QString CaughtMedia::renameText(const MediaGroup &group, const QString &pageTitle,
                                const std::optional<QUrl> &pageAddress) const
{
    if (group.name)
        return *group.name;
    if (group.items.isEmpty())
        return {};
    return makeCandidate(group.items.first(), std::nullopt, pageTitle, pageAddress).title;
}
