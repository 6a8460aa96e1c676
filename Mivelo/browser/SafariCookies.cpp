#include "browser/SafariCookies.h"

#include "base/StoredJson.h"
#include "browser/PublicSuffixList.h"

#include <QCoreApplication>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>
#include <QUrl>
#include <QWebEngineCookieStore>

#include <QCoro/QCoroFuture>

#include <algorithm>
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
// A page begins with its header and its number of records.
constexpr qint64 pageHeaderSize = 8;

QString notSafariCookies()
{
    return QCoreApplication::translate("SafariCookies", "Il file scelto non è un file di cookie di Safari.");
}

QString damaged()
{
    return QCoreApplication::translate("SafariCookies",
                                       "Il file dei cookie di Safari è danneggiato: la sua struttura non torna con la "
                                       "sua dimensione, e non è stato importato.");
}

// Reads the cookie of one record, [record, end) inside the file.
SafariCookies::Cookie cookieAt(const Reader &file, qint64 record, qint64 end)
{
    SafariCookies::Cookie cookie;
    const uchar flags = file.byte(record + 8);
    cookie.secure = flags & 0x1;
    cookie.httpOnly = flags & 0x4;
    const qint64 size = end - record;
    // A text whose offset lies outside the record is empty.
    const auto field = [&](qint64 at) {
        const quint32 offset = *file.littleEndian32(record + at);
        return offset < size ? file.text(record + offset, end) : QString();
    };
    cookie.domain = field(16);
    cookie.name = field(20);
    cookie.path = field(24);
    cookie.value = field(28);
    const double seconds = *file.littleEndianDouble(record + 40);
    // Dates far outside any calendar a cookie uses count as none.
    if (seconds > 0 && std::isfinite(seconds) && seconds < 1e11)
        cookie.expires = StoredJson::dateFromReferenceSeconds(seconds);
    return cookie;
}

struct ReadOutcome
{
    QList<SafariCookies::Cookie> cookies;
    QString error; // empty: read
};

ReadOutcome readFile(const QString &filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, QCoreApplication::translate("SafariCookies", "Impossibile leggere il file dei cookie: %1")
                        .arg(file.errorString())};
    if (file.size() > SafariCookies::maxFileBytes)
        return {{}, QCoreApplication::translate("SafariCookies",
                                                "Il file dei cookie è troppo grande per essere un file di Safari.")};
    try {
        return {SafariCookies::parse(file.read(SafariCookies::maxFileBytes + 1)), {}};
    } catch (const SafariCookies::ReadError &error) {
        return {{}, error.description()};
    }
}

} // namespace

QList<SafariCookies::Cookie> SafariCookies::parse(const QByteArray &bytes, Work *work)
{
    const Reader file(bytes);
    if (file.size() < 8 || !bytes.startsWith("cook") || file.size() > maxFileBytes)
        throw ReadError(notSafariCookies());
    // The table of page sizes, then the pages one after the other.
    const quint32 pageCount = *file.bigEndian32(4);
    if (!file.contains(8, 4 * qint64(pageCount)))
        throw ReadError(damaged());
    QList<Cookie> cookies;
    qint64 pageStart = 8 + 4 * qint64(pageCount);
    for (quint32 i = 0; i < pageCount; ++i) {
        const qint64 pageSize = *file.bigEndian32(8 + 4 * qint64(i));
        // A page smaller than its header would put the next page on top of
        // it (a size of 0 makes every page the same one).
        if (pageSize < pageHeaderSize)
            throw ReadError(damaged());
        // A file cut short ends with the pages it holds.
        if (!file.contains(pageStart, pageHeaderSize))
            break;
        const qint64 pageEnd = std::min(pageStart + pageSize, file.size());
        const quint32 recordCount = *file.littleEndian32(pageStart + 4);
        const qint64 tableEnd = pageStart + pageHeaderSize + 4 * qint64(recordCount);
        if (tableEnd > pageStart + pageSize)
            throw ReadError(damaged());

        // The records the table names, each taken once: one that overlaps a
        // record taken before it (or the table) is skipped, so that no byte
        // of the file is read for two cookies.
        struct Span
        {
            qint64 start;
            qint64 end;
            quint32 index;
        };
        QList<Span> spans;
        for (quint32 j = 0; j < recordCount; ++j) {
            const std::optional<quint32> recordOffset = file.littleEndian32(pageStart + pageHeaderSize + 4 * qint64(j));
            if (!recordOffset)
                break;
            if (work)
                ++work->recordsExamined;
            const qint64 record = pageStart + *recordOffset;
            const std::optional<quint32> recordSize = record >= tableEnd ? file.littleEndian32(record) : std::optional<quint32>();
            if (!recordSize || *recordSize < minimumRecordSize || record + *recordSize > pageEnd)
                continue;
            spans.append({record, record + *recordSize, j});
        }
        std::sort(spans.begin(), spans.end(), [](const Span &a, const Span &b) {
            return a.start != b.start ? a.start < b.start : a.index < b.index;
        });
        QList<Span> taken;
        qint64 takenUpTo = tableEnd;
        for (const Span &span : std::as_const(spans)) {
            if (span.start < takenUpTo)
                continue;
            taken.append(span);
            takenUpTo = span.end;
        }
        std::sort(taken.begin(), taken.end(), [](const Span &a, const Span &b) { return a.index < b.index; });
        for (const Span &span : std::as_const(taken))
            cookies.append(cookieAt(file, span.start, span.end));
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

QCoro::Task<QList<SafariCookies::Cookie>> SafariCookies::read(QString filePath)
{
    ReadOutcome outcome = co_await QtConcurrent::run(readFile, filePath);
    if (!outcome.error.isEmpty())
        throw ReadError(outcome.error);
    co_return std::move(outcome.cookies);
}

QCoro::Task<int> SafariCookies::importCookies(QString filePath, QString host, QPointer<QWebEngineCookieStore> store)
{
    const bool counting = store.isNull();
    const QList<Cookie> cookies = cookiesForHost(co_await read(filePath), host, QDateTime::currentDateTimeUtc());
    if (!counting && !store)
        co_return 0; // the store went while the file was read
    QUrl origin;
    origin.setScheme(QStringLiteral("https"));
    origin.setHost(host.toLower());
    origin.setPath(QStringLiteral("/"));
    if (!origin.isValid())
        co_return 0;
    int count = 0;
    for (const Cookie &cookie : cookies) {
        if (cookie.name.isEmpty())
            continue;
        if (store)
            store->setCookie(networkCookie(cookie), origin);
        ++count;
    }
    co_return count;
}
