#pragma once

#include "base/Errors.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QNetworkCookie>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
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
// file cut short, or a damaged record, gives fewer cookies.
//
// The file is read, taken apart and sifted for the host on a worker thread,
// which hands back only where the host's records lie in the file's bytes (a
// few bytes per cookie beside the file itself), at most as many as the
// store keeps for a site. The main thread then hands the cookies to the
// browser's store in slices, with at most one slice waiting in the store
// while the next is handed over, so that a file of hundreds of thousands of
// cookies neither stops the interface nor piles up in the web engine.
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

    // Where one cookie's record lies in the file: [start, end).
    struct Record
    {
        qint64 start = 0;
        qint64 end = 0;

        friend bool operator==(const Record &, const Record &) = default;
    };

    // The cookies of a host still in the file's bytes, in file order.
    struct Selection
    {
        QByteArray bytes;
        QList<Record> records;
    };

    // The records of the file's bytes that hold a cookie, in file order.
    // Throws ReadError.
    static QList<Record> records(const QByteArray &bytes, Work *work = nullptr);
    // The cookie of one of those records.
    static Cookie cookieAt(const QByteArray &bytes, Record record);
    // Every cookie of the file's bytes, in file order. Throws ReadError.
    static QList<Cookie> parse(const QByteArray &bytes, Work *work = nullptr);
    // Whether the host gets the cookie: one of the host itself or of a
    // parent domain (never of a sibling site), not expired at `now`.
    // `host` is lower-case.
    static bool isForHost(const Cookie &cookie, const QString &host, const QDateTime &now);
    // The cookies a host gets, in file order.
    static QList<Cookie> cookiesForHost(const QList<Cookie> &cookies, const QString &host, const QDateTime &now);
    // The records of the host's cookies in the file's bytes that the store
    // can take, the last maximumCookiesPerSite of them. Throws ReadError.
    static Selection select(QByteArray bytes, const QString &host, const QDateTime &now);

    // Whether the browser's store can take the cookie: a name, fields
    // without control characters or separators that would change the
    // cookie's meaning, and the rules of the "__Secure-" and "__Host-"
    // names.
    static bool isAcceptable(const Cookie &cookie);
    // The cookie for the browser's store, and the address it is set for. A
    // cookie of a host alone (its domain without a leading dot) goes without
    // a domain, set for that host's address, so that the store keeps it for
    // that host alone; a cookie of a domain (".example.test") keeps its
    // domain and is sent to its subdomains too.
    static QNetworkCookie networkCookie(const Cookie &cookie);
    static QUrl origin(const Cookie &cookie);

    // Whether the file can be read.
    static bool canRead(const QString &filePath);
    // Every cookie of the file, read and taken apart off the main thread.
    // Throws ReadError.
    static QCoro::Task<QList<Cookie>> read(QString filePath);
    // Sets the host's cookies of the file into the store (none: only
    // counted); the number set. Throws ReadError.
    static QCoro::Task<int> importCookies(QString filePath, QString host, QPointer<QWebEngineCookieStore> store);

    // The cookies handed to the store at once, and how long the import waits
    // for the store to report a slice taken before it goes on (a cookie the
    // store refuses is never reported).
    static constexpr int sliceSize = 50;
    static constexpr std::chrono::milliseconds sliceWaitLimit{250};
    // The browser's store keeps at most this many cookies of one site (all
    // the cookies a host gets belong to its site): a file that holds more
    // gives its last ones, as setting them all would leave only those, after
    // a long churn of cookies pushing each other out of the store.
    static constexpr qsizetype maximumCookiesPerSite = 180;

    // A file larger than this is not read.
    static constexpr qint64 maxFileBytes = 64 * 1024 * 1024;
};
