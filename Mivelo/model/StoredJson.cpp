/*
 * Converts single field values to and from the JSON of stored records. The writers give a text or
 * numeric form to values JSON has no type for, and the matching readers turn that form back. The
 * typed readers check the JSON type first and throw ReadError instead of substituting a default,
 * so readers built on others, such as date and stringList, fail at the first bad part.
 */
#include "model/StoredJson.h"

#include <cmath>
#include <limits>

namespace StoredJson {

namespace {

constexpr qint64 referenceDateMSecs = 978307200000LL; // 2001-01-01 00:00:00 UTC

bool isHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

} // namespace

QJsonValue number(double value)
{
    // The values that are not finite are caught first because Qt writes such a double as null,
    // which required() refuses on reading.
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    return value;
}

QString uuidText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QString urlText(const QUrl &url)
{
    return url.toString(QUrl::FullyEncoded);
}

double secondsSinceReferenceDate(const QDateTime &date)
{
    // Milliseconds survive as the fraction: 978307200500 ms since 1970 gives 0.5. Dates before
    // 2001 give negative numbers.
    return double(date.toMSecsSinceEpoch() - referenceDateMSecs) / 1000.0;
}

QDateTime dateFromReferenceSeconds(double seconds)
{
    // Rounding, not truncating, recovers the millisecond when the decimal fraction has no exact
    // double; 0.5 gives 500 + 978307200000 ms.
    return QDateTime::fromMSecsSinceEpoch(qRound64(seconds * 1000.0) + referenceDateMSecs, Qt::UTC);
}

bool present(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    return !value.isUndefined() && !value.isNull();
}

QJsonValue required(const QJsonObject &object, QLatin1StringView key)
{
    QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        throw ReadError();
    return value;
}

QString string(const QJsonValue &value)
{
    if (!value.isString())
        throw ReadError();
    return value.toString();
}

bool boolean(const QJsonValue &value)
{
    if (!value.isBool())
        throw ReadError();
    return value.toBool();
}

// The result is compared with the original as a double: 2.5 converts to 0, which differs and is
// refused, while a stored 0 passes.
qint64 integer(const QJsonValue &value)
{
    if (!value.isDouble())
        throw ReadError();
    const qint64 result = value.toInteger();
    // toInteger() gives 0 for a number with a fraction or out of range.
    if (double(result) != value.toDouble())
        throw ReadError();
    return result;
}

int smallInteger(const QJsonValue &value)
{
    const qint64 result = integer(value);
    // 2147483648 passes integer() but is one above the largest 32-bit int, so it is refused rather
    // than narrowed to a wrong number.
    if (result < std::numeric_limits<int>::min() || result > std::numeric_limits<int>::max())
        throw ReadError();
    return int(result);
}

double real(const QJsonValue &value)
{
    if (value.isDouble())
        return value.toDouble();
    if (value.isString()) {
        const QString text = value.toString();
        if (text == QLatin1String("inf"))
            return std::numeric_limits<double>::infinity();
        if (text == QLatin1String("-inf"))
            return -std::numeric_limits<double>::infinity();
        if (text == QLatin1String("nan"))
            return std::numeric_limits<double>::quiet_NaN();
    }
    throw ReadError();
}

QUrl url(const QJsonValue &value)
{
    const QString text = string(value);
    QUrl result(text, QUrl::StrictMode);
    if (text.isEmpty() || !result.isValid())
        throw ReadError();
    return result;
}

QUuid uuid(const QJsonValue &value)
{
    const QString text = string(value);
    // 32 hex digits and 4 hyphens make 36, so a text in braces (38) is refused. Both letter cases
    // are accepted, although uuidText writes upper case.
    if (text.size() != 36)
        throw ReadError();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? text[i] != u'-' : !isHex(text[i]))
            throw ReadError();
    }
    return QUuid::fromString(text);
}

QDateTime date(const QJsonValue &value)
{
    const double seconds = real(value);
    // real() lets the infinities and nan through, so they are stopped here. The bound keeps
    // seconds * 1000 within 1e17, which fits a qint64 even after the offset is added.
    if (!std::isfinite(seconds) || std::abs(seconds) > 1e14)
        throw ReadError();
    return dateFromReferenceSeconds(seconds);
}

QStringList stringList(const QJsonValue &value)
{
    const QJsonArray elements = array(value);
    QStringList result;
    result.reserve(elements.size());
    for (const QJsonValue &element : elements)
        result.append(string(element));
    return result;
}

QJsonObject object(const QJsonValue &value)
{
    if (!value.isObject())
        throw ReadError();
    return value.toObject();
}

QJsonArray array(const QJsonValue &value)
{
    if (!value.isArray())
        throw ReadError();
    return value.toArray();
}

} // namespace StoredJson
