#include "download/StreamProgressAggregator.h"

#include "download/EngineOutput.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QMutexLocker>

#include <cmath>
#include <limits>

namespace {

// The JSON array of one piece of the formats line; nothing for a piece that
// is missing or holds anything else.
QJsonArray arrayOf(const QList<QStringView> &pieces, qsizetype index)
{
    if (index >= pieces.size())
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(pieces.at(index).toUtf8());
    return document.isArray() ? document.array() : QJsonArray();
}

// A JSON number as a byte count, a fractional part cut off.
std::optional<qint64> byteCount(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const qint64 sentinel = std::numeric_limits<qint64>::min();
    const qint64 integer = value.toInteger(sentinel);
    if (integer != sentinel)
        return integer;
    const double number = value.toDouble();
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(number) || number >= limit || number < -limit)
        return std::nullopt;
    return qint64(std::trunc(number));
}

qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

} // namespace

void StreamProgressAggregator::parseFormatsLine(const QString &line)
{
    const QList<QStringView> pieces = QStringView(line).mid(EngineOutput::formatsMarker.size()).split(u'|');
    const QJsonDocument first = QJsonDocument::fromJson(pieces.value(0).toUtf8());
    if (!first.isArray())
        return;
    QStringList parts;
    for (const QJsonValue &value : first.array()) {
        if (value.isString())
            parts << value.toString();
    }
    if (parts.size() < 2)
        return;
    const QJsonArray sizes = arrayOf(pieces, 1);
    const QJsonArray approximate = arrayOf(pieces, 2);
    QList<std::optional<qint64>> result;
    result.reserve(parts.size());
    for (qsizetype i = 0; i < parts.size(); ++i) {
        std::optional<qint64> size = i < sizes.size() ? byteCount(sizes.at(i)) : std::nullopt;
        if (!size && i < approximate.size())
            size = byteCount(approximate.at(i));
        result << size;
    }
    QMutexLocker locker(&m_lock);
    m_parts = std::move(parts);
    m_sizes = std::move(result);
}

QStringList StreamProgressAggregator::parts() const
{
    QMutexLocker locker(&m_lock);
    return m_parts;
}

QList<std::optional<qint64>> StreamProgressAggregator::sizes() const
{
    QMutexLocker locker(&m_lock);
    return m_sizes;
}

DownloadProgress StreamProgressAggregator::apply(const DownloadProgress &progress) const
{
    QStringList parts;
    QList<std::optional<qint64>> sizes;
    {
        QMutexLocker locker(&m_lock);
        parts = m_parts;
        sizes = m_sizes;
    }
    if (parts.size() < 2 || !progress.formatID)
        return progress;
    const qsizetype index = parts.indexOf(*progress.formatID);
    if (index < 0)
        return progress;
    const qsizetype count = parts.size();
    if (!sizes[index])
        sizes[index] = progress.total;
    const double partFraction = progress.fraction.value_or(0.0);

    DownloadProgress result;
    result.phase = progress.phase;
    result.speed = progress.speed;
    result.detail = progress.detail;
    result.formatID = progress.formatID;

    for (const std::optional<qint64> &size : std::as_const(sizes)) {
        if (!size) {
            result.fraction = (double(index) + partFraction) / double(count);
            return result;
        }
    }

    qint64 total = 0;
    qint64 before = 0;
    for (qsizetype i = 0; i < count; ++i) {
        total = saturatingAdd(total, *sizes[i]);
        if (i < index)
            before = saturatingAdd(before, *sizes[i]);
    }
    const qint64 size = *sizes[index];
    const qint64 current = progress.downloaded ? *progress.downloaded
                                               : qint64(std::trunc(double(size) * partFraction));
    const qint64 done = saturatingAdd(before, std::min(size, current));
    result.downloaded = done;
    result.total = total;
    if (total > 0)
        result.fraction = std::min(double(done) / double(total), 1.0);
    if (progress.speed && *progress.speed > 0)
        result.eta = double(total - done) / *progress.speed;
    else
        result.eta = progress.eta;
    return result;
}
