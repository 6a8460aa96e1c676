#pragma once

#include "analysis/AddressSet.h"
#include "analysis/HLSPlaylist.h"
#include "analysis/SniffedMedia.h"
#include "analysis/StreamDetails.h"
#include "analysis/StreamProbe.h"
#include "base/CancellationToken.h"
#include "browser/MediaGroup.h"
#include "browser/VideoFormat.h"
#include "model/MediaCandidate.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariant>

#include <chrono>
#include <functional>
#include <optional>

// What a browser window caught on its page and the videos made of it. The
// page's players report the media they request (accepted here with limits),
// every stream is probed and named from the page around its player in the
// background, and a regroup, 0.25 s after the last change, turns the caught
// items into videos (groups) with their downloadable formats plus a list of
// fragments (segment requests and small files). A video can be renamed, and
// any format or fragment becomes the candidate handed to the download queue.
//
// Headless: the window's model feeds it (BrowserModel) and hands it the page
// script runner for the labels; the panel reads groups() and fragments().
// Main thread only; every background task holds the model weakly and is
// cancelled by clear().
//
//   CaughtMedia caught;
//   caught.add(text, item);           // from the page sniffer's report
//   connect(&caught, &CaughtMedia::groupsChanged, panel, &Panel::reload);
//   const CaughtMedia::Download d = caught.download(group, group.formats[0], pageTitle, pageAddress);
class CaughtMedia : public QObject
{
    Q_OBJECT

public:
    // A page keeps at most this many media addresses, of which at most
    // maxAddressFragments segment requests; probed fragments beyond
    // maxProbedFragments are dropped again.
    static constexpr qsizetype maxMedia = 300;
    static constexpr int maxAddressFragments = 60;
    static constexpr int maxProbedFragments = 60;
    // A direct file smaller than this is a fragment.
    static constexpr qint64 fragmentSize = 3'000'000;
    // Streams whose durations differ by at most this many seconds can be one video.
    static constexpr double durationTolerance = 2.0;

    struct Timing
    {
        // The regroup after the last change.
        std::chrono::milliseconds regroupDelay{250};
        // A label read in the same frame this recently is reused.
        std::chrono::milliseconds labelCacheAge{4000};
        // The second attempt of a label read after a weak or failed first one.
        std::chrono::milliseconds labelRetryDelay{1500};
    };

    // The probe of one caught item, given the page it plays on; nothing when
    // nothing is learnt. The default asks StreamProbe by the item's kind.
    using Prober = std::function<QCoro::Task<std::optional<StreamProbe::Outcome>>(
        SniffedMedia item, std::optional<QUrl> referrer, CancellationToken token)>;
    // Runs a script in the page's main frame and gives its result (an
    // invalid value for none or an error).
    using ScriptRunner = std::function<QCoro::Task<QVariant>(QString script)>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit CaughtMedia(QObject *parent = nullptr);
    ~CaughtMedia() override;

    const Timing &timing() const { return m_timing; }
    void setTiming(Timing timing) { m_timing = timing; }
    void setProber(Prober prober) { m_prober = std::move(prober); }
    void setScriptRunner(ScriptRunner runner) { m_runScript = std::move(runner); }
    void setClock(Clock clock) { m_clock = std::move(clock); }
    // The ffprobe the default prober reads direct files with (none: size
    // and container only).
    static void setFfprobeLocator(std::function<std::optional<QString>()> locator);

    // --- What was caught ------------------------------------------------------

    // Newest first; no two with the same reported address text.
    const QList<SniffedMedia> &media() const { return m_media; }
    const QHash<QUrl, StreamDetails> &details() const { return m_details; }
    // What a master playlist says about each of its variant playlists.
    const QHash<QUrl, HLSPlaylist::Variant> &variants() const { return m_variants; }
    // The master playlist of each variant playlist.
    const QHash<QUrl, QUrl> &masters() const { return m_masters; }
    const QHash<QUrl, QString> &labels() const { return m_labels; }
    const QHash<QUrl, QString> &customNames() const { return m_customNames; }
    int addressFragments() const { return m_addressFragments; }
    bool hasSeen(const QString &text) const { return m_seen.contains(text); }
    // Probes and label reads running now.
    qsizetype runningProbes() const { return m_probes.size(); }
    qsizetype runningLabelReads() const { return m_contextReads.size(); }

    enum class Admission {
        refused, // a repeat, or beyond a limit
        segment, // a segment request: kept, neither probed nor named
        media,   // kept; to be probed and named
    };
    // Takes one reported item (`text` is its address as the page sent it):
    // at most maxMedia, each text once, at most maxAddressFragments segment
    // requests (one beyond is remembered all the same), never the file of a
    // text track. Schedules a regroup.
    Admission add(const QString &text, const SniffedMedia &item);
    // The address is the file of one of the page's text tracks (its fragment
    // aside): an item caught there goes, with its probe, label read and
    // details, and none is taken there until clear().
    void addTextTrack(const QUrl &url);

