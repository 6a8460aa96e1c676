#pragma once

#include <QUrl>

#include <optional>

// Whether two optional addresses differ: false when both are empty or both
// hold equal addresses, true otherwise. Change-only setters of optional
// address properties use it to decide whether to notify.
inline bool optionalURLDiffers(const std::optional<QUrl> &a, const std::optional<QUrl> &b)
{
    if (a.has_value() != b.has_value())
        return true;
    return a.has_value() && *a != *b;
}
