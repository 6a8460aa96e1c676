#pragma once

#include "analysis/RequestedPictures.h"
#include "analysis/ScriptMessageHandler.h"
#include "analysis/SniffedMedia.h"
#include "browser/BrowserLibrary.h"
#include "browser/CaughtMedia.h"
#include "browser/PageDialogQueue.h"
#include "browser/PageDialogs.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSslCertificate>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class BrowserPage;
class LoginCapture;
class PageDialogBridge;
class QWebChannel;
class QWebEngineNewWindowRequest;
class QWebEngineProfile;
class WeakHandler;

// The model of one browser window: it owns the window's web page (a
// BrowserPage of the shared web profile), puts the browser's scripts into it,
// and keeps an observable copy of the page's state for the window's views
// (address, title, back and forward, loading and progress, whether a page is
// shown). It holds the window's address entry (what is typed, the
// suggestions from the library, the inline completion the field offers),
// navigates to what the user typed or searches for it, keeps the status
// bar's transient note, records visits and favourites in the browser
// library, answers the page's panels through the window's PageDialogs (its
// PageDialogQueue holds the alerts, confirms and prompts), opens
// links asked for in a new window in the same page, recovers from a crashed
// renderer, and fetches the site's icon after each page.
//
// One model per window; the window's view creates it, embeds page() and
// frees the model with the window (through dispose(), which lets a call of
// the page that is still under way, a file choice, return first).
// Everything that the page, its scripts or a timer keeps refers to the model
// weakly. Main thread only.
//
//   BrowserModel model;                 // the shared library and profile
//   model.setDialogs(&windowDialogs);
//   view->setPage(model.page());
//   model.go(QStringLiteral("example.com"));
class BrowserModel : public QObject, public ScriptMessageHandler
{
    Q_OBJECT
    Q_PROPERTY(QString addressText READ addressText WRITE setAddressText NOTIFY addressTextChanged)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY canGoBackChanged)
    Q_PROPERTY(bool canGoForward READ canGoForward NOTIFY canGoForwardChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(double estimatedProgress READ estimatedProgress NOTIFY estimatedProgressChanged)
    Q_PROPERTY(bool hasPage READ hasPage NOTIFY hasPageChanged)
    Q_PROPERTY(bool protectedPlayback READ protectedPlayback NOTIFY protectedPlaybackChanged)
    Q_PROPERTY(bool isSecure READ isSecure NOTIFY isSecureChanged)
    Q_PROPERTY(bool isEditingAddress READ isEditingAddress WRITE setEditingAddress NOTIFY isEditingAddressChanged)
    Q_PROPERTY(int addressFocusRequest READ addressFocusRequest NOTIFY addressFocusRequestChanged)
    Q_PROPERTY(QString typedAddress READ typedAddress WRITE setTypedAddress NOTIFY typedAddressChanged)
    Q_PROPERTY(int selectedSuggestion READ selectedSuggestionIndex NOTIFY selectedSuggestionChanged)
    Q_PROPERTY(QString hoveredLink READ hoveredLinkText NOTIFY hoveredLinkChanged)
    Q_PROPERTY(QString statusNote READ statusNoteText NOTIFY statusNoteChanged)
    Q_PROPERTY(bool statusNoteIsWarning READ statusNoteIsWarning NOTIFY statusNoteIsWarningChanged)
    Q_PROPERTY(QString loadRefusal READ loadRefusalText NOTIFY loadRefusalChanged)

public:
    // The waits of a window. Tests shorten them.
    struct Timing
    {
        // A navigation that has not committed by then is stopped.
        std::chrono::milliseconds navigationTimeout{60'000};
        // A renderer that ends again within crashWindow of the last reload is
        // reloaded only after a wait that doubles each time, from
        // firstCrashDelay up to maxCrashDelay.
        std::chrono::milliseconds crashWindow{10'000};
        std::chrono::milliseconds firstCrashDelay{1000};
        std::chrono::milliseconds maxCrashDelay{60'000};
        // Reading a site's certificate chain.
        std::chrono::milliseconds certificateTimeout{10'000};
        // Passkey reports closer to the last one heard are ignored.
        std::chrono::milliseconds passkeyReportInterval{1000};
    };
    static Timing defaultTiming();
    static void setDefaultTiming(Timing timing);

    // How long the status bar's notes stay, in seconds.
    static constexpr double noCertificateNoteSeconds = 4.0;
    static constexpr double pageSourceNoteSeconds = 2.5;
    static constexpr double passkeyNoteSeconds = 12.0;
    // At most this many suggestions are listed under the address field.
    static constexpr qsizetype maxSuggestions = 8;
    // The page accepts at most this many media addresses, of which at most
    // maxAddressFragments segment requests.
    static constexpr qsizetype maxMedia = CaughtMedia::maxMedia;
    static constexpr int maxAddressFragments = CaughtMedia::maxAddressFragments;
    // The search engine's address; the typed text goes into its query "q".
    static QUrl searchEndpoint();
    // Another search engine (tests point it at a local server).
    static void setSearchEndpoint(const QUrl &endpoint);

    // A window on the shared library and the shared web profile.
    explicit BrowserModel(QObject *parent = nullptr);
    BrowserModel(BrowserLibrary &library, QWebEngineProfile *profile, QObject *parent = nullptr);
    ~BrowserModel() override;
    // Frees the model of a closed panel: at once, or, while a call of its
    // page into it is still under way below (a file choice the user has
    // not answered yet), as soon as that call has returned.
    static void dispose(std::unique_ptr<BrowserModel> model);

    BrowserPage *page() const;
    BrowserLibrary &library() const { return m_library; }
    // The window's saved-login prompts and offers (on the shared store).
    LoginCapture *logins() const { return m_logins; }
    const Timing &timing() const { return m_timing; }
    void setTiming(Timing timing) { m_timing = timing; }

    // The window's panels; none: alerts go unanswered (confirm is false,
    // prompt none) and file choices are cancelled. When they change (the
    // panel closes) every dialog of the page ends (PageDialogQueue::setDialogs).
    void setDialogs(PageDialogs *dialogs);
    // Opens an address in a new browser window or tab (the application's
    // opener of browser windows).
    using BrowserOpener = std::function<void(const std::optional<QUrl> &address, bool asTab)>;
    void setBrowserOpener(BrowserOpener opener) { m_openBrowser = std::move(opener); }
    // Called with the page's address after each page that finished loading.
    void setOnPageChange(std::function<void(const QUrl &)> callback) { m_onPageChange = std::move(callback); }

    // --- Observable page state --------------------------------------------------

    QString addressText() const { return m_addressText; }
    void setAddressText(const QString &text);
    QString title() const { return m_title; }
    bool canGoBack() const { return m_canGoBack; }
    bool canGoForward() const { return m_canGoForward; }
    bool isLoading() const { return m_isLoading; }
    double estimatedProgress() const { return m_estimatedProgress; }
    bool hasPage() const { return m_hasPage; }
    bool protectedPlayback() const { return m_protectedPlayback; }
    std::optional<QUrl> currentURL() const { return m_currentURL; }
    // The address the load in progress is for, from the moment it starts
    // (a new panel's first page has no address of its own until its
    // document arrives); else the page's address.
    std::optional<QUrl> loadingURL() const;
    // The page shown came over https through the engine's own connection,
    // whose certificate the engine accepted: the padlock's verdict. An https
    // address whose load the engine refused for its certificate is not
    // secure, whatever the address says.
    bool isSecure() const { return m_isSecure; }
    // "https://host:port" for an https address (any case of the scheme),
    // none for any other: what the verdict compares.
    static std::optional<QString> httpsOrigin(const QUrl &url);
    // The address of the page in the web view now, none while it has none.
    std::optional<QUrl> pageAddress() const;
    std::optional<QUrl> pendingLoad() const { return m_pendingLoad; }
    std::optional<QString> hoveredLink() const { return m_hoveredLink; }
    QString hoveredLinkText() const { return m_hoveredLink.value_or(QString()); }

    // --- Address entry -------------------------------------------------------------

    bool isEditingAddress() const { return m_isEditingAddress; }
    void setEditingAddress(bool editing);
    int addressFocusRequest() const { return m_addressFocusRequest; }
    // Asks the address field to take the keyboard focus.
    void requestAddressFocus();
    QString typedAddress() const { return m_typedAddress; }
    void setTypedAddress(const QString &text);
    const QList<BrowserLibrary::Site> &suggestions() const { return m_suggestions; }
    std::optional<int> selectedSuggestion() const { return m_selectedSuggestion; }
    int selectedSuggestionIndex() const { return m_selectedSuggestion.value_or(-1); }
    // What the typed text completes to inline: the first suggestion that
    // completes it, or nothing.
    std::optional<QString> inlineCompletion() const;

    // Loads what was typed: an address with a scheme as it is, a text with a
    // dot and no space as an https address, anything else as a web search.
    void go(const QString &text);
    // The address go() loads for the text, or nothing when it loads nothing.
    static std::optional<QUrl> navigationAddress(const QString &text);
    // Goes to the selected suggestion, or to the text.
    void submitAddress(const QString &text);
    void updateSuggestions();
    // Moves the selection in the suggestions by a step (+1 down, -1 up).
    void moveSuggestionSelection(int step);
    // Ends editing and gives the keyboard focus back to the page.
    void endAddressEditing();
    // Closes the suggestion list (no suggestions, none selected); the
    // address being edited stays.
    void dismissSuggestions();
    // Puts the page's address back into the address field: the address
    // being loaded while a load has not committed yet, else the page's.
    void resetAddressText();
    void showStartPage();
    void toggleFavorite();
    // Whether the page shown is among the favourites.
    bool isFavorite() const;
    // On a secure page shows the site's certificates (certificateChainReady;
    // the chain is read for the panel only, and is empty when it could not
    // be read), else a note that the connection is not encrypted.
    void showCertificate();

    // The transient note of the status bar.
    std::optional<QString> statusNote() const { return m_statusNote; }
    QString statusNoteText() const { return m_statusNote.value_or(QString()); }
    bool statusNoteIsWarning() const { return m_statusNoteIsWarning; }
    // How long the note shown now stays (zero while none is).
    std::chrono::milliseconds statusNoteTimeLeft() const
    {
        return m_statusNoteTimer.isActive() ? m_statusNoteTimer.remainingTimeAsDuration() : std::chrono::milliseconds(0);
    }
    void setStatusNote(const QString &text, bool warning, double seconds);

    // Why the last page asked for was not loaded, when the proxy of the
    // settings is the cause: the reason a proxy Mivelo cannot go through
    // gives (NetworkAccess::Route::refusal), or that the proxy does not
    // answer. The status bar shows it until the next load starts; a panel
    // without a page keeps that page's address in its field meanwhile.
    std::optional<QString> loadRefusal() const { return m_loadRefusal; }
    QString loadRefusalText() const { return m_loadRefusal.value_or(QString()); }

    // --- Caught media -------------------------------------------------------------

    // What the page's players requested, its videos and fragments
    // (groupsChanged, fragmentsChanged), probes and labels.
    CaughtMedia &caughtMedia() { return *m_caught; }
    const CaughtMedia &caughtMedia() const { return *m_caught; }
    // The media addresses the page's players requested, newest first.
    const QList<SniffedMedia> &media() const { return m_caught->media(); }
    const QList<MediaGroup> &groups() const { return m_caught->groups(); }
    const QList<SniffedMedia> &fragments() const { return m_caught->fragments(); }
    // Forgets everything caught on the page.
    void clearMedia();
    // Segment requests taken on this page so far.
    int addressFragments() const { return m_caught->addressFragments(); }
    // Whether the address asks for a piece of a file ("range=", "/range/", "/segment").
    static bool isSegment(const QUrl &url) { return CaughtMedia::isSegment(url); }
    // The user's name for a video; blank gives it back its page label.
    void rename(const MediaGroup &group, const QString &name) { m_caught->rename(group, name); }
    // What the queue gets for a format of a video, or for a fragment, on
    // this page (AppModel::downloadFromBrowser with it and title()).
    CaughtMedia::Download download(const MediaGroup &group, const VideoFormat &format) const;
    CaughtMedia::Download downloadFragment(const SniffedMedia &fragment) const;
    // The rename sheet's first text.
    QString renameText(const MediaGroup &group) const;
    // The candidate one caught item becomes on this page.
    MediaCandidate makeCandidate(const SniffedMedia &item, const std::optional<QString> &name) const;
    // What is known of a caught stream.
    std::optional<StreamDetails> effectiveDetails(const QUrl &url) const { return m_caught->effectiveDetails(url); }
    // Whether the text is an http or https address with a host.
    static bool isBrowsableLink(const QString &text);

    // A site's passkey request failed: the window explains it once per site.
    struct PasskeyPrompt
    {
        QUrl page;
        QString host;
    };
    const std::optional<PasskeyPrompt> &passkeyPrompt() const { return m_passkeyPrompt; }
    void clearPasskeyPrompt();
    static QString passkeyNote();
    // The name the user gave the media, else the name read from the page.
    std::optional<QString> videoName(const QUrl &url) const;
    // Sets the cookies of `host` and of its parent domains from a Safari
    // cookie file the user picked into the window's web profile, where the
    // pages and the engine's cookie files find them: the number set, or
    // none when the file cannot be read.
    QCoro::Task<int> importSafariCookies(QString file, QString host);

    // --- Navigation events -----------------------------------------------------

    // The back and forward buttons of a mouse pressed over `view` (the
    // window's web view, or anything inside it) go back and forward in this
    // window only. The press is consumed, also when there is nowhere to go.
    void watchNavigationButtons(QObject *view);
    // What a press of the button does here; true when it is consumed.
    bool handleNavigationButton(Qt::MouseButton button);
    // The next request of the page for a new window opens as a new tab
    // (set by the context menu's "Apri in un nuovo pannello").
    void setOpenNextInNewTab(bool value) { m_openNextInNewTab = value; }
    // "Apri in un nuovo pannello" on the link of the context menu: the
    // engine opens the link as for a new window, which becomes a new tab.
    void openInNewTab();
    bool openNextInNewTab() const { return m_openNextInNewTab; }

    // --- Page dialogs -------------------------------------------------------------

    // The page's alert, confirm and prompt: those shown over the panel and
    // those held while it is behind. They end when the page starts to go to
    // another document, and those said meanwhile when the next document
    // takes the top frame.
    PageDialogQueue &pageDialogs() const { return *m_pageDialogs; }
    // What the page's dialog script asks through the engine's own prompt()
    // (PageDialogBridge::answerEnginePrompt): the text to answer with, none
    // for a prompt of the page.
    std::optional<QString> answerDialogScript(const QUrl &securityOrigin, const QString &message,
                                              const QString &value);
    std::optional<QStringList> runOpenPanel(const PageDialogs::FileChoice &choice);

    void didReceiveScriptMessage(const QString &handlerName, const QJsonValue &body) override;

    // Renderer restarts so far (tests).
    int crashReloads() const { return m_crashReloads; }

    // Models alive in the process (for leak checks).
    static int liveCount();

signals:
    void addressTextChanged();
    void titleChanged();
    void canGoBackChanged();
    void canGoForwardChanged();
    void isLoadingChanged();
    void estimatedProgressChanged();
    void hasPageChanged();
    void protectedPlaybackChanged();
    void currentURLChanged();
    void loadingURLChanged();
    void isSecureChanged();
    void isEditingAddressChanged();
    void addressFocusRequestChanged();
    void typedAddressChanged();
    void suggestionsChanged();
    void selectedSuggestionChanged();
    void hoveredLinkChanged();
    void statusNoteChanged();
    void statusNoteIsWarningChanged();
    void loadRefusalChanged();
    void mediaChanged();
    // Every regroup notifies; fragments only when they change.
    void groupsChanged();
    void fragmentsChanged();
    // Every assignment notifies (prompts have no equality).
    void passkeyPromptChanged();
    // A new document committed in the top frame.
    void navigationCommitted(const QUrl &url);
    // A page finished loading (after onPageChange and the icon step began).
    void pageFinished(const QUrl &url);
    // The page wants the keyboard focus back from the address field.
    void pageFocusRequested();
    // The certificate chain of the shown https site, for the certificate panel.
    void certificateChainReady(const QList<QSslCertificate> &chain, const QString &host);

private:
    void syncFromWebView();
    void updateSecure();
    // A new document took the top frame: `document` is its relay's name for
    // it (none for a message that names no document).
    void didCommitNavigation(std::optional<QString> document);
    void didFailProvisionalNavigation();
    // A load that ended with the engine's error `code` (a net error) of
    // `url`: when the proxy is the cause, why, and the address kept.
    void noteLoadFailure(int code, const QUrl &url);
    void setLoadRefusal(std::optional<QString> reason, std::optional<QUrl> address);
    void didFinishNavigation(bool ok);
    void didRequestNewWindow(QWebEngineNewWindowRequest &request);
    void renderProcessDidTerminate();
    void fetchFavicon();
    void acceptMedia(const QJsonValue &body);
    bool acceptsPasskeyReport(const QJsonObject &message);
    void setHoveredLink(std::optional<QString> link);
    void setSuggestions(QList<BrowserLibrary::Site> suggestions);
    void setSelectedSuggestion(std::optional<int> index);
    void load(const QUrl &url);
    bool eventFilter(QObject *watched, QEvent *event) override;

    BrowserLibrary &m_library;
    Timing m_timing;
    QPointer<BrowserPage> m_page;
    QPointer<QWebChannel> m_channel;
    // The channel objects of the sniffer's media and status messages.
    QPointer<WeakHandler> m_mediaHandler;
    QPointer<WeakHandler> m_statusHandler;
    LoginCapture *m_logins = nullptr;
    PageDialogs *m_dialogs = nullptr;
    BrowserOpener m_openBrowser;
    std::unique_ptr<PageDialogQueue> m_pageDialogs;
    // Where the page's script asks for its dialogs.
    QPointer<PageDialogBridge> m_dialogBridge;
    QString m_dialogSecret;
    // Calls of the page into the model under way, and whether the model goes
    // once they have returned.
    int m_pageCalls = 0;
    bool m_disposeAfterCalls = false;
    std::function<void(const QUrl &)> m_onPageChange;

    QString m_addressText;
    QString m_title;
    bool m_canGoBack = false;
    bool m_canGoForward = false;
    bool m_isLoading = false;
    double m_estimatedProgress = 0;
    bool m_hasPage = false;
    bool m_protectedPlayback = false;
    std::optional<QUrl> m_currentURL;
    // The address of the load the engine started, until it ends.
    std::optional<QUrl> m_startedLoad;
    bool m_isSecure = false;
    // The https origin whose document the engine committed over a connection
    // it accepted, and the origin of a load refused for its certificate
    // since the last load began.
    std::optional<QString> m_verifiedOrigin;
    std::optional<QString> m_refusedOrigin;
    bool m_isEditingAddress = false;
    int m_addressFocusRequest = 0;
    QString m_typedAddress;
    QList<BrowserLibrary::Site> m_suggestions;
    std::optional<int> m_selectedSuggestion;
    std::optional<QUrl> m_pendingLoad;
    // The document whose reports the window takes, as its relay names it,
    // and the last ones before it, whose late reports are dropped.
    std::optional<QString> m_document;
    QStringList m_pastDocuments;
    std::optional<QString> m_hoveredLink;
    std::optional<QString> m_statusNote;
    bool m_statusNoteIsWarning = false;
    QTimer m_statusNoteTimer;
    std::optional<QString> m_loadRefusal;
    std::optional<QUrl> m_refusedLoad; // the address of that load
    std::optional<QUrl> m_lastAddress;
    bool m_syncedOnce = false;
    QString m_lastRecorded;
    bool m_openNextInNewTab = false;

    QPointer<CaughtMedia> m_caught;
    // What the page's engine requested as pictures: the script's reports of
    // them are dropped. Kept across the window's pages (a picture stays one).
    RequestedPictures m_pictures;
    std::optional<PasskeyPrompt> m_passkeyPrompt;
    QSet<QString> m_passkeyPromptedHosts;
    QElapsedTimer m_lastPasskeyReport;

    QPointer<QObject> m_navigationView;
    QTimer m_navigationTimer;
    QTimer m_crashTimer;
    QElapsedTimer m_lastCrashReload;
    int m_consecutiveCrashes = 0;
    int m_crashReloads = 0;
};
