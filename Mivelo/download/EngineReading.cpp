#include "download/EngineReading.h"

#include <QJsonValue>
#include <QString>

namespace EngineReading {

namespace {

const QString noCodec = QStringLiteral("none");

QString stringField(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toString();
}

bool isHLS(const QJsonObject &format)
{
    return stringField(format, "protocol").startsWith(QLatin1String("m3u8"));
}

bool isSoundRendition(const QJsonObject &format, const QString &master)
{
    return isHLS(format) && stringField(format, "vcodec") == noCodec && stringField(format, "acodec") != noCodec
        && stringField(format, "manifest_url") == master && !stringField(format, "url").isEmpty();
}

} // namespace

std::optional<QJsonObject> separateSound(const QJsonObject &format, const QJsonArray &formats)
{
    const QString master = stringField(format, "manifest_url");
    if (!isHLS(format) || master.isEmpty() || stringField(format, "vcodec") == noCodec)
        return std::nullopt;
    // A sound the engine knows (from CODECS) is its own, or known to be
    // apart already ("none").
    const QJsonValue acodec = format.value(QLatin1String("acodec"));
    if (!acodec.isUndefined() && !acodec.isNull())
        return std::nullopt;
    std::optional<QJsonObject> sound;
    for (const QJsonValue &value : formats) {
        const QJsonObject other = value.toObject();
        if (isSoundRendition(other, master))
            sound = other;
    }
    return sound;
}

QJsonObject forDownload(QJsonObject reading)
{
    const QJsonArray formats = reading.value(QLatin1String("formats")).toArray();
    QJsonArray marked;
    for (const QJsonValue &value : formats) {
        QJsonObject format = value.toObject();
        if (separateSound(format, formats))
            format.insert(QLatin1String("acodec"), noCodec);
        marked.append(format);
    }
    if (reading.contains(QLatin1String("formats")))
        reading.insert(QLatin1String("formats"), marked);
    reading.remove(QLatin1String("webpage_url"));
    return reading;
}

} // namespace EngineReading
