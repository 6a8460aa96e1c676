#pragma once

#include <QString>

#include <optional>

namespace TestSupport {

// An optional text in a data row: a null QString stands for "nothing".
inline std::optional<QString> optionalText(const QString &text)
{
    return text.isNull() ? std::nullopt : std::optional<QString>(text);
}

// The piece written the given number of times.
inline QString repeated(const QString &piece, int times)
{
    QString text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

} // namespace TestSupport
