/*
 * Turns the login script's reports into a save prompt or a login offer, and sends a chosen login
 * back to the page. A report enters didReceiveScriptMessage; handleLoginMessage drops it unless
 * its frame origin is https, then routes it to handleLogin or handleForm, which set m_savePrompt
 * and m_loginOffer. A user name sent as a step of its own waits in m_pendingUsernames until a
 * password follows. The coroutines suspend at the store, so they hold a QPointer to this object
 * and test it before touching members again. navigationCommitted has to run for a new page, or the
 * old offer and dismissals carry over.
 */
#include "browser/LoginCapture.h"

#include "base/AsyncTask.h"
#include "browser/LoginCaptureScript.h"
#include "model/Settings.h"
#include "platform/UserDefaults.h"

#include <QJsonObject>
#include <QPointer>

namespace {

QString bodyText(const QJsonObject &body, const char *key)
{
    const QJsonValue value = body.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

} // namespace

LoginCapture::LoginCapture(SavedLogins &store, UserDefaults &defaults, Page page, QObject *parent)
    : QObject(parent), m_store(store), m_defaults(defaults), m_page(std::move(page))
{
}

void LoginCapture::didReceiveScriptMessage(const QString &handlerName, const QJsonValue &body)
{
    if (handlerName != QLatin1String(LoginCaptureScript::handlerName))
        return;
    Async::detach(handleLoginMessage(body), "login report");
}

// The body is taken by value because the coroutine can outlive the caller's reference to it.
QCoro::Task<void> LoginCapture::handleLoginMessage(QJsonValue body)
{
    const QJsonObject message = body.toObject();
    if (message.isEmpty())
        co_return;
    const QString kind = bodyText(message, "kind");
    if (kind.isEmpty())
        co_return;
    // The frame's origin comes from the browser (the relay of the
    // application's world), never from what the page wrote.
    const QString origin = bodyText(message, "frameOrigin");
    const std::optional<QString> frameHost = LoginCaptureScript::secureFrameHost(origin);
    if (!frameHost)
        co_return;
    const QString site = SavedLogins::siteKey(*frameHost);

    if (kind == QLatin1String("username")) {
        const QString username = bodyText(message, "username");
        if (!username.isEmpty())
            m_pendingUsernames.insert(site, username);
        co_return;
    }
    if (kind == QLatin1String("login")) {
        QString username = bodyText(message, "username");
        // In a two-step sign-in the password form may hold no user name field, so the name last
        // sent for this site stands in. If none is pending, the name stays empty and handleLogin
        // raises no prompt.
        if (username.isEmpty())
            username = m_pendingUsernames.value(site);
        co_await handleLogin(site, username, bodyText(message, "password"));
        co_return;
    }
    if (kind == QLatin1String("form")) {
        const QString token = bodyText(message, "token");
        if (!LoginCaptureScript::isToken(token))
            co_return;
        handleForm(site, *frameHost, origin, bodyText(message, "mainFrame") == QLatin1String("1"), token);
    }
}

QCoro::Task<void> LoginCapture::handleLogin(QString site, QString username, QString password)
{
    QPointer<LoginCapture> self(this);
    // A login sent closes the offer at once, whatever follows.
    setLoginOffer(std::nullopt);
    if (password.isEmpty() || username.isEmpty())
        co_return;
    // No value means there is no saved login to compare with, false that the saved password
    // differs, true that it is the same. True ends here; false makes the prompt an update, since
    // has_value() then holds.
    const std::optional<bool> same = co_await m_store.compare(password, site, username);
    if (!self)
        co_return;
    if (isNeverSaved(site, m_defaults) || same == true)
        co_return;
    m_savePrompt = SaveLoginPrompt{site, username, password, same.has_value()};
    emit savePromptChanged();
}

void LoginCapture::handleForm(const QString &site, const QString &frameHost, const QString &origin,
                              bool isMainFrame, const QString &token)
{
    // The offer already open stays until it is closed, so a second form on the page cannot replace
    // it.
    if (m_loginOffer || m_dismissedOffers.contains(site))
        return;
    const std::optional<QUrl> address = m_page.address ? m_page.address() : std::nullopt;
    std::optional<QString> pageHost;
    if (address && !address->host().isEmpty())
        pageHost = address->host();
    if (!SavedLogins::sameSite(frameHost, isMainFrame, pageHost))
        return;
    QList<SavedLogins::Login> logins = m_store.logins(site);
    if (logins.isEmpty())
        return;
    setLoginOffer(LoginOffer{site, std::move(logins), token, origin, frameHost, isMainFrame});
}

QCoro::Task<void> LoginCapture::fill(SavedLogins::Login login, LoginOffer offer)
{
    QPointer<LoginCapture> self(this);
    const std::optional<QString> password = co_await m_store.password(login.host, login.username);
    if (!self || !password)
        co_return;
    // The offer must still name an https frame of its own host.
    const std::optional<QString> host = LoginCaptureScript::secureFrameHost(offer.frameOrigin);
    const std::optional<QString> expression =
        host && *host == offer.frameHost
        ? LoginCaptureScript::fillExpression(offer.frameToken, offer.frameOrigin, offer.frameHost, login.username,
                                             *password)
        : std::nullopt;
    if (!expression || !m_page.evaluate)
        co_return;
    // The page may have moved on while the store was asked, so the top frame's address is checked
    // again just before the fill. For a child frame, the script in that frame checks its own
    // protocol and host.
    if (offer.isMainFrame) {
        const std::optional<QUrl> address = m_page.address ? m_page.address() : std::nullopt;
        if (!address || address->scheme() != QLatin1String("https") || address->host() != offer.frameHost) {
            setLoginOffer(std::nullopt);
            co_return;
        }
    }
    // The page answers later, perhaps after this object is gone, hence the guarded pointer in the
    // callback.
    m_page.evaluate(*expression, [self](const QVariant &value) {
        if (!self)
            return;
        self->setLoginOffer(std::nullopt);
        emit self->fillFinished(value.toBool());
    });
}

void LoginCapture::dismissLoginOffer()
{
    // The site is noted before the offer is reset, because its key is read from the offer.
    if (m_loginOffer)
        m_dismissedOffers.insert(m_loginOffer->host);
    setLoginOffer(std::nullopt);
}

void LoginCapture::clearSavePrompt()
{
    if (!m_savePrompt)
        return;
    m_savePrompt.reset();
    emit savePromptChanged();
}

void LoginCapture::navigationCommitted()
{
    setLoginOffer(std::nullopt);
    // Pending user names are kept on purpose: a sign-in that asks for the password on its next
    // page still needs them.
    m_dismissedOffers.clear();
}

void LoginCapture::setLoginOffer(std::optional<LoginOffer> offer)
{
    if (offer == m_loginOffer) {
        // Equal offers notify nobody; the frame is taken over all the same.
        m_loginOffer = std::move(offer);
        return;
    }
    m_loginOffer = std::move(offer);
    emit loginOfferChanged();
}

void LoginCapture::neverSaveFor(const QString &host, UserDefaults &defaults)
{
    QSet<QString> sites = Settings::neverSaveLogins(defaults);
    sites.insert(SavedLogins::siteKey(host));
    Settings::setNeverSaveLogins(sites, defaults);
}

bool LoginCapture::isNeverSaved(const QString &host, const UserDefaults &defaults)
{
    return Settings::neverSaveLogins(defaults).contains(SavedLogins::siteKey(host));
}

QCoro::Task<bool> LoginCapture::savePromptedLogin(SavedLogins &store, SaveLoginPrompt prompt)
{
    co_return co_await store.save(SavedLogins::siteKey(prompt.host), prompt.username, prompt.password);
}
