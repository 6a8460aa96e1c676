/*
 * Gives a subtitle track its stored form, its identity text and its hash. write and readJson must
 * use the same three key names, or saved tracks no longer read back. readJson throws on a bad
 * field, while fromJson goes through tryRead to give nothing instead.
 */
#include "model/SubtitleTrack.h"

#include "base/StoredJson.h"

#include <QHash>

using namespace StoredJson;

QString SubtitleTrack::identity() const
{
    // An automatic track with code "en" gives "auto:en", a written one "sub:en".
    return (isAutomatic ? QStringLiteral("auto:") : QStringLiteral("sub:")) + code;
}

void SubtitleTrack::write(Writer &writer) const
{
    writer.beginObject();
    writer.field(QLatin1String("code"), code);
    writer.field(QLatin1String("name"), name);
    writer.field(QLatin1String("isAutomatic"), isAutomatic);
    writer.endObject();
}

QJsonObject SubtitleTrack::toJson() const
{
    return toObject(*this);
}

SubtitleTrack SubtitleTrack::readJson(const Value &value)
{
    const Value o = object(value);
    SubtitleTrack track;
    track.code = field(o, QLatin1String("code"), string);
    track.name = field(o, QLatin1String("name"), string);
    track.isAutomatic = field(o, QLatin1String("isAutomatic"), boolean);
    return track;
}

std::optional<SubtitleTrack> SubtitleTrack::fromJson(const QJsonValue &value)
{
    return tryRead<SubtitleTrack>(value);
}

size_t qHash(const SubtitleTrack &track, size_t seed)
{
    // Covers the same three fields as the defaulted operator==, so equal tracks hash alike.
    return qHashMulti(seed, track.code, track.name, track.isAutomatic);
}
