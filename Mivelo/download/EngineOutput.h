#pragma once

#include "download/DownloadProgress.h"

#include <QByteArray>
#include <QString>

#include <optional>

class StreamProgressAggregator;

// Reading the download engine's output. The engine's argument list (see
// DownloadJob::ytdlpArguments) makes it write marker lines:
//   "MIVELO_DL "   progress of a download: status|bytes|total|estimated total|
//                  speed|eta|fragment index|fragment count|format id
//   "MIVELO_FMT "  once before the download: JSON arrays of the formats
//                  fetched separately, their sizes, their approximate sizes
//   "MIVELO_PP "   a post-processing step: name|status
//   "MIVELO_FILE " once, on standard output, the path of the finished file
//                  after it was moved
// Values the engine lacks arrive as "NA" or "None".
namespace EngineOutput {

inline constexpr QLatin1StringView progressMarker{"MIVELO_DL "};
inline constexpr QLatin1StringView formatsMarker{"MIVELO_FMT "};
inline constexpr QLatin1StringView postprocessMarker{"MIVELO_PP "};
inline constexpr QLatin1StringView fileMarker{"MIVELO_FILE "};

// Takes one output line of either stream: the formats line goes into the
// aggregator, a progress or post-processing line becomes a report through
// the aggregator. Every other line is ignored (the file line included: see
// finalPath()).
void handleEngineLine(const QString &line, StreamProgressAggregator &aggregator, const ProgressCallback &report);

// The path of the finished file that the engine's standard output names:
// the last whole line (from a line feed to the next) that begins with the
// file marker, without the blanks and tabs around the path. A line that
// holds a carriage return never counts: a value the engine echoes from a
// site could carry one followed by a forged marker. Nothing when no line
// names a file.
std::optional<QString> finalPath(const QByteArray &standardOutput);

// A report from a progress or post-processing line; nothing for any other line.
std::optional<DownloadProgress> parseProgressLine(QStringView line);

// The Italian status text of a post-processing step of the engine.
QString postprocessorLabel(const QString &name);

// A number as the engine writes it (integers, decimals, exponents, "inf");
// nothing for "NA", "None" or anything else.
std::optional<double> readNumber(QStringView text);

// The error output without the post-processing markers that engines before
// 2023.06 write without a line end, so that they glue onto the next line
// (an "ERROR:" line among them).
QString withoutProgressMarkers(const QString &errorOutput);

} // namespace EngineOutput
