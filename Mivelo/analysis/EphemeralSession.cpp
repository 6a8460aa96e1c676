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

} // namespace

NetworkAccess *ephemeralSession()
{
    Q_ASSERT(QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread());
    static NetworkAccess *const session = [] {
        auto *manager = new NetworkAccess(NetworkSettings::proxyRoutes(UserDefaults::standard()));
        manager->setCookieJar(new NoCookieJar(manager));
        manager->setCache(nullptr);
        manager->setStrictTransportSecurityEnabled(false);
        manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        manager->setAutoDeleteReplies(false);
        return manager;
    }();
    return session;
}
