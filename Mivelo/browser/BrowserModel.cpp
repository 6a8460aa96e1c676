#include "browser/BrowserModel.h"

#include "analysis/HTMLMediaScanner.h"
#include "analysis/MediaRequestInterceptor.h"
#include "analysis/PageSnifferScript.h"
#include "analysis/WeakHandler.h"
#include "analysis/WebMediaSniffer.h"
#include "analysis/WebProfile.h"
#include "base/AsyncTask.h"
#include "base/NetworkError.h"
#include "base/WebAddress.h"
#include "browser/BrowserCookieStore.h"
#include "browser/BrowserPage.h"
#include "browser/BrowserScripts.h"
#include "browser/LoginCapture.h"
#include "browser/LoginCaptureScript.h"
#include "browser/PageDialogBridge.h"
#include "browser/PublicSuffixList.h"
#include "browser/SafariCookies.h"
#include "model/NetworkSettings.h"
#include "platform/UserDefaults.h"

#include <QAction>
#include <QCoreApplication>
#include <QWebEngineLoadingInfo>
#include <QJsonObject>
#include <QMouseEvent>
#include <QSslSocket>
#include <QWebChannel>
#include <QWebEngineCertificateError>
#include <QWebEngineCookieStore>
#include <QWebEngineHistory>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>

namespace {

int liveModels = 0;

// A page script that has not answered by then counts as no answer.
constexpr std::chrono::milliseconds pageScriptTimeout{10'000};

// How many of the documents a window showed before the current one are
// known by name, so that their late reports are dropped.
constexpr qsizetype pastDocumentsKept = 64;

// The name of the document a report of the page comes from, as its relay
// gives it; none for a report that names none.
std::optional<QString> documentOf(const QJsonObject &message)
{
    const QJsonValue name = message.value(QLatin1String(BrowserScripts::documentKey));
    if (!name.isString() || name.toString().isEmpty())
        return std::nullopt;
    return name.toString();
}

BrowserModel::Timing &browserTiming()
{
    static BrowserModel::Timing timing;
    return timing;
}

bool isBlankAddress(const std::optional<QUrl> &url)
{
    return !url || url->isEmpty() || url->toString() == QLatin1String("about:blank");
}

bool sameAddress(const std::optional<QUrl> &a, const std::optional<QUrl> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || *a == *b;
}

// The page's own title: the engine gives a page without one its address.
QString ownTitle(const QString &title, const QUrl &url)
{
    if (title.isEmpty())
        return {};
    if (url.isEmpty())
        return title == QLatin1String("about:blank") ? QString() : title;
    QString withoutScheme = url.toString(QUrl::RemoveScheme);
    if (withoutScheme.startsWith(QLatin1String("//")))
        withoutScheme.remove(0, 2);
    QString displayWithoutScheme = url.toDisplayString(QUrl::RemoveScheme);
    if (displayWithoutScheme.startsWith(QLatin1String("//")))
        displayWithoutScheme.remove(0, 2);
    for (const QString &form : {url.toString(), url.toDisplayString(), withoutScheme, displayWithoutScheme,
                                url.toString(QUrl::FullyEncoded)}) {
        if (title == form)
            return {};
    }
    return title;
}

} // namespace

BrowserModel::Timing BrowserModel::defaultTiming()
{
    return browserTiming();
}

void BrowserModel::setDefaultTiming(Timing timing)
{
    browserTiming() = timing;
}

int BrowserModel::liveCount()
{
    return liveModels;
}

namespace {
QUrl &sharedSearchEndpoint()
{
    static QUrl endpoint(QStringLiteral("https://duckduckgo.com/"));
    return endpoint;
}
} // namespace

QUrl BrowserModel::searchEndpoint()
{
    return sharedSearchEndpoint();
}

void BrowserModel::setSearchEndpoint(const QUrl &endpoint)
{
    sharedSearchEndpoint() = endpoint;
}

BrowserModel::BrowserModel(QObject *parent) : BrowserModel(BrowserLibrary::shared(), WebProfile::shared(), parent)
{
}

BrowserModel::BrowserModel(BrowserLibrary &library, QWebEngineProfile *profile, QObject *parent)
    : QObject(parent), m_library(library), m_timing(browserTiming()), m_pageDialogs(std::make_unique<PageDialogQueue>())
{
    ++liveModels;
    // The page source and the engine get the profile's cookies from its one
    // copy, which has to exist before the profile's first page.
    BrowserCookieStore::of(profile);
    auto *page = new BrowserPage(profile, this);
    m_page = page;

    m_caught = new CaughtMedia(this);
    connect(m_caught, &CaughtMedia::mediaChanged, this, &BrowserModel::mediaChanged);
    connect(m_caught, &CaughtMedia::groupsChanged, this, &BrowserModel::groupsChanged);
    connect(m_caught, &CaughtMedia::fragmentsChanged, this, &BrowserModel::fragmentsChanged);
    m_caught->setScriptRunner([page = QPointer<BrowserPage>(page)](QString script) {
        // The sniffer's functions live in the page's own world.
        return BrowserScripts::evaluate(QPointer<QWebEnginePage>(page.data()), std::move(script), pageScriptTimeout);
    });

    QWebEngineSettings *settings = page->settings();
    settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
    // New windows come only from the user's clicks; a script cannot open one.
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    // A failed load leaves the page as it was; no error page is shown.
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    // A page cannot start the handlers of other schemes (mivelo: included).
    settings->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);

