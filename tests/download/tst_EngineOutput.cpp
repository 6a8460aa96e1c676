/*
 * Checks how text lines printed by the download engine become progress reports, a final file path
 * and an error message. The table-driven tests come in pairs: a slot ending in _data fills rows,
 * and Qt Test runs the slot of the same name once per row. Single lines are parsed first, then a
 * StreamProgressAggregator merges the reports of separately downloaded parts into one overall
 * figure. That needs the formats line before the first report, because it supplies the part order
 * and sizes. The later tests drive the whole path through handleEngineLine, also from two threads,
 * and then read the finished path and clean the error output.
 */
#include "download/EngineOutput.h"
#include "base/ProcessRunner.h"
#include "download/StreamProgressAggregator.h"
#include "support/TestMain.h"

#include <QTest>
#include <QThread>

#include <limits>
#include <thread>

using Expected = std::optional<DownloadProgress>;
// addColumn and QFETCH carry values through Qt's metatype system, so the optional report has to be
// declared to it here, at global scope and before its first use as a column.
Q_DECLARE_METATYPE(Expected)

namespace {

using Phase = DownloadProgress::Phase;

// A readable form of a report, for comparisons with useful failure texts.
QString describe(const std::optional<DownloadProgress> &progress)
{
    // An absent report gets its own word, so it cannot be confused with a report whose fields are
    // all unset.
    if (!progress)
        return QStringLiteral("none");
    // An unset value prints as "-", which keeps it distinct from a real 0; several rows depend on
    // that difference, for example eta 0 against no eta.
    const auto number = [](const auto &value) {
        if (!value)
            return QStringLiteral("-");
        // Seventeen significant digits tell any two different doubles apart, so comparing the
        // texts is as strict as comparing the values. Whole numbers take the other branch because
        // a large byte count printed through a double could lose its last digits.
        if constexpr (std::is_floating_point_v<std::decay_t<decltype(*value)>>)
            return QString::number(*value, 'g', 17);
        else
            return QString::number(*value);
    };
    // All eight texts go into one arg() call, which substitutes them in a single pass. With
    // chained calls, a "%1" inside a detail or a format identifier would itself be replaced.
    return QStringLiteral("%1 downloaded=%2 total=%3 speed=%4 eta=%5 fraction=%6 detail=%7 format=%8")
        .arg(progress->phase == Phase::downloading ? QStringLiteral("downloading") : QStringLiteral("postprocessing"),
             number(progress->downloaded), number(progress->total), number(progress->speed), number(progress->eta),
             number(progress->fraction), progress->detail.value_or(QStringLiteral("-")),
             progress->formatID.value_or(QStringLiteral("-")));
}

// Builds an expected report with detail left at its default. Downloaded and total share one type,
// as do speed, eta and fraction, so swapped arguments still compile; keep the order when adding
// rows.
DownloadProgress downloading(std::optional<qint64> downloaded, std::optional<qint64> total,
                             std::optional<double> speed, std::optional<double> eta, std::optional<double> fraction,
                             std::optional<QString> formatID)
{
    DownloadProgress progress;
    progress.phase = Phase::downloading;
    progress.downloaded = downloaded;
    progress.total = total;
    progress.speed = speed;
    progress.eta = eta;
    progress.fraction = fraction;
    progress.formatID = formatID;
    return progress;
}

// Sets only the phase and the text. The numeric fields keep their defaults, so a comparison also
// shows whether the parser filled in a number it should not have.
DownloadProgress postprocessing(const QString &detail)
{
    DownloadProgress progress;
    progress.phase = Phase::postprocessing;
    progress.detail = detail;
    return progress;
}

constexpr auto none = std::nullopt;

} // namespace

class TestEngineOutput : public QObject
{
    Q_OBJECT

private slots:
    // The rows fix the pieces by position: status, downloaded bytes, total, estimated total,
    // speed, eta, fragment index, fragment count, format identifier.
    void progressLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<Expected>("expected");

