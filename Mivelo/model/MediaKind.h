#pragma once

#include "model/Enumeration.h"

#include <QString>

#include <optional>

// How a media candidate is fetched.
enum class MediaKind {
    extractor, // a page that the download engine understands
    direct,    // the address of a media file
    hls,       // an HLS playlist
    dash,      // a DASH manifest
};

template<>
struct EnumerationNames<MediaKind> {
    static constexpr std::pair<MediaKind, const char *> cases[] = {
        {MediaKind::extractor, "extractor"},
        {MediaKind::direct, "direct"},
        {MediaKind::hls, "hls"},
        {MediaKind::dash, "dash"},
    };
};

// The stored name of a case ("extractor", "direct", "hls", "dash").
QString mediaKindName(MediaKind kind);
// The case a stored name denotes, or nothing for an unknown name.
std::optional<MediaKind> mediaKindFromName(const QString &name);

// The text shown for a kind: "Pagina", "File" (translated), "HLS", "DASH".
QString label(MediaKind kind);
