#include "browser/SafariCookies.h"

#include "base/StoredJson.h"
#include "browser/PublicSuffixList.h"

#include <QFile>
#include <QUrl>
#include <QWebEngineCookieStore>

#include <cmath>
#include <cstring>

namespace {

class Reader
{
public:
    explicit Reader(const QByteArray &bytes) : m_bytes(bytes) {}

    qint64 size() const { return m_bytes.size(); }

    bool contains(qint64 offset, qint64 width) const
    {
        return offset >= 0 && width >= 0 && offset <= size() && width <= size() - offset;
    }

    std::optional<quint32> bigEndian32(qint64 offset) const
    {
        if (!contains(offset, 4))
            return std::nullopt;
        const auto *p = reinterpret_cast<const uchar *>(m_bytes.constData() + offset);
        return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
    }

    std::optional<quint32> littleEndian32(qint64 offset) const
    {
        if (!contains(offset, 4))
            return std::nullopt;
        const auto *p = reinterpret_cast<const uchar *>(m_bytes.constData() + offset);
        return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
    }

    std::optional<double> littleEndianDouble(qint64 offset) const
    {
        if (!contains(offset, 8))
            return std::nullopt;
        const auto *p = reinterpret_cast<const uchar *>(m_bytes.constData() + offset);
        quint64 bits = 0;
        for (int i = 7; i >= 0; --i)
            bits = (bits << 8) | p[i];
        double value = 0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    uchar byte(qint64 offset) const { return uchar(m_bytes.at(offset)); }

    // The NUL-terminated text at `start`, inside [start, end).
    QString text(qint64 start, qint64 end) const
    {
        if (start >= end || start < 0)
            return {};
        const char *begin = m_bytes.constData() + start;
        const void *nul = std::memchr(begin, 0, size_t(end - start));
        const qint64 length = nul ? static_cast<const char *>(nul) - begin : end - start;
        return QString::fromUtf8(begin, length);
    }

private:
    const QByteArray &m_bytes;
};

constexpr qint64 minimumRecordSize = 56;

} // namespace

QList<SafariCookies::Cookie> SafariCookies::parse(const QByteArray &bytes)
{
    const Reader file(bytes);
    if (file.size() < 8 || !bytes.startsWith("cook"))
        return {};
    const quint32 pageCount = *file.bigEndian32(4);
    QList<qint64> pageSizes;
    for (quint32 i = 0; i < pageCount; ++i) {
        const std::optional<quint32> pageSize = file.bigEndian32(8 + 4 * qint64(i));
        if (!pageSize)
            return {};
        pageSizes.append(*pageSize);
    }
    QList<Cookie> cookies;
    qint64 pageStart = 8 + 4 * qint64(pageCount);
    for (const qint64 pageSize : std::as_const(pageSizes)) {
        const std::optional<quint32> recordCount = file.littleEndian32(pageStart + 4);
        if (!recordCount)
            return cookies;
        for (quint32 j = 0; j < *recordCount; ++j) {
            const std::optional<quint32> recordOffset = file.littleEndian32(pageStart + 8 + 4 * qint64(j));
            if (!recordOffset)
                break;
            const qint64 record = pageStart + *recordOffset;
            const std::optional<quint32> recordSize = file.littleEndian32(record);
            if (!recordSize || *recordSize < minimumRecordSize || !file.contains(record, *recordSize))
                continue;
            const qint64 end = record + *recordSize;
            Cookie cookie;
            const uchar flags = file.byte(record + 8);
            cookie.secure = flags & 0x1;
            cookie.httpOnly = flags & 0x4;
            const auto field = [&](qint64 at) { return file.text(record + *file.littleEndian32(record + at), end); };
            cookie.domain = field(16);
            cookie.name = field(20);
            cookie.path = field(24);
            cookie.value = field(28);
            const double seconds = *file.littleEndianDouble(record + 40);
            // Dates far outside any calendar a cookie uses count as none.
            if (seconds > 0 && std::isfinite(seconds) && seconds < 1e11)
                cookie.expires = StoredJson::dateFromReferenceSeconds(seconds);
            cookies.append(cookie);
        }
        pageStart += pageSize;
    }
    return cookies;
}

QList<SafariCookies::Cookie> SafariCookies::cookiesForHost(const QList<Cookie> &cookies, const QString &host,
                                                          const QDateTime &now)
{
    const QString h = host.toLower();
    QList<Cookie> kept;
    for (const Cookie &cookie : cookies) {
        const QString domain = PublicSuffixList::bareDomain(cookie.domain);
        if (domain.isEmpty() || !PublicSuffixList::isWithin(h, domain))
            continue;
        if (cookie.expires && *cookie.expires <= now)
            continue;
        kept.append(cookie);
    }
    return kept;
}

QNetworkCookie SafariCookies::networkCookie(const Cookie &cookie)
{
    QNetworkCookie made(cookie.name.toUtf8(), cookie.value.toUtf8());
    made.setDomain(cookie.domain);
    made.setPath(cookie.path.isEmpty() ? QStringLiteral("/") : cookie.path);
    made.setSecure(cookie.secure);
    made.setHttpOnly(cookie.httpOnly);
    if (cookie.expires)
        made.setExpirationDate(*cookie.expires);
    return made;
}

bool SafariCookies::canRead(const QString &filePath)
{
    QFile file(filePath);
    return file.open(QIODevice::ReadOnly);
}

std::optional<int> SafariCookies::importCookies(const QString &filePath, const QString &host,
                                                QWebEngineCookieStore *store)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxFileBytes)
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    const QList<Cookie> cookies = cookiesForHost(parse(bytes), host, QDateTime::currentDateTimeUtc());
    if (!store)
        return 0;
    int count = 0;
    for (const Cookie &cookie : cookies) {
        if (cookie.name.isEmpty())
            continue;
        QUrl origin;
        origin.setScheme(QStringLiteral("https"));
        origin.setHost(host.toLower());
        origin.setPath(QStringLiteral("/"));
        if (!origin.isValid())
            continue;
        store->setCookie(networkCookie(cookie), origin);
        ++count;
    }
    return count;
}
