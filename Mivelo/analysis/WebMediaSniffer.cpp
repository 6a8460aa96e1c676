/*
 * Loads an address in a muted, unseen web page and gathers the media addresses it uses. Reports
 * arrive on two paths, the injected script's messages through WeakHandler and the network requests
 * through the interceptor, each behind its own gate; both end in handleMessage(), which sorts,
 * filters and collects them. sniff() drives the run: set up, load, start the players, wait until
 * the finds settle, scan once more, flush both gates, copy the result, tear down. The object may
 * be destroyed while sniff() is suspended, so members are touched only after a QPointer check.
 */
#include "analysis/WebMediaSniffer.h"

#include "analysis/HTMLMediaScanner.h"
#include "analysis/MediaRequestInterceptor.h"
#include "analysis/PageSnifferScript.h"
#include "analysis/WeakHandler.h"
#include "analysis/WebProfile.h"
#include "base/AsyncTask.h"
#include "base/Errors.h"
#include "base/WebAddress.h"
#include "platform/WebPage.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QVariantMap>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

#include <memory>

namespace {

// Counts pages until their destruction, not until tearDown(): a page waiting for its deferred
// deletion is still included.
int liveViews = 0;

WebMediaSniffer::Timing &sharedTiming()
{
    static WebMediaSniffer::Timing timing;
    return timing;
}

constexpr std::chrono::milliseconds evaluationPoll{10};

const QString handlerName = QStringLiteral("mivelo");

// A text of the message that parses as an address.
std::optional<QUrl> addressIn(const QJsonObject &body, const QString &key)
{
    const QJsonValue value = body.value(key);
    if (!value.isString())
        return std::nullopt;
    const QUrl url(value.toString(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    return url;
}

// Looks for telltale pieces anywhere in the address, query included, and the first match wins:
// "/dash/live.m3u8" is HLS, because "m3u8" is tested before "/dash".
std::optional<MediaKind> kindFromHints(const QUrl &url)
{
    const QString text = url.toString(QUrl::FullyEncoded).toLower();
    if (text.contains(QLatin1String("m3u8")) || text.contains(QLatin1String("/hls")))
        return MediaKind::hls;
    if (text.contains(QLatin1String(".mpd")) || text.contains(QLatin1String("/dash")))
        return MediaKind::dash;
    if (text.contains(QLatin1String("videoplayback")))
        return MediaKind::direct;
    return std::nullopt;
}

// Expects lower-case text, which mediaKind() provides. "application/vnd.apple.mpegurl" gives HLS,
// "application/dash+xml" gives DASH, and a type with neither piece, such as "video/mp4", counts as
// a plain file.
MediaKind kindFromType(const QString &mime)
{
    if (mime.contains(QLatin1String("mpegurl")))
        return MediaKind::hls;
    if (mime.contains(QLatin1String("dash")))
        return MediaKind::dash;
    return MediaKind::direct;
}

// The page's own title, not the address the engine shows for a page without one.
std::optional<QString> pageTitle(const QWebEnginePage &page)
{
    const QString title = page.title();
    if (title.isEmpty() || title == page.url().toString() || title == page.url().toDisplayString()
        || title == page.requestedUrl().toString())
        return std::nullopt;
    return title;
}

} // namespace

WebMediaSniffer::Timing WebMediaSniffer::defaultTiming()
{
    return sharedTiming();
}

void WebMediaSniffer::setDefaultTiming(Timing timing)
{
    sharedTiming() = timing;
}

int WebMediaSniffer::liveWebViews()
{
    return liveViews;
}

// The timing is copied here, so a later setDefaultTiming() affects only sniffers created after it.
WebMediaSniffer::WebMediaSniffer(QObject *parent)
    : QObject(parent), m_timing(sharedTiming()),
      m_requestGate([this](const QJsonValue &message) { handleMessage(message); })
{
}

WebMediaSniffer::~WebMediaSniffer()
{
    tearDown();
}

// The clock is also kept, because the script's handler does not exist until sniff() creates it;
// the request gate lives as long as this object and takes the clock at once.
void WebMediaSniffer::setMessageClock(PageMessageGate::Clock clock)
{
    m_messageClock = clock;
    m_requestGate.setClock(std::move(clock));
}

// The handler's gate goes away with the page, so tearDown() saves its count first. It also clears
// m_handler, which keeps that count from being added twice. The request gate survives and needs no
// saving.
qint64 WebMediaSniffer::droppedMessages() const
{
    return m_droppedBeforeTeardown + (m_handler ? m_handler->gate().dropped() : 0) + m_requestGate.dropped();
}

qint64 WebMediaSniffer::delayedMessages() const
{
    return m_delayedBeforeTeardown + (m_handler ? m_handler->gate().delayed() : 0) + m_requestGate.delayed();
}

// --- Messages ----------------------------------------------------------------------

bool WebMediaSniffer::isDRMMessage(const QJsonValue &body)
{
    return body.isObject() && body.toObject().value(QLatin1String("type")) == QJsonValue(QStringLiteral("drm"));
}

bool WebMediaSniffer::isTextTrackMessage(const QJsonValue &body)
{
    return body.isObject() && body.toObject().value(QLatin1String("type")) == QJsonValue(QStringLiteral("track"));
}

std::optional<QUrl> WebMediaSniffer::textTrackIn(const QJsonValue &body)
{
    if (!isTextTrackMessage(body))
        return std::nullopt;
    return addressIn(body.toObject(), QStringLiteral("url"));
}

// Exclusions come first, then the address's own classification, and only then the report's claims.
// A scheme other than http or https, such as "blob:", gives nothing, since there is no web address
// to fetch.
std::optional<MediaKind> WebMediaSniffer::mediaKind(const QUrl &url, const QJsonValue &body)
{
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    const QJsonObject message = body.toObject();
    if (HTMLMediaScanner::fileHost(url))
        return std::nullopt;
    if (const auto page = addressIn(message, QStringLiteral("page")); page && HTMLMediaScanner::fileHost(*page))
        return std::nullopt;
    const QJsonValue mimeValue = message.value(QLatin1String("mime"));
    const QString mime = mimeValue.isString() ? mimeValue.toString().toLower() : QString();
    // A poster or any other picture is never the video: the stated type
    // decides, else the address's extension.
    if (mime.isEmpty() ? HTMLMediaScanner::isImage(url) : HTMLMediaScanner::isImageType(mime))
        return std::nullopt;
    // Nor is a player's subtitle file, whatever loads it.
    if (mime.isEmpty() ? HTMLMediaScanner::isTextTrack(url) : HTMLMediaScanner::isTextTrackType(mime))
        return std::nullopt;
    if (const auto kind = HTMLMediaScanner::classify(url))
        return kind;
    const QJsonValue sureValue = message.value(QLatin1String("sure"));
    const bool sure = sureValue.isBool() && sureValue.toBool();
    // A report that is not sure needs a hint in the address; its stated type does not set the
    // kind. With "sure" true, type "application/dash+xml" gives DASH for an address that says
    // nothing; without a type as well, the same address becomes a plain file.
    if (!sure)
        return kindFromHints(url);
    if (!mime.isEmpty())
        return kindFromType(mime);
    return kindFromHints(url).value_or(MediaKind::direct);
}

// Only the address and its kind are required. A missing or non-text "how" becomes empty, while an
// unusable page or title just stays absent.
std::optional<SniffedMedia> WebMediaSniffer::mediaIn(const QJsonValue &body)
{
    const QJsonObject message = body.toObject();
    if (!message.value(QLatin1String("url")).isString())
        return std::nullopt;
    const auto url = addressIn(message, QStringLiteral("url"));
    if (!url)
        return std::nullopt;
    const auto kind = mediaKind(*url, body);
    if (!kind)
        return std::nullopt;
    SniffedMedia media;
    media.url = *url;
    media.kind = *kind;
    const QJsonValue how = message.value(QLatin1String("how"));
    media.how = how.isString() ? how.toString() : QString();
    media.frameURL = addressIn(message, QStringLiteral("page"));
    const QJsonValue title = message.value(QLatin1String("title"));
    if (title.isString())
        media.title = title.toString();
    return media;
}

void WebMediaSniffer::didReceiveScriptMessage(const QString &name, const QJsonValue &body)
{
    if (name == handlerName)
        handleMessage(body);
}

// DRM and subtitle reports are handled before the limits below, so they still take effect once
// maxSeen or maxMedia is reached.
void WebMediaSniffer::handleMessage(const QJsonValue &body)
{
    if (isDRMMessage(body)) {
        m_isProtected = true;
        return;
    }
    if (isTextTrackMessage(body)) {
        if (const std::optional<QUrl> track = textTrackIn(body))
            noteTextTrack(*track);
        return;
    }
    std::optional<SniffedMedia> media = mediaIn(body);
    if (!media || m_pictures.contains(media->url) || m_textTracks.contains(media->url))
        return;
    // A page that reports without end is not heard any further.
    if (m_seen.size() >= maxSeen || m_media.size() >= maxMedia)
        return;
    const QString text = body.toObject().value(QLatin1String("url")).toString();
    // The first accepted report of an address wins; a later one does not add a title or a frame.
    // Reports that mediaIn() turned down are not remembered, so an unsure report does not block a
    // later sure one for the same address.
    if (m_seen.contains(text))
        return;
    // Marked before the advertising check, so such an address counts towards maxSeen but not
    // towards maxMedia.
    m_seen.insert(text);
    if (HTMLMediaScanner::isAdOrTracker(media->url))
        return;
    // The scan keeps only a frame of the web.
    if (media->frameURL && !isWebAddress(*media->frameURL))
        media->frameURL.reset();
    m_media.append(*media);
}

// Works in both directions: a file already collected as media is taken out again, and the kept
// address makes handleMessage() refuse later reports of it.
void WebMediaSniffer::noteTextTrack(const QUrl &url)
{
    m_textTracks.add(url);
    m_media.removeIf([this](const SniffedMedia &media) { return m_textTracks.contains(media.url); });
}

// --- The scan ----------------------------------------------------------------------

QCoro::Task<void> WebMediaSniffer::nap(std::chrono::milliseconds duration, CancellationToken token)
{
    // A cancelled nap is no failure: the caller's loop condition decides.
    try {
        co_await Async::sleep(duration, token);
    } catch (const CancellationError &) {
    }
}

QCoro::Task<std::optional<QVariant>> WebMediaSniffer::evaluate(QString script)
{
    QPointer<QWebEnginePage> page = m_webView;
    if (!page)
        co_return std::nullopt;
    // Shared with the callback, because the engine may answer after this coroutine has given up at
    // the limit and its locals are gone.
    auto answer = std::make_shared<std::optional<QVariant>>();
    page->runJavaScript(script, QWebEngineScript::MainWorld, [answer](const QVariant &value) { *answer = value; });
    QElapsedTimer clock;
    clock.start();
    // Copied before the first suspension: the loop then uses only locals and stays valid if the
    // sniffer is destroyed meanwhile.
    const auto limit = m_timing.evaluationLimit;
    // Even a script without a result ends the wait, since an invalid QVariant still fills the
    // optional. Cancellation is not consulted here; the limit bounds the wait instead.
    while (!answer->has_value() && page && std::chrono::milliseconds(clock.elapsed()) < limit)
        co_await Async::sleep(evaluationPoll);
    co_return *answer;
}

void WebMediaSniffer::watchRequests(QWebEnginePage *page)
{
    // The page's own watch: requests of other pages of the profile (another
    // scan, a browser window on the same site) never reach it. Its pictures
    // are known before the script can report any of them.
    QPointer<WebMediaSniffer> self(this);
    auto *interceptor = new MediaRequestInterceptor(
        [self](const MediaRequestInterceptor::Request &request) {
            // The interceptor belongs to the page, which outlives tearDown() until its deferred
            // deletion. The cleared m_webView silences it in between.
            if (!self || !self->m_webView)
                return;
            // Shaped like a script message so that requests go through the same filters and
            // duplicate check. With the type left empty, pictures and subtitles are told by the
            // address alone.
            self->m_requestGate.post(QJsonObject{{QStringLiteral("type"), QStringLiteral("media")},
                                                 {QStringLiteral("url"), request.url.toString(QUrl::FullyEncoded)},
                                                 {QStringLiteral("how"), QStringLiteral("request")},
                                                 {QStringLiteral("page"), request.firstPartyUrl.toString(QUrl::FullyEncoded)},
                                                 {QStringLiteral("top"), true},
                                                 {QStringLiteral("sure"), request.sure},
                                                 {QStringLiteral("mime"), QString()}});
        },
        page);
    // Pictures go round the gate: a delayed entry could arrive after the script's report of the
    // same address, and handleMessage() does not remove a picture already collected.
    interceptor->setPictureListener([self](const QUrl &url) {
        if (self && self->m_webView)
            self->m_pictures.add(url);
    });
    page->setUrlRequestInterceptor(interceptor);
}

// What the page reported and still waits its turn is taken before the result.
void WebMediaSniffer::flushMessages()
{
    // The script's messages go first, because the first report of an address is the one that is
    // kept.
    if (m_handler)
        m_handler->gate().flush();
    m_requestGate.flush();
}

// One object serves one scan: m_media, m_seen and m_finishedLoading are not reset here.
// Cancellation raises no error; it ends the waiting loops early, and what was found until then is
// still returned.
QCoro::Task<WebMediaSniffer::Result> WebMediaSniffer::sniff(QUrl url, double timeoutSeconds, CancellationToken token)
{
    QPointer<WebMediaSniffer> self(this);

    QWebEngineProfile *profile = WebProfile::shared();
    // Its console goes to the log, never to the error stream.
    auto *page = new WebPage(profile);
    ++liveViews;
    connect(page, &QObject::destroyed, [] { --liveViews; });
    page->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    // Nobody sees or hears this page: players started here stay silent.
    page->setAudioMuted(true);
    page->scripts().insert(PageSnifferScript::script());
    // The page owns the channel and the channel owns the handler, so deleting the page removes all
    // three.
    m_channel = new QWebChannel(page);
    m_handler = new WeakHandler(handlerName, this, m_channel);
    if (m_messageClock)
        m_handler->gate().setClock(m_messageClock);
    m_channel->registerObject(handlerName, m_handler);
    page->setWebChannel(m_channel, QWebEngineScript::MainWorld);
    // The success flag is ignored, so a failed load ends the wait as well.
    connect(page, &QWebEnginePage::loadFinished, this, [this] { m_finishedLoading = true; });
    m_webView = page;
    watchRequests(page);

    // Started last: script, channel and request watch must be in place, or the page's first
    // requests and reports would be missed.
    page->load(url);

    // The load.
    QElapsedTimer clock;
    clock.start();
    // 2.5 seconds become 2500 ms; a negative timeout counts as zero and skips the wait.
    const auto loadLimit = std::chrono::milliseconds(qint64(qMax(0.0, timeoutSeconds) * 1000.0));
    while (self && !m_finishedLoading && std::chrono::milliseconds(clock.elapsed()) < loadLimit && !token.isCancelled())
        co_await nap(m_timing.loadPoll, token);
    if (!self)
        co_return Result{};

    // The players, started even when the load failed or was given up.
    co_await evaluate(PageSnifferScript::pokeCall());
    if (!self)
        co_return Result{};

    // Collecting: stops once the number of addresses is above zero and has
    // not changed since the previous look, after the settling time.
    clock.restart();
    qsizetype lastCount = -1;
    while (self && std::chrono::milliseconds(clock.elapsed()) < m_timing.collectLimit && !token.isCancelled()) {
        co_await nap(m_timing.collectPoll, token);
        if (!self)
            co_return Result{};
        const qsizetype count = m_media.size();
        // Counts of 0, 2, 3, 3 stop at the fourth look if the settling time has passed, otherwise
        // at the next unchanged one after it. While nothing is found, the loop runs to
        // collectLimit.
        if (count > 0 && count == lastCount && std::chrono::milliseconds(clock.elapsed()) > m_timing.settle)
            break;
        lastCount = count;
    }
    if (!self)
        co_return Result{};

    // The final scan.
    Result result;
    const std::optional<QVariant> scanned = co_await evaluate(PageSnifferScript::scanCall());
    if (!self)
        co_return Result{};
    if (scanned && scanned->typeId() == QMetaType::QVariantMap) {
        const QVariantMap values = scanned->toMap();
        const QVariant title = values.value(QStringLiteral("title"));
        if (title.typeId() == QMetaType::QString)
            result.title = title.toString();
        const QVariant thumbnail = values.value(QStringLiteral("thumbnail"));
        if (thumbnail.typeId() == QMetaType::QString) {
            const QUrl resolved = url.resolved(QUrl(thumbnail.toString()));
            if (resolved.isValid() && !resolved.isRelative())
                result.thumbnailURL = resolved;
        }
        // The top document's text tracks, however late they came and
        // whatever of their messages is still on its way.
        const QVariant tracks = values.value(QStringLiteral("tracks"));
        if (tracks.typeId() == QMetaType::QVariantList) {
            const QVariantList list = tracks.toList();
            // The list comes from the page, so its length is capped here too.
            for (qsizetype i = 0; i < list.size() && i < AddressSet::maxKept; ++i) {
                const QUrl track(list[i].toString(), QUrl::StrictMode);
                if (list[i].typeId() == QMetaType::QString && track.isValid() && !track.isRelative())
                    noteTextTrack(track);
            }
        }
    }
    if (!result.title && m_webView)
        result.title = pageTitle(*m_webView);
    // Flushed after the tracks are noted, so that waiting reports of those files are refused, and
    // before m_media is copied, so that the remaining finds reach the result.
    flushMessages();
    if (!self)
        co_return Result{};
    result.media = m_media;
    result.isProtected = m_isProtected;

    tearDown();
    co_return result;
}

// Runs at the end of sniff() and again from the destructor; the second pass finds the pointers
// cleared and has only the request gate to empty.
void WebMediaSniffer::tearDown()
{
    if (m_handler) {
        m_droppedBeforeTeardown += m_handler->gate().dropped();
        m_delayedBeforeTeardown += m_handler->gate().delayed();
        m_handler->gate().discardPending();
    }
    m_requestGate.discardPending();
    if (QWebEnginePage *page = m_webView) {
        // Cut before Stop, so that signals from the aborted load no longer reach this object. The
        // connection that lowers liveViews does not have this object as receiver and stays in
        // place.
        disconnect(page, nullptr, this, nullptr);
        page->triggerAction(QWebEnginePage::Stop);
        page->setUrlRequestInterceptor(nullptr);
        if (m_channel && m_handler)
            m_channel->deregisterObject(m_handler);
        page->setWebChannel(nullptr, QWebEngineScript::MainWorld);
        page->deleteLater();
    }
    m_webView = nullptr;
    m_channel = nullptr;
    m_handler = nullptr;
}
