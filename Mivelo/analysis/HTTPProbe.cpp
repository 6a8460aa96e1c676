#include "analysis/HTTPProbe.h"

#include "analysis/HTMLMediaScanner.h"

#include "analysis/EphemeralSession.h"
#include "analysis/NextReplyEvent.h"
#include "base/UserAgent.h"

#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

std::atomic<qint64> currentWebPageProbeTimeout{HTTPProbe::defaultWebPageProbeTimeout.count()};

// The most the network layer may hold for us before we read it.
constexpr qint64 largestReadBuffer = 1 << 20;
// A request for the head alone: the network layer still needs room for the
// short bodies of the redirects it follows.
constexpr qint64 headReadBuffer = 64 << 10;

bool isLessSafe(const QUrl &from, const QUrl &to)
{
    return from.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
           && to.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0;
}

bool isRedirect(const HTTPProbe::Response &response)
{
    static constexpr int redirects[] = {301, 302, 303, 305, 307, 308};
    return std::find(std::begin(redirects), std::end(redirects), response.status) != std::end(redirects)
           && response.header("Location");
}

HTTPProbe::Response responseOf(const QNetworkReply &reply, const QUrl &requested)
{
    HTTPProbe::Response response;
    response.status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    response.url = reply.url().isValid() ? reply.url() : requested;
    const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
    response.expectedLength = length.isValid() ? length.toLongLong() : -1;
    response.headers = reply.rawHeaderPairs();
    return response;
}

// Follows a redirect that the network layer holds for us when the policy
// permits its target, else ends the transfer.
QCoro::Task<void> decideRedirect(QPointer<QNetworkReply> reply, QUrl from, QUrl target, AddressPolicy policy)
{
    bool allowed = !isLessSafe(from, target);
    if (allowed) {
        QCoro::Task<bool> checking = policy.permits(target);
        allowed = co_await std::move(checking);
    }
    if (!reply || reply->isFinished())
        co_return;
    if (allowed)
        emit reply->redirectAllowed();
    else
        reply->abort();
}

// What one GET reads of the answer: the head alone; the body, when it is no
// longer than the limit; or the body's first bytes, up to the limit.
enum class ProbeReading { head, capped, start };