    // The page's alert, confirm and prompt ask without holding the engine;
    // their script goes first, so that it takes the page's request object as
    // the engine made it.
    if (PageDialogBridge *bridge = PageDialogBridge::of(profile)) {
        m_dialogBridge = bridge;
        const QPointer<BrowserModel> self(this);
        m_dialogSecret = bridge->add(
            [self](const PageDialogs::Question &question, PageDialogBridge::Answer answer, QObject *waiter,
                   QObject *document) {
                if (self)
                    self->m_pageDialogs->ask(question, std::move(answer), waiter, document);
                else
                    answer(PageDialogs::Response{});
            },
            [self](qint64 since) {
                // A new document took the top frame: nothing the page said
                // before it, in any frame, outlives that. What it says
                // itself may come before this news, and stays.
                if (self)
                    self->m_pageDialogs->documentCame(since);
            });
        page->scripts().insert(PageDialogBridge::script(m_dialogSecret));
    }
    page->scripts().insert(PageSnifferScript::script());
    // The page's picture requests (its media the window hears from the
    // script alone), so that a poster the script takes for a video is dropped.
    auto *pictureWatch = new MediaRequestInterceptor(nullptr, page);
    pictureWatch->setPictureListener([self = QPointer<BrowserModel>(this)](const QUrl &url) {
        if (self)
            self->m_pictures.add(url);
    });
    page->setUrlRequestInterceptor(pictureWatch);
    page->scripts().insert(BrowserScripts::passkeyScript());
    page->scripts().insert(BrowserScripts::relayScript());

    m_channel = new QWebChannel(page);
    for (const char *name :
         {BrowserScripts::mediaHandler, BrowserScripts::statusHandler, BrowserScripts::documentHandler}) {
        auto *handler = new WeakHandler(QString::fromLatin1(name), this, m_channel);
        m_channel->registerObject(handler->name(), handler);
        if (handler->name() == QLatin1String(BrowserScripts::mediaHandler))
            m_mediaHandler = handler;
        else if (handler->name() == QLatin1String(BrowserScripts::statusHandler))
            m_statusHandler = handler;
    }
    // Saved logins: the login script of the application's world, with this
    // page's secret, reports to its own handler with its own limits.
    const QString loginSecret = LoginCaptureScript::newSecret();
    page->scripts().insert(LoginCaptureScript::script(loginSecret));
    m_logins = new LoginCapture(
        SavedLogins::shared(), UserDefaults::standard(),
        {.address = [this] { return pageAddress(); },
         .evaluate =
             [this](const QString &expression, std::function<void(const QVariant &)> done) {
                 if (!m_page) {
                     done(QVariant());
                     return;
                 }
                 m_page->runJavaScript(expression, BrowserScripts::privateWorld, std::move(done));
             }},
        this);
    // A login's texts are used whole or not at all: a cut password is a wrong one.
    auto *loginHandler = new WeakHandler(QString::fromLatin1(LoginCaptureScript::handlerName), m_logins, m_channel,
                                         {.messagesPerSecond = 10, .maxKeys = 8, .maxKeyLength = 16,
                                          .maxTextLength = 4096, .cutsLongTexts = false});
    m_channel->registerObject(loginHandler->name(), loginHandler);
    connect(this, &BrowserModel::navigationCommitted, m_logins, &LoginCapture::navigationCommitted);
    page->setWebChannel(m_channel, BrowserScripts::privateWorld);
    page->setBrowser(this);

