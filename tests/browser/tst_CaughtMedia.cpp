/*
 * Feeds sniffed URLs to CaughtMedia and compares the videos, formats, labels and download
 * candidates it makes of them. Data goes in through add, applyProbeOutcome and storeLabel; regroup
 * folds it into groups, which paths and describe turn into short string lists. Caught wraps a
 * model with its prober off and its regroup delay set to an hour, so a test decides when results
 * arrive and when they are folded. Tests of timers, probes and label reads use a bare CaughtMedia
 * with their own delays, coroutine prober or script runner. An item has to be added before its
 * probe outcome counts.
 */
#include "base/AsyncTask.h"
#include "browser/CaughtMedia.h"
#include "support/Await.h"
#include "support/DataRows.h"
#include "support/TestMain.h"

#include <QSignalSpy>
#include <QVariantMap>

#include <cmath>
#include <limits>

using namespace std::chrono_literals;
using Kind = VideoFormat::Kind;

namespace {

const QString site = QStringLiteral("https://v.example/");

SniffedMedia media(const QString &path, MediaKind kind = MediaKind::direct)
{
    SniffedMedia item;
    item.url = QUrl(site + path);
    item.kind = kind;
    // Every item gets the same page and frame, so tests that need another frame, such as those on
    // cached labels, overwrite frameURL themselves.
    item.pageURL = QUrl(site + "pagina");
    item.frameURL = item.pageURL;
    return item;
}

StreamDetails seconds(double duration, std::optional<int> height = std::nullopt)
{
    StreamDetails details;
    details.duration = duration;
    details.height = height;
    return details;
}

HLSPlaylist::Variant variant(const QString &path, std::optional<qint64> height, std::optional<QString> codecs,
                             std::optional<qint64> bandwidth = std::nullopt)
{
    HLSPlaylist::Variant made;
    made.url = QUrl(site + path);
    made.height = height;
    // Derives a 16:9 width in whole numbers: 720 gives 1280, and 480 gives 7680 / 9 = 853, the
    // fraction cut off. Without a height the width stays unknown too.
    made.width = height ? std::optional<qint64>(*height * 16 / 9) : std::nullopt;
    made.codecs = std::move(codecs);
    made.bandwidth = bandwidth;
    return made;
}

// A model that regroups only when asked.
struct Caught
{
    CaughtMedia model;

