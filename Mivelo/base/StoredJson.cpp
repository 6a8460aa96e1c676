/*
 * Turns records into compact JSON text and reads their fields back under strict checks. On the way
 * out, Writer appends to one byte buffer, and a flag carried from call to call decides where
 * commas go, so calls must come in document order, each key directly before its value. On the way
 * in, each reader takes one parsed value and returns it converted or throws ReadError. The readers
 * build on one another: smallInteger() rests on integer(), date() on real(), url() and
 * webAddress() on string().
 */
#include "base/StoredJson.h"

#include "base/TextHelpers.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <charconv>
#include <cmath>
#include <limits>

namespace StoredJson {

namespace {

constexpr qint64 referenceDateMSecs = 978307200000LL; // 2001-01-01 00:00:00 UTC

} // namespace

// Qt writes the digits in lower case, hence the upper-casing. Without braces the text has the 36
// characters that uuid() demands.
QString uuidText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QString urlText(const QUrl &url)
{
    return url.toString(QUrl::FullyEncoded);
}

// Dates before 2001 come out negative. 978307201500 ms since 1970 gives (978307201500 -
// 978307200000) / 1000 = 1.5.
double secondsSinceReferenceDate(const QDateTime &date)
{
    return double(date.toMSecsSinceEpoch() - referenceDateMSecs) / 1000.0;
}

// Rounds to the nearest millisecond, so a product that lands just under a whole one does not lose
// it.
QDateTime dateFromReferenceSeconds(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(qRound64(seconds * 1000.0) + referenceDateMSecs, Qt::UTC);
}

// Text that does not parse, or that holds an array at its top, gives an empty object and no error.
QJsonObject objectFromText(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

// Runs before a key or a value, not before a closing bracket. The first element of a container and
// the value after a key find the flag cleared and get no comma.
void Writer::separate()
{
    if (m_needsComma)
        m_out.append(',');
}

void Writer::beginObject()
{
    separate();
    m_out.append('{');
    m_needsComma = false;
}

void Writer::endObject()
{
    m_out.append('}');
    m_needsComma = true;
}

void Writer::beginArray()
{
    separate();
    m_out.append('[');
    m_needsComma = false;
}

void Writer::endArray()
{
    m_out.append(']');
    m_needsComma = true;
}

void Writer::key(QLatin1StringView name)
{
    // Our keys are plain ASCII names that need no escaping.
    separate();
    m_out.append('"');
    m_out.append(name.data(), name.size());
    m_out.append("\":", 2);
    // The value that follows must add no comma; its own write sets the flag again, which puts the
    // comma before the next key, as in {"a":1,"b":2}.
    m_needsComma = false;
}

void Writer::write(const QString &text)
{
    separate();
    m_out.reserve(m_out.size() + text.size() + 2);
    m_out.append('"');
    const QChar *chars = text.constData();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        char32_t c = chars[i].unicode();
        if (c < 0x80) {
            switch (c) {
            case '"':
                m_out.append("\\\"", 2);
                break;
            case '\\':
                m_out.append("\\\\", 2);
                break;
            case '\n':
                m_out.append("\\n", 2);
                break;
            case '\r':
                m_out.append("\\r", 2);
                break;
            case '\t':
                m_out.append("\\t", 2);
                break;
            default:
                if (c < 0x20) {
                    static const char hex[] = "0123456789abcdef";
                    const char escaped[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xf]};
                    m_out.append(escaped, 6);
                } else {
                    m_out.append(char(c));
                }
            }
            continue;
        }
        // Joins a valid pair and steps over its second half: D83D DE00 becomes U+1F600, written
        // below as F0 9F 98 80.
        if (QChar::isHighSurrogate(c) && i + 1 < size && chars[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), chars[++i].unicode());
        else if (QChar::isSurrogate(c))
            c = QChar::ReplacementCharacter; // a lone half of a pair has no UTF-8 form
        // The branches write all bytes but the last, whose six bits are handled alike for every
        // length. U+00E9 gives C3 A9, U+20AC gives E2 82 AC.
        if (c < 0x800) {
            m_out.append(char(0xc0 | (c >> 6)));
        } else if (c < 0x10000) {
            m_out.append(char(0xe0 | (c >> 12)));
            m_out.append(char(0x80 | ((c >> 6) & 0x3f)));
        } else {
            m_out.append(char(0xf0 | (c >> 18)));
            m_out.append(char(0x80 | ((c >> 12) & 0x3f)));
            m_out.append(char(0x80 | ((c >> 6) & 0x3f)));
        }
        m_out.append(char(0x80 | (c & 0x3f)));
    }
    m_out.append('"');
    m_needsComma = true;
}

