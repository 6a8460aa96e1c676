/*
 * Turns the text the engine prints into progress reports, and finds in it the path of the finished
 * file. During a run, handleEngineLine() takes one line at a time: the formats line goes to the
 * aggregator, and a progress or post-processing line becomes a DownloadProgress that the
 * aggregator works on before the callback gets it. What must last from line to line lives in the
 * caller's aggregator, so one run needs one aggregator. finalPath() and withoutProgressMarkers()
 * work on a run's collected output instead.
 */
#include "download/EngineOutput.h"

#include "download/StreamProgressAggregator.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <charconv>
#include <cmath>

namespace EngineOutput {

namespace {

// A double that fits a signed 64-bit integer, truncated toward zero.
std::optional<qint64> toByteCount(std::optional<double> value)
{
    // 2^63 is exactly representable; every double below it fits.
    constexpr double limit = 9223372036854775808.0;
    // Infinity and NaN must go before the cast, which is undefined for them. The bounds differ
    // because -2^63 fits the type and 2^63 does not.
    if (!value || !std::isfinite(*value) || *value >= limit || *value < -limit)
        return std::nullopt;
    return qint64(std::trunc(*value));
}

} // namespace

std::optional<double> readNumber(QStringView text)
{
    // The upper bound keeps the copy inside the buffer. No terminator is needed, as from_chars
    // gets an explicit end.
    if (text.isEmpty() || text.size() > 64)
        return std::nullopt;
    char buffer[64] = {};
    qsizetype length = 0;
    for (QChar c : text) {
        // Narrowing would turn some other characters into digits: U+0131 would be cut to 0x31,
        // which is "1".
        if (c.unicode() > 0x7f)
            return std::nullopt;
        buffer[length++] = char(c.unicode());
    }
    const char *begin = buffer;
    const char *end = buffer + length;
    // A leading "+" reads as well ("+5"); from_chars alone refuses it.
    if (*begin == '+') {
        ++begin;
        // from_chars takes a minus itself, so without this check "+-5" would read as -5.
        if (begin == end || *begin == '-' || *begin == '+')
            return std::nullopt;
    }
    double value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value, std::chars_format::general);
    // The whole text must be a number: "12abc" stops at the "a" and gives nothing, as does an
    // overflow such as "1e999". "inf" and "nan" do pass, so callers check for finite values where
    // they need them.
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

std::optional<DownloadProgress> parseProgressLine(QStringView line)
{
    if (line.startsWith(progressMarker)) {
        const QList<QStringView> pieces = line.mid(progressMarker.size()).split(u'|');
        // Fields 0 to 7 are read below without a further check; only the format id at 8 may be
        // absent.
        if (pieces.size() < 8)
            return std::nullopt;
        const auto number = [&pieces](qsizetype i) { return readNumber(pieces.at(i)); };

        DownloadProgress progress;
        progress.phase = DownloadProgress::Phase::downloading;
        progress.downloaded = toByteCount(number(1));
        progress.total = toByteCount(number(2));
        if (!progress.total)
            progress.total = toByteCount(number(3));
        progress.speed = number(4);
        progress.eta = number(5);
        // 50 of 200 bytes gives 0.25. The cap matters when an estimated total is too low: 300 of
        // 200 gives 1.0.
        if (progress.downloaded && progress.total && *progress.total > 0) {
            progress.fraction = std::min(double(*progress.downloaded) / double(*progress.total), 1.0);
        } else {
            // Without a usable total the fragments stand in: index 3 of 12 gives 0.25.
            const std::optional<double> index = number(6);
            const std::optional<double> count = number(7);
            if (index && count && *count > 0 && std::isfinite(*count))
                progress.fraction = std::min(*index / *count, 1.0);
        }
        if (pieces.at(0) == u"finished")
            progress.fraction = 1.0;
        if (pieces.size() >= 9 && pieces.at(8) != u"NA")
            progress.formatID = pieces.at(8).toString();
        return progress.sanitized();
    }
    if (line.startsWith(postprocessMarker)) {
        const QList<QStringView> pieces = line.mid(postprocessMarker.size()).split(u'|', Qt::SkipEmptyParts);
        DownloadProgress progress;
        progress.phase = DownloadProgress::Phase::postprocessing;
        progress.detail = postprocessorLabel(pieces.isEmpty() ? QString() : pieces.first().toString());
        return progress;
    }
    return std::nullopt;
}

QString postprocessorLabel(const QString &name)
{
    const char *text = QT_TRANSLATE_NOOP("EngineOutput", "Elaborazione…");
    if (name == u"Merger")
        text = QT_TRANSLATE_NOOP("EngineOutput", "Unione audio e video…");
    else if (name == u"ExtractAudio")
        text = QT_TRANSLATE_NOOP("EngineOutput", "Estrazione audio…");
    else if (name == u"VideoRemuxer" || name == u"VideoConvertor")
        text = QT_TRANSLATE_NOOP("EngineOutput", "Conversione del contenitore…");
    else if (name == u"EmbedThumbnail")
        text = QT_TRANSLATE_NOOP("EngineOutput", "Inserimento copertina…");
    else if (name == u"FFmpegMetadata" || name == u"Metadata")
        text = QT_TRANSLATE_NOOP("EngineOutput", "Scrittura metadati…");
    else if (name == u"FFmpegEmbedSubtitle" || name == u"EmbedSubtitle")
        text = QT_TRANSLATE_NOOP("EngineOutput", "Inserimento sottotitoli…");
    else if (name == u"MoveFiles")
        text = QT_TRANSLATE_NOOP("EngineOutput", "Spostamento file…");
    // The context must equal the one in the QT_TRANSLATE_NOOP marks above, or the lookup finds no
    // translation.
    return QCoreApplication::translate("EngineOutput", text);
}

void handleEngineLine(const QString &line, StreamProgressAggregator &aggregator, const ProgressCallback &report)
{
    if (line.startsWith(formatsMarker)) {
        aggregator.parseFormatsLine(line);
        return;
    }
    if (const std::optional<DownloadProgress> progress = parseProgressLine(line)) {
        if (report)
            report(aggregator.apply(*progress).sanitized());
    }
}

std::optional<QString> finalPath(const QByteArray &standardOutput)
{
    const QByteArray marker = QByteArray(fileMarker.data(), fileMarker.size());
    qsizetype end = standardOutput.size();
    // From the last line back: the last file line counts.
    while (end > 0) {
        // For "a\nb\n" the first pass finds the feed at 3 and sees an empty line; the second, with
        // end at 3, finds the feed at 1 and sees "b".
        qsizetype begin = standardOutput.lastIndexOf('\n', end - 1);
        begin = begin < 0 ? 0 : begin + 1;
        const QByteArrayView line(standardOutput.constData() + begin, end - begin);
        // Moved before the checks so that continue goes on to the line above. After the first line
        // it is -1, which ends the loop.
        end = begin - 1;
        if (!line.startsWith(marker) || line.contains('\r'))
            continue;
        const auto isSpaceOrTab = [](char c) { return c == ' ' || c == '\t'; };
        qsizetype from = marker.size();
        qsizetype to = line.size();
        while (from < to && isSpaceOrTab(line.at(from)))
            ++from;
        // A marker followed only by blanks gives an empty path, not nullopt, so callers must check
        // for both.
        while (to > from && isSpaceOrTab(line.at(to - 1)))
            --to;
        return QString::fromUtf8(line.sliced(from, to - from));
    }
    return std::nullopt;
}

QString withoutProgressMarkers(const QString &errorOutput)
{
    // The name part excludes bars and line breaks, so a match stays within one marker: "MIVELO_PP
    // Merger|startedERROR: x" becomes "ERROR: x". The pattern repeats the text of
    // postprocessMarker, and the two must change together.
    static const QRegularExpression marker(
        QStringLiteral("MIVELO_PP [^|\\r\\n]*\\|(?:started|processing|finished)"));
    if (!errorOutput.contains(postprocessMarker))
        return errorOutput;
    QString text = errorOutput;
    text.remove(marker);
    return text;
}

} // namespace EngineOutput
