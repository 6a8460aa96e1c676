#pragma once

#include "analysis/HLSPlaylist.h"

#include <QHashFunctions>
#include <QString>
#include <QStringList>

#include <optional>

// What is known about one stream or media file that a page's player loaded:
// what the built-in browser shows beside a caught stream. The empty details
// have every optional field absent and both flags false.
struct StreamDetails
{
    std::optional<int> qualities;          // HLS: variants; DASH: distinct heights (2 or more)
    std::optional<int> width;              // pixels
    std::optional<int> height;             // pixels
    std::optional<qint64> bandwidth;       // bits per second
    std::optional<qint64> averageBandwidth; // bits per second
    std::optional<QString> videoCodec;     // "H.264", "HEVC", "VP9" or "AV1"
    bool audioOnly = false;
    bool isLive = false;
    std::optional<double> duration;        // seconds
    std::optional<qint64> size;            // bytes
    std::optional<QString> container;      // "MP4", "MOV", "WebM", "MKV", "Ogg", "FLV", "M4A", "MP3"
    std::optional<QStringList> subtitles;  // languages of an HLS master, absent when none

    // These details with their gaps filled from an HLS master's variant: size
    // in pixels, bandwidths and codec from the variant where the details have
    // none; audio only when the variant's codec list names no video codec.
    StreamDetails filled(const HLSPlaylist::Variant &variant) const;

    friend bool operator==(const StreamDetails &, const StreamDetails &) = default;
};

size_t qHash(const StreamDetails &details, size_t seed = 0);
