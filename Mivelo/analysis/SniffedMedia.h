#pragma once

#include "model/MediaKind.h"

#include <QHashFunctions>
#include <QString>
#include <QUrl>

#include <optional>

// One media address that the page sniffer script (or the web profile's
// request watch) saw a page load. Kept by the deep scan and by the built-in
// browser; its identity is `url`.
struct SniffedMedia
{
    QUrl url;
    MediaKind kind = MediaKind::direct; // direct, hls or dash, never extractor
    // How it was seen: "fetch", "xhr", "src", "dom", "resource" (script) or
    // "request" (the profile's request watch); empty when not said.
    QString how;
    std::optional<QUrl> frameURL; // the frame that saw it
    std::optional<QString> title; // that frame's document title
    std::optional<QUrl> pageURL;  // the top page; the deep scan leaves it absent

    friend bool operator==(const SniffedMedia &, const SniffedMedia &) = default;
};

size_t qHash(const SniffedMedia &media, size_t seed = 0);
