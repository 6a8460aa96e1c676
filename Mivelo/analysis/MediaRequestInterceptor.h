#pragma once

#include <QObject>
#include <QUrl>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>

#include <functional>
#include <optional>

// Watches the network requests of one page (installed with
// QWebEnginePage::setUrlRequestInterceptor: its frames and the workers they
// start), so that media requested by workers or by the engine's own media
// stack are caught even where the page sniffer script sees nothing. Requests
// of other pages of the profile (another scan, a browser tab on the same
// site) never reach it. Requests that look like media by the script's own
// rules (a media request of a player, or an address with a media extension or
// a streaming hint, never a segment nor a picture) go to the listener, on the
// main thread; the addresses the engine requests as pictures go to the
// picture listener, where one is set. Requests are never changed or blocked.
class MediaRequestInterceptor : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT

public:
    // One request that looks like media.
    struct Request
    {
        QUrl url;
        // The top-level page the request was made for.
        QUrl firstPartyUrl;
        // A player asked for it (a media request), not only its address.
        bool sure = false;

        friend bool operator==(const Request &, const Request &) = default;
    };
    using Listener = std::function<void(const Request &request)>;
    // An address the engine requested as a picture.
    using PictureListener = std::function<void(const QUrl &url)>;

    // A null listener hears no media (a page that wants only its pictures).
    explicit MediaRequestInterceptor(Listener listener, QObject *parent = nullptr);
    ~MediaRequestInterceptor() override;

    void setPictureListener(PictureListener listener) { m_pictureListener = std::move(listener); }

    void interceptRequest(QWebEngineUrlRequestInfo &info) override;

    // The request as the listener sees it, or nothing when it does not look
    // like media: http or https only; never a picture (an image or icon
    // request, or an address with a picture's extension); unless the
    // engine loads it for a player (a media request) the address must have a
    // media extension or a streaming hint; segments of streams (.ts, .m4s,
    // init.mp4, seg-12, ...) never count unless the path is a manifest.
    static std::optional<Request> mediaRequest(const QUrl &url, const QUrl &firstPartyUrl,
                                               QWebEngineUrlRequestInfo::ResourceType type);
    // Whether the engine loads a request of this type as a picture: an
    // image (a picture element, a player's poster, a background of a style
    // sheet) or a site icon.
    static bool isPictureRequest(QWebEngineUrlRequestInfo::ResourceType type);

    // Interceptors alive in the process (for leak checks).
    static int liveCount();

private:
    // Runs `call` on the interceptor's thread (the main thread).
    void onOwnThread(std::function<void()> call);

    Listener m_listener;
    PictureListener m_pictureListener;
};
