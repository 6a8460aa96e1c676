#pragma once

#include "platform/UserDefaults.h"

#include <QString>
#include <QtGlobal>

#include <optional>

// What the settings say about the network of the downloads: the speed limit
// and the proxy. The download engine gets them among its common arguments,
// the direct downloader and the stream copy from the download step; every
// one of them takes them from current(), so that all apply the same values.
struct NetworkSettings
{
    // The limit as the engine takes it ("--limit-rate NK"): whole kilobytes
    // of 1024 bytes per second (Settings::speedLimitKilobytes); none when
    // the limit is off or 0.
    std::optional<qint64> speedLimitKilobytes;
    // The proxy address as the user wrote it, trimmed of spaces and tabs;
    // empty when none.
    QString proxy;

    // The limit in bytes per second.
    std::optional<qint64> bytesPerSecond() const;

    bool operator==(const NetworkSettings &) const = default;

    // The settings as they are now.
    static NetworkSettings current(const UserDefaults &defaults);
};
