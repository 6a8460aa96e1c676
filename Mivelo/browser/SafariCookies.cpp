#include "browser/SafariCookies.h"

#include "base/AsyncTask.h"
#include "base/StoredJson.h"
#include "base/TextHelpers.h"
#include "browser/PublicSuffixList.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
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

struct CookieFileBytes
{
    QByteArray bytes;
    QString error; // empty: read
};

CookieFileBytes readCookieFile(const QString &filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, QCoreApplication::translate("SafariCookies", "Impossibile leggere il file dei cookie: %1")
                        .arg(file.errorString())};
    if (file.size() > SafariCookies::maxFileBytes)
        return {{}, QCoreApplication::translate("SafariCookies",
                                                "Il file dei cookie è troppo grande per essere un file di Safari.")};
    return {file.read(SafariCookies::maxFileBytes + 1), {}};
}

// What the worker thread hands back: a result, or the text of its error.
template<typename Result>
struct ReadOutcome
{
    Result result;
    QString error; // empty: read
};

// Reads the file and keeps every cookie; runs on a worker thread.
ReadOutcome<QList<SafariCookies::Cookie>> readAllCookies(const QString &filePath)
{
    CookieFileBytes file = readCookieFile(filePath);
    if (!file.error.isEmpty())
        return {{}, file.error};
    try {
        return {SafariCookies::parse(file.bytes), {}};
    } catch (const SafariCookies::ReadError &error) {
        return {{}, error.description()};
    }
}

// Reads the file and keeps where the host's cookies lie in it; runs on a
// worker thread.
ReadOutcome<SafariCookies::Selection> readSelection(const QString &filePath, const QString &host, const QDateTime &now)
{
    CookieFileBytes file = readCookieFile(filePath);
    if (!file.error.isEmpty())
        return {{}, file.error};
    try {
        return {SafariCookies::select(std::move(file.bytes), host, now), {}};
    } catch (const SafariCookies::ReadError &error) {
        return {{}, error.description()};
    }
}

bool hasPrefixIgnoringCase(const QString &name, QLatin1String prefix)
{
    return name.startsWith(prefix, Qt::CaseInsensitive);
}

// The largest name and value together that the browser's store takes.
constexpr qsizetype largestNameAndValue = 4096;

} // namespace

QList<SafariCookies::Record> SafariCookies::records(const QByteArray &bytes, Work *work)
{
    const Reader file(bytes);
    if (file.size() < 8 || !bytes.startsWith("cook") || file.size() > maxFileBytes)
        throw ReadError(notSafariCookies());
    // The table of page sizes, then the pages one after the other.
    const quint32 pageCount = *file.bigEndian32(4);
    if (!file.contains(8, 4 * qint64(pageCount)))
        throw ReadError(damaged());
    QList<Record> found;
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
            found.append({span.start, span.end});
        pageStart += pageSize;
    }
    return found;
}

SafariCookies::Cookie SafariCookies::cookieAt(const QByteArray &bytes, Record record)
{
    const Reader file(bytes);
    Cookie cookie;
    const qint64 size = record.end - record.start;
    if (size < minimumRecordSize || !file.contains(record.start, size))
        return cookie;
    const uchar flags = file.byte(record.start + 8);
    cookie.secure = flags & 0x1;
    cookie.httpOnly = flags & 0x4;
    // A text whose offset lies outside the record is empty.
    const auto field = [&](qint64 at) {
        const quint32 offset = *file.littleEndian32(record.start + at);
        return offset < size ? file.text(record.start + offset, record.end) : QString();
    };
    cookie.domain = field(16);
    cookie.name = field(20);
    cookie.path = field(24);
    cookie.value = field(28);
    const double seconds = *file.littleEndianDouble(record.start + 40);
    // Dates far outside any calendar a cookie uses count as none.
    if (seconds > 0 && std::isfinite(seconds) && seconds < 1e11)
        cookie.expires = StoredJson::dateFromReferenceSeconds(seconds);
    return cookie;
}

QList<SafariCookies::Cookie> SafariCookies::parse(const QByteArray &bytes, Work *work)
{
    const QList<Record> found = records(bytes, work);
    QList<Cookie> cookies;
    cookies.reserve(found.size());
    for (const Record &record : found)
        cookies.append(cookieAt(bytes, record));
    return cookies;
}

bool SafariCookies::isForHost(const Cookie &cookie, const QString &host, const QDateTime &now)
{
    const QString domain = PublicSuffixList::bareDomain(cookie.domain);
    if (domain.isEmpty() || !PublicSuffixList::isWithin(host, domain))
        return false;
    return !cookie.expires || *cookie.expires > now;
}

QList<SafariCookies::Cookie> SafariCookies::cookiesForHost(const QList<Cookie> &cookies, const QString &host,
                                                          const QDateTime &now)
{
    const QString h = host.toLower();
    QList<Cookie> kept;
    for (const Cookie &cookie : cookies) {
        if (isForHost(cookie, h, now))
            kept.append(cookie);
    }
    return kept;
}

SafariCookies::Selection SafariCookies::select(QByteArray bytes, const QString &host, const QDateTime &now)
{
    const QString h = host.toLower();
    Selection selection;
    const QList<Record> found = records(bytes);
    for (const Record &record : found) {
        const Cookie cookie = cookieAt(bytes, record);
        if (isForHost(cookie, h, now) && isAcceptable(cookie))
            selection.records.append(record);
    }
    // The store would push the older ones out again at once.
    if (selection.records.size() > maximumCookiesPerSite)
        selection.records.remove(0, selection.records.size() - maximumCookiesPerSite);
    selection.records.squeeze();
    selection.bytes = std::move(bytes);
    return selection;
}

