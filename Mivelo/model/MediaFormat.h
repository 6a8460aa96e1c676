#pragma once

#include "base/JsonTree.h"
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace StoredJson {
class Writer;
}

// One format of a media candidate. Identity: `id`; equality: all fields.
struct MediaFormat
{
    QString id;       // travels unchanged as a download's formatID
    QString label;    // the name in choice lists
    std::optional<int> height;
    std::optional<QString> ext; // without a dot
    bool hasVideo = false;
    bool hasAudio = false;
    std::optional<qint64> filesize;
    std::optional<QUrl> url;
    std::optional<QStringList> codecs;
    // The sound that goes with the picture of `url` when the stream keeps
    // it apart (an HLS variant whose audio group plays a rendition with a
    // playlist of its own): the format is downloaded as both, joined into
    // one file. For the engine's formats, which do not tell a variant's
    // audio group, the address of the HLS master that lists sound
    // renditions beside pictures of this height: the download reads that
    // master to tell which sound, if any, goes with the picture.
    std::optional<QUrl> audioURL;
    // The language of that sound as the stream names it (the rendition's
    // LANGUAGE, such as "it"), for the tag of the saved file's audio.
    std::optional<QString> audioLanguage;

    bool operator==(const MediaFormat &other) const = default;

    // The stored form: written to a list file, or as a JSON object.
    void write(StoredJson::Writer &writer) const;
    QJsonObject toJson() const;
    // Nothing when the object does not read (see StoredJson).
    static std::optional<MediaFormat> fromJson(const QJsonValue &value);
    // The same, throwing StoredJson::ReadError.
    static MediaFormat readJson(const JsonTree::Value &value);
};

size_t qHash(const MediaFormat &format, size_t seed = 0);
