#pragma once

#include <QByteArray>

namespace TestSupport {

// Short subtitle files of one cue ("Ciao a tutti"), in the formats players
// load beside their videos.
namespace SubtitleFiles {

inline const QByteArray webVtt("WEBVTT\n\n00:00:00.000 --> 00:00:01.500\nCiao a tutti\n");
inline const QByteArray subRip("1\r\n00:00:00,000 --> 00:00:01,500\r\nCiao a tutti\r\n");
inline const QByteArray ttml(
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- Sottotitoli -->\n"
    "<tt xmlns=\"http://www.w3.org/ns/ttml\" xml:lang=\"it\"><body><div>"
    "<p begin=\"00:00:00.000\" end=\"00:00:01.500\">Ciao a tutti</p></div></body></tt>\n");
// Advanced SubStation Alpha, which no rule reads by its first bytes.
inline const QByteArray ass("[Script Info]\nScriptType: v4.00+\n\n[Events]\n"
                            "Format: Layer, Start, End, Style, Text\n"
                            "Dialogue: 0,0:00:00.00,0:00:01.50,Default,Ciao a tutti\n");

} // namespace SubtitleFiles
} // namespace TestSupport
