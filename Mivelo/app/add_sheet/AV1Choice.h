#pragma once

#include <QString>

// The add sheet's answer to the question of converting a video that common
// players handle badly: filled in by the single-video options, read when
// the downloads start.
struct AV1Choice
{
    // The chosen format is in such a codec: the question is shown and counts.
    bool applies = false;
    // The codec's name in the question ("AV1", "VP9", ...).
    QString codec = QStringLiteral("AV1");
    // Convert to HEVC after the download.
    bool convert = true;
    // Store the answer as the "av1Conversion" setting.
    bool rememberConvert = false;
    // Keep the downloaded file beside the converted one.
    bool keepOriginal = true;
    // Store that answer as the "av1KeepOriginal" setting.
    bool rememberKeep = false;

    bool operator==(const AV1Choice &other) const = default;
};
