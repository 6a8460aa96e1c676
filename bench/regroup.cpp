// Regrouping a window's caught media: 300 items (4 HLS masters of 8 variants
// each with their variant playlists, 60 segment requests and 204 files of
// various durations, heights and sizes), grouped into videos with their
// formats. Prints the time of one regroup and its ratio to a reference pass
// that only copies the items and hashes their addresses once. Then a burst
// of 300 reports in three bunches, each followed by more than the regroup
// delay of quiet: the regroups counted should be one per quiet spell.
//
//   bench_regroup

#include "browser/CaughtMedia.h"
#include "support/BenchTiming.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

namespace {

// The address built from `path` also serves as the key callers pass to add(), so each path has to
// be distinct for an item to count as its own.
SniffedMedia item(const QString &path, MediaKind kind)
{
    SniffedMedia media;
    media.url = QUrl(QStringLiteral("https://cdn.example/") + path);
    media.kind = kind;
    media.pageURL = QUrl(QStringLiteral("https://video.example/pagina"));
    media.frameURL = media.pageURL;
    return media;
}

// Adds 4 × (1 + 8) + 60 + 204 = 300 items. Masters and files also get a ready-made probe outcome,
// while variant playlists and segments are added without one.
void fill(CaughtMedia &caught)
{
    const int heights[] = {2160, 1440, 1080, 720, 540, 480, 360, 240};
    for (int m = 0; m < 4; ++m) {
        const SniffedMedia master = item(QStringLiteral("show%1/master.m3u8").arg(m), MediaKind::hls);
        caught.add(master.url.toString(), master);
        StreamProbe::Outcome outcome;
        outcome.details.qualities = 8;
        outcome.details.height = 2160;
        outcome.details.duration = 600.0 + m * 300;
        outcome.details.averageBandwidth = 12'000'000;
        for (int v = 0; v < 8; ++v) {
            HLSPlaylist::Variant variant;
            variant.url = QUrl(QStringLiteral("https://cdn.example/show%1/v%2.m3u8").arg(m).arg(heights[v]));
            variant.height = heights[v];
            // Integer division rounds down: 1080 gives 1920, but 480 gives 853 and 240 gives 426.
            variant.width = heights[v] * 16 / 9;
            variant.bandwidth = 100'000 * heights[v];
            variant.averageBandwidth = 80'000 * heights[v];
            // The last variant, 240 high, lists only an audio codec although it carries a width
            // and height like the others.
            variant.codecs = v == 7 ? QStringLiteral("mp4a.40.2") : QStringLiteral("avc1.640028,mp4a.40.2");
            outcome.variants.append(variant);
        }
        caught.applyProbeOutcome(master, outcome);
        for (const HLSPlaylist::Variant &variant : std::as_const(outcome.variants)) {
            // Filled by position, so the order must follow the fields of SniffedMedia. The address
            // is the very one listed in the master's outcome, which ties the playlist to its
            // variant.
            const SniffedMedia playlist{variant.url, MediaKind::hls, QStringLiteral("fetch"), master.frameURL,
                                        QString(), master.pageURL};
            caught.add(variant.url.toString(), playlist);
        }
    }
    for (int s = 0; s < 60; ++s) {
        const SniffedMedia piece = item(QStringLiteral("video/segment-%1.mp4").arg(s), MediaKind::direct);
        caught.add(piece.url.toString(), piece);
    }
    for (int f = 0; f < 204; ++f) {
        const SniffedMedia file = item(QStringLiteral("files/clip-%1.mp4").arg(f), MediaKind::direct);
        caught.add(file.url.toString(), file);
        StreamProbe::Outcome outcome;
        // Durations run from 30.0 to 314.7 s and repeat every 40 files. As 40 is a multiple of 8,
        // the heights repeat with them: files 0 and 40 both last 30 s at 2160 and differ in size,
        // 3,000,000 against 43,000,120 bytes.
        outcome.details.duration = 30.0 + (f % 40) * 7.3;
        outcome.details.height = heights[f % 8];
        outcome.details.size = 3'000'000 + qint64(f) * 1'000'003;
        outcome.details.container = QStringLiteral("MP4");
        // Labels repeat too: files 0 and 45 are both "Clip 0".
        if (f % 5 == 0)
            caught.storeLabel(QStringLiteral("Clip %1").arg(f % 9), file);
        caught.applyProbeOutcome(file, outcome);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);

    CaughtMedia caught;
    caught.setProber(nullptr);
    // An hour's delay keeps a delayed regroup from falling into the timed loops, which call
    // regroup() themselves.
    caught.setTiming({.regroupDelay = std::chrono::hours(1)});
    fill(caught);
    std::printf("caught: %lld items\n", qlonglong(caught.media().size()));

    qsizetype groups = 0;
    const int rounds = 20;
    // The best of five runs of 20 regroups, divided by 20, gives the milliseconds of one.
    const double regroupMs = TestSupport::bestOf(5, [&] {
        for (int r = 0; r < rounds; ++r) {
            caught.regroup();
            groups += caught.groups().size();
        }
    }) / rounds;
    // Summed and tested at the end of main, so the hashing has a use and cannot be optimised away.
    size_t hashed = 0;
    const double referenceMs = TestSupport::bestOf(5, [&] {
        for (int r = 0; r < rounds; ++r) {
            const QList<SniffedMedia> copy = caught.media();
            for (const SniffedMedia &media : copy)
                hashed += qHash(media.url.toString());
        }
    }) / rounds;
    qsizetype formats = 0;
    for (const MediaGroup &group : caught.groups())
        formats += group.formats.size();
    std::printf("regroup: %.3f ms (%lld videos, %lld formats, %lld fragments)\n", regroupMs,
                qlonglong(caught.groups().size()), qlonglong(formats), qlonglong(caught.fragments().size()));
    std::printf("reference (copying the items and hashing their addresses): %.3f ms\n", referenceMs);
    std::printf("ratio to the reference: %.2f\n", regroupMs / referenceMs);

    // The burst: 300 reports in three bunches of 100, 0.4 s of quiet after each.
    CaughtMedia burst;
    // The timing is left at its default here, since the burst measures the real delay, which must
    // be under the 400 ms of quiet.
    burst.setProber(nullptr);
    qint64 regroups = 0;
    QObject::connect(&burst, &CaughtMedia::groupsChanged, [&regroups] { ++regroups; });
    QElapsedTimer clock;
    clock.start();
    for (int bunch = 0; bunch < 3; ++bunch) {
        // No events are processed inside a bunch, so a timer cannot fire until all 100 reports are
        // in.
        for (int i = 0; i < 100; ++i) {
            const SniffedMedia file = item(QStringLiteral("burst/%1-%2.mp4").arg(bunch).arg(i), MediaKind::direct);
            burst.add(file.url.toString(), file);
        }
        QElapsedTimer quiet;
        quiet.start();
        // processEvents returns once nothing is pending, hence the loop: it keeps serving timers
        // until the quiet time is over.
        while (quiet.elapsed() < 400)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    std::printf("burst of 300 reports in 3 bunches with 0.4 s of quiet after each: %lld regroups in %.2f s "
                "(expected 3)\n",
                regroups, clock.elapsed() / 1000.0);
    if (groups < 0 || hashed == 1)
        std::printf("\n");
    // Only the regroup count decides the exit status; the times and the ratio are just printed.
    return regroups == 3 ? 0 : 1;
}
