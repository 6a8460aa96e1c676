#pragma once

#include "base/JsonTree.h"
#include "model/AudioTrack.h"
#include "model/MediaFormat.h"
#include "model/MediaKind.h"
#include "model/MediaOrigin.h"
#include "model/SubtitleTrack.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace StoredJson {
class Writer;
}

// One downloadable video (or audio) found on a page. Identity: `id`;
// equality: all fields, so a candidate whose fields changed keeps its
// identity but is no longer equal to its old value.
struct MediaCandidate
{
    QUuid id = QUuid::createUuid();
    QString title;
    QUrl pageURL;  // the page on which it was found
    QUrl mediaURL; // what the engine fetches: the page for `extractor`, else the file, playlist or manifest
    MediaKind kind = MediaKind::extractor;
    MediaOrigin origin = MediaOrigin::ytdlp;
    std::optional<QUrl> thumbnailURL;
    std::optional<double> duration; // seconds
    std::optional<QString> uploader;
    QList<MediaFormat> formats; // in the order of the analysis; may be empty
    std::optional<int> height;
    std::optional<QString> fileExtension; // without a dot
    std::optional<qint64> filesize;
    std::optional<QList<SubtitleTrack>> subtitles; // absent and empty differ
    std::optional<QString> collection;             // playlist or collection
    std::optional<QString> unavailableReason;      // Italian, shown to the user
    std::optional<QList<AudioTrack>> audioTracks;  // absent and empty differ

    bool operator==(const MediaCandidate &other) const = default;

    // The one-line detail under the title, such as "File · 720p · MP4 · 1:05 · 10 MB".
    QString summary() const;

    // The stored form: written to a list file, or as a JSON object.
    void write(StoredJson::Writer &writer) const;
    QJsonObject toJson() const;
    static std::optional<MediaCandidate> fromJson(const QJsonValue &value);
    static MediaCandidate readJson(const JsonTree::Value &value); // throws StoredJson::ReadError
};

size_t qHash(const MediaCandidate &candidate, size_t seed = 0);
