#pragma once

#include "base/WebAddress.h"

#include "base/Enumeration.h"
#include "base/JsonTree.h"

#include <QDateTime>
#include <QList>
#include <QJsonObject>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <optional>
#include <type_traits>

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

QString uuidText(const QUuid &id);
QString urlText(const QUrl &url);
double secondsSinceReferenceDate(const QDateTime &date);
QDateTime dateFromReferenceSeconds(double seconds);
QJsonObject objectFromText(const QByteArray &text);

// Writing: a streaming writer of compact JSON text (UTF-8), much faster
// than building QJsonObjects. Records write themselves with a member
// `void write(StoredJson::Writer &) const` that writes one object.
class Writer
{
public:
    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(QLatin1StringView name);

    void write(const QString &text);
    void write(bool value);
    void write(qint64 value);
    void write(int value) { write(qint64(value)); }
    // A non-finite number is written as "inf", "-inf" or "nan".
    void write(double value);
    void write(const QUrl &url) { write(urlText(url)); }
    // An address kept as written is stored as its text.
    void write(const WebAddress &address) { write(address.text()); }
    void write(const QUuid &id) { write(uuidText(id)); }
    void write(const QDateTime &date) { write(secondsSinceReferenceDate(date)); }
    void write(const QStringList &texts);

    template<typename E>
        requires std::is_enum_v<E>
    void write(E value)
    {
        write(rawValue(value));
    }

    template<typename T>
        requires requires(const T &record, Writer &writer) { record.write(writer); }
    void write(const T &record)
    {
        record.write(*this);
    }

    template<typename T>
    void write(const QList<T> &elements)
    {
        beginArray();
        for (const T &element : elements)
            write(element);
        endArray();
    }

    template<typename T>
    void field(QLatin1StringView name, const T &value)
    {
        key(name);
        write(value);
    }

    // An absent optional is left out.
    template<typename T>
    void field(QLatin1StringView name, const std::optional<T> &value)
    {
        if (value)
            field(name, *value);
    }

    void reserve(qsizetype bytes) { m_out.reserve(bytes); }
    const QByteArray &bytes() const { return m_out; }
    QByteArray take() { return std::move(m_out); }

private:
    void separate();

    QByteArray m_out;
    bool m_needsComma = false;
};

// The stored form of one record as a JSON object.
template<typename T>
QJsonObject toObject(const T &record)
{
    Writer writer;
    record.write(writer);
    return objectFromText(writer.bytes());
}

// Reading, from a parsed JsonTree.
using Value = JsonTree::Value;

QString string(const Value &value);
bool boolean(const Value &value);
qint64 integer(const Value &value);
int smallInteger(const Value &value);
double real(const Value &value);
QUrl url(const Value &value);
// The text of an address, kept as written; the text must parse as one.
WebAddress webAddress(const Value &value);
QUuid uuid(const Value &value);
QDateTime date(const Value &value);
QStringList stringList(const Value &value);
// The value itself, when it is an object (an array).
Value object(const Value &value);
Value array(const Value &value);

template<typename E>
E enumeration(const Value &value)
{
    if (std::optional<E> result = fromRawValue<E>(string(value)))
        return *result;
    throw ReadError();
}

// The elements of an array, each read with `read`.
template<typename Read>
auto listOf(const Value &value, Read read) -> QList<decltype(read(Value()))>
{
    const Value elements = array(value);
    QList<decltype(read(Value()))> result;
    result.reserve(elements.size());
    for (const Value &element : elements)
        result.append(read(element));
    return result;
}

// Reads a required key with `read`; a missing or null key throws.
template<typename Read>
auto field(const Value &object, QLatin1StringView key, Read read)
{
    const Value value = object.member(key);
    if (value.isUndefined() || value.isNull())
        throw ReadError();
    return read(value);
}

// Reads an optional key with `read`: missing or null gives nothing.
template<typename Read>
auto optionalField(const Value &object, QLatin1StringView key, Read read) -> std::optional<decltype(read(Value()))>
{
    const Value value = object.member(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return read(value);
}

// Reads a whole record with T::readJson; nothing when it fails.
template<typename T>
std::optional<T> tryRead(const Value &value)
{
    try {
        return T::readJson(value);
    } catch (const ReadError &) {
        return std::nullopt;
    }
}

// A tree holding an array of the one value.
std::optional<JsonTree> treeOf(const QJsonValue &value);

// The same for a QJsonValue (through its text).
template<typename T>
std::optional<T> tryRead(const QJsonValue &value)
{
    const std::optional<JsonTree> tree = treeOf(value);
    if (!tree)
        return std::nullopt;
    return tryRead<T>(*tree->root().begin());
}

} // namespace StoredJson
