#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <chrono>

class QWebEngineCookieStore;
class QWebEngineProfile;

// A copy of the cookies of the web profile's cookie store, kept in step with
// it: the engine only tells what is added and removed, so the copy starts
// with the engine's load of the stored cookies and follows every change, in
// the order the cookies arrived. The cookie export reads it. Main thread only.
class BrowserCookieStore : public QObject
{
    Q_OBJECT

public:
    // The stored cookies arrive one by one after the start; a reader waits
    // until none has arrived for `settle`, at most `loadLimit` after the start.
    struct Timing
    {
        std::chrono::milliseconds settle{200};
        std::chrono::milliseconds loadLimit{3000};
    };

    explicit BrowserCookieStore(QWebEngineCookieStore *store, QObject *parent = nullptr);
    ~BrowserCookieStore() override;

    // The one copy of a profile's cookies, made at the first call and freed
    // with the profile; none without a profile. The engine hands out the
    // stored cookies reliably only when asked before its first page, so the
    // browser asks for it as soon as it makes a page.
    static BrowserCookieStore *of(QWebEngineProfile *profile);

    const Timing &timing() const { return m_timing; }
    void setTiming(Timing timing) { m_timing = timing; }

    // The cookies now, oldest first.
    const QList<QNetworkCookie> &cookies() const { return m_cookies; }
    // The same, once the engine's load of the stored cookies has settled.
    QCoro::Task<QList<QNetworkCookie>> allCookies();

signals:
    void changed();

private:
    void add(const QNetworkCookie &cookie);
    void remove(const QNetworkCookie &cookie);

    QPointer<QWebEngineCookieStore> m_store;
    QList<QNetworkCookie> m_cookies;
    Timing m_timing;
    QElapsedTimer m_sinceStart;
    QElapsedTimer m_sinceChange;
};
