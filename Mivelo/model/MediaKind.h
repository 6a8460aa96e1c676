#pragma once

#include <QString>

#include <optional>

// How a media candidate is fetched.
enum class MediaKind {
    extractor, // a page that the download engine understands
    direct,    // the address of a media file
    hls,       // an HLS playlist
    dash,      // a DASH manifest
};

// The stored name of a case ("extractor", "direct", "hls", "dash").
QString mediaKindName(MediaKind kind);
// The case a stored name denotes, or nothing for an unknown name.
std::optional<MediaKind> mediaKindFromName(const QString &name);