    connect(page, &QWebEnginePage::urlChanged, this, &BrowserModel::syncFromWebView);
    connect(page, &QWebEnginePage::titleChanged, this, &BrowserModel::syncFromWebView);
    connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        // The padlock's verdict follows what the engine says of its own
        // connection: a document it loaded over https is one whose
        // certificate it accepted; a load it refused for the certificate
        // makes that site insecure until a load of it succeeds.
        const std::optional<QString> origin = httpsOrigin(info.url());
        const std::optional<QUrl> startedLoad = info.status() == QWebEngineLoadingInfo::LoadStartedStatus
                                                  && !info.url().isEmpty()
                                                    ? std::optional<QUrl>(info.url())
                                                    : std::nullopt;
        if (startedLoad != m_startedLoad) {
            m_startedLoad = startedLoad;
            emit loadingURLChanged();
        }
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
            m_refusedOrigin.reset();
            setLoadRefusal(std::nullopt, std::nullopt);
            // The page goes to another document: its dialogs end with it,
            // and a page waiting for one can go.
            m_pageDialogs->pageLeft();
        } else if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus && !info.isErrorPage()) {
            if (origin && origin != m_refusedOrigin)
                m_verifiedOrigin = origin;
        } else if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus
                   && info.errorDomain() == QWebEngineLoadingInfo::CertificateErrorDomain && origin) {
            m_refusedOrigin = origin;
            if (m_verifiedOrigin == origin)
                m_verifiedOrigin.reset();
        } else if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus) {
            noteLoadFailure(info.errorCode(), info.url());
        }
        syncFromWebView();
        const bool ended = info.status() == QWebEngineLoadingInfo::LoadFailedStatus
            || info.status() == QWebEngineLoadingInfo::LoadStoppedStatus;
        // A load of the requested address that ends before its document
        // committed; the end of the page it replaces does not count.
        if (ended && m_pendingLoad && (info.url() == *m_pendingLoad || !sameAddress(info.url(), m_lastAddress)))
            didFailProvisionalNavigation();
    });
    connect(page, &QWebEnginePage::loadStarted, this, &BrowserModel::syncFromWebView);
    connect(page, &QWebEnginePage::loadProgress, this, [this](int percent) {
        const double progress = std::clamp(percent / 100.0, 0.0, 1.0);
        if (progress != m_estimatedProgress) {
            m_estimatedProgress = progress;
            emit estimatedProgressChanged();
        }
        syncFromWebView();
    });
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        syncFromWebView();
        didFinishNavigation(ok);
    });
    for (QWebEnginePage::WebAction action : {QWebEnginePage::Back, QWebEnginePage::Forward}) {
        if (QAction *item = page->action(action))
            connect(item, &QAction::changed, this, &BrowserModel::syncFromWebView);
    }
    connect(page, &QWebEnginePage::newWindowRequested, this, &BrowserModel::didRequestNewWindow);
    connect(page, &QWebEnginePage::renderProcessTerminated, this, &BrowserModel::renderProcessDidTerminate);
    connect(page, &QWebEnginePage::certificateError, this, [this](const QWebEngineCertificateError &error) {
        // A certificate the engine does not trust is never accepted.
        QWebEngineCertificateError refused = error;
        refused.rejectCertificate();
        if (const std::optional<QString> origin = httpsOrigin(error.url())) {
            m_refusedOrigin = origin;
            if (m_verifiedOrigin == origin)
                m_verifiedOrigin.reset();
            updateSecure();
        }
    });

    m_statusNoteTimer.setSingleShot(true);
    connect(&m_statusNoteTimer, &QTimer::timeout, this, [this] {
        if (m_statusNote) {
            m_statusNote.reset();
            emit statusNoteChanged();
        }
    });
    m_navigationTimer.setSingleShot(true);
    connect(&m_navigationTimer, &QTimer::timeout, this, [this] {
        if (m_pendingLoad && m_page) {
            qInfo("Browser: %s has not answered in time; the load is stopped",
                  qPrintable(m_pendingLoad->toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)));
            m_page->triggerAction(QWebEnginePage::Stop);
        }
    });
    m_crashTimer.setSingleShot(true);
    connect(&m_crashTimer, &QTimer::timeout, this, [this] {
        if (!m_page)
            return;
        ++m_crashReloads;
        m_lastCrashReload.start();
        m_page->triggerAction(QWebEnginePage::Reload);
    });

    syncFromWebView();
}

BrowserModel::~BrowserModel()
{
    --liveModels;
    if (m_dialogBridge)
        m_dialogBridge->remove(m_dialogSecret);
    // The pages still waiting go on; the dialogs are the view's, which is gone.
    m_pageDialogs.reset();
    if (m_page) {
        disconnect(m_page, nullptr, this, nullptr);
        m_page->setBrowser(nullptr);
        // The page goes with the model; a view that shows it lets it go first.
        delete m_page.data();
    }
}

BrowserPage *BrowserModel::page() const
{
    return m_page;
}

// --- Synchronisation with the page ------------------------------------------------

