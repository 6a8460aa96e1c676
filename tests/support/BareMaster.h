#pragma once

#include "analysis/CandidateRefinement.h"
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

// The text of an HLS master of the two variants of TestMedia::HlsVariants
// (their playlists relative to the master), without CODECS, after the
// "#EXT-X-MEDIA" lines `media`; `firstGroup` and `secondGroup` are the
// AUDIO groups the variants name (none when empty).
inline QByteArray twoVariantMaster(const QString &media, const QString &firstGroup, const QString &secondGroup)
{
    QString text = QStringLiteral("#EXTM3U\n#EXT-X-VERSION:3\n") + media;
    const QString groups[2] = {firstGroup, secondGroup};
    for (int i = 0; i < 2; ++i) {
        const HlsVariantFacts &variant = TestMedia::HlsVariants[i];
        text += QStringLiteral("#EXT-X-STREAM-INF:BANDWIDTH=%1,RESOLUTION=%2x%3")
                    .arg(i == 0 ? 500000 : 200000)
                    .arg(variant.width)
                    .arg(variant.height);
        if (!groups[i].isEmpty())
            text += QStringLiteral(",AUDIO=\"%1\"").arg(groups[i]);
        text += u'\n' + QLatin1String(variant.playlist) + u'\n';
    }
    return text.toUtf8();
}

// Two HLS masters whose audio groups do not go with every variant as a
// rendition apart. They name the variants' groups but declare no CODECS.
enum class SoundMaster {
    // The default sound, English, is inside the variants (its
    // "#EXT-X-MEDIA" has no URI), beside a German rendition with a playlist
    // of its own. The variants are those of TestMedia::hlsMasterDirectory()
    // (picture and sound of two channels) under "/muxed/", the German sound
    // is TestMedia::hlsAlternateSoundDirectory() (one channel) under
    // "/alt/", the master is "/muxed/default.m3u8".
    muxedDefault,
    // The first variant (a picture) names the audio group of the Italian
    // rendition that holds its sound; the second (a picture without any
    // sound) names no group. Served from
    // TestMedia::hlsSeparateAudioDirectory() under "/hls/", the master at
    // "/hls/mixed.m3u8".
    mixed,
};

// A master routed on a server: its address and its text.
struct RoutedMaster
{
    QUrl address;
    QByteArray text; // empty when the media could not be made
};

inline RoutedMaster routeSoundMaster(TestHttpServer &server, SoundMaster master)
{
    if (master == SoundMaster::muxedDefault) {
        const QString variants = TestMedia::hlsMasterDirectory();
        const QString german = TestMedia::hlsAlternateSoundDirectory();
        if (variants.isEmpty() || german.isEmpty())
            return {};
        const QByteArray text = twoVariantMaster(
            QStringLiteral("#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"English\",LANGUAGE=\"en\",DEFAULT=YES,"
                           "AUTOSELECT=YES\n"
                           "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"Deutsch\",LANGUAGE=\"de\",DEFAULT=NO,"
                           "AUTOSELECT=YES,URI=\"/alt/%1\"\n")
                .arg(QLatin1String(TestMedia::HlsMediaPlaylist)),
            QStringLiteral("aud"), QStringLiteral("aud"));
        server.routeDirectory(QStringLiteral("/muxed/"), variants);
        server.routeDirectory(QStringLiteral("/alt/"), german);
        server.route(QStringLiteral("/muxed/default.m3u8"), HttpResponse::bytes(text, "application/vnd.apple.mpegurl"));
        return {server.url(QStringLiteral("/muxed/default.m3u8")), text};
    }
    const QString folder = TestMedia::hlsSeparateAudioDirectory();
    if (folder.isEmpty())
        return {};
    const QByteArray text = twoVariantMaster(
        QStringLiteral("#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"Italiano\",LANGUAGE=\"it\",DEFAULT=YES,"
                       "AUTOSELECT=YES,URI=\"%1\"\n")
            .arg(QLatin1String(TestMedia::HlsSeparateAudioPlaylist)),
        QStringLiteral("aud"), QString());
    server.routeDirectory(QStringLiteral("/hls/"), folder);
    server.route(QStringLiteral("/hls/mixed.m3u8"), HttpResponse::bytes(text, "application/vnd.apple.mpegurl"));
    return {server.url(QStringLiteral("/hls/mixed.m3u8")), text};
}

// The candidate of a routed master found in a page's code, with the
// formats the analysis reads from its text.
inline MediaCandidate pageMasterCandidate(const RoutedMaster &master, const QUrl &page)
{
    MediaCandidate candidate;
    candidate.title = QStringLiteral("Diretta");
    candidate.kind = MediaKind::hls;
    candidate.origin = MediaOrigin::html;
    candidate.mediaURL = master.address;
    candidate.pageURL = page;
    candidate.formats = CandidateRefinement::masterFormats(QString::fromUtf8(master.text), master.address);
    return candidate;
}

} // namespace TestSupport
