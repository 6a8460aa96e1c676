/*
 * Builds the one-line description of a found video and converts the whole record to and from JSON.
 * write() and readJson() mirror each other key by key, so a field added to one must be added to
 * the other under the same name. The lists of formats, subtitles and audio tracks are read by
 * their element types' own readJson().
 */
#include "model/MediaCandidate.h"

#include "base/StoredJson.h"
#include "base/TextHelpers.h"

#include <QHash>
#include <QJsonArray>
#include <QLocale>

using namespace StoredJson;

namespace {

// Gives a list reader the same shape as the readers for single values, so field() and
// optionalField() can take it as their last argument.
template<typename T>
QList<T> recordsOf(const Value &value)
{
    return listOf(value, T::readJson);
}

} // namespace

QString MediaCandidate::summary() const
{
    QStringList parts;
    // An extractor candidate shows neither its kind nor its file extension, so its line may be
    // just "720p · 1:05".
    if (kind != MediaKind::extractor)
        parts.append(label(kind));
    if (height)
        parts.append(QString::number(*height) + u'p');
    if (kind != MediaKind::extractor && fileExtension)
        parts.append(fileExtension->toUpper());
    if (duration && *duration > 0)
        parts.append(formatDuration(*duration));
    // An unknown size and a size of zero are both left out. The SI format counts in thousands:
    // 1,500,000 bytes read as 1.5 MB, with the decimal sign of the user's locale.
    if (filesize && *filesize > 0)
        parts.append(QLocale().formattedDataSize(*filesize, 1, QLocale::DataSizeSIFormat));
    return parts.join(QStringLiteral(" \u00B7 "));
}

void MediaCandidate::write(Writer &writer) const
{
    writer.beginObject();
    writer.field(QLatin1String("id"), id);
    writer.field(QLatin1String("title"), title);
    writer.field(QLatin1String("pageURL"), pageURL);
    writer.field(QLatin1String("mediaURL"), mediaURL);
    writer.field(QLatin1String("kind"), kind);
    writer.field(QLatin1String("origin"), origin);
    writer.field(QLatin1String("thumbnailURL"), thumbnailURL);
    writer.field(QLatin1String("duration"), duration);
    writer.field(QLatin1String("uploader"), uploader);
    writer.field(QLatin1String("formats"), formats);
    writer.field(QLatin1String("height"), height);
    writer.field(QLatin1String("fileExtension"), fileExtension);
    writer.field(QLatin1String("filesize"), filesize);
    writer.field(QLatin1String("subtitles"), subtitles);
    writer.field(QLatin1String("collection"), collection);
    writer.field(QLatin1String("unavailableReason"), unavailableReason);
    writer.field(QLatin1String("audioTracks"), audioTracks);
    writer.endObject();
}

QJsonObject MediaCandidate::toJson() const
{
    return toObject(*this);
}

MediaCandidate MediaCandidate::readJson(const Value &value)
{
    const Value o = object(value);
    MediaCandidate candidate;
    // Replaces the random identifier that the default constructor has just created, so the
    // candidate keeps its identity across storage.
    candidate.id = field(o, QLatin1String("id"), uuid);
    candidate.title = field(o, QLatin1String("title"), string);
    candidate.pageURL = field(o, QLatin1String("pageURL"), url);
    candidate.mediaURL = field(o, QLatin1String("mediaURL"), url);
    candidate.kind = field(o, QLatin1String("kind"), enumeration<MediaKind>);
    candidate.origin = field(o, QLatin1String("origin"), enumeration<MediaOrigin>);
    candidate.thumbnailURL = optionalField(o, QLatin1String("thumbnailURL"), url);
    candidate.duration = optionalField(o, QLatin1String("duration"), real);
    candidate.uploader = optionalField(o, QLatin1String("uploader"), string);
    candidate.formats = field(o, QLatin1String("formats"), recordsOf<MediaFormat>);
    candidate.height = optionalField(o, QLatin1String("height"), smallInteger);
    candidate.fileExtension = optionalField(o, QLatin1String("fileExtension"), string);
    // Read as a 64-bit number, unlike height: a file of 5,000,000,000 bytes would not fit in an
    // int.
    candidate.filesize = optionalField(o, QLatin1String("filesize"), integer);
    candidate.subtitles = optionalField(o, QLatin1String("subtitles"), recordsOf<SubtitleTrack>);
    candidate.collection = optionalField(o, QLatin1String("collection"), string);
    candidate.unavailableReason = optionalField(o, QLatin1String("unavailableReason"), string);
    candidate.audioTracks = optionalField(o, QLatin1String("audioTracks"), recordsOf<AudioTrack>);
    return candidate;
}

std::optional<MediaCandidate> MediaCandidate::fromJson(const QJsonValue &value)
{
    return tryRead<MediaCandidate>(value);
}

size_t qHash(const MediaCandidate &candidate, size_t seed)
{
    // Four of the compared fields are enough, as equal candidates agree in them too. The title and
    // addresses take part, so a copy with a changed title hashes differently despite its unchanged
    // id; look candidates up by id when identity is what matters.
    return qHashMulti(seed, candidate.id, candidate.title, candidate.pageURL, candidate.mediaURL);
}
