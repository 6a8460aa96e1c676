#include "model/MediaCandidate.h"

#include "model/StoredJson.h"
#include "model/TextHelpers.h"

#include <QHash>
#include <QJsonArray>
#include <QLocale>

using namespace StoredJson;

namespace {

template<typename T>
QJsonArray arrayOf(const QList<T> &elements)
{
    QJsonArray array;
    for (const T &element : elements)
        array.append(element.toJson());
    return array;
}

template<typename T>
QList<T> listOf(const QJsonValue &value)
{
    const QJsonArray elements = array(value);
    QList<T> result;
    result.reserve(elements.size());
    for (const QJsonValue &element : elements)
        result.append(T::readJson(element));
    return result;
}

} // namespace

QString MediaCandidate::summary() const
{
    QStringList parts;
    if (kind != MediaKind::extractor)
        parts.append(label(kind));
    if (height)
        parts.append(QString::number(*height) + u'p');
    if (kind != MediaKind::extractor && fileExtension)
        parts.append(fileExtension->toUpper());
    if (duration && *duration > 0)
        parts.append(formatDuration(*duration));
    if (filesize && *filesize > 0)
        parts.append(QLocale().formattedDataSize(*filesize, 1, QLocale::DataSizeSIFormat));
    return parts.join(QStringLiteral(" \u00B7 "));
}

QJsonObject MediaCandidate::toJson() const
{
    QJsonObject object;
    object.insert(QLatin1String("id"), uuidText(id));
    object.insert(QLatin1String("title"), title);
    object.insert(QLatin1String("pageURL"), urlText(pageURL));
    object.insert(QLatin1String("mediaURL"), urlText(mediaURL));
    object.insert(QLatin1String("kind"), rawValue(kind));
    object.insert(QLatin1String("origin"), rawValue(origin));
    object.insert(QLatin1String("formats"), arrayOf(formats));
    insertOptional(object, QLatin1String("thumbnailURL"), thumbnailURL, urlText);
    insertOptional(object, QLatin1String("duration"), duration, number);
    insertOptional(object, QLatin1String("uploader"), uploader);
    insertOptional(object, QLatin1String("height"), height);
    insertOptional(object, QLatin1String("fileExtension"), fileExtension);
    insertOptional(object, QLatin1String("filesize"), filesize);
    insertOptional(object, QLatin1String("subtitles"), subtitles, arrayOf<SubtitleTrack>);
    insertOptional(object, QLatin1String("collection"), collection);
    insertOptional(object, QLatin1String("unavailableReason"), unavailableReason);
    insertOptional(object, QLatin1String("audioTracks"), audioTracks, arrayOf<AudioTrack>);
    return object;
}

MediaCandidate MediaCandidate::readJson(const QJsonValue &value)
{
    const QJsonObject o = object(value);
    MediaCandidate candidate;
    candidate.id = field(o, QLatin1String("id"), uuid);
    candidate.title = field(o, QLatin1String("title"), string);
    candidate.pageURL = field(o, QLatin1String("pageURL"), url);
    candidate.mediaURL = field(o, QLatin1String("mediaURL"), url);
    candidate.kind = field(o, QLatin1String("kind"), enumeration<MediaKind>);
    candidate.origin = field(o, QLatin1String("origin"), enumeration<MediaOrigin>);
    candidate.thumbnailURL = optionalField(o, QLatin1String("thumbnailURL"), url);
    candidate.duration = optionalField(o, QLatin1String("duration"), real);
    candidate.uploader = optionalField(o, QLatin1String("uploader"), string);
    candidate.formats = field(o, QLatin1String("formats"), listOf<MediaFormat>);
    candidate.height = optionalField(o, QLatin1String("height"), smallInteger);
    candidate.fileExtension = optionalField(o, QLatin1String("fileExtension"), string);
    candidate.filesize = optionalField(o, QLatin1String("filesize"), integer);
    candidate.subtitles = optionalField(o, QLatin1String("subtitles"), listOf<SubtitleTrack>);
    candidate.collection = optionalField(o, QLatin1String("collection"), string);
    candidate.unavailableReason = optionalField(o, QLatin1String("unavailableReason"), string);
    candidate.audioTracks = optionalField(o, QLatin1String("audioTracks"), listOf<AudioTrack>);
    return candidate;
}

std::optional<MediaCandidate> MediaCandidate::fromJson(const QJsonValue &value)
{
    return tryRead<MediaCandidate>(value);
}

size_t qHash(const MediaCandidate &candidate, size_t seed)
{
    return qHashMulti(seed, candidate.id, candidate.title, candidate.pageURL, candidate.mediaURL);
}