void BrowserModel::syncFromWebView()
{
    if (!m_page)
        return;
    const QUrl pageURL = m_page->url();
    const std::optional<QUrl> url = pageURL.isEmpty() ? std::nullopt : std::optional<QUrl>(pageURL);
    const bool blank = isBlankAddress(url);

    if (!m_syncedOnce || !sameAddress(url, m_lastAddress)) {
        m_syncedOnce = true;
        m_lastAddress = url;
        if (m_protectedPlayback) {
            m_protectedPlayback = false;
            emit protectedPlaybackChanged();
        }
        if (!m_isEditingAddress)
            setAddressText(blank ? QString() : url->toString(QUrl::FullyEncoded));
    }

    const std::optional<QUrl> current = blank ? std::nullopt : url;
    if (!sameAddress(current, m_currentURL)) {
        m_currentURL = current;
        emit currentURLChanged();
    }
    updateSecure();
    const QString title = ownTitle(m_page->title(), pageURL);
    if (title != m_title) {
        m_title = title;
        emit titleChanged();
    }
    QWebEngineHistory *history = m_page->history();
    const bool back = history->canGoBack();
    if (back != m_canGoBack) {
        m_canGoBack = back;
        emit canGoBackChanged();
    }
    const bool forward = history->canGoForward();
    if (forward != m_canGoForward) {
        m_canGoForward = forward;
        emit canGoForwardChanged();
    }
    const bool loading = m_page->isLoading();
    if (loading != m_isLoading) {
        m_isLoading = loading;
        emit isLoadingChanged();
    }
    if (!blank != m_hasPage) {
        m_hasPage = !blank;
        emit hasPageChanged();
    }

    if (!blank && !m_isLoading && !m_title.isEmpty()) {
        const QString key = url->toString(QUrl::FullyEncoded) + QLatin1Char('\n') + m_title;
        if (key != m_lastRecorded) {
            m_lastRecorded = key;
            m_library.recordVisit(*url, m_title);
        }
    }
}

std::optional<QUrl> BrowserModel::loadingURL() const
{
    if (m_startedLoad)
        return m_startedLoad;
    if (m_page && !m_page->url().isEmpty())
        return m_page->url();
    return std::nullopt;
}

std::optional<QString> BrowserModel::httpsOrigin(const QUrl &url)
{
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 || url.host().isEmpty())
        return std::nullopt;
    return QStringLiteral("https://%1:%2").arg(url.host(QUrl::FullyEncoded).toLower()).arg(url.port(443));
}

void BrowserModel::updateSecure()
{
    const bool secure = m_currentURL && m_verifiedOrigin && httpsOrigin(*m_currentURL) == m_verifiedOrigin;
    if (secure == m_isSecure)
        return;
    m_isSecure = secure;
    emit isSecureChanged();
}

// --- Address entry -------------------------------------------------------------------

void BrowserModel::setAddressText(const QString &text)
{
    if (text == m_addressText)
        return;
    m_addressText = text;
    emit addressTextChanged();
}

void BrowserModel::setEditingAddress(bool editing)
{
    if (editing == m_isEditingAddress)
        return;
    m_isEditingAddress = editing;
    emit isEditingAddressChanged();
}

void BrowserModel::requestAddressFocus()
{
    ++m_addressFocusRequest;
    emit addressFocusRequestChanged();
}

void BrowserModel::setTypedAddress(const QString &text)
{
    if (text == m_typedAddress)
        return;
    m_typedAddress = text;
    emit typedAddressChanged();
}

void BrowserModel::setSuggestions(QList<BrowserLibrary::Site> suggestions)
{
    if (suggestions == m_suggestions)
        return;
    m_suggestions = std::move(suggestions);
    emit suggestionsChanged();
}

void BrowserModel::setSelectedSuggestion(std::optional<int> index)
{
    if (index == m_selectedSuggestion)
        return;
    m_selectedSuggestion = index;
    emit selectedSuggestionChanged();
}

std::optional<QString> BrowserModel::inlineCompletion() const
{
    for (const BrowserLibrary::Site &site : m_suggestions) {
        if (std::optional<QString> completed = BrowserLibrary::completion(m_typedAddress, site.url))
            return completed;
    }
    return std::nullopt;
}

std::optional<QUrl> BrowserModel::navigationAddress(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    QString address;
    if (trimmed.contains(QLatin1String("://"))) {
        address = trimmed;
    } else if (trimmed.contains(QLatin1Char('.')) && !trimmed.contains(QLatin1Char(' '))) {
        address = QStringLiteral("https://") + trimmed;
    } else {
        QUrl search = searchEndpoint();
        // Every reserved character is escaped: a "+" reaches the search as
        // "%2B" (a plus), a space as "%20".
        search.setQuery(QStringLiteral("q=") + QString::fromLatin1(QUrl::toPercentEncoding(trimmed)), QUrl::StrictMode);
        address = search.isValid() ? search.toString(QUrl::FullyEncoded) : trimmed;
    }
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    return url;
}

void BrowserModel::go(const QString &text)
{
    const std::optional<QUrl> url = navigationAddress(text);
    if (!url)
        return;
    m_pendingLoad = url;
    setAddressText(url->toString(QUrl::FullyEncoded));
    load(*url);
    endAddressEditing();
}

void BrowserModel::load(const QUrl &url)
{
    if (!m_page)
        return;
    m_page->load(url);
    m_navigationTimer.start(m_timing.navigationTimeout);
}

void BrowserModel::submitAddress(const QString &text)
{
    if (m_selectedSuggestion && *m_selectedSuggestion >= 0 && *m_selectedSuggestion < m_suggestions.size()) {
        go(m_suggestions[*m_selectedSuggestion].url.toString(QUrl::FullyEncoded));
        return;
    }
    go(text);
}