// One GET: the head, and as much of the body as `reading` says. The network
// layer follows redirects the policy permits; with `cookies` it follows
// none, and a redirect is the answer (without a body): the cookies of each
// hop are then those of its own address.
QCoro::Task<std::optional<HTTPProbe::Body>> exchange(QNetworkRequest request, qint64 limit, ProbeReading reading,
                                                     AddressPolicy policy, CancellationToken token,
                                                     std::chrono::milliseconds deadline,
                                                     QList<QNetworkCookie> cookies = {})
{
    const bool headOnly = reading == ProbeReading::head;
    const QUrl requested = request.url();
    QCoro::Task<bool> checking = policy.permits(requested);
    const bool permitted = co_await std::move(checking);
    if (!permitted || token.isCancelled() || limit < 0)
        co_return std::nullopt;

    const bool ownRedirects = !cookies.isEmpty();
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, ownRedirects
                                                                       ? QNetworkRequest::ManualRedirectPolicy
                                                                       : QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(HTTPProbe::maxRedirects);
    // A session of its own for the cookies, made before the reply and
    // gone after it.
    const std::unique_ptr<NetworkAccess> ownSession = cookies.isEmpty() ? nullptr : sessionWithCookies(cookies);
    NetworkAccess *const session = ownSession ? ownSession.get() : ephemeralSession();
    const NextReplyEvent::OwnedReply reply(session->get(request));
    reply->setReadBufferSize(headOnly ? headReadBuffer : std::min(limit + 1, largestReadBuffer));

    QPointer<QNetworkReply> guarded(reply.get());
    auto current = std::make_shared<QUrl>(requested);
    auto hops = std::make_shared<int>(0);
    QObject::connect(reply.get(), &QNetworkReply::redirected, reply.get(), [guarded, current, hops, policy](const QUrl &to) {
        if (++*hops > HTTPProbe::maxRedirects) {
            guarded->abort();
            return;
        }
        const QUrl from = *current;
        const QUrl target = from.resolved(to);
        *current = target;
        // Runs to its end on its own; it touches the reply only while it lives.
        QCoro::Task<void> deciding = decideRedirect(guarded, from, target, policy);
        Q_UNUSED(deciding);
    });
    const CancellationToken::Registration onCancel(token, [guarded] {
        QMetaObject::invokeMethod(guarded, [guarded] {
            if (guarded)
                guarded->abort();
        }, Qt::QueuedConnection);
    });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, reply.get(), [guarded] {
        if (guarded)
            guarded->abort();
    });
    timer.start(deadline);

    std::optional<HTTPProbe::Response> response;
    QByteArray body;
    for (;;) {
        if (reply->isFinished() && reply->error() != QNetworkReply::NoError
            && !NextReplyEvent::isHttpStatusError(*reply)) {
            co_return std::nullopt;
        }
        if (!response && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()
            && !NextReplyEvent::isFollowingRedirect(*reply)) {
            response = responseOf(*reply, requested);
            // Only a final answer counts: the network layer may end a broken
            // exchange on an interim status, or on a redirect it did not follow.
            if (response->status < 200 || isRedirect(*response)) {
                reply->abort();
                if (ownRedirects && isRedirect(*response))
                    co_return HTTPProbe::Body{{}, *response};
                co_return std::nullopt;
            }
            if (headOnly) {
                reply->abort();
                co_return HTTPProbe::Body{{}, *response};
            }
            if (reading == ProbeReading::capped && response->expectedLength > limit) {
                reply->abort();
                co_return std::nullopt;
            }
        }
        if (!response) {
            // The body of a redirect that is being followed: the network
            // layer finishes that answer only once it is read.
            while (reply->bytesAvailable() > 0)
                reply->read(reply->bytesAvailable());
        } else {
            const qint64 wanted = reading == ProbeReading::start ? limit : limit + 1;
            while (reply->bytesAvailable() > 0 && body.size() < wanted)
                body += reply->read(std::min<qint64>(reply->bytesAvailable(), wanted - body.size()));
            if (reading == ProbeReading::start && body.size() == limit) {
                reply->abort();
                if (token.isCancelled())
                    co_return std::nullopt;
                co_return HTTPProbe::Body{std::move(body), *response};
            }
            if (body.size() > limit) {
                reply->abort();
                co_return std::nullopt;
            }
        }
        if (reply->isFinished())
            break;
        NextReplyEvent event(reply.get());
        co_await event;
    }
    if (!response || token.isCancelled())
        co_return std::nullopt;
    co_return HTTPProbe::Body{std::move(body), *response};
}

// A capped download with cookies: each redirect is followed here, as the
// network layer would follow it (never from https to http, at most
// maxRedirects times, where the policy permits, within the one deadline), so
// that no hop carries the cookies of the one before: the network layer
// keeps a redirected request's cookies where the new address has none.
QCoro::Task<std::optional<HTTPProbe::Body>> followingRedirects(QNetworkRequest request, qint64 limit,
                                                               AddressPolicy policy, CancellationToken token,
                                                               std::chrono::milliseconds deadline,
                                                               QList<QNetworkCookie> cookies)
{
    const QDeadlineTimer until(deadline);
    QUrl current = request.url();
    for (int hop = 0; hop <= HTTPProbe::maxRedirects; ++hop) {
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(until.remainingTimeAsDuration());
        if (remaining.count() <= 0)
            co_return std::nullopt;
        request.setUrl(current);
        QCoro::Task<std::optional<HTTPProbe::Body>> exchanging =
            exchange(request, limit, ProbeReading::capped, policy, token, remaining, cookies);
        std::optional<HTTPProbe::Body> answer = co_await std::move(exchanging);
        if (!answer || !isRedirect(answer->response))
            co_return answer;
        const QUrl target = current.resolved(QUrl(QString::fromUtf8(*answer->response.header("Location"))));
        if (!target.isValid() || isLessSafe(current, target))
            co_return std::nullopt;
        current = target;
    }
    co_return std::nullopt;
}

} // namespace

std::optional<QByteArray> HTTPProbe::Response::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

std::chrono::milliseconds HTTPProbe::webPageProbeTimeout()
{
    return std::chrono::milliseconds(currentWebPageProbeTimeout.load());
}

void HTTPProbe::setWebPageProbeTimeout(std::chrono::milliseconds timeout)
{
    currentWebPageProbeTimeout.store(timeout.count());
}

