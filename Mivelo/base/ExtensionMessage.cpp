#include "base/ExtensionMessage.h"

#include "base/HandOff.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

namespace ExtensionMessage {

std::optional<QString> handOffURL(const QByteArray &message)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(message, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue url = object.value(QLatin1String("url"));
    if (!url.isString())
        return std::nullopt;
    const QJsonValue action = object.value(QLatin1String("action"));
    const bool browse = action.isString() && action.toString() == QLatin1String("browse");
    return HandOff::url(browse ? HandOff::Host::browse : HandOff::Host::download, url.toString());
}

QByteArray reply(bool ok)
{
    return ok ? QByteArrayLiteral("{\"ok\":true}") : QByteArrayLiteral("{\"ok\":false}");
}

} // namespace ExtensionMessage