void BrowserModel::updateSuggestions()
{
    setSuggestions(BrowserLibrary::suggestions(m_typedAddress, m_library.favorites(), m_library.history(),
                                               maxSuggestions));
    setSelectedSuggestion(std::nullopt);
}

void BrowserModel::moveSuggestionSelection(int step)
{
    if (m_suggestions.isEmpty())
        return;
    const int next = m_selectedSuggestion.value_or(-1) + step;
    if (next < 0)
        setSelectedSuggestion(std::nullopt);
    else
        setSelectedSuggestion(std::min(next, int(m_suggestions.size()) - 1));
}

void BrowserModel::endAddressEditing()
{
    // The list is emptied in place: it notifies even when it was empty.
    m_suggestions.clear();
    emit suggestionsChanged();
    setSelectedSuggestion(std::nullopt);
    setEditingAddress(false);
    emit pageFocusRequested();
}

void BrowserModel::dismissSuggestions()
{
    setSuggestions({});
    setSelectedSuggestion(std::nullopt);
}

void BrowserModel::resetAddressText()
{
    // Between Return and the commit the old page is still shown; the field
    // names the page that is coming, not the one that is going. A panel
    // without a page keeps the address its proxy kept from loading.
    if (m_pendingLoad)
        setAddressText(m_pendingLoad->toString(QUrl::FullyEncoded));
    else if (m_hasPage)
        setAddressText(m_currentURL ? m_currentURL->toString(QUrl::FullyEncoded) : QString());
    else if (m_refusedLoad)
        setAddressText(m_refusedLoad->toString(QUrl::FullyEncoded));
    else
        setAddressText(QString());
}

void BrowserModel::showStartPage()
{
    if (!m_page)
        return;
    m_page->triggerAction(QWebEnginePage::Stop);
    m_page->load(QUrl(QStringLiteral("about:blank")));
}

void BrowserModel::toggleFavorite()
{
    if (!m_hasPage || !m_page || m_page->url().isEmpty())
        return;
    m_library.toggleFavorite(m_page->url(), m_title);
}

bool BrowserModel::isFavorite() const
{
    return m_hasPage && m_library.isFavorite(m_currentURL);
}

void BrowserModel::showCertificate()
{
    const std::optional<QUrl> url = m_currentURL;
    if (!m_isSecure || !url) {
        setStatusNote(tr("Connessione non cifrata: questo sito non ha un certificato"), true,
                      noCertificateNoteSeconds);
        return;
    }
    // The engine checked the page's connection but does not hand out the
    // chain it checked: the site is asked again for the chain it presents,
    // which is shown for what it is. The verdict stays the engine's; a read
    // that fails gives an empty chain, not an unencrypted site. The site is
    // asked through the proxy of the settings, or not at all where that
    // proxy allows no request of ours.
    const NetworkAccess::Route route = NetworkSettings::current(UserDefaults::standard()).proxyRoute();
    Async::detach([](QPointer<BrowserModel> self, QUrl url, NetworkAccess::Route route,
                     std::chrono::milliseconds timeout) -> QCoro::Task<void> {
        const std::optional<NetworkAccess::Route::Connection> connection =
            route.connection(url.host(), quint16(url.port(443)), true);
        if (!connection) {
            if (self)
                emit self->certificateChainReady({}, url.host());
            co_return;
        }
        const std::unique_ptr<QSslSocket> socket(qobject_cast<QSslSocket *>(connection->socket));
        socket->setPeerVerifyMode(QSslSocket::QueryPeer);
        socket->setPeerVerifyName(url.host());
        socket->connectToHostEncrypted(connection->host, connection->port);
        const auto handshake = co_await qCoro(socket.get(), &QSslSocket::encrypted, timeout);
        if (!self)
            co_return;
        const QList<QSslCertificate> chain = handshake.has_value() ? socket->peerCertificateChain()
                                                                   : QList<QSslCertificate>();
        socket->abort();
        emit self->certificateChainReady(chain, url.host());
    }(this, *url, route, m_timing.certificateTimeout),
                  "Browser: certificate");
}

void BrowserModel::setStatusNote(const QString &text, bool warning, double seconds)
{
    if (m_statusNote != text) {
        m_statusNote = text;
        emit statusNoteChanged();
    }
    if (m_statusNoteIsWarning != warning) {
        m_statusNoteIsWarning = warning;
        emit statusNoteIsWarningChanged();
    }
    m_statusNoteTimer.start(std::chrono::milliseconds(qint64(std::max(0.0, seconds) * 1000.0)));
}

// --- Caught media ---------------------------------------------------------------------

bool BrowserModel::isBrowsableLink(const QString &text)
{
    return isWebAddress(QUrl(text, QUrl::TolerantMode));
}

