#include "model/SubtitleTrack.h"

#include "model/StoredJson.h"

#include <QHash>

using namespace StoredJson;

QString SubtitleTrack::identity() const
{
    return (isAutomatic ? QStringLiteral("auto:") : QStringLiteral("sub:")) + code;
}

QJsonObject SubtitleTrack::toJson() const
{
    return QJsonObject{
        {QLatin1String("code"), code},
        {QLatin1String("name"), name},
        {QLatin1String("isAutomatic"), isAutomatic},
    };
}

SubtitleTrack SubtitleTrack::readJson(const QJsonValue &value)
{
    const QJsonObject o = object(value);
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
    return qHashMulti(seed, track.code, track.name, track.isAutomatic);
}
