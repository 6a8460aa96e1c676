#pragma once

#include "base/Enumeration.h"

#include <QString>

// Who found a media candidate.
enum class MediaOrigin {
    ytdlp,   // the download engine's analysis of the page
    html,    // the scan of the page's HTML code
    webview, // the invisible web view of the deep scan
    browser, // the built-in browser, while the user browsed
};

template<>
struct EnumerationCases<MediaOrigin> {
    static constexpr const char *context = "MediaOrigin";
    static constexpr EnumerationCase<MediaOrigin> cases[] = {
        {MediaOrigin::ytdlp, "ytdlp", QT_TRANSLATE_NOOP("MediaOrigin", "Sito riconosciuto")},
        {MediaOrigin::html, "html", QT_TRANSLATE_NOOP("MediaOrigin", "Codice della pagina")},
        {MediaOrigin::webview, "webview", QT_TRANSLATE_NOOP("MediaOrigin", "Analisi approfondita")},
        {MediaOrigin::browser, "browser", QT_TRANSLATE_NOOP("MediaOrigin", "Browser")},
    };
};
