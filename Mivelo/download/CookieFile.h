#pragma once

#include <QList>
#include <QNetworkCookie>
#include <QString>

// The Netscape cookie file the download engine is given (one cookie a line:
// domain, whether its subdomains share it, path, secure, expiry, name and
// value, separated by tabs), read back so that a request of the
// application's own carries the cookies the engine's requests carry.
namespace CookieFile {

// The cookies of the file at `path`; none when it cannot be read. Lines that
// are not cookies (comments, blank or short lines) are skipped; a domain
// shared with its subdomains starts with a dot, as the cookie jar reads it;
// an expiry of 0 is a session cookie. Lines of cookies the browser keeps
// from scripts ("#HttpOnly_" before the domain) are cookies too.
QList<QNetworkCookie> read(const QString &path);

} // namespace CookieFile
