#include "analysis/EphemeralSession.h"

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

QNetworkAccessManager *ephemeralSession()
{
    Q_ASSERT(QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread());
    static QNetworkAccessManager *const session = [] {
        auto *manager = new QNetworkAccessManager;
        manager->setCookieJar(new NoCookieJar(manager));
        manager->setCache(nullptr);
        manager->setStrictTransportSecurityEnabled(false);
        manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        manager->setAutoDeleteReplies(false);
        return manager;
    }();
    return session;
}
