/*
 * Stores a media format as JSON and reads it back. write() and readJson() are the two halves of
 * one stored form: both spell out the same eleven keys, so a key renamed or added in one must
 * change in the other as well. toJson() and fromJson() wrap the same form for callers that work
 * with Qt's JSON types.
 */
#include "model/MediaFormat.h"

#include "base/StoredJson.h"

#include <QHash>

using namespace StoredJson;

void MediaFormat::write(Writer &writer) const
{
    writer.beginObject();
    writer.field(QLatin1String("id"), id);
    writer.field(QLatin1String("label"), label);
    writer.field(QLatin1String("height"), height);
    writer.field(QLatin1String("ext"), ext);
    writer.field(QLatin1String("hasVideo"), hasVideo);
    writer.field(QLatin1String("hasAudio"), hasAudio);
    writer.field(QLatin1String("filesize"), filesize);
    writer.field(QLatin1String("url"), url);
    writer.field(QLatin1String("codecs"), codecs);
    writer.field(QLatin1String("audioURL"), audioURL);
    writer.field(QLatin1String("audioLanguage"), audioLanguage);
    writer.endObject();
}

QJsonObject MediaFormat::toJson() const
{
    return toObject(*this);
}

MediaFormat MediaFormat::readJson(const Value &value)
{
    const Value o = object(value);
    MediaFormat format;
    format.id = field(o, QLatin1String("id"), string);
    format.label = field(o, QLatin1String("label"), string);
    // Keys read with optionalField match the std::optional members; those read with field fill
    // plain members.
    format.height = optionalField(o, QLatin1String("height"), smallInteger);
    format.ext = optionalField(o, QLatin1String("ext"), string);
    format.hasVideo = field(o, QLatin1String("hasVideo"), boolean);
    format.hasAudio = field(o, QLatin1String("hasAudio"), boolean);
    format.filesize = optionalField(o, QLatin1String("filesize"), integer);
    // The reader is qualified because plain `url` here would name the member of MediaFormat.
    format.url = optionalField(o, QLatin1String("url"), StoredJson::url);
    format.codecs = optionalField(o, QLatin1String("codecs"), stringList);
    format.audioURL = optionalField(o, QLatin1String("audioURL"), StoredJson::url);
    format.audioLanguage = optionalField(o, QLatin1String("audioLanguage"), string);
    return format;
}

std::optional<MediaFormat> MediaFormat::fromJson(const QJsonValue &value)
{
    return tryRead<MediaFormat>(value);
}

size_t qHash(const MediaFormat &format, size_t seed)
{
    // Formats that differ only in fields left out here share a hash and are told apart by
    // operator==.
    return qHashMulti(seed, format.id, format.label, format.hasVideo, format.hasAudio);
}
