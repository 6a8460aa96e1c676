#pragma once

#include "analysis/SniffedMedia.h"
#include "browser/VideoFormat.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// One video of the caught-videos panel: the streams and files a page's
// players requested that carry the same video, and the formats it can be
// downloaded in. Rebuilt from scratch at every regroup; it keeps its `id` as
// long as the same item opens it.
struct MediaGroup
{
    // The address of the item that opened the video.
    QUrl id;
    // The user's name for one of its items, else the page's label of the item
    // that opened it (or of the first that joined it by duration); none when
    // nothing is known.
    std::optional<QString> name;
    // Seconds, of the item that opened the video.
    std::optional<double> duration;
    // Masters first, audio-only streams last, taller and richer first; no
    // two copies of one stream. Never empty.
    QList<SniffedMedia> items;
    QList<VideoFormat> formats;
    // The subtitle languages of the first item that lists any.
    std::optional<QStringList> subtitles;

    friend bool operator==(const MediaGroup &, const MediaGroup &) = default;
};