QString BrowserModel::passkeyNote()
{
    return tr("Passkey non disponibili nel browser di Mivelo: accedi con la password o un altro metodo del sito");
}

QCoro::Task<int> BrowserModel::importSafariCookies(QString file, QString host)
{
    QPointer<QWebEngineCookieStore> store = m_page ? m_page->profile()->cookieStore() : nullptr;
    co_return co_await SafariCookies::importCookies(file, host, store);
}

void BrowserModel::clearPasskeyPrompt()
{
    m_passkeyPrompt.reset();
    emit passkeyPromptChanged();
}

void BrowserModel::clearMedia()
{
    // Reports still waiting their turn were made before the clearing.
    if (m_mediaHandler)
        m_mediaHandler->gate().discardPending();
    m_caught->clear();
}

std::optional<QString> BrowserModel::videoName(const QUrl &url) const
{
    return m_caught->videoName(url);
}

std::optional<QUrl> BrowserModel::pageAddress() const
{
    if (!m_page || m_page->url().isEmpty())
        return std::nullopt;
    return m_page->url();
}

CaughtMedia::Download BrowserModel::download(const MediaGroup &group, const VideoFormat &format) const
{
    return m_caught->download(group, format, m_title, pageAddress());
}

CaughtMedia::Download BrowserModel::downloadFragment(const SniffedMedia &fragment) const
{
    return m_caught->downloadFragment(fragment, m_title, pageAddress());
}

MediaCandidate BrowserModel::makeCandidate(const SniffedMedia &item, const std::optional<QString> &name) const
{
    return m_caught->makeCandidate(item, name, m_title, pageAddress());
}

QString BrowserModel::renameText(const MediaGroup &group) const
{
    return m_caught->renameText(group, m_title, pageAddress());
}

void BrowserModel::didReceiveScriptMessage(const QString &handlerName, const QJsonValue &body)
{
    // Every report names the document that made it, and reports do not
    // arrive in the order they were made: each handler paces its own, and a
    // page that is left may still be heard for a moment. A report of a
    // document the window has left is dropped, however late it comes; the
    // first word of a new document (its page-change report, or a report of
    // its players that overtook it) makes it the window's page.
    const std::optional<QString> document = documentOf(body.toObject());
    if (document && m_pastDocuments.contains(*document))
        return;
    if (handlerName == QLatin1String(BrowserScripts::documentHandler)) {
        if (!document || document != m_document)
            didCommitNavigation(document);
        return;
    }
    if (document && document != m_document)
        didCommitNavigation(document);
    if (handlerName == QLatin1String(BrowserScripts::mediaHandler)) {
        if (WebMediaSniffer::isDRMMessage(body)) {
            if (!m_protectedPlayback) {
                m_protectedPlayback = true;
                emit protectedPlaybackChanged();
            }
            return;
        }
        // The file of a text track is never a video of the page.
        if (WebMediaSniffer::isTextTrackMessage(body)) {
            if (const std::optional<QUrl> track = WebMediaSniffer::textTrackIn(body))
                m_caught->addTextTrack(*track);
            return;
        }
        acceptMedia(body);
        return;
    }
    if (handlerName == QLatin1String(BrowserScripts::statusHandler)) {
        const QJsonObject message = body.toObject();
        if (message.contains(QLatin1String("passkey"))) {
            if (!acceptsPasskeyReport(message))
                return;
            setStatusNote(passkeyNote(), true, passkeyNoteSeconds);
            const QString host = m_page ? m_page->url().host(QUrl::FullyDecoded) : QString();
            if (!host.isEmpty() && !m_passkeyPromptedHosts.contains(host)) {
                m_passkeyPromptedHosts.insert(host);
                m_passkeyPrompt = PasskeyPrompt{m_page->url(), host};
                emit passkeyPromptChanged();
            }
            return;
        }
        const QJsonValue link = message.value(QLatin1String("link"));
        const QString candidate = link.isString() ? link.toString() : QString();
        setHoveredLink(isBrowsableLink(candidate) ? std::optional<QString>(candidate) : std::nullopt);
    }
}

void BrowserModel::acceptMedia(const QJsonValue &body)
{
    std::optional<SniffedMedia> found = WebMediaSniffer::mediaIn(body);
    if (!found || m_pictures.contains(found->url) || HTMLMediaScanner::isAdOrTracker(found->url))
        return;
    SniffedMedia &media = *found;
    media.pageURL = pageAddress();
    if (m_caught->add(body.toObject().value(QLatin1String("url")).toString(), media) != CaughtMedia::Admission::media)
        return;
    m_caught->startProbe(media, media.pageURL);
    m_caught->readPlayerLabel(media, media.pageURL);
}

