#pragma once

#include "analysis/AddressPolicy.h"
#include "base/CancellationToken.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <chrono>
#include <optional>

// Small requests of page analysis, all through ephemeralSession(): a body
// read only up to a byte limit (playlists, manifests, icons), a request that
// stops as soon as the answer's head has arrived, and the probe that tells
// whether an address found in page code serves a web page rather than a
// file, and the probe that reads a file's first bytes to tell what it is.
//
// Every request goes only to http and https addresses that the given
// AddressPolicy permits; each redirect is checked the same way before it is
// followed (and never from https to http, and at most maxRedirects times).
// Every request ends within its deadline, whatever the server does. None of
// them fails: a failure of any kind, a refused address and a cancellation
// give nothing. Called and resumed on the main thread.
class HTTPProbe
{
public:
    HTTPProbe() = delete;

    // The head of an answer.
    struct Response
    {
        int status = 0;           // the HTTP status
        QUrl url;                 // where the answer came from, after redirects
        qint64 expectedLength = -1; // the declared body length; -1 when none
        QList<QNetworkReply::RawHeaderPair> headers;

        // The first value of a header, looked up without regard to case;
        // nothing when absent.
        std::optional<QByteArray> header(QByteArrayView name) const;
    };

    struct Body
    {
        QByteArray bytes;
        Response response;
    };

    static constexpr int maxRedirects = 10;
    // How long a capped download may take in all, unless the caller says.
    static constexpr std::chrono::milliseconds defaultDeadline{60'000};
    // The web-page probe: idle time-out and deadline alike.
    static constexpr std::chrono::milliseconds defaultWebPageProbeTimeout{8000};
    static std::chrono::milliseconds webPageProbeTimeout();
    static void setWebPageProbeTimeout(std::chrono::milliseconds timeout);

    // The body, when the answer declares no more than `limit` bytes and
    // sends no more than that (a body of exactly `limit` bytes is taken);
    // the HTTP status is not looked at. Nothing on any failure, when the
    // limit is passed (the transfer is stopped at once) and at the deadline.
    // `cookies` go where each belongs (sessionWithCookies()).
    static QCoro::Task<std::optional<Body>> fetchCapped(QNetworkRequest request, qint64 limit,
                                                        AddressPolicy policy = AddressPolicy::anyWebAddress(),
                                                        CancellationToken token = CancellationToken::none(),
                                                        std::chrono::milliseconds deadline = defaultDeadline,
                                                        QList<QNetworkCookie> cookies = {});

    // The answer's head; the transfer is stopped as soon as it has arrived
    // and the body is never read.
    static QCoro::Task<std::optional<Response>> fetchHeaders(QNetworkRequest request,
                                                             AddressPolicy policy = AddressPolicy::anyWebAddress(),
                                                             CancellationToken token = CancellationToken::none(),
                                                             std::chrono::milliseconds deadline = defaultDeadline);

    // The web-page probe: a GET of the first byte with the desktop-Safari
    // user agent and the referring page.
    static QNetworkRequest webPageProbeRequest(const QUrl &address, const QUrl &referrer);

    // Whether the address answers with an HTML or XHTML document (whatever
    // the status: an HTML error page counts). False on any failure and for
    // an address the policy refuses.
    static QCoro::Task<bool> isWebPage(QUrl address, QUrl referrer, AddressPolicy policy,
                                       CancellationToken token = CancellationToken::none());

    // What a file found on a page turns out to be by the answer's media type
    // and first bytes.
    enum class FileStart {
        other,     // anything else, also when the probe failed
        webPage,   // an HTML or XHTML document (an error page too)
        picture,   // a picture (a poster)
        textTrack, // a subtitle or caption file (see HTMLMediaScanner::isTextTrackData)
    };
    // The file probe reads at most this many bytes of the body.
    static constexpr qint64 fileStartLength = 1024;
    // The file probe: a GET of the first fileStartLength bytes with the
    // desktop-Safari user agent and the referring page, within the web-page
    // probe's time.
    static QNetworkRequest fileStartRequest(const QUrl &address, const QUrl &referrer);
    // What the address answers with, whatever the status; `other` on any
    // failure and for an address the policy refuses. The transfer stops
    // once the first bytes have arrived.
    static QCoro::Task<FileStart> fileStart(QUrl address, QUrl referrer, AddressPolicy policy,
                                            CancellationToken token = CancellationToken::none());
};
