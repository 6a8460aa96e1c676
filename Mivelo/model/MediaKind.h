#pragma once

#include "base/Enumeration.h"

// How a media candidate is fetched.
enum class MediaKind {
    extractor, // a page that the download engine understands
    direct,    // the address of a media file
    hls,       // an HLS playlist
    dash,      // a DASH manifest
};

template<>
struct EnumerationCases<MediaKind> {
    static constexpr const char *context = "MediaKind";
    static constexpr EnumerationCase<MediaKind> cases[] = {
        {MediaKind::extractor, "extractor", QT_TRANSLATE_NOOP("MediaKind", "Pagina")},
        {MediaKind::direct, "direct", QT_TRANSLATE_NOOP("MediaKind", "File")},
        {MediaKind::hls, "hls", "HLS"},
        {MediaKind::dash, "dash", "DASH"},
    };
};