void Writer::write(bool value)
{
    separate();
    m_out.append(value ? "true" : "false");
    m_needsComma = true;
}

void Writer::write(qint64 value)
{
    separate();
    char buffer[24];
    // The longest value, -9223372036854775808, takes 20 characters. No terminator is written, so
    // the length comes from the returned pointer.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    m_out.append(buffer, result.ptr - buffer);
    m_needsComma = true;
}

void Writer::write(double value)
{
    // Handled before separate(), because the text overload calls it too and a second call would
    // add a second comma.
    if (std::isnan(value))
        return write(QStringLiteral("nan"));
    if (std::isinf(value))
        return write(value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf"));
    separate();
    // The shortest text that reads back as the same number.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    m_out.append(buffer, result.ptr - buffer);
    m_needsComma = true;
}

void Writer::write(const QStringList &texts)
{
    beginArray();
    for (const QString &text : texts)
        write(text);
    endArray();
}

// QJsonDocument takes only an object or an array at its top, so a bare text or number is wrapped
// in an array; tryRead() then reads its first element.
std::optional<JsonTree> treeOf(const QJsonValue &value)
{
    return JsonTree::parse(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
}

QString string(const Value &value)
{
    if (!value.isString())
        throw ReadError();
    return value.toString();
}

bool boolean(const Value &value)
{
    if (!value.isBool())
        throw ReadError();
    return value.toBool();
}

qint64 integer(const Value &value)
{
    if (!value.isNumber())
        throw ReadError();
    if (const std::optional<qint64> exact = value.exactInteger())
        return *exact;
    // Written with a fraction or an exponent: fine when it is a whole number.
    const double number = value.toDouble();
    // The bound stays just under 2^63 (about 9.223e18), since converting a double beyond the
    // qint64 range is undefined. 1.5e3 gives 1500; 2.5 is refused.
    if (number != std::trunc(number) || !(std::abs(number) < 9.2e18))
        throw ReadError();
    return qint64(number);
}

int smallInteger(const Value &value)
{
    const qint64 result = integer(value);
    if (result < std::numeric_limits<int>::min() || result > std::numeric_limits<int>::max())
        throw ReadError();
    return int(result);
}

double real(const Value &value)
{
    if (value.isNumber())
        return value.toDouble();
    // Matches the texts that Writer::write(double) produces, exactly and in lower case; any other
    // text is refused.
    if (value.isString()) {
        const QByteArrayView text = value.utf8();
        if (text == "inf")
            return std::numeric_limits<double>::infinity();
        if (text == "-inf")
            return -std::numeric_limits<double>::infinity();
        if (text == "nan")
            return std::numeric_limits<double>::quiet_NaN();
    }
    throw ReadError();
}

QUrl url(const Value &value)
{
    const QString text = string(value);
    QUrl result(text, QUrl::StrictMode);
    if (text.isEmpty() || !result.isValid())
        throw ReadError();
    return result;
}

WebAddress webAddress(const Value &value)
{
    const QString text = string(value);
    if (text.isEmpty() || !WebAddress::parses(text))
        throw ReadError();
    return WebAddress(text);
}

QUuid uuid(const Value &value)
{
    if (!value.isString())
        throw ReadError();
    const QByteArrayView text = value.utf8();
    // The layout is checked here because QUuid::fromString() also takes text in braces and answers
    // malformed text with a null UUID, not an error.
    if (text.size() != 36)
        throw ReadError();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? text[i] != '-' : !isAsciiHexDigit(text[i]))
            throw ReadError();
    }
    return QUuid::fromString(QLatin1StringView(text.data(), text.size()));
}

QDateTime date(const Value &value)
{
    const double seconds = real(value);
    // real() lets "inf" and "nan" through, so they stop here. The limit of 1e14 seconds is 1e17
    // ms, which still fits a qint64 after the shift to 1970.
    if (!std::isfinite(seconds) || std::abs(seconds) > 1e14)
        throw ReadError();
    return dateFromReferenceSeconds(seconds);
}

// One element that is not a text fails the whole list, since the ReadError from string() leaves
// listOf().
QStringList stringList(const Value &value)
{
    return listOf(value, string);
}

Value object(const Value &value)
{
    if (!value.isObject())
        throw ReadError();
    return value;
}

Value array(const Value &value)
{
    if (!value.isArray())
        throw ReadError();
    return value;
}

} // namespace StoredJson
