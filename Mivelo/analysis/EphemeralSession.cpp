#include "analysis/EphemeralSession.h"

#include "base/NetworkAccess.h"
#include "model/NetworkSettings.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkRequest>
#include <QThread>

namespace {

// A cookie jar that takes no cookie and offers none.
class NoCookieJar final : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;

    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
    bool insertCookie(const QNetworkCookie &) override { return false; }
    bool updateCookie(const QNetworkCookie &) override { return false; }
};

// A cookie jar that offers the cookies it was given and takes none.
class GivenCookieJar final : public QNetworkCookieJar
{
public:
    GivenCookieJar(const QList<QNetworkCookie> &cookies, QObject *parent)
        : QNetworkCookieJar(parent)
    {
        setAllCookies(cookies);
    }

    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
    bool insertCookie(const QNetworkCookie &) override { return false; }
    bool updateCookie(const QNetworkCookie &) override { return false; }
};

// What every session of the analysis keeps: nothing on disk, no cookie of
// its own, redirects only as safe as the request.
void configure(NetworkAccess &manager, QNetworkCookieJar *jar)
{
    manager.setCookieJar(jar);
    manager.setCache(nullptr);
    manager.setStrictTransportSecurityEnabled(false);
    manager.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    manager.setAutoDeleteReplies(false);
}

} // namespace

NetworkAccess *ephemeralSession()
{
    Q_ASSERT(QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread());
    static NetworkAccess *const session = [] {
        auto *manager = new NetworkAccess(NetworkSettings::proxyRoutes(UserDefaults::standard()));
        configure(*manager, new NoCookieJar(manager));
        return manager;
    }();
    return session;
}

std::unique_ptr<NetworkAccess> sessionWithCookies(const QList<QNetworkCookie> &cookies)
{
    Q_ASSERT(QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread());
    auto manager = std::make_unique<NetworkAccess>(NetworkSettings::proxyRoutes(UserDefaults::standard()));
    configure(*manager, new GivenCookieJar(cookies, manager.get()));
    return manager;
}