        // Lines as yt-dlp 2023.03.04 writes them with our templates.
        QTest::newRow("first bytes of a file")
            << QStringLiteral("MIVELO_DL downloading|1024|77324|NA|NA|NA|NA|NA|mp4")
            << Expected(downloading(1024, 77324, none, none, 1024.0 / 77324.0, QStringLiteral("mp4")));
        QTest::newRow("speed and eta")
            << QStringLiteral("MIVELO_DL downloading|3072|77324|NA|1343436.7519549578|0|NA|NA|mp4")
            << Expected(downloading(3072, 77324, 1343436.7519549578, 0.0, 3072.0 / 77324.0, QStringLiteral("mp4")));
        // A finished file still reports the downloading phase, here with fraction 1; the
        // postprocessing phase comes from MIVELO_PP lines.
        QTest::newRow("finished")
            << QStringLiteral("MIVELO_DL finished|77324|77324|NA|2226465.7675504237|NA|NA|NA|mp4")
            << Expected(downloading(77324, 77324, 2226465.7675504237, none, 1.0, QStringLiteral("mp4")));
        // The estimate stands in for the missing total. Bytes take precedence over fragments: the
        // fraction is 47440 / 131976, about 0.36, and not 1 / 3.
        QTest::newRow("HLS fragments with an estimated total")
            << QStringLiteral("MIVELO_DL downloading|47440|NA|131976.0|424096.5666513067|0|1|3|0")
            << Expected(downloading(47440, 131976, 424096.5666513067, 0.0, 47440.0 / 131976.0, QStringLiteral("0")));
        // Without byte counts the fraction comes from the fragments, 3 / 10 = 0.3.
        QTest::newRow("fragments only")
            << QStringLiteral("MIVELO_DL downloading|NA|NA|NA|NA|NA|3|10|NA")
            << Expected(downloading(none, none, none, none, 0.3, none));
        // The finished status alone gives fraction 1.0, with nothing to divide.
        QTest::newRow("finished without numbers")
            << QStringLiteral("MIVELO_DL finished|NA|NA|NA|NA|NA|NA|NA|NA")
            << Expected(downloading(none, none, none, none, 1.0, none));
        // "None" reads as absent just like "NA". With neither a total nor fragments there is no
        // fraction, although the byte count is still reported.
        QTest::newRow("unknown total")
            << QStringLiteral("MIVELO_DL downloading|4096|NA|NA|2048.5|None|NA|NA|http-720p")
            << Expected(downloading(4096, none, 2048.5, none, none, QStringLiteral("http-720p")));
        // The 0 stays in the report as the total but cannot serve as a divisor, so the fraction
        // becomes 1 / 4 = 0.25.
        QTest::newRow("total 0 falls back on fragments")
            << QStringLiteral("MIVELO_DL downloading|500|0|NA|NA|NA|1|4|137")
            << Expected(downloading(500, 0, none, none, 0.25, QStringLiteral("137")));
        // Eight pieces, counting the status, are the fewest accepted here; the missing ninth only
        // leaves the format identifier unset. The seven-piece row further down gives no report.
        QTest::newRow("eight pieces")
            << QStringLiteral("MIVELO_DL downloading|100|NA|400|NA|NA|NA|NA")
            << Expected(downloading(100, 400, none, none, 0.25, none));
        // 500 / 400 would be 1.25. The fraction is capped at 1.0 while both byte counts pass as
        // they came.
        QTest::newRow("more than the total") << QStringLiteral("MIVELO_DL downloading|500|400|NA|NA|NA|NA|NA|1")
                                             << Expected(downloading(500, 400, none, none, 1.0, QStringLiteral("1")));
        // 1e30 does not fit a qint64, so it counts as absent and the estimate 2e3 supplies the
        // total of 2000. With downloaded absent too, no fraction can be formed.
        QTest::newRow("infinite and huge byte counts")
            << QStringLiteral("MIVELO_DL downloading|inf|1e30|2e3|+5|-1.5|NA|NA|x")
            << Expected(downloading(none, 2000, 5.0, none, none, QStringLiteral("x")));
        // Truncation goes towards zero, so -0.5 becomes a total of 0 rather than being dropped as
        // negative. That 0 again gives no fraction.
        QTest::newRow("fractional bytes truncated")
            << QStringLiteral("MIVELO_DL downloading|99.9|-0.5|NA|NA|NA|NA|NA|NA")
            << Expected(downloading(99, 0, none, none, none, none));
        // Values that are not finite or are negative read as absent.
        QTest::newRow("negative values") << QStringLiteral("MIVELO_DL downloading|-5|-10|-20|-1|-3|NA|NA|x")
                                         << Expected(downloading(none, none, none, none, none, QStringLiteral("x")));
        QTest::newRow("values that are not numbers")
            << QStringLiteral("MIVELO_DL downloading|nan|NA|NA|nan|inf|NA|NA|x")
            << Expected(downloading(none, none, none, none, none, QStringLiteral("x")));
        QTest::newRow("a negative fragment index") << QStringLiteral("MIVELO_DL downloading|NA|NA|NA|NA|NA|-1|4|x")
                                                   << Expected(downloading(none, none, none, none, none, QStringLiteral("x")));
        QTest::newRow("an infinite fragment count") << QStringLiteral("MIVELO_DL downloading|NA|NA|NA|NA|NA|3|inf|x")
                                                    << Expected(downloading(none, none, none, none, none, QStringLiteral("x")));
        // 7 / 4 is capped at 1.0, the same limit as for byte counts.
        QTest::newRow("a fragment index past the count") << QStringLiteral("MIVELO_DL downloading|NA|NA|NA|NA|NA|7|4|x")
                                                         << Expected(downloading(none, none, none, none, 1.0, QStringLiteral("x")));
        QTest::newRow("seven pieces") << QStringLiteral("MIVELO_DL downloading|1|2|3|4|5|6") << Expected();
        // The space belongs to the marker: there are enough pieces here, yet the line is not
        // recognised.
        QTest::newRow("marker without space") << QStringLiteral("MIVELO_DLdownloading|1|2|3|4|5|6|7|8") << Expected();
        // In the rows from here on, the word after the bar may be started, processing or finished;
        // the text shown depends on the name before it.
        QTest::newRow("merger") << QStringLiteral("MIVELO_PP Merger|started")
                                << Expected(postprocessing(QStringLiteral("Unione audio e video…")));
        QTest::newRow("audio extraction") << QStringLiteral("MIVELO_PP ExtractAudio|processing")
                                          << Expected(postprocessing(QStringLiteral("Estrazione audio…")));
        QTest::newRow("remuxing") << QStringLiteral("MIVELO_PP VideoRemuxer|finished")
                                  << Expected(postprocessing(QStringLiteral("Conversione del contenitore…")));
        QTest::newRow("converting") << QStringLiteral("MIVELO_PP VideoConvertor|started")
                                    << Expected(postprocessing(QStringLiteral("Conversione del contenitore…")));
        QTest::newRow("thumbnail") << QStringLiteral("MIVELO_PP EmbedThumbnail|started")
                                   << Expected(postprocessing(QStringLiteral("Inserimento copertina…")));
        QTest::newRow("metadata") << QStringLiteral("MIVELO_PP Metadata|started")
                                  << Expected(postprocessing(QStringLiteral("Scrittura metadati…")));
        QTest::newRow("old metadata name") << QStringLiteral("MIVELO_PP FFmpegMetadata|started")
                                           << Expected(postprocessing(QStringLiteral("Scrittura metadati…")));
        QTest::newRow("subtitles") << QStringLiteral("MIVELO_PP EmbedSubtitle|started")
                                   << Expected(postprocessing(QStringLiteral("Inserimento sottotitoli…")));
        QTest::newRow("moving") << QStringLiteral("MIVELO_PP MoveFiles|finished")
                                << Expected(postprocessing(QStringLiteral("Spostamento file…")));
        // A name without a text of its own, here because of the lower-case m, still gives a
        // report, with the general wording.
        QTest::newRow("names compared with their case") << QStringLiteral("MIVELO_PP merger|started")
                                                        << Expected(postprocessing(QStringLiteral("Elaborazione…")));
        // Empty pieces are skipped, so the first piece that is not empty is taken as the name.
        QTest::newRow("empty name takes the next piece") << QStringLiteral("MIVELO_PP |Merger")
                                                         << Expected(postprocessing(QStringLiteral("Unione audio e video…")));
        // The marker alone is enough for a report, provided its trailing space is there.
        QTest::newRow("no piece at all") << QStringLiteral("MIVELO_PP ")
                                         << Expected(postprocessing(QStringLiteral("Elaborazione…")));
        // This line carries the finished path, which finalPath reads; as progress it counts for
        // nothing.
        QTest::newRow("after-move line") << QStringLiteral("MIVELO_FILE /tmp/out/Clip.mp4") << Expected();
        QTest::newRow("destination line") << QStringLiteral("[download] Destination: /tmp/out/Clip.mp4")
                                          << Expected();
        // The engine's own readable progress text is ignored, so progress comes from the marked
        // lines alone.
        QTest::newRow("engine progress text")
            << QStringLiteral("[download]  45.0% of   75.51KiB at    2.17MiB/s ETA 00:00") << Expected();
        QTest::newRow("merger text") << QStringLiteral("[Merger] Merging formats into \"/tmp/out/Clip.mp4\"")
                                     << Expected();
    }

    void progressLines()
    {
        QFETCH(QString, line);
        QFETCH(Expected, expected);
        // Both sides pass through describe, so one comparison covers every field it prints and a
        // failure shows the two reports in full. An empty Expected() matches only "none".
        QCOMPARE(describe(EngineOutput::parseProgressLine(line)), describe(expected));
    }

    void numbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("expected"); // NaN: no number
        // NaN stands for "no result" because the column holds plain doubles. A row therefore
        // cannot ask for NaN as a parsed value.
        const double no = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("integer") << QStringLiteral("42") << 42.0;
        QTest::newRow("decimal") << QStringLiteral("0.25") << 0.25;
        QTest::newRow("exponent") << QStringLiteral("1.5e3") << 1500.0;
        QTest::newRow("plus") << QStringLiteral("+7") << 7.0;
        QTest::newRow("minus") << QStringLiteral("-7") << -7.0;
        // Infinity is a valid number at this level. The progress rows above show it dropped later,
        // when a report is built.
        QTest::newRow("inf") << QStringLiteral("inf") << std::numeric_limits<double>::infinity();
        QTest::newRow("NA") << QStringLiteral("NA") << no;
        QTest::newRow("None") << QStringLiteral("None") << no;
        QTest::newRow("empty") << QString() << no;
        // Surrounding space is not trimmed, and the whole text has to be a number: "5kB" fails too
        // rather than reading as 5.
        QTest::newRow("space") << QStringLiteral(" 5") << no;
        QTest::newRow("trailing text") << QStringLiteral("5kB") << no;
        QTest::newRow("two signs") << QStringLiteral("+-5") << no;
        // U+0665 is the Arabic-Indic digit five; only ASCII digits count.
        QTest::newRow("non-ASCII digit") << QStringLiteral("\u0665") << no;
    }

    void numbers()
    {
        QFETCH(QString, text);
        QFETCH(double, expected);
        const std::optional<double> value = EngineOutput::readNumber(text);
        // NaN differs even from itself, so the marker has to be found with isnan. The other branch
        // compares optionals, which is an exact comparison and also fails when no value came back.
        if (std::isnan(expected))
            QVERIFY(!value);
        else
            QCOMPARE(value, std::optional<double>(expected));
    }

    // A formats line holds three JSON values separated by bars: the identifiers, their sizes, and
    // approximate sizes used where the size is missing.
    void formatsLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("parts");
        QTest::addColumn<QList<std::optional<qint64>>>("sizes");

        using Sizes = QList<std::optional<qint64>>;
        // The first size is null, so 100 comes from the approximate list; the second is known, so
        // 10 stays.
        QTest::newRow("sizes and approximate sizes")
            << QStringLiteral("MIVELO_FMT [\"137\", \"140\"]|[null, 10]|[100, null]")
            << QStringList{QStringLiteral("137"), QStringLiteral("140")} << Sizes{100, 10};
        // 1.9 is cut to 1. The short size list and the "NA" text in place of an array leave the
        // other two unknown, yet there is still one size entry per identifier.
        QTest::newRow("fractions cut, missing values")
            << QStringLiteral("MIVELO_FMT [\"a\",\"b\",\"c\"]|[1.9]|\"NA\"")
            << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")} << Sizes{1, none, none};
        QTest::newRow("identifiers that are not texts are dropped")
            << QStringLiteral("MIVELO_FMT [\"v\", 5, \"a\"]|[1, 2, 3]")
            << QStringList{QStringLiteral("v"), QStringLiteral("a")} << Sizes{1, 2};
        // With a single format there is nothing to combine, so both lists stay empty even though
        // its size is known.
        QTest::newRow("one format: inactive") << QStringLiteral("MIVELO_FMT [\"18\"]|[100]|[null]") << QStringList()
                                              << Sizes();
        QTest::newRow("a single format as the engine prints it")
            << QStringLiteral("MIVELO_FMT \"NA\"|\"NA\"|\"NA\"") << QStringList() << Sizes();
        // Unreadable JSON leaves the aggregator with empty lists, even though the size piece is
        // itself well formed.
        QTest::newRow("broken JSON") << QStringLiteral("MIVELO_FMT [\"137\", |[1]") << QStringList() << Sizes();
    }

    void formatsLines()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, parts);
        QFETCH(QList<std::optional<qint64>>, sizes);
        StreamProgressAggregator aggregator;
        aggregator.parseFormatsLine(line);
        QCOMPARE(aggregator.parts(), parts);
        QCOMPARE(aggregator.sizes(), sizes);
    }

    void aggregatorCombinesTheParts()
    {
        StreamProgressAggregator aggregator;
        aggregator.parseFormatsLine(QStringLiteral("MIVELO_FMT [\"137\",\"140\"]|[100000000,10000000]|[null,null]"));
        // 140 is second in the list, so the whole of 137 counts as already downloaded: 100,000,000
        // + 5,000,000 of 110,000,000 bytes. The eta is worked out again from the speed, 5,000,000
        // left at 1,000,000 per second = 5, and replaces the 99 of the single part.
        const DownloadProgress audio = aggregator.apply(
            downloading(5'000'000, 10'000'000, 1'000'000.0, 99.0, 0.5, QStringLiteral("140")));
        QCOMPARE(describe(audio), describe(downloading(105'000'000, 110'000'000, 1'000'000.0, 5.0, 105.0 / 110.0,
                                                       QStringLiteral("140"))));
        // The first part, by its fraction only, without a speed: eta passes.
        const DownloadProgress video
            = aggregator.apply(downloading(none, none, none, 7.0, 0.5, QStringLiteral("137")));
        // Half of the listed 100,000,000 bytes gives 50,000,000. The position in the list decides
        // what counts as done, not the order of reports, so the audio reported before adds nothing
        // here.
        QCOMPARE(describe(video), describe(downloading(50'000'000, 110'000'000, none, 7.0, 50.0 / 110.0,
                                                       QStringLiteral("137"))));
        // Reports of other formats and of post-processing pass unchanged.
        const DownloadProgress other = downloading(1, 2, none, none, 0.5, QStringLiteral("22"));
        // Format 22 is not among the listed parts, so there is no place in the overall sum for it.
        QCOMPARE(describe(aggregator.apply(other)), describe(other));
        QCOMPARE(describe(aggregator.apply(postprocessing(QStringLiteral("x")))),
                 describe(postprocessing(QStringLiteral("x"))));
    }

    void aggregatorWithUnknownSizes()
    {
        StreamProgressAggregator aggregator;
        aggregator.parseFormatsLine(QStringLiteral("MIVELO_FMT [\"v\",\"a\"]|[null,10]|[null,null]"));
        // With the size of v unknown, the parts weigh the same: half of the first of two is 0.5 /
        // 2 = 0.25. Byte counts and eta would describe one part only, so they are removed; the
        // speed stays.
        QCOMPARE(describe(aggregator.apply(downloading(3, none, 2.0, 4.0, 0.5, QStringLiteral("v")))),
                 describe(downloading(none, none, 2.0, none, 0.25, QStringLiteral("v"))));
        // The part's own total fills its missing size.
        QCOMPARE(describe(aggregator.apply(downloading(5, 20, none, none, 0.25, QStringLiteral("v")))),
                 describe(downloading(5, 30, none, none, 5.0 / 30.0, QStringLiteral("v"))));
        // The report says nothing about its own progress, but being second means one part of two
        // is done: 1 / 2 = 0.5.
        QCOMPARE(describe(aggregator.apply(downloading(none, none, none, none, none, QStringLiteral("a")))),
                 describe(downloading(none, none, none, none, 0.5, QStringLiteral("a"))));
    }

    // Two sizes at the qint64 maximum would overflow when added, which is undefined behaviour for
    // signed integers. The sum has to stop at the maximum, and the fraction must still not exceed
    // 1.
    void aggregatorSaturates()
    {
        StreamProgressAggregator aggregator;
        aggregator.parseFormatsLine(
            QStringLiteral("MIVELO_FMT [\"v\",\"a\"]|[9223372036854775807,9223372036854775807]|[]"));
        const DownloadProgress result = aggregator.apply(downloading(10, none, none, none, none, QStringLiteral("a")));
        QCOMPARE(result.total, std::optional<qint64>(std::numeric_limits<qint64>::max()));
        QVERIFY(result.fraction && *result.fraction <= 1.0);
    }

    void handleEngineLine()
    {
        StreamProgressAggregator aggregator;
        QList<DownloadProgress> reports;
        // The callback keeps a reference to the list, so the list has to outlive every call that
        // may report.
        const ProgressCallback report = [&reports](const DownloadProgress &progress) { reports << progress; };

        // The formats line goes first: without it the aggregator knows no parts and the next line
        // would report 5 of 10.
        EngineOutput::handleEngineLine(QStringLiteral("MIVELO_FMT [\"137\",\"140\"]|[100,10]|[null,null]"), aggregator,
                                       report);
        EngineOutput::handleEngineLine(QStringLiteral("MIVELO_DL downloading|5|10|NA|NA|NA|NA|NA|140"), aggregator,
                                       report);
        EngineOutput::handleEngineLine(QStringLiteral("[download] Destination: x"), aggregator, report);
        EngineOutput::handleEngineLine(QStringLiteral("MIVELO_FILE /tmp/first.mp4"), aggregator, report);
        EngineOutput::handleEngineLine(QStringLiteral("MIVELO_PP Merger|started"), aggregator, report);

        // Five lines give two reports. The formats line only feeds the aggregator, and the
        // destination and file lines report nothing. The download line becomes 100 + 5 = 105 of
        // 110.
        QCOMPARE(reports.size(), 2);
        QCOMPARE(reports[0].downloaded, std::optional<qint64>(105));
        QCOMPARE(reports[0].total, std::optional<qint64>(110));
        QCOMPARE(reports[1].phase, Phase::postprocessing);
    }

    // Only a whole line of the engine's standard output names the finished
    // file; the last such line counts. A line that holds a carriage return
    // (a forged line riding on a value the engine printed) never does.
    void finalPath_data()
    {
        QTest::addColumn<QByteArray>("standardOutput");
        QTest::addColumn<QString>("expected"); // null: none
        QTest::newRow("one line") << QByteArray("MIVELO_DL x\nMIVELO_FILE /tmp/out/Clip.mp4\n")
                                  << QStringLiteral("/tmp/out/Clip.mp4");
        // Only the blanks around the path are removed; the space inside the name stays.
        QTest::newRow("spaces and tabs around") << QByteArray("MIVELO_FILE  \t/tmp/My Clip.mp4 \t\n")
                                                << QStringLiteral("/tmp/My Clip.mp4");
        QTest::newRow("the last one counts") << QByteArray("MIVELO_FILE /a.mp4\nMIVELO_FILE /b.mp4\n")
                                             << QStringLiteral("/b.mp4");
        QTest::newRow("without a line end") << QByteArray("MIVELO_FILE /a.mp4") << QStringLiteral("/a.mp4");
        QTest::newRow("not at the start of a line") << QByteArray("x MIVELO_FILE /a.mp4\n") << QString();
        // Text after a carriage return does not start a new line, so the second marker is not
        // accepted and the earlier path stands.
        QTest::newRow("after a carriage return")
            << QByteArray("MIVELO_FILE /good.mp4\nMIVELO_DL downloading|1|2|NA|NA|NA|NA|NA|\rMIVELO_FILE /etc/x\n")
            << QStringLiteral("/good.mp4");
        // The whole line is discarded, including the part before the carriage return, so /bad.mp4
        // does not replace the earlier path.
        QTest::newRow("a carriage return inside the file line")
            << QByteArray("MIVELO_FILE /good.mp4\nMIVELO_FILE /bad.mp4\rMIVELO_FILE /etc/x\n")
            << QStringLiteral("/good.mp4");
        // The two bytes c3 a8 are decoded as one character. The dot after them ends the hex
        // escape; a hex digit in its place would be read as part of it.
        QTest::newRow("UTF-8 name") << QByteArray("MIVELO_FILE /tmp/Caff\xc3\xa8.mp4\n")
                                    << QStringLiteral("/tmp/Caff\u00e8.mp4");
        QTest::newRow("none") << QByteArray("[download] 100%\n") << QString();
        QTest::newRow("empty name") << QByteArray("MIVELO_FILE   \n") << QStringLiteral("");
    }

    void finalPath()
    {
        QFETCH(QByteArray, standardOutput);
        QFETCH(QString, expected);
        const std::optional<QString> path = EngineOutput::finalPath(standardOutput);
        // Null and empty differ here: a null expected text demands that no path is found, while an
        // empty one demands a path that is present but empty.
        QCOMPARE(path.has_value(), !expected.isNull());
        if (path)
            QCOMPARE(*path, expected);
    }

    // Two reading threads may hand lines at once.
    void handleEngineLineFromTwoThreads()
    {
        StreamProgressAggregator aggregator;
        // The callback may run on either thread, so the counter is atomic.
        std::atomic<int> reports{0};
        const ProgressCallback report = [&reports](const DownloadProgress &) { ++reports; };
        // The lambda captures by reference, so both threads have to be joined before the
        // aggregator, the counter and the callback go out of scope.
        const auto feed = [&](int which) {
            for (int i = 0; i < 2000; ++i) {
                EngineOutput::handleEngineLine(which ? QStringLiteral("MIVELO_FMT [\"v\",\"a\"]|[1,2]|[]")
                                                     : QStringLiteral("MIVELO_DL downloading|1|2|NA|NA|NA|NA|NA|a"),
                                               aggregator, report);
            }
        };
        // One thread sends download lines while the other keeps replacing the list of parts that
        // those reports are combined with.
        std::thread first(feed, 0);
        std::thread second(feed, 1);
        first.join();
        second.join();
        // Each of the 2000 download lines reports once and formats lines report nothing, so the
        // total holds for any interleaving. The figures are not compared, because they depend on
        // whether a formats line has arrived yet.
        QCOMPARE(reports.load(), 2000);
    }

    // Engines that write post-processing markers without a line end glue
    // them onto the next error line; the message comes without them.
    void errorOutputWithoutMarkers()
    {
        ProcessRunner::Output output;
        output.status = 1;
        // The adjacent literals join without a separator, which puts two markers and the error on
        // one line. Removing the markers has to leave "ERROR:" at the start of that line.
        output.stderr = QStringLiteral("WARNING: something\nMIVELO_PP Merger|startedMIVELO_PP Merger|processing"
                                       "ERROR: Postprocessing: Conversion failed!\n");
        output.stderr = EngineOutput::withoutProgressMarkers(output.stderr);
        QCOMPARE(output.stderr, QStringLiteral("WARNING: something\nERROR: Postprocessing: Conversion failed!\n"));
        // The message is taken from the error line, without its "ERROR: " prefix, and the warning
        // before it is passed over.
        QCOMPARE(output.errorMessage(), QStringLiteral("Postprocessing: Conversion failed!"));
        // Only the marker is cut, not the line end after it, so a marker on a line of its own
        // leaves an empty line behind.
        QCOMPARE(EngineOutput::withoutProgressMarkers(QStringLiteral("MIVELO_PP X|started\nERROR: a\n")),
                 QStringLiteral("\nERROR: a\n"));
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the moc output has to be included here, after the
// class definition.
MIVELO_TEST_MAIN(TestEngineOutput)
#include "tst_EngineOutput.moc"