    // Starts the probe of an item and the read of its player label, as the
    // window does for each accepted item that is not a segment. `pageAddress`
    // is the page now shown (the probe's referrer; the label's host when the
    // item has no page).
    void startProbe(const SniffedMedia &item, const std::optional<QUrl> &pageAddress);
    void readPlayerLabel(const SniffedMedia &item, const std::optional<QUrl> &pageAddress);
    // Folds a probe's outcome into the details, variants and masters; an
    // item the probe found to be a subtitle file goes instead.
    void applyProbeOutcome(const SniffedMedia &item, const std::optional<StreamProbe::Outcome> &outcome);
    // Records a label for the item and its frame.
    void storeLabel(const QString &label, const SniffedMedia &item);
    // The script that asks the page for the labels around the item's player.
    static std::optional<QString> labelScript(const SniffedMedia &item);

    // Forgets everything: cancels probes, label reads and the pending regroup.
    void clear();

    // --- Videos -----------------------------------------------------------------

    const QList<MediaGroup> &groups() const { return m_groups; }
    const QList<SniffedMedia> &fragments() const { return m_fragments; }
    // Recomputes the videos and fragments now (cancels a pending regroup).
    void regroup();
    // Regroups after the delay, counted from the last request.
    void scheduleRegroup();
    bool regroupPending() const { return m_regroupTimer.isActive(); }
    // Regroups so far (benchmarks and tests).
    qint64 regroupCount() const { return m_regroupCount; }

    // A segment request: "range=", "/range/" or "/segment" in the lower-cased address.
    static bool isSegment(const QUrl &url);
    // A direct segment request, or a direct file probed below fragmentSize.
    bool isFragment(const SniffedMedia &item) const;
    // The details used for an address: its probe's, completed from what its
    // master says of it.
    std::optional<StreamDetails> effectiveDetails(const QUrl &url) const;
    QList<MediaGroup> computeGroups() const;
    QList<VideoFormat> buildFormats(const QList<SniffedMedia> &items, std::optional<double> duration) const;
    // Average bits per second over the seconds, in bytes; none unless both
    // are positive and the result is a whole number of bytes that fits.
    static std::optional<qint64> estimate(std::optional<qint64> averageBandwidth, std::optional<double> duration);

    // --- Names and hand-off ------------------------------------------------------

    // The user's name for the video (on every item; blank removes it), then
    // regroups at once.
    void rename(const MediaGroup &group, const QString &name);
    // The user's name for an address, else the page's label, else none.
    std::optional<QString> videoName(const QUrl &url) const;

    // The candidate a caught item becomes; `pageTitle` and `pageAddress` are
    // the window's page now.
    MediaCandidate makeCandidate(const SniffedMedia &item, const std::optional<QString> &name,
                                 const QString &pageTitle, const std::optional<QUrl> &pageAddress) const;

    // What the queue is given for a download.
    struct Download
    {
        MediaCandidate candidate;
        std::optional<QString> formatID;
    };
    // A format of a video: its item named after the video, with the format's
    // height and size and the video's duration.
    Download download(const MediaGroup &group, const VideoFormat &format, const QString &pageTitle,
                      const std::optional<QUrl> &pageAddress) const;
    // A fragment, as it is.
    Download downloadFragment(const SniffedMedia &fragment, const QString &pageTitle,
                              const std::optional<QUrl> &pageAddress) const;
    // The rename sheet's first text: the video's name, else the name a
    // download would get, else empty.
    QString renameText(const MediaGroup &group, const QString &pageTitle,
                       const std::optional<QUrl> &pageAddress) const;

signals:
    void mediaChanged();
    void detailsChanged();
    void variantsChanged();
    void mastersChanged();
    void labelsChanged();
    void customNamesChanged();
    // Every regroup notifies, once groups() and fragments() are both
    // up to date.
    void groupsChanged();
    // Only a different list notifies (after groupsChanged).
    void fragmentsChanged();

private:
    struct CachedLabel
    {
        std::chrono::steady_clock::time_point at;
        QString label;
    };
    struct Building;

    std::optional<double> durationOf(const std::optional<StreamDetails> &details) const;
    // Forgets the items whose address the test picks, and what was learnt of
    // them; their texts stay seen.
    void drop(const std::function<bool(const QUrl &url)> &isDropped);
    void placeInGroup(const SniffedMedia &item, QList<MediaGroup> &groups) const;
    void finishGroup(MediaGroup &group, const QHash<QUrl, qsizetype> &positions) const;
    QCoro::Task<void> runProbe(SniffedMedia item, std::optional<QUrl> referrer, CancellationToken token);
    QCoro::Task<void> runLabelRead(SniffedMedia item, QString script, std::optional<QString> hint,
                                   std::optional<QString> host, CancellationToken token);
    std::chrono::steady_clock::time_point now() const;

    Timing m_timing;
    Prober m_prober;
    ScriptRunner m_runScript;
    Clock m_clock;

    QList<SniffedMedia> m_media;
    QSet<QString> m_seen;
    QSet<QUrl> m_seenAddresses;
    AddressSet m_textTracks;
    int m_addressFragments = 0;
    QHash<QUrl, StreamDetails> m_details;
    QHash<QUrl, HLSPlaylist::Variant> m_variants;
    QList<QUrl> m_variantOrder;
    QHash<QUrl, QUrl> m_masters;
    QHash<QUrl, QString> m_labels;
    QHash<QUrl, QString> m_customNames;
    QHash<QString, CachedLabel> m_contextCache;
    QHash<QUrl, CancellationToken> m_probes;
    QHash<QUrl, CancellationToken> m_contextReads;

    QList<MediaGroup> m_groups;
    QList<SniffedMedia> m_fragments;
    QTimer m_regroupTimer;
    qint64 m_regroupCount = 0;
};