bool BrowserModel::acceptsPasskeyReport(const QJsonObject &message)
{
    // Only the page and frames of its own site are heard: a frame of another
    // site (an advertisement, an embed) cannot raise the passkey sheet.
    const QJsonValue from = message.value(QLatin1String("from"));
    const QString origin = from.isString() ? from.toString() : QString();
    if (!origin.isEmpty()) {
        const QString frameHost = QUrl(origin).host(QUrl::FullyDecoded);
        const QString pageHost = m_page ? m_page->url().host(QUrl::FullyDecoded) : QString();
        if (frameHost.isEmpty() || !PublicSuffixList::sameSite(frameHost, pageHost))
            return false;
    }
    // Nor can a page flood the window with them.
    if (m_lastPasskeyReport.isValid() && m_lastPasskeyReport.elapsed() < m_timing.passkeyReportInterval.count())
        return false;
    m_lastPasskeyReport.start();
    return true;
}

void BrowserModel::setHoveredLink(std::optional<QString> link)
{
    if (link == m_hoveredLink)
        return;
    m_hoveredLink = std::move(link);
    emit hoveredLinkChanged();
}

// --- Navigation events ------------------------------------------------------------------

void BrowserModel::didCommitNavigation(std::optional<QString> document)
{
    if (m_document) {
        m_pastDocuments.append(*m_document);
        if (m_pastDocuments.size() > pastDocumentsKept)
            m_pastDocuments.removeFirst();
    }
    m_document = std::move(document);
    // A document that committed over https came through a connection the
    // engine accepted (it refuses every certificate it does not trust).
    const std::optional<QString> origin = m_page ? httpsOrigin(m_page->url()) : std::nullopt;
    m_verifiedOrigin = origin && origin != m_refusedOrigin ? origin : std::nullopt;
    updateSecure();
    m_navigationTimer.stop();
    m_pendingLoad.reset();
    m_caught->clear();
    // The reports of the pages left that still wait their turn go at once,
    // so that they hold back none of the new page's; those of the new page
    // keep their turn.
    const auto stale = [this](const QJsonObject &message) {
        return !m_document || documentOf(message) != m_document;
    };
    for (WeakHandler *handler : {m_mediaHandler.data(), m_statusHandler.data()}) {
        if (handler)
            handler->gate().discardPending(stale);
    }
    setHoveredLink(std::nullopt);
    emit navigationCommitted(m_page ? m_page->url() : QUrl());
}

void BrowserModel::didFailProvisionalNavigation()
{
    m_navigationTimer.stop();
    m_pendingLoad.reset();
    if (!m_isEditingAddress)
        resetAddressText();
}

void BrowserModel::noteLoadFailure(int code, const QUrl &url)
{
    // The engine's net::ERR_PROXY_CONNECTION_FAILED: its proxy, which is the
    // setting's (WebProfile), or one that nothing reaches when the setting
    // allows no request of ours, could not be reached.
    constexpr int proxyConnectionFailed = -130;
    if (code != proxyConnectionFailed)
        return;
    const NetworkAccess::Route route = NetworkSettings::current(UserDefaults::standard()).proxyRoute();
    setLoadRefusal(route.isRefused() ? route.refusal()
                                     : NetworkError(QNetworkReply::ProxyConnectionRefusedError, QString()).description(),
                   url.isEmpty() ? m_pendingLoad : std::optional<QUrl>(url));
}

void BrowserModel::setLoadRefusal(std::optional<QString> reason, std::optional<QUrl> address)
{
    m_refusedLoad = reason ? std::move(address) : std::nullopt;
    if (reason != m_loadRefusal) {
        m_loadRefusal = std::move(reason);
        emit loadRefusalChanged();
    }
}

void BrowserModel::didFinishNavigation(bool ok)
{
    // A failed load (handled with the loading state) leaves the page as it
    // was; the engine shows no error page.
    if (!ok)
        return;
    m_navigationTimer.stop();
    if (!m_hasPage || !m_page || m_page->url().isEmpty())
        return;
    const QUrl url = m_page->url();
    if (m_onPageChange)
        m_onPageChange(url);
    fetchFavicon();
    emit pageFinished(url);
}

void BrowserModel::didRequestNewWindow(QWebEngineNewWindowRequest &request)
{
    const QUrl url = request.requestedUrl();
    if (m_openNextInNewTab) {
        m_openNextInNewTab = false;
        if (!url.isEmpty() && m_openBrowser)
            m_openBrowser(url, true);
        return;
    }
    // The engine does not say which frame a new window would replace; the
    // link opens in this window, in place of the page.
    if (!url.isEmpty() && m_page)
        m_page->load(url);
}

void BrowserModel::renderProcessDidTerminate()
{
    clearMedia();
    if (!m_page)
        return;
    // A page that ends its renderer at every load is not reloaded in a
    // tight loop: each crash soon after the last reload doubles the wait.
    if (m_lastCrashReload.isValid() && m_lastCrashReload.elapsed() < m_timing.crashWindow.count())
        ++m_consecutiveCrashes;
    else
        m_consecutiveCrashes = 0;
    std::chrono::milliseconds delay{0};
    if (m_consecutiveCrashes > 0) {
        delay = m_timing.firstCrashDelay;
        for (int i = 1; i < m_consecutiveCrashes && delay < m_timing.maxCrashDelay; ++i)
            delay *= 2;
        delay = std::min(delay, m_timing.maxCrashDelay);
        qInfo("Browser: the page's renderer ended again; reloading in %lld ms", qlonglong(delay.count()));
    }
    m_crashTimer.start(delay);
}

