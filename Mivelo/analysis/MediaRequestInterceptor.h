#pragma once

#include <QHash>
#include <QObject>
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>

#include <functional>
#include <optional>

// Watches the network requests of every page of the web profile, so that
// media requested by workers or by the engine's own media stack are caught
// even where the page sniffer script sees nothing. Requests that look like
// media by the script's own rules (a media request of a player, or an address
// with a media extension or a streaming hint, never a segment) go to the
// listeners, on the main thread. Requests are never changed or blocked.
class MediaRequestInterceptor : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT

public:
    // One request that looks like media.
    struct Request
    {
        QUrl url;
        // The top-level page the request was made for (for a worker, its
        // origin), by which listeners tell their own page's requests.
        QUrl firstPartyUrl;
        // A player asked for it (a media request), not only its address.
        bool sure = false;

        friend bool operator==(const Request &, const Request &) = default;
    };
    using Listener = std::function<void(const Request &request)>;

    explicit MediaRequestInterceptor(QObject *parent = nullptr);
    ~MediaRequestInterceptor() override;

    void interceptRequest(QWebEngineUrlRequestInfo &info) override;

    // Listeners run on the main thread, in no particular order. Returns the
    // listener's key for removeListener().
    quint64 addListener(Listener listener);
    void removeListener(quint64 key);
    int listenerCount() const { return int(m_listeners.size()); }

    // The request as listeners see it, or nothing when it does not look like
    // media: http or https only; without `isMediaRequest` the address must
    // have a media extension or a streaming hint; segments of streams (.ts,
    // .m4s, init.mp4, seg-12, ...) never count unless the path is a manifest.
    static std::optional<Request> mediaRequest(const QUrl &url, const QUrl &firstPartyUrl, bool isMediaRequest);

private:
    void dispatch(const Request &request);

    QHash<quint64, Listener> m_listeners;
    quint64 m_nextKey = 1;
};
