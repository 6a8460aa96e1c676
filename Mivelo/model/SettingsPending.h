/*
 * Declares the kilobyte form of the speed limit and a language choice made from a given list of
 * system languages.
 */
#pragma once

#include "platform/UserDefaults.h"

#include <QStringList>

namespace Settings {

inline constexpr qint64 maximumSpeedLimitKilobytes = 1'000'000'000'000;
qint64 speedLimitKilobytes(double megabytes);
QString preferredLocalization(const UserDefaults &defaults, const QStringList &systemLanguages);

} // namespace Settings
