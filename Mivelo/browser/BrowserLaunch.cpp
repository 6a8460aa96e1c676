/*
 * Converts the launch value to and from JSON and hashes it for use as a key.
 */
#include "browser/BrowserLaunch.h"

#include "base/StoredJson.h"

#include <QHashFunctions>

QJsonObject BrowserLaunch::toJson() const
{
    QJsonObject object{{QStringLiteral("id"), StoredJson::uuidText(id)}};
    if (url)
        object.insert(QStringLiteral("url"), url->toString(QUrl::FullyEncoded));
    return object;
}

std::optional<BrowserLaunch> BrowserLaunch::fromJson(const QJsonObject &object)
{
    const QJsonValue idValue = object.value(QLatin1String("id"));
    if (!idValue.isString())
        return std::nullopt;
    const QUuid id = QUuid::fromString(idValue.toString());
    if (id.isNull())
        return std::nullopt;
    BrowserLaunch launch;
    // Replaces the random identifier that the default member value has just made.
    launch.id = id;
    const QJsonValue urlValue = object.value(QLatin1String("url"));
    if (urlValue.isString()) {
        const QUrl url(urlValue.toString(), QUrl::StrictMode);
        // An address without a scheme, such as "example.com/a", is relative and dropped, while the
        // launch itself is kept.
        if (url.isValid() && !url.isRelative())
            launch.url = url;
    }
    return launch;
}

size_t qHash(const BrowserLaunch &launch, size_t seed)
{
    // Uses both fields that equality compares, so equal launches hash alike.
    return qHashMulti(seed, launch.id, launch.url ? launch.url->toString(QUrl::FullyEncoded) : QString());
}
