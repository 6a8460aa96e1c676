#pragma once

#include "download/DownloadProgress.h"

#include <QList>
#include <QMutex>
#include <QString>

#include <optional>

// Turns the progress of the separately fetched parts of one engine run (a
// video part and an audio part merged afterwards) into the progress of the
// whole download. One per engine run; empty, and so inactive, until the
// engine's formats line names at least two parts.
class StreamProgressAggregator
{
public:
    StreamProgressAggregator() = default;
    StreamProgressAggregator(const StreamProgressAggregator &) = delete;
    StreamProgressAggregator &operator=(const StreamProgressAggregator &) = delete;

    // Fills the parts and their sizes from a "MIVELO_FMT " line; a line that
    // names fewer than two parts, or does not read, changes nothing.
    void parseFormatsLine(const QString &line);

    // The report as it stands for the whole download; changes nothing.
    DownloadProgress apply(const DownloadProgress &progress) const;

    QStringList parts() const;
    QList<std::optional<qint64>> sizes() const;

private:
    mutable QMutex m_lock;
    QStringList m_parts;                  // the engine's format identifiers, in its order
    QList<std::optional<qint64>> m_sizes; // expected bytes of each part
};
