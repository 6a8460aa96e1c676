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

// A variant of an HLS master with a picture.
bool isVariant(const QJsonObject &format)
{
    return isHLS(format) && !stringField(format, "manifest_url").isEmpty() && stringField(format, "vcodec") != noCodec;
}

// A sound-only rendition of an HLS master, with a playlist of its own.
bool isSoundRendition(const QJsonObject &format)
{
    return isHLS(format) && stringField(format, "vcodec") == noCodec && stringField(format, "acodec") != noCodec
        && !stringField(format, "url").isEmpty();
}

bool isAddress(const QJsonObject &format, const QUrl &address)
{
    return QUrl(stringField(format, "url")) == address;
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

std::optional<QUrl> masterWithSeparateSound(const QJsonObject &format, const QJsonArray &formats)
{
    if (!isVariant(format))
        return std::nullopt;
    const QString master = stringField(format, "manifest_url");
    const bool listsSound = std::any_of(formats.cbegin(), formats.cend(), [&master](const QJsonValue &value) {
        const QJsonObject other = value.toObject();
        return isSoundRendition(other) && stringField(other, "manifest_url") == master;
    });
    return listsSound ? std::optional<QUrl>(QUrl(master)) : std::nullopt;
}

std::optional<QJsonObject> chosenVariant(const QJsonObject &reading)
{
    const QJsonArray formats = formatsOf(reading);
    for (const QString &id : stringField(reading, "format_id").split(u'+', Qt::SkipEmptyParts)) {
        for (const QJsonValue &value : formats) {
            const QJsonObject format = value.toObject();
            if (stringField(format, "format_id") != id || stringField(format, "vcodec") == noCodec)
                continue;
            if (!isVariant(format))
                return std::nullopt;
            return format;
        }
    }
    return std::nullopt;
}

Download forDownload(QJsonObject reading, const std::optional<Target> &target, const QList<QUrl> &pageAddresses)
{
    const QJsonArray formats = formatsOf(reading);
    Download download;
    if (target) {
        for (const QJsonValue &value : formats) {
            const QJsonObject format = value.toObject();
            if (!download.choice.picture && isVariant(format) && isAddress(format, target->picture))
                download.choice.picture = stringField(format, "format_id");
            if (!download.choice.sound && target->sound && isSoundRendition(format) && isAddress(format, *target->sound))
                download.choice.sound = stringField(format, "format_id");
        }
        if (!download.choice.picture)
            download.choice.sound.reset();
    }
    // Without the master's word on the variant, its sound may still be
    // apart: a file without sound is then no download of it.
    download.choice.needsSound = !target || target->sound || !target->soundKnown;

    QJsonArray marked;
    for (const QJsonValue &value : formats) {
        QJsonObject format = value.toObject();
        if (download.choice.sound && stringField(format, "format_id") == *download.choice.picture)
            format.insert(QLatin1String("acodec"), noCodec);
        marked.append(format);
    }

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
