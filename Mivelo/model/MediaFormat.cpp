#include "model/MediaFormat.h"

#include "model/StoredJson.h"

#include <QHash>

using namespace StoredJson;

QJsonObject MediaFormat::toJson() const
{
    QJsonObject object;
    object.insert(QLatin1String("id"), id);
    object.insert(QLatin1String("label"), label);
    object.insert(QLatin1String("hasVideo"), hasVideo);
    object.insert(QLatin1String("hasAudio"), hasAudio);
    insertOptional(object, QLatin1String("height"), height);
    insertOptional(object, QLatin1String("ext"), ext);
    insertOptional(object, QLatin1String("filesize"), filesize);
    insertOptional(object, QLatin1String("url"), url, urlText);
    insertOptional(object, QLatin1String("codecs"), codecs, QJsonArray::fromStringList);
    return object;
}

MediaFormat MediaFormat::readJson(const QJsonValue &value)
{
    const QJsonObject o = object(value);
    MediaFormat format;
    format.id = field(o, QLatin1String("id"), string);
    format.label = field(o, QLatin1String("label"), string);
    format.height = optionalField(o, QLatin1String("height"), smallInteger);
    format.ext = optionalField(o, QLatin1String("ext"), string);
    format.hasVideo = field(o, QLatin1String("hasVideo"), boolean);
    format.hasAudio = field(o, QLatin1String("hasAudio"), boolean);
    format.filesize = optionalField(o, QLatin1String("filesize"), integer);
    format.url = optionalField(o, QLatin1String("url"), StoredJson::url);
    format.codecs = optionalField(o, QLatin1String("codecs"), stringList);
    return format;
}

std::optional<MediaFormat> MediaFormat::fromJson(const QJsonValue &value)
{
    return tryRead<MediaFormat>(value);
}

size_t qHash(const MediaFormat &format, size_t seed)
{
    return qHashMulti(seed, format.id, format.label, format.hasVideo, format.hasAudio);
}
