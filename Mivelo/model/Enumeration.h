#pragma once

#include <QList>
#include <QString>

#include <initializer_list>
#include <optional>
#include <utility>

// Stored names of enumerations. Each enumeration that is stored or offered to
// the user specialises EnumerationNames<E> with its cases, in their declared
// order, and the name each case is stored as:
//
//   template<> struct EnumerationNames<Colour> {
//       static constexpr std::pair<Colour, const char *> cases[] = {{Colour::red, "red"}};
//   };
//
// rawValue() gives a case's stored name, fromRawValue<E>() the case a name
// denotes (exactly, letter case included), allCases<E>() the cases in order.
template<typename E>
struct EnumerationNames;

template<typename E>
QString rawValue(E value)
{
    for (const auto &[candidate, name] : EnumerationNames<E>::cases) {
        if (candidate == value)
            return QString::fromLatin1(name);
    }
    return QString::fromLatin1(EnumerationNames<E>::cases[0].second);
}

template<typename E>
std::optional<E> fromRawValue(const QString &name)
{
    for (const auto &[candidate, caseName] : EnumerationNames<E>::cases) {
        if (name == QLatin1String(caseName))
            return candidate;
    }
    return std::nullopt;
}

template<typename E>
QList<E> allCases()
{
    QList<E> result;
    for (const auto &entry : EnumerationNames<E>::cases)
        result.append(entry.first);
    return result;
}

template<typename E>
constexpr E firstCase()
{
    return EnumerationNames<E>::cases[0].first;
}
