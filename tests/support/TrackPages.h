#pragma once

#include "support/Files.h"
#include "support/TestHttpServer.h"
#include "support/TestMedia.h"
#include "support/WebPages.h"

#include <QString>

namespace TestSupport {

// Pages whose videos carry subtitles or sound in several languages, for the
// tests that analyse them with the real engine.
namespace TrackPages {

// Routes on `server`, beside the HLS ladder with separate sound that the
// test serves under /hls/ (from `hls`, TestMedia::hlsSeparateAudioDirectory())
// and the file /clip.mp4 it serves itself:
//  /track.html, "Sottotitoli": <video src=/clip.mp4> with an Italian
//    subtitle track (/it.vtt, one cue: "Ciao a tutti").
//  /lingue/master.m3u8: a master whose sound is apart in two languages,
//    Italian (the default, /hls/v2/index.m3u8) and English (the rendition
//    playlist /lingue/aude.m3u8), with two variants (240p, 144p).
//  /lingue.html, "Due lingue": a page that plays that master.
// False when the ladder's sound playlist is not as expected.
inline bool route(TestHttpServer &server, const QString &hls)
{
    server.route(QStringLiteral("/track.html"),
                 HttpResponse::html(htmlPage(QStringLiteral("Sottotitoli"),
                                             QStringLiteral("<video src=\"/clip.mp4\"><track kind=\"subtitles\" "
                                                            "srclang=\"it\" src=\"/it.vtt\"></video>"))));
    server.route(QStringLiteral("/it.vtt"),
                 HttpResponse::bytes("WEBVTT\n\n00:00:00.000 --> 00:00:01.500\nCiao a tutti\n", "text/vtt"));
    QByteArray english = readFile(hls + u'/' + QLatin1String(TestMedia::HlsSeparateAudioPlaylist));
    if (!english.contains("\nsegment0.ts"))
        return false;
    english.replace("\nsegment", "\n/hls/v2/segment");
    server.route(QStringLiteral("/lingue/aude.m3u8"), HttpResponse::bytes(english, "application/vnd.apple.mpegurl"));
    server.route(QStringLiteral("/lingue/master.m3u8"),
                 HttpResponse::bytes("#EXTM3U\n"
                                     "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"Italiano\",LANGUAGE=\"it\","
                                     "DEFAULT=YES,AUTOSELECT=YES,URI=\"/hls/v2/index.m3u8\"\n"
                                     "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"English\",LANGUAGE=\"en\","
                                     "DEFAULT=NO,AUTOSELECT=YES,URI=\"aude.m3u8\"\n"
                                     "#EXT-X-STREAM-INF:BANDWIDTH=510400,RESOLUTION=426x240,"
                                     "CODECS=\"avc1.42c015,mp4a.40.2\",AUDIO=\"aud\"\n/hls/v0/index.m3u8\n"
                                     "#EXT-X-STREAM-INF:BANDWIDTH=235400,RESOLUTION=256x144,"
                                     "CODECS=\"avc1.42c00c,mp4a.40.2\",AUDIO=\"aud\"\n/hls/v1/index.m3u8\n",
                                     "application/vnd.apple.mpegurl"));
    server.route(QStringLiteral("/lingue.html"),
                 HttpResponse::html(htmlPage(QStringLiteral("Due lingue"),
                                             QStringLiteral("<video><source src=\"/lingue/master.m3u8\" "
                                                            "type=\"application/x-mpegURL\"></video>"))));
    return true;
}

} // namespace TrackPages

} // namespace TestSupport
