#pragma once

#include "analysis/AddressSet.h"
#include "analysis/PageMessageGate.h"
#include "analysis/RequestedPictures.h"
#include "analysis/ScriptMessageHandler.h"
#include "analysis/SniffedMedia.h"
#include "base/CancellationToken.h"
#include "model/MediaKind.h"

#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

class QWebChannel;
class QWebEnginePage;

// The deep scan of the page analysis: loads a page in a web page that is never
// shown, with the page sniffer script in every frame, lets the page's players
// start, records for a few seconds the media addresses the script (and the
// page's own request watch) report, and returns them with the page's
// title, a thumbnail address and whether the page asked for protected (DRM)
// playback. One instance serves one scan; it lives on the main thread.
//
//   WebMediaSniffer sniffer;
//   const WebMediaSniffer::Result result = co_await sniffer.sniff(url, 15.0, token);
//
// isDRMMessage(), textTrackIn() and mediaKind() classify the script's
// messages; the built-in browser uses them too, so that both read the
// messages alike.
//
// The addresses a page's text tracks (<track> elements) name are never its
// media, whatever they look like: the script tells them (a text-track
// message per address, and the final scan's "tracks"), and a report of such
// an address, before or after, is dropped. The engine's own request for a
// track tells no more than a player's request for a video does.
class WebMediaSniffer : public QObject, public ScriptMessageHandler
{
    Q_OBJECT

public:
    struct Result
    {
        std::optional<QString> title;    // the page's title (the final scan's, else the page's)
        std::optional<QUrl> thumbnailURL; // the page's preview picture, absolute
        QList<SniffedMedia> media;       // everything accepted, in arrival order
        bool isProtected = false;        // the page asked for protected playback

        friend bool operator==(const Result &, const Result &) = default;
    };

    // The waits of a scan. Tests shorten them.
    struct Timing
    {
        std::chrono::milliseconds loadPoll{250};     // how often the load is looked at
        std::chrono::milliseconds collectPoll{500};  // how often the number of addresses is looked at
        std::chrono::milliseconds settle{2500};      // an unchanged number ends collecting only after this
        std::chrono::milliseconds collectLimit{6000}; // collecting ends after this in any case
        // A page evaluation that has not answered by then (a page that keeps
        // its script thread busy) is given up.
        std::chrono::milliseconds evaluationLimit{5000};
    };
    static Timing defaultTiming();
    // The timing of sniffers made from now on.
    static void setDefaultTiming(Timing timing);

    // At most this many addresses are kept, and at most maxSeen address
    // texts remembered; a page that reports more is not heard any further.
    static constexpr int maxMedia = 200;
    static constexpr int maxSeen = 2000;

    explicit WebMediaSniffer(QObject *parent = nullptr);
    ~WebMediaSniffer() override;

    const Timing &timing() const { return m_timing; }
    void setTiming(Timing timing) { m_timing = timing; }
    // Tests: the clock the pace of the page's messages is measured on (a
    // stopped clock holds every message beyond the first burst until the
    // scan ends). Set before sniff().
    void setMessageClock(PageMessageGate::Clock clock);

    // Loads the page and collects what its players request. Waits at most
    // `timeoutSeconds` for the load, then at most collectLimit for the
    // addresses; never fails. A cancelled token shortens the waits, and the
    // result holds what was caught until then. Call once per instance.
    QCoro::Task<Result> sniff(QUrl url, double timeoutSeconds, CancellationToken token = CancellationToken::none());

    // Handles one message of the script (its body as the page sent it). A
    // report of an address the page's engine requested as a picture, or
    // that a text track of the page names, is dropped; a text-track message
    // also drops what was taken at its address before.
    void handleMessage(const QJsonValue &body);

    // Whether the body is a DRM message: an object whose "type" is "drm".
    static bool isDRMMessage(const QJsonValue &body);
    // Whether the body is a text-track message: an object whose "type" is
    // "track" (exact). It names the file of one of the page's text tracks.
    static bool isTextTrackMessage(const QJsonValue &body);
    // The address ("url", an absolute address) a text-track message names;
    // nothing for any other body.
    static std::optional<QUrl> textTrackIn(const QJsonValue &body);
    // The kind of the media address a media message reports, or nothing when
    // the message is to be dropped (not http or https, a file-hosting address
    // or frame, a picture by its stated type or, without one, by its
    // extension, or a kind that cannot be told).
    static std::optional<MediaKind> mediaKind(const QUrl &url, const QJsonValue &body);
    // The media a media message reports: its address ("url", an absolute
    // address), its kind (mediaKind), how it was seen ("how"), the frame that
    // saw it ("page", any absolute address) and that frame's "title"; nothing
    // when the message is to be dropped.
    static std::optional<SniffedMedia> mediaIn(const QJsonValue &body);

    void didReceiveScriptMessage(const QString &handlerName, const QJsonValue &body) override;

    // The state of the scan, for observers and tests.
    const QList<SniffedMedia> &media() const { return m_media; }
    bool isProtected() const { return m_isProtected; }
    bool finishedLoading() const { return m_finishedLoading; }
    bool hasWebView() const { return !m_webView.isNull(); }
    // Messages the page's gates refused (malformed, or too many waiting).
    qint64 droppedMessages() const;
    // Messages of the page that waited for their turn.
    qint64 delayedMessages() const;

    // Invisible pages made by sniffers that still exist (for leak checks).
    static int liveWebViews();

private:
    QCoro::Task<std::optional<QVariant>> evaluate(QString script);
    QCoro::Task<void> nap(std::chrono::milliseconds duration, CancellationToken token);
    void watchRequests(QWebEnginePage *page);
    void flushMessages();
    // The address is the file of a text track: what was taken at it goes.
    void noteTextTrack(const QUrl &url);
    void tearDown();

    Timing m_timing;
    QPointer<QWebEnginePage> m_webView;
    QPointer<QWebChannel> m_channel;
    QPointer<class WeakHandler> m_handler;
    QList<SniffedMedia> m_media;
    bool m_isProtected = false;
    QSet<QString> m_seen;
    RequestedPictures m_pictures;
    AddressSet m_textTracks;
    bool m_finishedLoading = false;
    // The page's requests that look like media, at the pace of the page's messages.
    PageMessageGate m_requestGate;
    PageMessageGate::Clock m_messageClock;
    qint64 m_droppedBeforeTeardown = 0;
    qint64 m_delayedBeforeTeardown = 0;
};
