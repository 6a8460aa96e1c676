#pragma once

#include "base/CancellationToken.h"
#include "model/MediaKind.h"

#include <QCoro/QCoroTask>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

// Fetches a page for the page stage of the analysis: one browser-like GET
// through ephemeralSession(). An address that is media by its extension, or
// whose answer has a media type, comes back as media; any other answer (an
// HTTP error page too) as the page's text, read up to sizeLimit bytes.
class PageFetch
{
public:
    // The result of a fetch.
    struct Page {
        enum class Kind { html, media };

        Kind kind = Kind::html;
        QString text;                        // html: the page text
        QUrl url;                            // html: the address after redirects; media: the media's address
        MediaKind mediaKind = MediaKind::direct; // media: direct, hls or dash

        static Page html(QString text, QUrl url) { return {Kind::html, std::move(text), std::move(url), MediaKind::direct}; }
        static Page media(QUrl url, MediaKind kind) { return {Kind::media, {}, std::move(url), kind}; }

        friend bool operator==(const Page &, const Page &) = default;
    };

    // Reading stops once the body holds this many bytes (decimal, not 8 MiB).
    static constexpr qsizetype sizeLimit = 8'000'000;
    // The body buffer's first reservation.
    static constexpr qsizetype initialCapacity = 524'288;
    // A fetch fails when no byte arrives for this long.
    static constexpr std::chrono::milliseconds defaultTimeout{20'000};

    // The time-out in use (defaultTimeout unless a test shortened it).
    static std::chrono::milliseconds timeout();
    static void setTimeout(std::chrono::milliseconds timeout);

    // The GET request of a page: time-out, redirects that never go from https
    // to http, and the headers "User-Agent" (desktop Safari), "Accept" and
    // "Accept-Language" (Italian first when prefersItalian).
    static QNetworkRequest pageRequest(const QUrl &url, bool prefersItalian);

    // The kind of media a response's media type (parameters allowed, any
    // case) announces: video, audio, HLS playlists and DASH manifests.
    static std::optional<MediaKind> mediaKindOfType(const QString &contentType);

    // The text of a page's bytes, read as a browser reads them: by its byte
    // order mark, else the charset its response declares, else the one its
    // own code declares in its first 1024 bytes (a meta tag), else as UTF-8
    // when the bytes are UTF-8, else as Windows-1252. ISO-8859-1 and ASCII
    // are read as Windows-1252, as browsers do; a charset this system cannot
    // decode counts as none. Invalid sequences become replacement characters.
    static QString decodePage(const QByteArray &body, const QString &contentType);

    // Fetches the page. Must be called on the main thread; resumes there.
    // Fails with NetworkError (no connection, time-out, TLS failure, broken
    // transfer, refused redirect, an address that is no http or https
    // address) or CancellationError; never because of the HTTP status or
    // the page's encoding (see decodePage()).
    static QCoro::Task<Page> fetchPage(QUrl url, bool prefersItalian,
                                       CancellationToken token = CancellationToken::none());
};
