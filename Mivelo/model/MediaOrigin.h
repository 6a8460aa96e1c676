#pragma once

#include "model/Enumeration.h"

#include <QString>

// Who found a media candidate.
enum class MediaOrigin {
    ytdlp,   // the download engine's analysis of the page
    html,    // the scan of the page's HTML code
    webview, // the invisible web view of the deep scan
    browser, // the built-in browser, while the user browsed
};

template<>
struct EnumerationNames<MediaOrigin> {
    static constexpr std::pair<MediaOrigin, const char *> cases[] = {
        {MediaOrigin::ytdlp, "ytdlp"},
        {MediaOrigin::html, "html"},
        {MediaOrigin::webview, "webview"},
        {MediaOrigin::browser, "browser"},
    };
};

// The text shown for an origin ("Sito riconosciuto", ...), translated.
QString label(MediaOrigin origin);
