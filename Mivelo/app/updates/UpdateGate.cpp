/*
 * Polls a status document and decides from it whether the running build may still be used. A
 * polling coroutine sends a request, hands the body to the static readers, then sleeps for a time
 * that depends on the outcome. Requests work on a copy of the configuration, so configure() must
 * come before start(). Cancellation tokens end the coroutines when polling restarts or the gate is
 * destroyed, and a guarded pointer tells a resumed coroutine whether the gate still exists.
 */
#include "app/updates/UpdateGate.h"

#include "base/AsyncTask.h"
#include "base/Errors.h"
#include "base/JsonTree.h"
#include "base/NetworkAccess.h"
#include "model/NetworkSettings.h"
#include "platform/SystemWake.h"
#include "platform/UserDefaults.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrlQuery>

#include <algorithm>
#include <memory>

namespace {

// Reads one release object, used both for "latest" and for the elements of "releases". A missing
// key or a wrong type yields nothing, which makes parse() refuse the whole document.
std::optional<UpdateGate::Release> entryFrom(const JsonTree::Value &value)
{
    if (!value.isObject())
        return std::nullopt;
    const JsonTree::Value version = value.member(QLatin1StringView("version"));
    const JsonTree::Value build = value.member(QLatin1StringView("build"));
    const JsonTree::Value critical = value.member(QLatin1StringView("critical"));
    const JsonTree::Value notes = value.member(QLatin1StringView("notes"));
    if (!version.isString() || !build.isNumber() || !critical.isBool() || !notes.isString())
        return std::nullopt;
    const std::optional<qint64> number = build.exactInteger();
    if (!number)
        return std::nullopt; // a fraction, or beyond 64 bits
    return UpdateGate::Release{version.toString(), *number, critical.toBool(), notes.toString()};
}

// Lets parse() tell a key that was left out, which is allowed, from one that is present with the
// wrong type, which is an error.
bool absentOrNull(const JsonTree::Value &value)
{
    return value.isUndefined() || value.isNull();
}

} // namespace

// Checks the size before parsing, then reads key by key and gives up at the first mismatch.
// Callers therefore never see a partly filled Status.
std::optional<UpdateGate::Status> UpdateGate::Status::parse(const QByteArray &body)
{
    if (body.size() > maximumDocumentBytes)
        return std::nullopt;
    const std::optional<JsonTree> tree = JsonTree::parse(body);
    if (!tree)
        return std::nullopt;
    const JsonTree::Value root = tree->root();
    if (!root.isObject())
        return std::nullopt;

    Status status;
    const JsonTree::Value latest = root.member(QLatin1StringView("latest"));
    if (!absentOrNull(latest)) {
        status.latest = entryFrom(latest);
        if (!status.latest)
            return std::nullopt;
    }
    const JsonTree::Value minimum = root.member(QLatin1StringView("minimumBuild"));
    if (!absentOrNull(minimum)) {
        if (!minimum.isNumber() || !minimum.exactInteger())
            return std::nullopt;
        status.minimumBuild = minimum.exactInteger();
    }
    const JsonTree::Value download = root.member(QLatin1StringView("download"));
    if (!absentOrNull(download)) {
        if (!download.isString())
            return std::nullopt;
        status.download = download.toString();
    }
    // Unlike the keys above, this one has no absent or null case: an empty array passes, a missing
    // key does not.
    const JsonTree::Value releases = root.member(QLatin1StringView("releases"));
    if (!releases.isArray())
        return std::nullopt;
    for (const JsonTree::Value element : releases) {
        std::optional<Release> release = entryFrom(element);
        if (!release)
            return std::nullopt;
        status.releases.append(std::move(*release));
    }
    return status;
}

UpdateGate::UpdateGate(QObject *parent)
    : QObject(parent)
{
}

// Cancelling both tokens tells the polling and any check() still under way to stop; their
// coroutines may outlive this object.
UpdateGate::~UpdateGate()
{
    m_pollingToken.cancel();
    m_checkToken.cancel();
}

UpdateGate &UpdateGate::shared()
{
    // Lives as long as the process.
    static UpdateGate *gate = new UpdateGate;
    return *gate;
}

void UpdateGate::setRequired(const std::optional<Required> &required)
{
    // Comparing by value keeps listeners from being notified again for an identical requirement.
    if (m_required == required)
        return;
    m_required = required;
    emit requiredChanged();
}

