#pragma once

#include "analysis/SniffedMedia.h"

#include <QString>

#include <optional>

// One downloadable format of a caught video: a whole master playlist at its
// best quality, one lower quality of it, its audio alone, a single stream or
// a direct file. Built by the caught-media model from a video's streams; the
// panel lists them in their order and hands the chosen one to the queue.
struct VideoFormat
{
    enum class Kind {
        best,    // a stream that counts its qualities, downloaded whole at its best
        quality, // the first master of the video limited to one lower height
        file,    // a direct media file
        stream,  // one stream on its own (a media playlist, a one-height manifest)
        audio,   // the audio alone, of a master or an audio-only stream
        pending, // a caught item whose details are not known (yet)
    };

    // The item's absolute address; "#<height>" appended for a quality and
    // "#audio" for the audio of a master. Unique within a video.
    QString id;
    Kind kind = Kind::pending;
    // What is downloaded: the stream or file; the master for quality and master audio.
    SniffedMedia item;
    // "height:<h>" for a quality, "audio" for the audio of a master, else none.
    std::optional<QString> formatID;
    std::optional<int> width;
    std::optional<int> height;
    std::optional<QString> codec;        // "H.264", "HEVC", ...
    std::optional<qint64> size;          // exact bytes; direct files only
    std::optional<qint64> estimatedSize; // bytes, from the average bandwidth and the duration
    std::optional<QString> container;    // "MP4", "HLS", "File", "video", ...
    bool recommended = false;            // the first best format of the video
    bool withoutSubtitles = false;       // a best format without the subtitles another master has

    friend bool operator==(const VideoFormat &, const VideoFormat &) = default;
};
