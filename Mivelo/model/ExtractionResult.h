#pragma once

#include "base/WebAddress.h"
#include "model/MediaCandidate.h"

#include <QHash>
#include <QUuid>

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// The outcome of analysing one page; handed from page analysis to its caller
// and never stored.
struct ExtractionResult
{
    QUrl pageURL;                     // the analysed address
    std::optional<QString> pageTitle; // the page's or playlist's title
    QList<MediaCandidate> candidates; // in the order found
    bool isPlaylist = false;          // a playlist of several videos rather than one video
    QStringList notes;                // Italian remarks, shown when nothing usable was found
    std::optional<QString> extractorKey; // the engine's extractor; "Generic" for our own scan
    // Other addresses of each candidate's video, by candidate identifier:
    // the files, playlists and manifests the engine's formats name. Another
    // finding at one of them is the same video.
    QHash<QUuid, QList<WebAddress>> otherAddresses;
};
