#pragma once

#include "base/Errors.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QNetworkCookie>
#include <QPointer>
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
//   try {
//       const int count = co_await SafariCookies::importCookies(path, host, profile->cookieStore());
//   } catch (const SafariCookies::ReadError &error) {
//       ... show error.description() ...
//   }
//
// The reader takes Safari's binary format apart with bounds checks on every
// field, and its work and memory stay within the size of the file: every
// byte of a record is read for one cookie at most. A file whose layout
// cannot be Safari's (no magic, a table of pages or records larger than its
// place, a page smaller than its header) is refused with a ReadError; a
// file cut short, or a damaged record, gives fewer cookies. The file is read
// and taken apart on a worker thread; the cookies are set on the main
// thread.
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

    // A cookie file that cannot be read or is no Safari cookie file.
    class ReadError : public GenericError
    {
    public:
        using GenericError::GenericError;
    };

    // What taking a file apart cost: the records looked at.
    struct Work
    {
        qint64 recordsExamined = 0;
    };

    // Every cookie of the file's bytes, in file order. Throws ReadError.
    static QList<Cookie> parse(const QByteArray &bytes, Work *work = nullptr);
    // The cookies a host gets, in file order: those of the host itself and of
    // its parent domains (never sibling sites), not expired at `now`.
    static QList<Cookie> cookiesForHost(const QList<Cookie> &cookies, const QString &host, const QDateTime &now);
    // The cookie for the browser's store.
    static QNetworkCookie networkCookie(const Cookie &cookie);

    // Whether the file can be read.
    static bool canRead(const QString &filePath);
    // Every cookie of the file, read and taken apart off the main thread.
    // Throws ReadError.
    static QCoro::Task<QList<Cookie>> read(QString filePath);
    // Sets the host's cookies of the file into the store (none: only
    // counted); the number set. Throws ReadError.
    static QCoro::Task<int> importCookies(QString filePath, QString host, QPointer<QWebEngineCookieStore> store);

    // A file larger than this is not read.
    static constexpr qint64 maxFileBytes = 64 * 1024 * 1024;
};
