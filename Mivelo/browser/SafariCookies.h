#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QNetworkCookie>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class QWebEngineCookieStore;

// Imports a site's cookies from a Safari cookie file ("Cookies.binarycookies")
// that the user picks, into the built-in browser's cookie store, so that a
// site the user signed in to with Safari (with a passkey, say) is signed in
// here too, and through the cookie export for the download engine. No
// browser's own store is ever read; only the file the user chose.
//
// The reader takes Safari's binary format apart with bounds checks on every
// field: a damaged file gives fewer or no cookies, never a failure. Main
// thread only.
class SafariCookies
{
public:
    SafariCookies() = delete;

    struct Cookie
    {
        QString domain; // as stored, may begin with "."
        QString name;
        QString path;   // may be empty
        QString value;
        bool secure = false;
        bool httpOnly = false;
        std::optional<QDateTime> expires; // none: a session cookie

        friend bool operator==(const Cookie &, const Cookie &) = default;
    };

    // Every cookie of the file's bytes, in file order.
    static QList<Cookie> parse(const QByteArray &bytes);
    // The cookies a host gets, in file order: those of the host itself and of
    // its parent domains (never sibling sites), not expired at `now`.
    static QList<Cookie> cookiesForHost(const QList<Cookie> &cookies, const QString &host, const QDateTime &now);
    // The cookie for the browser's store.
    static QNetworkCookie networkCookie(const Cookie &cookie);

    // Whether the file can be read.
    static bool canRead(const QString &filePath);
    // Sets the host's cookies of the file into the store; the number set, or
    // nothing when the file cannot be read.
    static std::optional<int> importCookies(const QString &filePath, const QString &host, QWebEngineCookieStore *store);

    // A file larger than this is not read.
    static constexpr qint64 maxFileBytes = 64 * 1024 * 1024;
};