bool SafariCookies::isAcceptable(const Cookie &cookie)
{
    if (cookie.name.isEmpty() || cookie.name.contains(u'=') || cookie.name.contains(u';') || cookie.value.contains(u';')
        || cookie.domain.contains(u';') || cookie.path.contains(u';'))
        return false;
    if (holdsControlCharacter(cookie.name) || holdsControlCharacter(cookie.value) || holdsControlCharacter(cookie.domain)
        || holdsControlCharacter(cookie.path))
        return false;
    if (cookie.name.toUtf8().size() + cookie.value.toUtf8().size() > largestNameAndValue)
        return false;
    if (hasPrefixIgnoringCase(cookie.name, QLatin1String("__Secure-")) && !cookie.secure)
        return false;
    if (hasPrefixIgnoringCase(cookie.name, QLatin1String("__Host-"))
        && (!cookie.secure || cookie.domain.startsWith(u'.') || !(cookie.path.isEmpty() || cookie.path == u'/')))
        return false;
    return !PublicSuffixList::bareDomain(cookie.domain).isEmpty();
}

QNetworkCookie SafariCookies::networkCookie(const Cookie &cookie)
{
    QNetworkCookie made(cookie.name.toUtf8(), cookie.value.toUtf8());
    // A domain without its leading dot would name the domain and all its
    // subdomains; without a domain the cookie stays with its origin's host.
    if (cookie.domain.startsWith(u'.'))
        made.setDomain(cookie.domain);
    made.setPath(cookie.path.isEmpty() ? QStringLiteral("/") : cookie.path);
    made.setSecure(cookie.secure);
    made.setHttpOnly(cookie.httpOnly);
    if (cookie.expires)
        made.setExpirationDate(*cookie.expires);
    return made;
}

QUrl SafariCookies::origin(const Cookie &cookie)
{
    QUrl made;
    made.setScheme(QStringLiteral("https"));
    made.setHost(PublicSuffixList::bareDomain(cookie.domain));
    made.setPath(QStringLiteral("/"));
    return made.isValid() && !made.host().isEmpty() ? made : QUrl();
}

bool SafariCookies::canRead(const QString &filePath)
{
    QFile file(filePath);
    return file.open(QIODevice::ReadOnly);
}

QCoro::Task<QList<SafariCookies::Cookie>> SafariCookies::read(QString filePath)
{
    ReadOutcome<QList<Cookie>> outcome = co_await QtConcurrent::run(readAllCookies, filePath);
    if (!outcome.error.isEmpty())
        throw ReadError(outcome.error);
    co_return std::move(outcome.result);
}

QCoro::Task<int> SafariCookies::importCookies(QString filePath, QString host, QPointer<QWebEngineCookieStore> store)
{
    const bool counting = store.isNull();
    const QString h = host.toLower();
    ReadOutcome<Selection> outcome =
        co_await QtConcurrent::run(readSelection, filePath, h, QDateTime::currentDateTimeUtc());
    if (!outcome.error.isEmpty())
        throw ReadError(outcome.error);
    const Selection selection = std::move(outcome.result);

    // What the store reports added. One slice may wait in the store while
    // the next is handed over; before a third, the store must have reported
    // the older one taken (or have gone quiet: a cookie it refuses is never
    // reported, and the count starts afresh).
    qint64 added = 0;
    QElapsedTimer sinceReport;
    QMetaObject::Connection reports;
    if (store)
        reports = QObject::connect(store.data(), &QWebEngineCookieStore::cookieAdded, store.data(), [&] {
            ++added;
            sinceReport.start();
        });
    const auto disconnect = qScopeGuard([&reports] { QObject::disconnect(reports); });
    qint64 expected = 0;
    const auto takenUpTo = [&](qint64 target) -> QCoro::Task<void> {
        sinceReport.start();
        while (store && added < target && sinceReport.elapsed() < sliceWaitLimit.count())
            co_await Async::sleep(std::chrono::milliseconds(2));
    };

    int count = 0;
    for (qsizetype from = 0; from < selection.records.size(); from += sliceSize) {
        if (!counting && !store)
            co_return count; // the store went meanwhile
        const qsizetype to = std::min(from + qsizetype(sliceSize), selection.records.size());
        qint64 handed = 0;
        for (qsizetype i = from; i < to; ++i) {
            const Cookie cookie = cookieAt(selection.bytes, selection.records.at(i));
            if (!isAcceptable(cookie))
                continue;
            const QUrl address = origin(cookie);
            if (address.isEmpty())
                continue;
            if (store)
                store->setCookie(networkCookie(cookie), address);
            ++handed;
            ++count;
        }
        if (!store) {
            // Counting only: the loop still lets the interface breathe.
            co_await Async::sleep(std::chrono::milliseconds(0));
            continue;
        }
        const qint64 older = expected;
        expected += handed;
        co_await takenUpTo(older);
        if (added < older)
            expected = added + handed;
    }
    // The caller reloads the page next: the last slice is in the store first.
    co_await takenUpTo(expected);
    co_return count;
}
