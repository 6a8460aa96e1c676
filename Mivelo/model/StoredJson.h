#pragma once

#include "model/Enumeration.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <optional>

// Reading and writing the fields of stored records (the saved download list
// and the records inside it).
//
// The stored form: keys are the field names; an absent optional is left out;
// enumerations are their case names; a UUID is its upper-case hyphenated
// text; a URL its absolute address text; a date the seconds since
// 2001-01-01 00:00:00 UTC; a floating-point number that is not finite is
// written as the text "inf", "-inf" or "nan" (JSON has no such numbers) and
// those three texts read back as those numbers.
//
// The readers throw StoredJson::ReadError when a required key is missing or
// null, when a present value has the wrong JSON type, or when a text does not
// read as a URL, a UUID or a case; a record's fromJson() catches it and gives
// nothing, so a record that fails in any part fails as a whole.
namespace StoredJson {

struct ReadError
{
};

// Writing.
QJsonValue number(double value);
QString uuidText(const QUuid &id);
QString urlText(const QUrl &url);
double secondsSinceReferenceDate(const QDateTime &date);
QDateTime dateFromReferenceSeconds(double seconds);

template<typename T, typename Convert>
void insertOptional(QJsonObject &object, QLatin1StringView key, const std::optional<T> &value, Convert convert)
{
    if (value)
        object.insert(key, convert(*value));
}

template<typename T>
void insertOptional(QJsonObject &object, QLatin1StringView key, const std::optional<T> &value)
{
    if (value)
        object.insert(key, QJsonValue(*value));
}

// Reading. `present` is true when the key holds a value other than null.
bool present(const QJsonObject &object, QLatin1StringView key);

QString string(const QJsonValue &value);
bool boolean(const QJsonValue &value);
qint64 integer(const QJsonValue &value);
int smallInteger(const QJsonValue &value);
double real(const QJsonValue &value);
QUrl url(const QJsonValue &value);
QUuid uuid(const QJsonValue &value);
QDateTime date(const QJsonValue &value);
QStringList stringList(const QJsonValue &value);
QJsonObject object(const QJsonValue &value);
QJsonArray array(const QJsonValue &value);

template<typename E>
E enumeration(const QJsonValue &value)
{
    if (std::optional<E> result = fromRawValue<E>(string(value)))
        return *result;
    throw ReadError();
}

// Reads a whole record with T::readJson; nothing when it fails.
template<typename T>
std::optional<T> tryRead(const QJsonValue &value)
{
    try {
        return T::readJson(value);
    } catch (const ReadError &) {
        return std::nullopt;
    }
}

// The value under a required key; throws when it is missing or null.
QJsonValue required(const QJsonObject &object, QLatin1StringView key);

// Reads a required key with `read`.
template<typename Read>
auto field(const QJsonObject &object, QLatin1StringView key, Read read)
{
    return read(required(object, key));
}

// Reads an optional key with `read`: missing or null gives nothing.
template<typename Read>
auto optionalField(const QJsonObject &object, QLatin1StringView key, Read read)
    -> std::optional<decltype(read(QJsonValue()))>
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return read(value);
}

} // namespace StoredJson
