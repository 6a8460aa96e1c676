#include "model/NetworkSettings.h"

#include "model/Settings.h"

std::optional<qint64> NetworkSettings::bytesPerSecond() const
{
    if (!speedLimitKilobytes)
        return std::nullopt;
    return *speedLimitKilobytes * 1024;
}

NetworkSettings NetworkSettings::current(const UserDefaults &defaults)
{
    NetworkSettings settings;
    if (const std::optional<double> megabytes = Settings::speedLimit(defaults))
        settings.speedLimitKilobytes = Settings::speedLimitKilobytes(*megabytes);
    settings.proxy = Settings::proxySetting(defaults);
    return settings;
}