void BrowserModel::openInNewTab()
{
    if (!m_page)
        return;
    QAction *open = m_page->action(QWebEnginePage::OpenLinkInNewWindow);
    if (!open || !open->isEnabled())
        return;
    m_openNextInNewTab = true;
    m_page->triggerAction(QWebEnginePage::OpenLinkInNewWindow);
}

void BrowserModel::watchNavigationButtons(QObject *view)
{
    m_navigationView = view;
    QCoreApplication::instance()->removeEventFilter(this);
    if (view)
        QCoreApplication::instance()->installEventFilter(this);
}

bool BrowserModel::handleNavigationButton(Qt::MouseButton button)
{
    if (!m_page || (button != Qt::BackButton && button != Qt::ForwardButton))
        return false;
    QWebEngineHistory *history = m_page->history();
    if (button == Qt::BackButton && history->canGoBack())
        m_page->triggerAction(QWebEnginePage::Back);
    else if (button == Qt::ForwardButton && history->canGoForward())
        m_page->triggerAction(QWebEnginePage::Forward);
    return true;
}

bool BrowserModel::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick && type != QEvent::MouseButtonRelease)
        return false;
    const auto *press = static_cast<QMouseEvent *>(event);
    if (press->button() != Qt::BackButton && press->button() != Qt::ForwardButton)
        return false;
    QObject *view = m_navigationView;
    if (!view)
        return false;
    // Only presses over this window's view count; the other windows' models
    // watch their own. The release goes with its press: the page sees
    // neither.
    for (QObject *object = watched; object; object = object->parent()) {
        if (object == view)
            return type == QEvent::MouseButtonRelease ? !m_page.isNull() : handleNavigationButton(press->button());
    }
    return false;
}

// --- Panels ---------------------------------------------------------------------------------

std::optional<QString> BrowserModel::answerDialogScript(const QUrl &securityOrigin, const QString &message,
                                                        const QString &value)
{
    if (!m_dialogBridge)
        return std::nullopt;
    return m_dialogBridge->answerEnginePrompt(m_dialogSecret, securityOrigin, message, value);
}

void BrowserModel::setDialogs(PageDialogs *dialogs)
{
    m_dialogs = dialogs;
    m_pageDialogs->setDialogs(dialogs);
}

void BrowserModel::dispose(std::unique_ptr<BrowserModel> model)
{
    if (!model || model->m_pageCalls == 0)
        return;
    // A call of the page is under way below on the stack: the model and its
    // page go once it has returned.
    model->m_disposeAfterCalls = true;
    model.release();
}

std::optional<QStringList> BrowserModel::runOpenPanel(const PageDialogs::FileChoice &choice)
{
    if (!m_dialogs)
        return std::nullopt;
    // The choice waits for the user in a loop of its own, in which the panel
    // may close: the model stays until the call has returned.
    ++m_pageCalls;
    const std::optional<QStringList> chosen = m_dialogs->chooseFiles(choice);
    if (--m_pageCalls == 0 && m_disposeAfterCalls)
        deleteLater();
    return chosen;
}

// --- Site icons ---------------------------------------------------------------------------------

void BrowserModel::fetchFavicon()
{
    if (!m_page)
        return;
    const QUrl pageURL = m_page->url();
    const QString scheme = pageURL.scheme().toLower();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || pageURL.host().isEmpty())
        return;
    const QString host = pageURL.host(QUrl::FullyDecoded);
    QPointer<BrowserModel> self(this);
    m_page->runJavaScript(BrowserScripts::iconLinksExpression(), BrowserScripts::privateWorld,
                          [self, pageURL, host](const QVariant &result) {
                              if (!self)
                                  return;
                              QList<QUrl> candidates;
                              if (result.typeId() == QMetaType::QVariantList) {
                                  for (const QVariant &item : result.toList()) {
                                      if (item.typeId() != QMetaType::QString)
                                          continue;
                                      const QUrl url(item.toString(), QUrl::StrictMode);
                                      if (url.isValid() && !url.isRelative())
                                          candidates.append(url);
                                      if (candidates.size() == BrowserLibrary::maxIconLinks)
                                          break;
                                  }
                              }
                              const QUrl favicon = pageURL.resolved(QUrl(QStringLiteral("/favicon.ico")));
                              if (favicon.isValid())
                                  candidates.append(favicon);
                              QString key = host;
                              key.remove(QLatin1String("www."));
                              self->m_library.refreshIcon(candidates, key, pageURL);
                          });
}
