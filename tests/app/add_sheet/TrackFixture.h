#pragma once

// Audio tracks written as "code:kind" (kind by its stored name), for the
// tables of the add sheet's tests.

#include "model/AudioTrack.h"

#include <QList>
#include <QStringList>

inline QList<AudioTrack> audioTracks(const QStringList &descriptions)
{
    QList<AudioTrack> tracks;
    for (const QString &description : descriptions)
        tracks.append({description.section(u':', 0, 0), *fromRawValue<AudioTrack::Kind>(description.section(u':', 1, 1))});
    return tracks;
}
