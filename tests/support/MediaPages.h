#pragma once

#include "support/TestHttpServer.h"
#include "support/WebPages.h"

#include <QString>

namespace TestSupport {

// Pages of players for the tests of the deep scan and the browser, with the
// real web engine.
namespace MediaPages {

// Players on the busy page, and the title length of the long page.
inline constexpr int busyPlayers = 100;
inline constexpr int longTitle = 10'000;

// Routes these pages on `server`:
//  /pictures/page.html?control=<ms>: only pictures, in every way a page
//    shows or loads them (video posters, a source and a video source that
//    are pictures, images, pictures fetched under streaming-like
//    addresses); <ms> milliseconds after the load, one playlist is fetched
//    as well (/pictures/control/master.m3u8), so that a test knows the
//    page was heard. A slow script at the top holds the parser for about a
//    second, so the engine reads the posters ahead (their players are not
//    in the document yet when they arrive); one more player, with its
//    poster, lives in a shadow tree, out of the document's own lists.
//  /busy/players.html: busyPlayers players started at once, each with its
//    own file (/busy/<n>.webm).
//  /busy/long.html: one player (/busy/long.webm) on a page whose title has
//    longTitle characters; open it with a long fragment to make its
//    address long as well.
inline void route(TestHttpServer &server)
{
    const QString playlist = QStringLiteral("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=640x360\n"
                                            "low/index.m3u8\n");
    server.route(QStringLiteral("/pictures/page.html"), HttpResponse::html(htmlPage(
        QStringLiteral("Solo immagini"), QStringLiteral(R"(
        <script src="/pictures/held.js"></script>
        <video id="main" poster="/pictures/poster.jpg" width="640" height="360" preload="none"></video>
        <video poster="/pictures/still?id=7" width="320" height="180" preload="none"></video>
        <video width="320" height="180" preload="none"><source src="/pictures/frame" type="image/png"></video>
        <video width="320" height="180" src="/pictures/cover.jpg"></video>
        <div id="shadowed"></div>
        <img src="/pictures/hls/cover.png" width="64" height="64">
        <img src="/pictures/videoplayback?id=7&amp;thumb=1" width="64" height="64">
        <script>
        document.getElementById('shadowed').attachShadow({ mode: 'open' }).innerHTML =
            '<video poster="/pictures/shadow?id=8" width="320" height="180" preload="none"></video>';
        fetch('/pictures/videoplayback/thumb.webp');
        var request = new XMLHttpRequest();
        request.open('GET', '/pictures/manifest/poster.jpg');
        request.send();
        var delay = Number(new URLSearchParams(location.search).get('control') || 0);
        setTimeout(function () { fetch('/pictures/control/master.m3u8'); }, delay);
        </script>)"))));
    const QByteArray picture("\x89PNG\r\n\x1a\n", 8);
    server.route(QStringLiteral("/pictures/held.js"),
                 HttpResponse::text(QStringLiteral("var held = 1;"), "text/javascript").dripping(1, std::chrono::milliseconds(80)));
    server.route(QStringLiteral("/pictures/shadow"), HttpResponse::bytes(picture, "image/jpeg"));
    server.route(QStringLiteral("/pictures/poster.jpg"), HttpResponse::bytes(picture, "image/jpeg"));
    server.route(QStringLiteral("/pictures/still"), HttpResponse::bytes(picture, "image/jpeg"));
    server.route(QStringLiteral("/pictures/frame"), HttpResponse::bytes(picture, "image/png"));
    server.route(QStringLiteral("/pictures/cover.jpg"), HttpResponse::bytes(picture, "image/jpeg"));
    server.route(QStringLiteral("/pictures/hls/cover.png"), HttpResponse::bytes(picture, "image/png"));
    server.route(QStringLiteral("/pictures/videoplayback"), HttpResponse::bytes(picture, "image/jpeg"));
    server.route(QStringLiteral("/pictures/videoplayback/thumb.webp"), HttpResponse::bytes(picture, "image/webp"));
    server.route(QStringLiteral("/pictures/manifest/poster.jpg"), HttpResponse::bytes(picture, "image/jpeg"));
    server.route(QStringLiteral("/pictures/control/master.m3u8"),
                 HttpResponse::text(playlist, "application/vnd.apple.mpegurl"));

    server.route(QStringLiteral("/busy/players.html"), HttpResponse::html(htmlPage(
        QStringLiteral("Cento lettori"), QStringLiteral(R"(<script>
        for (var i = 0; i < %1; i++) {
            var video = document.createElement('video');
            video.preload = 'none';
            video.src = '/busy/' + i + '.webm';
            document.body.appendChild(video);
        }
        </script>)").arg(busyPlayers))));
    server.route(QStringLiteral("/busy/long.html"), HttpResponse::html(htmlPage(
        QString(longTitle, QLatin1Char('T')),
        QStringLiteral(R"(<video preload="none" src="/busy/long.webm"></video>)"))));
}

} // namespace MediaPages
} // namespace TestSupport
