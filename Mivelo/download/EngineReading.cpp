#include "download/EngineReading.h"

#include <QJsonValue>
#include <QString>

#include <algorithm>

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

// An HLS variant with a picture whose sound the engine does not know: a
// sound it knows (from CODECS) is its own, or known to be apart already
// ("none").
bool hasUnknownSound(const QJsonObject &format)
{
    if (!isHLS(format) || stringField(format, "manifest_url").isEmpty() || stringField(format, "vcodec") == noCodec)
        return false;
    const QJsonValue acodec = format.value(QLatin1String("acodec"));
    return acodec.isUndefined() || acodec.isNull();
}

QJsonArray formatsOf(const QJsonObject &reading)
{
    return reading.value(QLatin1String("formats")).toArray();
}

// The top-level keys that hold the address the engine read, or parts of it
// (its file name, its host), and the engine's own records of what it
// chose, which repeat the requests' headers.
const char *const pageKeys[] = {"webpage_url",        "original_url",      "webpage_url_basename",
                                "webpage_url_domain", "requested_downloads", "requested_formats"};

// Takes out of `object` what names one of the page addresses: its
// manifest_url, and the referrer of its requests when it is `referer` (the
// first such referrer met becomes `referer`).
void removePageAddresses(QJsonObject &object, const QList<QUrl> &pageAddresses, QString &referer)
{
    const auto names = [&pageAddresses](const QString &text) {
        if (text.isEmpty())
            return false;
        const QUrl address(text);
        return std::any_of(pageAddresses.cbegin(), pageAddresses.cend(), [&address](const QUrl &page) {
            return address.matches(page, QUrl::RemoveUserInfo | QUrl::RemoveFragment);
        });
    };
    if (names(stringField(object, "manifest_url")))
        object.remove(QLatin1String("manifest_url"));
    QJsonObject headers = object.value(QLatin1String("http_headers")).toObject();
    const QString named = headers.value(QLatin1String("Referer")).toString();
    if (!names(named))
        return;
    if (referer.isEmpty())
        referer = named;
    if (named != referer)
        return;
    headers.remove(QLatin1String("Referer"));
    object.insert(QLatin1String("http_headers"), headers);
}

} // namespace

std::optional<QJsonObject> separateSound(const QJsonObject &format, const QJsonArray &formats)
{
    if (!hasUnknownSound(format))
        return std::nullopt;
    const QString master = stringField(format, "manifest_url");
    std::optional<QJsonObject> sound;
    for (const QJsonValue &value : formats) {
        const QJsonObject other = value.toObject();
        if (isSoundRendition(other, master))
            sound = other;
    }
    return sound;
}

std::optional<QJsonObject> chosenVariant(const QJsonObject &reading)
{
    const QJsonArray formats = formatsOf(reading);
    for (const QString &id : stringField(reading, "format_id").split(u'+', Qt::SkipEmptyParts)) {
        for (const QJsonValue &value : formats) {
            const QJsonObject format = value.toObject();
            if (stringField(format, "format_id") != id || stringField(format, "vcodec") == noCodec)
                continue;
            if (!hasUnknownSound(format))
                return std::nullopt;
            return format;
        }
    }
    return std::nullopt;
}

Download forDownload(QJsonObject reading, const std::optional<VariantSounds> &sounds,
                     const QList<QUrl> &pageAddresses)
{
    const QJsonArray formats = formatsOf(reading);
    const std::optional<QJsonObject> chosen = chosenVariant(reading);
    // What the master's text tells of the chosen variant's sound.
    std::optional<std::optional<QUrl>> told;
    if (chosen && sounds) {
        const auto found = sounds->constFind(QUrl(stringField(*chosen, "url")));
        if (found != sounds->cend())
            told = *found;
    }

    Download download;
    const QString chosenID = chosen ? stringField(*chosen, "format_id") : QString();
    QJsonArray marked;
    for (const QJsonValue &value : formats) {
        QJsonObject format = value.toObject();
        const bool apart = told ? (told->has_value() && stringField(format, "format_id") == chosenID)
                                : separateSound(format, formats).has_value();
        if (apart)
            format.insert(QLatin1String("acodec"), noCodec);
        if (told && told->has_value() && isSoundRendition(format, stringField(*chosen, "manifest_url"))
            && QUrl(stringField(format, "url")) == **told)
            download.choice.sound = stringField(format, "format_id");
        marked.append(format);
    }
    if (told)
        download.choice.picture = chosenID;
    // Without the master's word the analysis' stands: the sound is apart.
    download.choice.needsSound = told ? told->has_value() : true;

    for (const char *key : pageKeys)
        reading.remove(QLatin1String(key));
    removePageAddresses(reading, pageAddresses, download.choice.referer);
    for (QJsonValueRef value : marked) {
        QJsonObject format = value.toObject();
        removePageAddresses(format, pageAddresses, download.choice.referer);
        value = format;
    }
    if (reading.contains(QLatin1String("formats")))
        reading.insert(QLatin1String("formats"), marked);
    download.reading = reading;
    return download;
}

} // namespace EngineReading
