/*
 * Turns a tab-separated cookie file into QNetworkCookie objects, line by line. A line that fails a
 * check is passed over and the reading goes on.
 */
#include "download/CookieFile.h"

#include <QDateTime>
#include <QFile>

namespace CookieFile {

QList<QNetworkCookie> read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    static const QByteArray httpOnlyPrefix = "#HttpOnly_";
    QList<QNetworkCookie> cookies;
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        bool httpOnly = false;
        // This prefix begins with "#" as well, so it has to be tested before the comment rule,
        // which would drop the line.
        if (line.startsWith(httpOnlyPrefix)) {
            line.remove(0, httpOnlyPrefix.size());
            httpOnly = true;
        } else if (line.isEmpty() || line.startsWith('#')) {
            continue;
        }
        const QList<QByteArray> fields = line.split('\t');
        // Fields 0 to 6 are read below. An empty value is accepted, an empty domain or name is
        // not.
        if (fields.size() < 7 || fields.at(0).isEmpty() || fields.at(5).isEmpty())
            continue;
        QString domain = QString::fromUtf8(fields.at(0));
        if (fields.at(1) == "TRUE" && !domain.startsWith(u'.'))
            domain.prepend(u'.');
        QNetworkCookie cookie(fields.at(5), fields.at(6));
        cookie.setDomain(domain);
        cookie.setPath(fields.at(2).isEmpty() ? QStringLiteral("/") : QString::fromUtf8(fields.at(2)));
        cookie.setSecure(fields.at(3) == "TRUE");
        cookie.setHttpOnly(httpOnly);
        bool ok = false;
        const qint64 expiry = fields.at(4).toLongLong(&ok);
        // Without an expiration date, as for a negative or unreadable number, the cookie lasts for
        // the session.
        if (ok && expiry > 0)
            cookie.setExpirationDate(QDateTime::fromSecsSinceEpoch(expiry, Qt::UTC));
        cookies.append(cookie);
    }
    return cookies;
}

} // namespace CookieFile
