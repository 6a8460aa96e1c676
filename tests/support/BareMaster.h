#pragma once

#include "support/Files.h"
#include "support/TestHttpServer.h"
#include "support/TestMedia.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

namespace TestSupport {

// An HLS master as many sites write it: the variants name the audio group
// whose rendition holds their sound, but declare no CODECS. Served under
// "/hls/" from TestMedia::hlsSeparateAudioDirectory() (picture-only
// variants "v0/index.m3u8" of 240 lines and "v1/index.m3u8" of 144, the
// Italian sound "v2/index.m3u8"), the master itself at "/hls/bare.m3u8";
// with `withoutSound`, its "#EXT-X-MEDIA" line is gone too (the variants
// then name a group the master does not list). Returns the master's text,
// empty when the folder's master is not as expected.
inline QByteArray routeBareMaster(TestHttpServer &server, bool withoutSound = false)
{
    const QString folder = TestMedia::hlsSeparateAudioDirectory();
    if (folder.isEmpty())
        return {};
    QString text = QString::fromUtf8(readFile(folder + u'/' + QLatin1String(TestMedia::HlsMasterPlaylist)));
    if (!text.contains(QStringLiteral("CODECS=")) || !text.contains(QStringLiteral("#EXT-X-MEDIA:TYPE=AUDIO")))
        return {};
    text.remove(QRegularExpression(QStringLiteral(",CODECS=\"[^\"]*\"")));
    if (withoutSound)
        text.remove(QRegularExpression(QStringLiteral("#EXT-X-MEDIA:[^\n]*\n")));
    const QByteArray bytes = text.toUtf8();
    server.routeDirectory(QStringLiteral("/hls/"), folder);
    server.route(QStringLiteral("/hls/bare.m3u8"), HttpResponse::bytes(bytes, "application/vnd.apple.mpegurl"));
    return bytes;
}

} // namespace TestSupport