QCoro::Task<std::optional<HTTPProbe::Body>> HTTPProbe::fetchCapped(QNetworkRequest request, qint64 limit,
                                                                   AddressPolicy policy, CancellationToken token,
                                                                   std::chrono::milliseconds deadline,
                                                                   QList<QNetworkCookie> cookies)
{
    if (!cookies.isEmpty())
        return followingRedirects(std::move(request), limit, policy, std::move(token), deadline, std::move(cookies));
    return exchange(std::move(request), limit, ProbeReading::capped, policy, std::move(token), deadline);
}

QCoro::Task<std::optional<HTTPProbe::Response>> HTTPProbe::fetchHeaders(QNetworkRequest request,
                                                                        AddressPolicy policy,
                                                                        CancellationToken token,
                                                                        std::chrono::milliseconds deadline)
{
    QCoro::Task<std::optional<Body>> exchanging =
        exchange(std::move(request), 0, ProbeReading::head, policy, std::move(token), deadline);
    const std::optional<Body> answer = co_await std::move(exchanging);
    if (!answer)
        co_return std::nullopt;
    co_return answer->response;
}

QNetworkRequest HTTPProbe::webPageProbeRequest(const QUrl &address, const QUrl &referrer)
{
    QNetworkRequest request(address);
    request.setTransferTimeout(int(webPageProbeTimeout().count()));
    request.setRawHeader("Range", "bytes=0-0");
    request.setRawHeader("User-Agent", safariUserAgent().toUtf8());
    request.setRawHeader("Referer", referrer.toString(QUrl::FullyEncoded).toUtf8());
    return request;
}

namespace {

// The media type a probe of the address answers with, lower case.
QCoro::Task<std::optional<QByteArray>> servedType(QUrl address, QUrl referrer, AddressPolicy policy,
                                                  CancellationToken token)
{
    QCoro::Task<std::optional<HTTPProbe::Response>> probing = HTTPProbe::fetchHeaders(
        HTTPProbe::webPageProbeRequest(address, referrer), policy, std::move(token), HTTPProbe::webPageProbeTimeout());
    const std::optional<HTTPProbe::Response> response = co_await std::move(probing);
    if (!response)
        co_return std::nullopt;
    const std::optional<QByteArray> type = response->header("Content-Type");
    if (!type)
        co_return std::nullopt;
    co_return type->trimmed().toLower();
}

bool isPageType(const QByteArray &type)
{
    return type.startsWith("text/html") || type.startsWith("application/xhtml");
}

} // namespace

QCoro::Task<bool> HTTPProbe::isWebPage(QUrl address, QUrl referrer, AddressPolicy policy, CancellationToken token)
{
    QCoro::Task<std::optional<QByteArray>> probing = servedType(address, referrer, policy, std::move(token));
    const std::optional<QByteArray> type = co_await std::move(probing);
    co_return type && isPageType(*type);
}

QNetworkRequest HTTPProbe::fileStartRequest(const QUrl &address, const QUrl &referrer)
{
    QNetworkRequest request = webPageProbeRequest(address, referrer);
    request.setRawHeader("Range", "bytes=0-" + QByteArray::number(fileStartLength - 1));
    return request;
}

QCoro::Task<HTTPProbe::FileStart> HTTPProbe::fileStart(QUrl address, QUrl referrer, AddressPolicy policy,
                                                       CancellationToken token)
{
    QCoro::Task<std::optional<Body>> fetching =
        exchange(fileStartRequest(address, referrer), fileStartLength, ProbeReading::start, policy, std::move(token),
                 webPageProbeTimeout());
    const std::optional<Body> answer = co_await std::move(fetching);
    if (!answer)
        co_return FileStart::other;
    const QByteArray type = answer->response.header("Content-Type").value_or(QByteArray()).trimmed().toLower();
    if (isPageType(type))
        co_return FileStart::webPage;
    if (HTMLMediaScanner::isImageType(QString::fromLatin1(type)))
        co_return FileStart::picture;
    if (HTMLMediaScanner::isTextTrackType(QString::fromLatin1(type))
        || HTMLMediaScanner::isTextTrackData(answer->bytes))
        co_return FileStart::textTrack;
    co_return FileStart::other;
}