    Caught()
    {
        // An hour is longer than any test runs, so the timer never regroups behind a test's back
        // and groups() below is the one trigger. The label values matter only to a test that reads
        // labels.
        model.setTiming({.regroupDelay = 1h, .labelCacheAge = 4000ms, .labelRetryDelay = 1500ms});
        // Without a prober nothing is fetched; details reach the model only through
        // applyProbeOutcome.
        model.setProber(nullptr);
    }
    SniffedMedia take(const SniffedMedia &item)
    {
        // The first argument is the text the model remembers as seen. It is the fully encoded URL
        // here, so a test can repeat a report by passing the same text again.
        model.add(item.url.toString(QUrl::FullyEncoded), item);
        return item;
    }
    SniffedMedia take(const SniffedMedia &item, const StreamDetails &details,
                      const QList<HLSPlaylist::Variant> &variants = {})
    {
        // The order matters: an outcome for an item the model does not hold is dropped, so the
        // item is added first.
        take(item);
        model.applyProbeOutcome(item, StreamProbe::Outcome{details, variants});
        return item;
    }
    // Regroups at once, so the result reflects everything taken so far. Tests that regroup again
    // later copy the group they still need instead of keeping a reference into the list.
    const QList<MediaGroup> &groups()
    {
        model.regroup();
        return model.groups();
    }
};

// Gives the URL path without its leading slash. The query is left out, so captions/it?lang=it
// becomes captions/it.
QStringList paths(const QList<SniffedMedia> &items)
{
    QStringList list;
    for (const SniffedMedia &item : items)
        list.append(item.url.path().mid(1));
    return list;
}

// Writes each format as its kind, its height if known and a tick if recommended, for example "best
// 1080 ✓". The order of the list is kept, so comparing it also checks the sorting.
QStringList describe(const QList<VideoFormat> &formats)
{
    // Indexed by the numeric value of Kind, so the names must stand in the order of its
    // enumerators, and a new kind needs a name here or the lookup reads past the end.
    static const char *names[] = {"best", "quality", "file", "stream", "audio", "pending"};
    QStringList list;
    for (const VideoFormat &format : formats) {
        QString text = QString::fromLatin1(names[int(format.kind)]);
        if (format.height)
            text += QLatin1Char(' ') + QString::number(*format.height);
        if (format.recommended)
            text += QStringLiteral(" ✓");
        list.append(text);
    }
    return list;
}

// An HLS master with four qualities and an audio-only variant.
StreamDetails masterDetails()
{
    // The 95 seconds and the average bandwidth below are what the size of the best format is
    // worked out from: 5,000,000 bits × 95 / 8 = 59,375,000 bytes.
    StreamDetails details = seconds(95.0, 1080);
    details.qualities = 5;
    details.width = 1920;
    details.averageBandwidth = 5'000'000;
    details.videoCodec = QStringLiteral("H.264");
    return details;
}

QList<HLSPlaylist::Variant> masterVariants()
{
    QList<HLSPlaylist::Variant> variants{
        variant("v1080.m3u8", 1080, "avc1.640028,mp4a.40.2", 6'000'000),
        variant("v720.m3u8", 720, "avc1.4d401f,mp4a.40.2", 3'000'000),
        variant("v480.m3u8", 480, "avc1.4d401e,mp4a.40.2", 1'500'000),
        variant("v360.m3u8", 360, "avc1.42c01e,mp4a.40.2", 800'000),
        variant("audio.m3u8", std::nullopt, "mp4a.40.2", 128'000),
    };
    // Index 2 is the 480 variant. Its average is set below its peak of 1,500,000 to show which of
    // the two the size estimate uses.
    variants[2].averageBandwidth = 1'000'000;
    return variants;
}

} // namespace

// The videos a page's caught media make: grouping, formats, probes and
// labels folded in, names and the candidates handed to the queue.
class TestCaughtMedia : public QObject
{
    Q_OBJECT

private slots:
    // --- Grouping ----------------------------------------------------------

    void groupsByDuration_data()
    {
        // Two files with these durations and labels are caught in turn. Durations up to and
        // including 2.0 s apart make one video; two differing labels keep them apart even when the
        // durations match.
        QTest::addColumn<double>("first");
        QTest::addColumn<double>("second");
        QTest::addColumn<QString>("firstLabel");
        QTest::addColumn<QString>("secondLabel");
        QTest::addColumn<int>("videos");
        QTest::addColumn<QString>("name");

        QTest::newRow("close, no labels") << 120.0 << 121.9 << QString() << QString() << 1 << QString();
        QTest::newRow("2.0 s apart") << 120.0 << 122.0 << QString() << QString() << 1 << QString();
        QTest::newRow("2.1 s apart") << 120.0 << 122.1 << QString() << QString() << 2 << QString();
        QTest::newRow("different labels") << 120.0 << 121.9 << "Uno" << "Due" << 2 << "Uno";
        QTest::newRow("same label") << 120.0 << 121.9 << "Uno" << "Uno" << 1 << "Uno";
        // The video opened without a name takes the joining item's label.
        QTest::newRow("label on the second") << 120.0 << 121.9 << QString() << "Due" << 1 << "Due";
        QTest::newRow("label on the first") << 120.0 << 121.9 << "Uno" << QString() << 1 << "Uno";
    }

    void groupsByDuration()
    {
        QFETCH(double, first);
        QFETCH(double, second);
        QFETCH(QString, firstLabel);
        QFETCH(QString, secondLabel);
        QFETCH(int, videos);
        QFETCH(QString, name);

        Caught caught;
        const SniffedMedia a = caught.take(media("a.mp4"), seconds(first, 720));
        const SniffedMedia b = caught.take(media("b.mp4"), seconds(second, 480));
        // A null string stands for no label, so storeLabel is not called at all in those rows.
        if (!firstLabel.isNull())
            caught.model.storeLabel(firstLabel, a);
        if (!secondLabel.isNull())
            caught.model.storeLabel(secondLabel, b);
        const QList<MediaGroup> &groups = caught.groups();
        QCOMPARE(groups.size(), videos);
        // The video is identified by the item that opened it and keeps that item's duration: with
        // 120.0 and 121.9 joined, it stays at 120.0.
        QCOMPARE(groups.first().id, a.url);
        QCOMPARE(groups.first().duration, std::optional<double>(first));
        QCOMPARE(groups.first().name, name.isNull() ? std::nullopt : std::optional<QString>(name));
    }

    void variantsJoinTheirMaster()
    {
        Caught caught;
        // A variant caught and probed before its master's result: alone.
        const SniffedMedia master = caught.take(media("master.m3u8", MediaKind::hls));
        // Nothing ties this playlist to the master yet, and 300 s is far from the master's later
        // 95 s, so duration alone could never join them.
        const SniffedMedia v720 = caught.take(media("v720.m3u8", MediaKind::hls), seconds(300.0, 720));
        QCOMPARE(caught.groups().size(), 2);

        caught.model.storeLabel("Lezione 1", master);
        caught.model.storeLabel("Altro nome", v720);
        caught.model.applyProbeOutcome(master, StreamProbe::Outcome{masterDetails(), masterVariants()});
        // Applying the master's outcome maps each variant URL to the master's URL. All five
        // variants are recorded, the audio one included, whether or not they were caught.
        QCOMPARE(caught.model.masters().value(v720.url), master.url);
        QCOMPARE(caught.model.variants().size(), 5);
        // Whatever its duration and label, the variant joins the master's
        // video, which keeps its own name and duration.
        const QList<MediaGroup> &groups = caught.groups();
        QCOMPARE(groups.size(), 1);
        QCOMPARE(paths(groups.first().items), QStringList({"master.m3u8", "v720.m3u8"}));
        QCOMPARE(groups.first().name, std::optional<QString>("Lezione 1"));
        QCOMPARE(groups.first().duration, std::optional<double>(95.0));
        // Its effective details come from the master before its own probe.
        const SniffedMedia v480 = caught.take(media("v480.m3u8", MediaKind::hls));
        // This playlist was caught but not probed, so its height can only come from the variant
        // list. The audio playlist below was not even caught, and its details are known all the
        // same.
        QCOMPARE(caught.model.effectiveDetails(v480.url)->height, std::optional<int>(480));
        QVERIFY(caught.model.effectiveDetails(QUrl(site + "audio.m3u8"))->audioOnly);
    }

    void fragments_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("size"); // -1: not probed
        QTest::addColumn<bool>("fragment");

        // The size limit is 3,000,000 bytes, itself excluded: one byte less makes a fragment. An
        // unknown size does not count as small, while a telling address is enough without a probe.
        QTest::newRow("small file") << "clip.mp4" << qint64(2'999'999) << true;
        QTest::newRow("3 MB file") << "clip.mp4" << qint64(3'000'000) << false;
        QTest::newRow("unprobed file") << "clip.mp4" << qint64(-1) << false;
        QTest::newRow("segment marker in capitals") << "video/SEGMENT-4.ts" << qint64(-1) << true;
        QTest::newRow("range request") << "v.mp4?range=0-1000" << qint64(-1) << true;
    }

    void fragments()
    {
        QFETCH(QString, path);
        QFETCH(qint64, size);
        QFETCH(bool, fragment);

        Caught caught;
        const SniffedMedia item = caught.take(media(path));
        // A size of -1 skips the outcome altogether, which leaves the item unprobed instead of
        // probed with an odd size.
        if (size >= 0) {
            StreamDetails details;
            details.size = size;
            caught.model.applyProbeOutcome(item, StreamProbe::Outcome{details, {}});
        }
        // Asked before the regroup, so the answer depends on the item and its details, not on
        // lists built earlier. The regroup must then file the item on exactly one side.
        QCOMPARE(caught.model.isFragment(item), fragment);
        caught.groups();
        QCOMPARE(caught.model.fragments().size(), fragment ? 1 : 0);
        QCOMPARE(caught.model.groups().size(), fragment ? 0 : 1);
        // Only direct files are fragments.
        SniffedMedia playlist = item;
        playlist.kind = MediaKind::hls;
        QVERIFY(!caught.model.isFragment(playlist));
    }

    // Whoever hears of a regroup (or of a clear) finds the videos and the
    // fragments of the same moment: a small file that turns out a fragment
    // leaves the videos as it joins the fragments, in one step.
    void regroupAnnouncesVideosAndFragmentsTogether()
    {
        Caught caught;
        QList<QPair<qsizetype, qsizetype>> heard;
        // Notes both counts at the moment of each signal, videos first and fragments second. If
        // one list were updated after the other's signal, a mixed pair such as {0, 0} or {1, 1}
        // would show up.
        const auto listen = [&] { heard.append({caught.model.groups().size(), caught.model.fragments().size()}); };
        connect(&caught.model, &CaughtMedia::groupsChanged, this, listen);
        connect(&caught.model, &CaughtMedia::fragmentsChanged, this, listen);

        const SniffedMedia clip = caught.take(media("clip.mp4"));
        caught.groups();
        // A single entry: the fragments were empty before and after, so fragmentsChanged stays
        // silent.
        QCOMPARE(heard, (QList<QPair<qsizetype, qsizetype>>{{1, 0}}));

        heard.clear();
        StreamDetails small;
        // At 40,000 bytes the clip is under the fragment limit, which the model learns only now,
        // after the clip has already been shown as a video.
        small.size = 40'000;
        caught.model.applyProbeOutcome(clip, StreamProbe::Outcome{small, {}});
        caught.groups();
        QCOMPARE(heard, (QList<QPair<qsizetype, qsizetype>>{{0, 1}, {0, 1}}));

        heard.clear();
        caught.take(media("v.mp4?range=0-999"));
        caught.groups();
        // The number of videos stays at zero, yet two signals are heard, and both see the new
        // fragment count.
        QCOMPARE(heard, (QList<QPair<qsizetype, qsizetype>>{{0, 2}, {0, 2}}));

        // Emptied: nobody sees the videos gone and the fragments still there.
        heard.clear();
        QSignalSpy media(&caught.model, &CaughtMedia::mediaChanged);
        // Runs inside the signal, so the media list must be empty before groupsChanged is emitted;
        // checking after clear() returned would not prove that.
        connect(&caught.model, &CaughtMedia::groupsChanged, &caught.model, [&] { QVERIFY(caught.model.media().isEmpty()); });
        caught.model.clear();
        QCOMPARE(heard, (QList<QPair<qsizetype, qsizetype>>{{0, 0}, {0, 0}}));
        QCOMPARE(media.count(), 1);
    }

    void duplicatesAndOrder()
    {
        Caught caught;
        // Caught in this order; the audio first, the master last.
        caught.take(media("audio.m4a", MediaKind::direct), [] {
            StreamDetails details = seconds(60.0);
            details.audioOnly = true;
            return details;
        }());
        // Copies are told apart by height and by duration rounded to whole seconds: 60.5 and 60.6
        // both give 61 at 720, so the later b.mp4 replaces a.mp4, while 60.4 gives 60 and c.mp4
        // stays. All of them lie within 2 s of the first item, so they share one video.
        caught.take(media("low.mp4"), seconds(60.4, 360));
        caught.take(media("a.mp4"), seconds(60.5, 720));
        caught.take(media("b.mp4"), seconds(60.6, 720)); // the same stream as a.mp4 (61 s)
        caught.take(media("c.mp4"), seconds(60.4, 720)); // 60 s: another
        StreamDetails master = seconds(60.0, 1080);
        // More than one quality is what marks this playlist as a master here; no variant list is
        // needed for it to sort first.
        master.qualities = 3;
        caught.take(media("master.m3u8", MediaKind::hls), master);
        const QList<MediaGroup> &groups = caught.groups();
        QCOMPARE(groups.size(), 1);
        // Masters first, then by height, then the most recent; audio last.
        QCOMPARE(paths(groups.first().items), QStringList({"master.m3u8", "c.mp4", "b.mp4", "low.mp4", "audio.m4a"}));
        // Sorting the items does not touch the identity: the audio opened the video and still
        // gives it its id, although it is now listed last.
        QCOMPARE(groups.first().id, QUrl(site + "audio.m4a"));
    }

    void unknownNumbersNeverTrap_data()
    {
        QTest::addColumn<double>("duration");
        QTest::addColumn<int>("videos");
        QTest::addColumn<int>("items");
        // Without a duration nothing is grouped by it.
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 2 << 1;
        // Infinity and NaN count as no duration, so two videos of one item each remain. At 1e300
        // the two durations are equal and do group, but rounding would not fit an integer, so both
        // items are kept.
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 2 << 1;
        // Grouped by it, but no whole number of seconds to tell copies apart.
        QTest::newRow("beyond 64 bits") << 1e300 << 1 << 2;
    }

    void unknownNumbersNeverTrap()
    {
        QFETCH(double, duration);
        QFETCH(int, videos);
        QFETCH(int, items);
        Caught caught;
        StreamDetails details = seconds(duration, 720);
        // The extreme bandwidths would overflow in a plain multiplication by the duration; the
        // estimate must come back empty instead, as checked on the first format below.
        details.averageBandwidth = std::numeric_limits<qint64>::max();
        details.bandwidth = std::numeric_limits<qint64>::min();
        caught.take(media("a.m3u8", MediaKind::hls), details);
        caught.take(media("b.m3u8", MediaKind::hls), details);
        const QList<MediaGroup> &groups = caught.groups();
        QCOMPARE(groups.size(), videos);
        QCOMPARE(groups.first().items.size(), items);
        QCOMPARE(groups.first().formats.first().estimatedSize, std::nullopt);
        QCOMPARE(CaughtMedia::estimate(std::numeric_limits<qint64>::max(), 1e10), std::nullopt);
        // Bits per second times seconds over eight: 2,000,000 × 60.5 / 8 = 15,125,000 bytes. A
        // zero duration gives no estimate rather than a size of zero.
        QCOMPARE(CaughtMedia::estimate(2'000'000, 60.5), std::optional<qint64>(15'125'000));
        QCOMPARE(CaughtMedia::estimate(2'000'000, 0.0), std::nullopt);
    }

    // Two playlists without details have nothing in common to be grouped by, so each opens its own
    // video, in the order they were caught. The container is already known from the kind, before
    // any probe.
    void unprobedItemsStandAlone()
    {
        Caught caught;
        caught.take(media("a.m3u8", MediaKind::hls));
        caught.take(media("b.m3u8", MediaKind::hls));
        const QList<MediaGroup> &groups = caught.groups();
        QCOMPARE(groups.size(), 2);
        QCOMPARE(paths({groups[0].items.first(), groups[1].items.first()}), QStringList({"a.m3u8", "b.m3u8"}));
        QCOMPARE(describe(groups.first().formats), QStringList({"pending"}));
        QCOMPARE(groups.first().formats.first().container, std::optional<QString>("HLS"));
    }

    void regroupsOnceAfterABurst()
    {
        CaughtMedia caught;
        caught.setProber(nullptr);
        // A short delay in place of the usual hour, because this test watches the timer itself.
        caught.setTiming({.regroupDelay = 100ms});
        QSignalSpy regroups(&caught, &CaughtMedia::groupsChanged);
        for (int i = 0; i < 20; ++i)
            caught.add(QStringLiteral("%1a%2.mp4").arg(site).arg(i), media(QStringLiteral("a%1.mp4").arg(i)));
        QVERIFY(caught.regroupPending());
        // No event loop has run since the adds, so the timer cannot have fired yet, however many
        // items came in.
        QCOMPARE(regroups.count(), 0);
        QTRY_COMPARE(regroups.count(), 1);
        QCOMPARE(caught.groups().size(), 20);
        // Longer than two delays of 100 ms, so a second regroup left over from the burst would
        // have fired by now.
        QTest::qWait(250);
        QCOMPARE(regroups.count(), 1);

        // A direct regroup and a clear both cancel the pending one.
        caught.add(site + "x.mp4", media("x.mp4"));
        // The pending flag is read straight after each call, which shows that the timer was
        // stopped and not merely that it ran out.
        caught.regroup();
        QVERIFY(!caught.regroupPending());
        caught.add(site + "y.mp4", media("y.mp4"));
        caught.clear();
        QVERIFY(!caught.regroupPending());
        QVERIFY(caught.groups().isEmpty() && caught.media().isEmpty());
    }

    void limitsOfAdmission()
    {
        Caught caught;
        // The range in the address makes each of these a fragment at once, without a probe. Of s0
        // to s60, the last is the one over the limit of 60.
        for (int i = 0; i < 61; ++i)
            caught.model.add(QStringLiteral("s%1").arg(i), media(QStringLiteral("v.mp4?range=%1-").arg(i)));
        QCOMPARE(caught.model.addressFragments(), 60);
        QCOMPARE(caught.model.media().size(), 60);
        // The 61st is remembered all the same.
        QCOMPARE(caught.model.add("s60", media("v.mp4?range=60-")), CaughtMedia::Admission::refused);
        // Address markers count for direct files only, so a playlist under segment/ is taken as
        // media even with the fragment quota full.
        QCOMPARE(caught.model.add("m", media("segment/master.m3u8", MediaKind::hls)), CaughtMedia::Admission::media);
        // The loop is bounded by the size of the list: 60 fragments and one playlist are in
        // already, so it adds 239 files to reach 300.
        for (int i = 0; caught.model.media().size() < 300; ++i)
            caught.model.add(QStringLiteral("f%1").arg(i), media(QStringLiteral("f%1.mp4").arg(i)));
        // Beyond 300 nothing is taken or remembered.
        QCOMPARE(caught.model.add("last", media("last.mp4")), CaughtMedia::Admission::refused);
        // A refusal at the overall limit leaves no trace of the text, unlike the refused s60
        // above, which stays seen.
        QVERIFY(!caught.model.hasSeen("last"));
        caught.model.clear();
        // Clearing resets the seen texts as well as the fragment count: s60 was refused twice and
        // is now admitted as a segment.
        QCOMPARE(caught.model.add("s60", media("v.mp4?range=60-")), CaughtMedia::Admission::segment);
    }

    // The file of a text track is never a video of the page: what was
    // caught there goes, with what was learnt of it and the probe and label
    // read still running for it, and nothing is taken there until the page
    // is left. The page's other videos stay.
    void textTracksAreNeverVideos()
    {
        CaughtMedia caught;
        caught.setTiming({.regroupDelay = 1h});
        QList<CancellationToken> probes;
        // A probe that answers only when it is cancelled.
        caught.setProber([&probes](SniffedMedia, std::optional<QUrl>, CancellationToken token)
                             -> QCoro::Task<std::optional<StreamProbe::Outcome>> {
            // The token is kept so that the test can see the cancellation from outside, not just a
            // lower count of running probes.
            probes.append(token);
            co_await Async::sleep(1h, token);
            co_return std::nullopt;
        });
        const SniffedMedia video = media("clip.mp4");
        const SniffedMedia captions = media("captions/it?lang=it");
        const SniffedMedia other = media("subs/it.m3u8", MediaKind::hls);
        caught.add("v", video);
        caught.applyProbeOutcome(video, StreamProbe::Outcome{seconds(30.0, 720), {}});
        QCOMPARE(caught.add("c", captions), CaughtMedia::Admission::media);
        // 30.6 s is within 2 s of the clip's 30.0 s, and the heights differ, so the captions
        // really are the second item of the clip's video before they are removed.
        caught.applyProbeOutcome(captions, StreamProbe::Outcome{seconds(30.6, 360), {}});
        caught.storeLabel(QStringLiteral("Sottotitoli"), captions);
        // Started by hand, on top of the outcome already applied, to have a probe in flight when
        // the track is named.
        caught.startProbe(captions, QUrl(site + "pagina"));
        QCOMPARE(caught.runningProbes(), 1);
        caught.regroup();
        QCOMPARE(caught.groups().size(), 1);
        QCOMPARE(caught.groups().first().items.size(), 2);

        QSignalSpy regroups(&caught, &CaughtMedia::groupsChanged);
        // The address carries a #lingua that the caught URL lacks, so the match must ignore the
        // fragment part of a URL while the query still counts.
        caught.addTextTrack(QUrl(site + "captions/it?lang=it#lingua"));
        QCOMPARE(paths(caught.media()), QStringList{"clip.mp4"});
        QVERIFY(!caught.details().contains(captions.url));
        QVERIFY(!caught.labels().contains(captions.url));
        QCOMPARE(caught.runningProbes(), 0);
        QVERIFY(probes.size() == 1 && probes.first().isCancelled());
        // Media, details, label and probe go at once, but the groups are only rebuilt by a
        // regroup, which is scheduled here and run by hand on the next line.
        QVERIFY(caught.regroupPending());
        caught.regroup();
        QCOMPARE(caught.groups().size(), 1);
        QCOMPARE(paths(caught.groups().first().items), QStringList{"clip.mp4"});

        // Named as a track first, it is not taken when a player reports it.
        caught.addTextTrack(other.url);
        QCOMPARE(caught.add("s", other), CaughtMedia::Admission::refused);
        // The text c2 is new to the model, so the refusal comes from the address being a known
        // text track and not from the text having been seen.
        QCOMPARE(caught.add("c2", captions), CaughtMedia::Admission::refused);
        QCOMPARE(paths(caught.media()), QStringList{"clip.mp4"});
        // Another page's file at that address may be a video.
        caught.clear();
        // The same text and address as refused above: clearing forgets both the tracks and what
        // was seen.
        QCOMPARE(caught.add("s", other), CaughtMedia::Admission::media);
    }

    // --- Probes ------------------------------------------------------------

    // A file the probe finds to be a subtitle file goes; the others stay.
    void probedSubtitleFilesAreDropped()
    {
        Caught caught;
        const SniffedMedia video = caught.take(media("clip.mp4"), seconds(30.0, 720));
        // Nothing in this address gives a subtitle file away, so it is admitted as media and only
        // the probe can tell.
        const SniffedMedia captions = caught.take(media("videoplayback?lang=it"));
        caught.model.storeLabel(QStringLiteral("Sottotitoli"), captions);
        StreamProbe::Outcome outcome{StreamDetails{}, {}};
        // This flag alone decides it; the details in the outcome are left empty.
        outcome.isTextTrack = true;
        caught.model.applyProbeOutcome(captions, outcome);
        QCOMPARE(paths(caught.model.media()), QStringList{"clip.mp4"});
        QVERIFY(!caught.model.details().contains(captions.url));
        QVERIFY(!caught.model.labels().contains(captions.url));
        // Had the captions stayed, they would have had no duration and made a second video of
        // their own.
        QCOMPARE(caught.groups().size(), 1);
        QCOMPARE(caught.groups().first().id, video.url);
        // Its text stays seen: a later report of it is not taken again.
        QCOMPARE(caught.model.add(captions.url.toString(QUrl::FullyEncoded), captions),
                 CaughtMedia::Admission::refused);
    }

    void probedFragmentsBeyondTheLimitAreDropped_data()
    {
        QTest::addColumn<int>("others");
        QTest::addColumn<bool>("kept");
        // The probed file itself counts towards the limit of 60: 59 others plus one fit, 60 others
        // plus one do not.
        QTest::newRow("59 others") << 59 << true;
        QTest::newRow("60 others") << 60 << false;
    }

    void probedFragmentsBeyondTheLimitAreDropped()
    {
        QFETCH(int, others);
        QFETCH(bool, kept);
        Caught caught;
        for (int i = 0; i < others; ++i)
            caught.take(media(QStringLiteral("segment-%1.ts").arg(i)));
        // Admitted as an ordinary file, since its address shows no marker. It becomes a fragment
        // only when the probe reports 400,000 bytes, so the limit has to be applied again at that
        // point.
        const SniffedMedia small = caught.take(media("small.mp4"));
        StreamDetails details;
        details.size = 400'000;
        caught.model.applyProbeOutcome(small, StreamProbe::Outcome{details, {}});
        // A dropped file loses its details along with its place in the media list; a kept one has
        // both.
        QCOMPARE(caught.model.details().contains(small.url), kept);
        QCOMPARE(caught.model.media().size(), others + (kept ? 1 : 0));
    }

    void probesFoldIntoTheModel()
    {
        CaughtMedia caught;
        caught.setTiming({.regroupDelay = 50ms});
        int probes = 0;
        caught.setProber([&probes](SniffedMedia item, std::optional<QUrl> referrer, CancellationToken)
                             -> QCoro::Task<std::optional<StreamProbe::Outcome>> {
            ++probes;
            // Checks that startProbe hands the item and the referrer through unchanged: otherwise
            // no outcome comes back, the details stay empty and the wait below times out.
            if (referrer != QUrl(site + "pagina") || item.kind != MediaKind::hls)
                co_return std::nullopt;
            co_return StreamProbe::Outcome{masterDetails(), masterVariants()};
        });
        const SniffedMedia master = media("master.m3u8", MediaKind::hls);
        caught.add("m", master);
        caught.startProbe(master, QUrl(site + "pagina"));
        QSignalSpy regroups(&caught, &CaughtMedia::groupsChanged);
        QTRY_COMPARE(caught.details().size(), 1);
        // One entry for each variant in the outcome, the audio one included.
        QCOMPARE(caught.masters().size(), 5);
        QCOMPARE(caught.runningProbes(), 0);
        QTRY_VERIFY(!regroups.isEmpty());
        // The 1080 variant has no line of its own, because the best format already stands for that
        // height. The other heights follow from high to low, with audio last.
        QCOMPARE(describe(caught.groups().first().formats),
                 QStringList({"best 1080 ✓", "quality 720", "quality 480", "quality 360", "audio"}));

        // A result that arrives after the page's media were cleared is dropped.
        caught.clear();
        // Applied by hand to imitate a probe that finishes late. The master is no longer held, so
        // neither its details nor its variants may come back.
        caught.applyProbeOutcome(master, StreamProbe::Outcome{masterDetails(), {}});
        QVERIFY(caught.details().isEmpty());
        QCOMPARE(probes, 1);
    }

    // --- Labels -------------------------------------------------------------

    void labelsAreReadFromThePage()
    {
        CaughtMedia caught;
        caught.setProber(nullptr);
        caught.setTiming({.regroupDelay = 1h, .labelCacheAge = 4000ms, .labelRetryDelay = 50ms});
        auto now = std::chrono::steady_clock::now();
        // The age of cached labels is measured on this clock, so the test can move 4 s ahead
        // without waiting. The 50 ms before a retry pass in real time.
        caught.setClock([&now] { return now; });
        QStringList scripts;
        QList<QVariant> answers;
        // Stands in for the page: records each script and hands out the queued answers in turn.
        // With the queue empty it returns an invalid QVariant, which counts as no answer.
        caught.setScriptRunner([&](QString script) -> QCoro::Task<QVariant> {
            scripts.append(script);
            co_return answers.isEmpty() ? QVariant() : answers.takeFirst();
        });

        // A label from the page's heading: stored, not asked again.
        const SniffedMedia first = media("a.m3u8", MediaKind::hls);
        caught.add("a", first);
        answers = {QVariantMap{{"heading", "Corso di cucina"}, {"players", 1}}};
        // A heading is strong enough to settle the label at the first attempt, hence one script
        // and no retry.
        caught.readPlayerLabel(first, std::nullopt);
        QTRY_COMPARE(caught.runningLabelReads(), 0);
        QCOMPARE(caught.labels().value(first.url), QString("Corso di cucina"));
        QCOMPARE(scripts.size(), 1);
        // The addresses go in as an array of quoted strings, the item's own last, and a page that
        // does not define the function gives null instead of an error.
        QCOMPARE(scripts.first(),
                 QString("window.__miveloContext ? window.__miveloContext.apply(null, "
                         "[\"https://v.example/pagina\",\"https://v.example/a.m3u8\"]) : null"));

        // Another stream of the same frame within 4 s reuses it; at 4 s the page is asked again.
        const SniffedMedia second = media("b.m3u8", MediaKind::hls);
        caught.add("b", second);
        now += 3900ms;
        caught.readPlayerLabel(second, std::nullopt);
        // Compared without waiting: a label served from the cache is stored before the call
        // returns, and the page is not asked.
        QCOMPARE(caught.labels().value(second.url), QString("Corso di cucina"));
        QCOMPARE(scripts.size(), 1);
        // 3900 + 100 ms makes exactly 4000, the age at which a cached label no longer counts.
        now += 100ms;
        // A weak label (the player's title) is stored and asked for once more.
        answers = {QVariantMap{{"player", "Tramonto sul mare"}}, QVariantMap{{"near", "Lezione 2"}}};
        caught.readPlayerLabel(second, std::nullopt);
        QTRY_COMPARE(caught.runningLabelReads(), 0);
        // One script for the first stream and two for this one. The second answer replaces the
        // weak label, just as reading again replaced the one reused from the cache.
        QCOMPARE(scripts.size(), 3);
        QCOMPARE(caught.labels().value(second.url), QString("Lezione 2"));

        // No answer twice: the frame's title, cleaned.
        SniffedMedia framed = media("c.m3u8", MediaKind::hls);
        // A frame of its own, because the label just read for the other frame is still fresh on
        // the test's clock and would be reused here.
        framed.frameURL = QUrl("https://player.example/embed/7");
        framed.title = QStringLiteral("Ricetta   della nonna");
        caught.add("c", framed);
        answers.clear();
        caught.readPlayerLabel(framed, std::nullopt);
        QTRY_COMPARE(caught.runningLabelReads(), 0);
        // Two more scripts, both unanswered, bring the count from 3 to 5; only then is the title
        // used, with its runs of spaces reduced to one.
        QCOMPARE(scripts.size(), 5);
        QCOMPARE(caught.labels().value(framed.url), QString("Ricetta della nonna"));

        // Cleared while the second attempt waits: nothing more is stored.
        SniffedMedia late = media("d.m3u8", MediaKind::hls);
        late.frameURL = QUrl("https://player.example/embed/9");
        caught.add("d", late);
        answers = {QVariantMap{{"player", "Titolo debole"}}};
        caught.readPlayerLabel(late, std::nullopt);
        caught.clear();
        // Three times the retry delay of 50 ms, so a second attempt that survived the clear would
        // have shown itself by now.
        QTest::qWait(150);
        QVERIFY(caught.labels().isEmpty());
    }

    // --- Formats ------------------------------------------------------------

    void formatsOfAMaster()
    {
        Caught caught;
        const SniffedMedia master = caught.take(media("master.m3u8", MediaKind::hls), masterDetails(), masterVariants());
        // Its variant playlists, caught too, add no formats of their own.
        caught.take(media("v720.m3u8", MediaKind::hls));
        caught.take(media("v480.m3u8", MediaKind::hls), seconds(95.0, 480));
        // Copied, so the references into its formats below do not depend on the model's own list.
        const MediaGroup group = caught.groups().first();
        QCOMPARE(describe(group.formats),
                 QStringList({"best 1080 ✓", "quality 720", "quality 480", "quality 360", "audio"}));
        const VideoFormat &best = group.formats[0];
        QCOMPARE(best.formatID, std::nullopt);
        QCOMPARE(best.estimatedSize, std::optional<qint64>(59'375'000)); // 5 Mbit/s for 95 s
        QCOMPARE(best.container, std::optional<QString>("HLS"));
        const VideoFormat &q480 = group.formats[2];
        // The id joins the playlist address and the height, which keeps the formats of one master
        // distinct. The formatID beside it carries the choice of quality, and the best format
        // above has none.
        QCOMPARE(q480.id, master.url.toString() + "#480");
        QCOMPARE(q480.formatID, std::optional<QString>("height:480"));
        // The v480 playlist was caught as well, but the format still points at the master and
        // picks its quality through the formatID.
        QCOMPARE(q480.item, master);
        // 480 × 16 / 9 cut to a whole number; the value is passed on from the variant.
        QCOMPARE(q480.width, std::optional<int>(853));
        QCOMPARE(q480.codec, std::optional<QString>("H.264"));
        QCOMPARE(q480.estimatedSize, std::optional<qint64>(11'875'000)); // 1 Mbit/s average for 95 s
        QCOMPARE(group.formats[4].id, master.url.toString() + "#audio");
        QCOMPARE(group.formats[4].formatID, std::optional<QString>("audio"));
    }

    void variantsCountedAsVideo_data()
    {
        QTest::addColumn<QString>("codecs"); // null: no codec list
        QTest::addColumn<bool>("video");
        QTest::newRow("H.264 and AAC") << "avc1.4d401f,mp4a.40.2" << true;
        QTest::newRow("HEVC in capitals with spaces") << "  HVC1.2.4.L93  " << true;
        QTest::newRow("AV1") << "av01.0.08M.08" << true;
        // No list and an empty list both say nothing about the content, so the variant counts as
        // video. Only a list that names codecs, none of them a video one, makes it audio.
        QTest::newRow("no codec list") << QString() << true;
        QTest::newRow("empty codec list") << "" << true;
        QTest::newRow("AAC only") << "mp4a.40.2" << false;
        QTest::newRow("AC-3 and AAC") << "ac-3,mp4a.40.2" << false;
    }

    void variantsCountedAsVideo()
    {
        QFETCH(QString, codecs);
        QFETCH(bool, video);
        Caught caught;
        StreamDetails details = seconds(30.0, 1080);
        details.qualities = 2;
        // The second variant has a height of 540 in all rows, so a height alone does not make a
        // quality: with audio codecs it ends up as the audio format.
        caught.take(media("master.m3u8", MediaKind::hls), details,
                    {variant("top.m3u8", 1080, "avc1.640028"), variant("x.m3u8", 540, TestSupport::optionalText(codecs))});
        QCOMPARE(describe(caught.groups().first().formats),
                 video ? QStringList({"best 1080 ✓", "quality 540"}) : QStringList({"best 1080 ✓", "audio"}));
    }

    void richerVariantOfAHeightWins()
    {
        Caught caught;
        StreamDetails details = seconds(30.0, 1080);
        details.qualities = 3;
        HLSPlaylist::Variant poor = variant("p.m3u8", 720, "avc1.4d401f", 1'500'000);
        HLSPlaylist::Variant rich = variant("r.m3u8", 720, "hvc1.1.6.L93", 2'500'000);
        // The helper would give 1280, so 1281 marks this variant and shows which of the two the
        // width was taken from.
        rich.width = 1281;
        // Both orders are tried, so the higher bandwidth has to decide and not the position in the
        // playlist: 2,500,000 wins over 1,500,000.
        for (const bool richFirst : {false, true}) {
            // The second round uses the same address, which would still count as seen without
            // this.
            caught.model.clear();
            caught.take(media("master.m3u8", MediaKind::hls), details,
                        richFirst ? QList{variant("t.m3u8", 1080, {}), rich, poor} : QList{variant("t.m3u8", 1080, {}), poor, rich});
            const VideoFormat quality = caught.groups().first().formats[1];
            QCOMPARE(quality.width, std::optional<int>(1281));
            QCOMPARE(quality.codec, std::optional<QString>("HEVC"));
        }
    }

    void subtitlesOfMasters()
    {
        Caught caught;
        StreamDetails plain = seconds(50.0, 720);
        // Two qualities make both playlists masters. With equal durations they join one video, and
        // with no variants listed each contributes just its best format.
        plain.qualities = 2;
        StreamDetails subtitled = plain;
        subtitled.height = 480;
        subtitled.subtitles = QStringList{"IT", "EN"};
        caught.take(media("one.m3u8", MediaKind::hls), plain);
        caught.take(media("two.m3u8", MediaKind::hls), subtitled);
        const MediaGroup group = caught.groups().first();
        QCOMPARE(describe(group.formats), QStringList({"best 720 ✓", "best 480"}));
        // The flag is relative to the video: the 720 format is marked because the other master
        // offers subtitles that this one lacks.
        QVERIFY(group.formats[0].withoutSubtitles);
        QVERIFY(!group.formats[1].withoutSubtitles);
        QCOMPARE(group.subtitles, std::optional<QStringList>({"IT", "EN"}));
    }

    void formatsOfSingleStreams_data()
    {
        // Each entry becomes one item. A playlist of unknown height gives way to a file that has
        // one, several of them shrink to one stream, and several audio-only items to one audio
        // format. Unlike a master's best, none of these formats is recommended.
        QTest::addColumn<QStringList>("caught"); // path:height, height "-" for none, "a" for audio only
        QTest::addColumn<QStringList>("formats");

        QTest::newRow("height-less playlist and a file") << QStringList{"p.m3u8:-", "f.mp4:720"} << QStringList{"file 720"};
        QTest::newRow("only height-less playlists") << QStringList{"p.m3u8:-", "q.m3u8:-"} << QStringList{"stream"};
        QTest::newRow("two audio-only streams") << QStringList{"a.m3u8:a", "b.m3u8:a", "v.m3u8:720"}
                                                << QStringList{"stream 720", "audio"};
        QTest::newRow("playlist with a height") << QStringList{"v.m3u8:720"} << QStringList{"stream 720"};
    }

    void formatsOfSingleStreams()
    {
        QFETCH(QStringList, caught);
        QFETCH(QStringList, formats);
        Caught model;
        for (const QString &entry : caught) {
            const QStringList parts = entry.split(':');
            // The same duration for each entry, so all of them fall into one video and the formats
            // have to be reconciled there.
            StreamDetails details = seconds(40.0);
            if (parts[1] == "a")
                details.audioOnly = true;
            else if (parts[1] != "-")
                details.height = parts[1].toInt();
            model.take(media(parts[0], parts[0].endsWith(".mp4") ? MediaKind::direct : MediaKind::hls), details);
        }
        QCOMPARE(model.groups().size(), 1);
        QCOMPARE(describe(model.model.groups().first().formats), formats);
    }

    // The master's audio variant and a separate audio file of the same 95 s compete for one line.
    // The master's wins, which the formatID shows: it selects audio from within the master.
    void masterAudioSuppressesAudioStreams()
    {
        Caught caught;
        caught.take(media("master.m3u8", MediaKind::hls), masterDetails(), masterVariants());
        StreamDetails audio = seconds(95.0);
        audio.audioOnly = true;
        caught.take(media("other-audio.m4a"), audio);
        const QStringList formats = describe(caught.groups().first().formats);
        QCOMPARE(formats.count("audio"), 1);
        QCOMPARE(formats.last(), QString("audio"));
        QCOMPARE(caught.model.groups().first().formats.last().formatID, std::optional<QString>("audio"));
    }

    // --- Names and hand-off ---------------------------------------------------

    void renaming()
    {
        Caught caught;
        const SniffedMedia a = caught.take(media("a.mp4"), seconds(70.0, 720));
        caught.model.storeLabel("Etichetta", a);
        const SniffedMedia b = caught.take(media("b.mp4"), seconds(70.5, 480));
        // Attached before the groups() call on the next line, so that regroup counts as the first
        // and the one made by rename as the second.
        QSignalSpy regroups(&caught.model, &CaughtMedia::groupsChanged);
        caught.model.rename(caught.groups().first(), "  Il mio video \n");
        QCOMPARE(regroups.count(), 2); // the rename regroups at once
        // The trimmed name is stored under the URL of every item in the video, not just the one
        // that opened it.
        QCOMPARE(caught.model.customNames().value(a.url), QString("Il mio video"));
        QCOMPARE(caught.model.customNames().value(b.url), QString("Il mio video"));
        QCOMPARE(caught.model.groups().first().name, std::optional<QString>("Il mio video"));
        // A stream that joins later keeps the video's name.
        caught.take(media("c.mp4"), seconds(69.0, 1080));
        QCOMPARE(caught.groups().first().name, std::optional<QString>("Il mio video"));
        QCOMPARE(caught.model.groups().first().items.size(), 3);
        // Blank gives the page label back.
        caught.model.rename(caught.model.groups().first(), " \n ");
        // All names of the video are removed, the stored map ends up empty, and the label saved at
        // the start shows through again.
        QVERIFY(caught.model.customNames().isEmpty());
        QCOMPARE(caught.model.groups().first().name, std::optional<QString>("Etichetta"));
    }

    void candidates_data()
    {
        // The title falls back from page to frame to file name, skipping empty ones. The height is
        // read out of the address, 720p or _1080 alike, and the extension is lower-cased: a.MP4
        // gives mp4, and master has none.
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("withPage");
        QTest::addColumn<QString>("pageTitle");
        QTest::addColumn<QString>("frameTitle"); // null: none
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("pageAddress");
        QTest::addColumn<int>("height"); // 0: none
        QTest::addColumn<QString>("extension"); // null: none

        QTest::newRow("page title") << "https://cdn.example/v/720p/a.MP4" << true << "Pagina" << "Cornice" << "Pagina"
                                    << site + "pagina" << 720 << "mp4";
        QTest::newRow("frame title") << "https://cdn.example/v/index.m3u8" << true << "" << "Cornice" << "Cornice"
                                     << site + "pagina" << 0 << "m3u8";
        QTest::newRow("file name") << "https://cdn.example/v/master" << true << "" << QString() << "master"
                                   << site + "pagina" << 0 << QString();
        QTest::newRow("no page: the window's") << "https://cdn.example/clip_1080.webm" << false << "" << QString()
                                               << "clip_1080.webm" << "https://finestra.example/" << 1080 << "webm";
    }

    void candidates()
    {
        QFETCH(QString, address);
        QFETCH(bool, withPage);
        QFETCH(QString, pageTitle);
        QFETCH(QString, frameTitle);
        QFETCH(QString, title);
        QFETCH(QString, pageAddress);
        QFETCH(int, height);
        QFETCH(QString, extension);

        Caught caught;
        SniffedMedia item;
        item.url = QUrl(address);
        item.kind = address.contains(".m3u8") ? MediaKind::hls : MediaKind::direct;
        if (withPage)
            item.pageURL = QUrl(site + "pagina");
        // The frame sits on another host in every row, so a page address taken from the frame by
        // mistake would fail the comparison below.
        item.frameURL = QUrl("https://player.example/embed");
        item.title = TestSupport::optionalText(frameTitle);
        const MediaCandidate candidate =
            caught.model.makeCandidate(item, std::nullopt, pageTitle, QUrl("https://finestra.example/"));
        QCOMPARE(candidate.title, title);
        QCOMPARE(candidate.pageURL, QUrl(pageAddress));
        QCOMPARE(candidate.mediaURL, item.url);
        QCOMPARE(candidate.kind, item.kind);
        QCOMPARE(candidate.origin, MediaOrigin::browser);
        // Zero in the table means no height, which the candidate must report as absent and not as
        // the number 0.
        QCOMPARE(candidate.height, height ? std::optional<int>(height) : std::nullopt);
        QCOMPARE(candidate.fileExtension, TestSupport::optionalText(extension));
        // The item was not probed, so no duration is known. Nor was it added: a candidate can be
        // made from an item the model does not hold.
        QCOMPARE(candidate.duration, std::nullopt);
    }

    void downloadsOfFormats()
    {
        Caught caught;
        const SniffedMedia master = caught.take(media("master.m3u8", MediaKind::hls), masterDetails(), masterVariants());
        caught.model.storeLabel("Lezione", master);
        // A copy, because groups() runs again further down while this video is still needed at the
        // end.
        const MediaGroup group = caught.groups().first();
        // Index 2 is the 480 quality, after best and 720. The candidate keeps the master's address
        // and the choice travels in formatID; the stored label takes precedence over the page
        // title.
        const CaughtMedia::Download quality = caught.model.download(group, group.formats[2], "Pagina", std::nullopt);
        QCOMPARE(quality.candidate.mediaURL, master.url);
        QCOMPARE(quality.formatID, std::optional<QString>("height:480"));
        QCOMPARE(quality.candidate.height, std::optional<int>(480));
        QCOMPARE(quality.candidate.duration, std::optional<double>(95.0));
        QCOMPARE(quality.candidate.title, QString("Lezione"));
        const CaughtMedia::Download best = caught.model.download(group, group.formats[0], "Pagina", std::nullopt);
        QCOMPARE(best.formatID, std::nullopt);
        QCOMPARE(best.candidate.height, std::optional<int>(1080));

        // A fragment goes as it is; a file's size goes with it.
        const SniffedMedia piece = caught.take(media("segment-1.ts"));
        // 400 s is far from the master's 95 s, so the clip opens a video of its own, and at
        // 5,000,000 bytes it is above the fragment limit.
        StreamDetails file = seconds(400.0, 720);
        file.size = 5'000'000;
        const SniffedMedia clip = caught.take(media("clip.mp4"), file);
        caught.groups();
        const CaughtMedia::Download fragment = caught.model.downloadFragment(caught.model.fragments().first(), "Pagina", std::nullopt);
        QCOMPARE(fragment.candidate.mediaURL, piece.url);
        QCOMPARE(fragment.candidate.title, QString("Pagina"));
        QCOMPARE(fragment.formatID, std::nullopt);
        // Videos stand in the order they were opened, so the clip's comes last. The segment is
        // listed among the fragments and makes no video.
        const MediaGroup clipGroup = caught.model.groups().last();
        QCOMPARE(clipGroup.id, clip.url);
        QCOMPARE(caught.model.download(clipGroup, clipGroup.formats.first(), "", std::nullopt).candidate.filesize,
                 std::optional<qint64>(5'000'000));
        // The rename sheet starts from the name a download would get.
        QCOMPARE(caught.model.renameText(clipGroup, "", std::nullopt), QString("clip.mp4"));
        // With no label and no page title the clip falls back to its file name, while this video's
        // label is offered even without a page title.
        QCOMPARE(caught.model.renameText(group, "", std::nullopt), QString("Lezione"));
    }
};

MIVELO_TEST_MAIN(TestCaughtMedia)
#include "tst_CaughtMedia.moc"
