#pragma once

#include <QCoreApplication>
#include <QList>
#include <QString>

#include <optional>

// One case of an enumeration: its value, the name it is stored as, and the
// text pickers show (nullptr when it has none). A label marked with
// QT_TRANSLATE_NOOP under the enumeration's context is translated; an
// unmarked one is shown as it is.
template<typename E>
struct EnumerationCase
{
    E value;
    const char *name;
    const char *label = nullptr;
};

// Each enumeration that is stored or offered to the user specialises
// EnumerationCases<E> with its cases in their declared order:
//
//   template<> struct EnumerationCases<Colour> {
//       static constexpr const char *context = "Colour";
//       static constexpr EnumerationCase<Colour> cases[] = {
//           {Colour::red, "red", QT_TRANSLATE_NOOP("Colour", "Rosso")},
//       };
//   };
//
// rawValue() gives a case's stored name, fromRawValue<E>() the case a name
// denotes (exactly, letter case included), allCases<E>() the cases in order,
// label() the text pickers show.
template<typename E>
struct EnumerationCases;

template<typename E>
const EnumerationCase<E> &enumerationCase(E value)
{
    for (const EnumerationCase<E> &entry : EnumerationCases<E>::cases) {
        if (entry.value == value)
            return entry;
    }
    return EnumerationCases<E>::cases[0];
}

template<typename E>
QString rawValue(E value)
{
    return QString::fromLatin1(enumerationCase(value).name);
}

template<typename E>
std::optional<E> fromRawValue(const QString &name)
{
    for (const EnumerationCase<E> &entry : EnumerationCases<E>::cases) {
        if (name == QLatin1String(entry.name))
            return entry.value;
    }
    return std::nullopt;
}

template<typename E>
QList<E> allCases()
{
    QList<E> result;
    for (const EnumerationCase<E> &entry : EnumerationCases<E>::cases)
        result.append(entry.value);
    return result;
}

template<typename E>
constexpr E firstCase()
{
    return EnumerationCases<E>::cases[0].value;
}

template<typename E>
QString label(E value)
{
    const char *text = enumerationCase(value).label;
    return text ? QCoreApplication::translate(EnumerationCases<E>::context, text) : QString();
}
