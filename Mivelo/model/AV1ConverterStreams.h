#pragma once

#include <QString>

#include <optional>

// Conversion of downloaded videos that common players cannot play to HEVC.
namespace AV1Converter {

// What the codec probe found in one media file; never stored.
struct Streams
{
    std::optional<QString> videoCodec;  // ffprobe's codec name of the video stream taken (av1, vp9, h264, hevc)
    std::optional<QString> pixelFormat; // such as yuv420p; 10-bit formats contain "10"
    std::optional<QString> audioCodec;  // ffprobe's codec name of the audio stream taken
    bool hasSubtitles = false;          // at least one subtitle stream
    std::optional<double> duration;     // the container's duration in seconds
    std::optional<int> width;
    std::optional<int> height;
    // The file's own index of the video stream taken, and of its first cover
    // picture (a JPEG or PNG picture stored as a video stream); a cover can
    // come before the video, so streams are mapped by these indexes.
    std::optional<int> videoIndex;
    std::optional<int> coverIndex;

    bool operator==(const Streams &other) const = default;
};

} // namespace AV1Converter
