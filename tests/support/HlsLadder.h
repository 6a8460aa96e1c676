#pragma once

#include "support/TestHttpServer.h"

#include <QByteArray>
#include <QString>

namespace TestSupport {

// A stream as a player finds it on a site: "/hls/master.m3u8", a master
// playlist of five variants (1080p at 6 Mbit/s, 720p, 480p, 360p, and audio
// alone), and under "/hls/" the media playlist of each variant (six segments
// of ten seconds, which are not served).
inline void routeHlsLadder(TestHttpServer &server)
{
    server.route("/hls/master.m3u8",
                 HttpResponse::bytes("#EXTM3U\n"
                                     "#EXT-X-STREAM-INF:BANDWIDTH=6000000,AVERAGE-BANDWIDTH=5000000,"
                                     "RESOLUTION=1920x1080,CODECS=\"avc1.640028,mp4a.40.2\"\nv1080.m3u8\n"
                                     "#EXT-X-STREAM-INF:BANDWIDTH=3000000,RESOLUTION=1280x720,"
                                     "CODECS=\"avc1.4d401f,mp4a.40.2\"\nv720.m3u8\n"
                                     "#EXT-X-STREAM-INF:BANDWIDTH=1500000,RESOLUTION=854x480,"
                                     "CODECS=\"avc1.4d401e,mp4a.40.2\"\nv480.m3u8\n"
                                     "#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=640x360,"
                                     "CODECS=\"avc1.42c01e,mp4a.40.2\"\nv360.m3u8\n"
                                     "#EXT-X-STREAM-INF:BANDWIDTH=128000,CODECS=\"mp4a.40.2\"\naudio.m3u8\n",
                                     "application/vnd.apple.mpegurl"));
    QByteArray media = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n";
    for (int i = 0; i < 6; ++i)
        media += "#EXTINF:10.0,\nparte" + QByteArray::number(i) + ".ts\n";
    media += "#EXT-X-ENDLIST\n";
    for (const char *variant : {"v1080", "v720", "v480", "v360", "audio"})
        server.route(QStringLiteral("/hls/%1.m3u8").arg(QLatin1String(variant)),
                     HttpResponse::bytes(media, "application/vnd.apple.mpegurl"));
}

} // namespace TestSupport
