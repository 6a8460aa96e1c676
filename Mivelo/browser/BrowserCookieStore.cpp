/*
 * Mirrors a web engine cookie store, which can only be followed through its signals: the
 * constructor subscribes and asks for the stored cookies, add and remove keep the list, and
 * allCookies waits on two clocks until the load has gone quiet.
 */
#include "browser/BrowserCookieStore.h"

#include "base/AsyncTask.h"

#include <QHash>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

BrowserCookieStore::BrowserCookieStore(QWebEngineCookieStore *store, QObject *parent) : QObject(parent), m_store(store)
{
    m_sinceStart.start();
    m_sinceChange.start();
    if (!store)
        return;
    // Connected before the load is asked for, because the stored cookies arrive through
    // cookieAdded as well.
    connect(store, &QWebEngineCookieStore::cookieAdded, this, &BrowserCookieStore::add);
    connect(store, &QWebEngineCookieStore::cookieRemoved, this, &BrowserCookieStore::remove);
    store->loadAllCookies();
}

BrowserCookieStore::~BrowserCookieStore() = default;

BrowserCookieStore *BrowserCookieStore::of(QWebEngineProfile *profile)
{
    if (!profile)
        return nullptr;
    static QHash<QWebEngineProfile *, QPointer<BrowserCookieStore>> stores;
    // The pointer turns null when the profile deletes its child, so a later profile at the same
    // address gets a new copy.
    QPointer<BrowserCookieStore> &store = stores[profile];
    if (!store)
        store = new BrowserCookieStore(profile->cookieStore(), profile);
    return store;
}

void BrowserCookieStore::add(const QNetworkCookie &cookie)
{
    // The same name, domain and path means a new value; it moves to the end.
    m_cookies.removeIf([&](const QNetworkCookie &known) { return known.hasSameIdentifier(cookie); });
    m_cookies.append(cookie);
    m_sinceChange.start();
    emit changed();
}

void BrowserCookieStore::remove(const QNetworkCookie &cookie)
{
    m_cookies.removeIf([&](const QNetworkCookie &known) { return known.hasSameIdentifier(cookie); });
    m_sinceChange.start();
    emit changed();
}

QCoro::Task<QList<QNetworkCookie>> BrowserCookieStore::allCookies()
{
    QPointer<BrowserCookieStore> self(this);
    while (self && m_sinceStart.elapsed() < m_timing.loadLimit.count()
           && m_sinceChange.elapsed() < m_timing.settle.count()) {
        // With `settle` at 200 and the last change 150 ms ago this sleeps 51 ms, then looks again.
        co_await Async::sleep(std::chrono::milliseconds(m_timing.settle.count() - m_sinceChange.elapsed() + 1));
    }
    if (!self)
        co_return {};
    // A copy: QCoro moves from an lvalue given to co_return, which would
    // empty the mirror itself.
    QList<QNetworkCookie> cookies = m_cookies;
    co_return cookies;
}