void UpdateGate::configure(Configuration configuration)
{
    m_configuration = std::move(configuration);
}

// The path "/app/feed.xml" becomes "/app/status", and "/feed.xml" or an empty path becomes
// "/status". Query and fragment of the feed address are dropped.
std::optional<QUrl> UpdateGate::statusURLForFeed(const QString &feedAddress)
{
    if (!feedAddress.startsWith(QLatin1String("https://")))
        return std::nullopt;
    QUrl feed(feedAddress, QUrl::StrictMode);
    if (!feed.isValid() || feed.host().isEmpty())
        return std::nullopt;
    QString path = feed.path();
    const qsizetype slash = path.lastIndexOf(u'/');
    path = slash < 0 ? QString() : path.left(slash);
    feed.setPath(path + QLatin1String("/status"));
    feed.setQuery(QString());
    feed.setFragment(QString());
    return feed;
}

// "+12" gives 12 and "-5" gives -5, while "", "+", "1.2" and a number beyond 64 bits give 0. A
// result below 1 makes request() send nothing.
qint64 UpdateGate::buildFromText(const QString &text)
{
    qsizetype start = 0;
    if (text.startsWith(u'+') || text.startsWith(u'-'))
        start = 1;
    if (text.size() == start)
        return 0;
    // Checked by hand because toLongLong() alone would also accept surrounding white space, such
    // as " 12".
    for (qsizetype i = start; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9')
            return 0;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? value : 0;
}

QUrl UpdateGate::requestURL(const QUrl &statusURL, qint64 build, const QString &language)
{
    QUrl url = statusURL;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("build"), QString::number(build));
    query.addQueryItem(QStringLiteral("lang"), language);
    url.setQuery(query);
    return url;
}

// With build 10, a latest build of 12 returns 12, while 10 or 9 returns nothing. An unreadable
// body is treated the same as no news.
std::optional<qint64> UpdateGate::latestBuildIfNewer(const QByteArray &body, qint64 build)
{
    const std::optional<Status> status = Status::parse(body);
    if (!status || !status->latest)
        return std::nullopt;
    if (build < status->latest->build)
        return status->latest->build;
    return std::nullopt;
}

// Needs both "minimumBuild" and "latest", since the result must name the version to install. The
// comparison is strict: with a minimum of 40, build 39 is shut out and build 40 is not.
std::optional<UpdateGate::Required> UpdateGate::requiredFrom(const QByteArray &body, qint64 build)
{
    const std::optional<Status> status = Status::parse(body);
    if (!status || !status->minimumBuild || !status->latest || !(build < *status->minimumBuild))
        return std::nullopt;
    Required required;
    required.latestVersion = status->latest->version;
    required.latestBuild = status->latest->build;
    required.minimumBuild = *status->minimumBuild;
    required.releases = status->releases;
    sortReleases(required.releases);
    if (status->download) {
        // Only an https address is offered: anything else counts as absent.
        const QUrl address(*status->download, QUrl::StrictMode);
        if (address.isValid() && address.scheme() == QLatin1String("https") && !address.host().isEmpty())
            required.download = address;
    }
    return required;
}

// A stable sort, so that entries with the same build stay in the order of the document.
void UpdateGate::sortReleases(QList<Release> &releases)
{
    std::stable_sort(releases.begin(), releases.end(),
                     [](const Release &a, const Release &b) { return a.build > b.build; });
}

void UpdateGate::start()
{
    if (m_polling || !m_configuration.statusURL)
        return;
    restart();
    // restart() may run many times, but the wake signal must be connected once; a second
    // connection would restart the polling twice per wake.
    if (!m_wakeWatched) {
        m_wakeWatched = true;
        connect(&SystemWake::shared(), &SystemWake::woke, this, &UpdateGate::restart);
    }
}

void UpdateGate::restart()
{
    if (!m_configuration.statusURL)
        return;
    // The running coroutine holds the old token and ends when it next looks at it. A fresh token
    // is needed because the cancelled one would stop the new run before its first request.
    m_pollingToken.cancel();
    m_pollingToken = CancellationToken();
    m_polling = true;
    Async::detach(run(m_pollingToken), "required-update polling");
}

// Loops until its token is cancelled or the gate is gone. Both are tested after the request,
// because members must not be touched once the object has been destroyed during a wait.
QCoro::Task<void> UpdateGate::run(CancellationToken token)
{
    QPointer<UpdateGate> self(this);
    int failures = 0;
    while (!token.isCancelled()) {
        const bool success = co_await request(token);
        if (!self || token.isCancelled())
            co_return;
        const Timings timings = m_configuration.timings;
        // The index is the number of failures before this one, capped at 2: the first failure
        // waits afterFailure[0], the second [1], the third and later ones [2]. A success resets
        // the count.
        const std::chrono::milliseconds wait =
            success ? timings.afterSuccess : timings.afterFailure[size_t(std::min(failures, 2))];
        failures = success ? 0 : failures + 1;
        emit waitStarted(wait.count());
        co_await Async::sleep(wait, token);
        if (!self)
            co_return;
    }
}

// Uses its own token, so a restart of the polling does not cancel a request made here.
QCoro::Task<bool> UpdateGate::check()
{
    return request(m_checkToken);
}

// The gate's own session is made on first need and has the gate as parent, which deletes it.
// Without a cookie jar no cookies are kept between requests.
NetworkAccess *UpdateGate::network()
{
    if (m_configuration.network)
        return m_configuration.network;
    if (!m_ownNetwork) {
        m_ownNetwork = new NetworkAccess(NetworkSettings::proxyRoutes(UserDefaults::standard()), this);
        m_ownNetwork->setCookieJar(nullptr);
        m_ownNetwork->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    }
    return m_ownNetwork;
}

// Sends one request and applies its answer. The return value speaks of the transport, not the
// content: an unreadable body with status 200 still counts as success.
QCoro::Task<bool> UpdateGate::request(CancellationToken token)
{
    QPointer<UpdateGate> self(this);
    const Configuration configuration = m_configuration;
    // Having nothing to ask counts as success, so run() takes the long wait instead of the retry
    // steps. checkFinished is not emitted on these early returns.
    if (configuration.build < 1 || !configuration.statusURL)
        co_return true;
    const QUrl address = requestURL(*configuration.statusURL, configuration.build, configuration.language);
    if (!address.isValid() || address.scheme() != QLatin1String("https"))
        co_return true;

    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setRawHeader("User-Agent", "Mivelo/" + QByteArray::number(configuration.build));
    request.setTransferTimeout(int(configuration.timings.requestTimeout.count()));
    // The document never leaves https, not even through a redirect.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);

    // The deleter runs on whichever way the coroutine ends, so an unfinished transfer is aborted;
    // deleteLater() leaves the deletion to the event loop.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(network()->get(request), [](QNetworkReply *r) {
        if (!r->isFinished())
            r->abort();
        r->deleteLater();
    });
    bool oversized = false;
    QNetworkReply *raw = reply.get();
    connect(raw, &QNetworkReply::downloadProgress, raw, [raw, &oversized](qint64 received, qint64 total) {
        // The announced total is tested too, so a body declared too large is stopped before it has
        // arrived. An unknown total is -1 and passes.
        if (received > maximumDocumentBytes || total > maximumDocumentBytes) {
            oversized = true;
            raw->abort();
        }
    });
    // Cancelling aborts the reply, which finishes it and so ends the wait below. The abort is
    // queued, so it runs from the event loop and not inside cancel(); the guard covers a reply
    // deleted meanwhile.
    CancellationToken::Registration cancel(token, [guard = QPointer<QNetworkReply>(raw)] {
        QMetaObject::invokeMethod(guard, [guard] { if (guard) guard->abort(); }, Qt::QueuedConnection);
    });
    co_await qCoro(raw).waitForFinished();
    cancel.reset();
    if (!self)
        co_return false;

    const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    bool success = false;
    // An abort for size leaves an error on the reply, hence the separate flag. It counts as
    // success, so the same large document is not fetched again at the short retry intervals.
    if (status == 200 && (raw->error() == QNetworkReply::NoError || oversized)) {
        success = true;
        // An oversized body is not a readable document: nothing changes.
        const QByteArray body = oversized ? QByteArray() : raw->readAll();
        if (!oversized && !token.isCancelled()) {
            if (latestBuildIfNewer(body, configuration.build) && configuration.checkInBackground)
                configuration.checkInBackground();
            // Once a requirement is set, later documents neither replace nor clear it.
            if (!m_required) {
                if (std::optional<Required> required = requiredFrom(body, configuration.build))
                    setRequired(required);
            }
        }
    }
    if (token.isCancelled())
        success = false;
    emit checkFinished(success);
    co_return success;
}
