/*
 * Converts requests and replies to compact JSON and back. Encoding a request leaves out empty
 * lists, an empty action and a false flag, and decoding reads an absent field as that same
 * default, so the two directions agree. Decoding limits the size of the whole text but not the
 * number or length of its entries, so a decoded request still has to pass isWithinBounds() before
 * it is acted on.
 */
#include "platform/InstanceRequest.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

bool textsWithinBounds(const QStringList &texts, qsizetype maximumCount)
{
    if (texts.size() > maximumCount)
        return false;
    // Length counts UTF-16 units, not bytes: a text of 16384 passes, one of 16385 fails the whole
    // list.
    return std::all_of(texts.cbegin(), texts.cend(),
                       [](const QString &text) { return text.size() <= InstanceRequest::maximumTextLength; });
}

QString kindName(InstanceRequest::Kind kind)
{
    switch (kind) {
    case InstanceRequest::Kind::activate:
        return QStringLiteral("activate");
    case InstanceRequest::Kind::open:
        return QStringLiteral("open");
    case InstanceRequest::Kind::action:
        return QStringLiteral("action");
    }
    // Reached only by a value outside the enum; decoded() refuses the empty name.
    return {};
}

std::optional<QStringList> textList(const QJsonValue &value)
{
    // An absent list is an empty one, because encoded() omits it. An explicit JSON null is not
    // undefined and is refused below.
    if (value.isUndefined())
        return QStringList();
    if (!value.isArray())
        return std::nullopt;
    QStringList texts;
    for (const QJsonValue &item : value.toArray()) {
        // One item of another type refuses the whole list; skipping it would shift the parameters
        // after it.
        if (!item.isString())
            return std::nullopt;
        texts.append(item.toString());
    }
    return texts;
}

std::optional<QJsonObject> object(const QByteArray &data)
{
    // Tested before parsing, so oversized input costs no parser work. Replies pass through here
    // too and share the limit.
    if (data.size() > InstanceRequest::maximumEncodedSize)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

} // namespace

bool InstanceRequest::isWithinBounds() const
{
    return textsWithinBounds(uris, maximumURIs) && textsWithinBounds(parameters, maximumParameters)
        && action.size() <= 128;
}

QByteArray InstanceRequest::encoded() const
{
    QJsonObject json{{QStringLiteral("kind"), kindName(kind)}};
    if (!uris.isEmpty())
        json.insert(QStringLiteral("uris"), QJsonArray::fromStringList(uris));
    if (!action.isEmpty())
        json.insert(QStringLiteral("action"), action);
    if (!parameters.isEmpty())
        json.insert(QStringLiteral("parameters"), QJsonArray::fromStringList(parameters));
    if (loginStart)
        json.insert(QStringLiteral("loginStart"), true);
    return QJsonDocument(json).toJson(QJsonDocument::Compact);
}

std::optional<InstanceRequest> InstanceRequest::decoded(const QByteArray &data)
{
    const std::optional<QJsonObject> json = object(data);
    if (!json)
        return std::nullopt;
    InstanceRequest request;
    // A missing or non-string kind reads as an empty string, which matches no name below and ends
    // in the refusal.
    const QString kind = json->value(QStringLiteral("kind")).toString();
    if (kind == QLatin1String("activate"))
        request.kind = Kind::activate;
    else if (kind == QLatin1String("open"))
        request.kind = Kind::open;
    else if (kind == QLatin1String("action"))
        request.kind = Kind::action;
    else
        return std::nullopt;
    const std::optional<QStringList> uris = textList(json->value(QStringLiteral("uris")));
    const std::optional<QStringList> parameters = textList(json->value(QStringLiteral("parameters")));
    const QJsonValue action = json->value(QStringLiteral("action"));
    if (!uris || !parameters || !(action.isUndefined() || action.isString()))
        return std::nullopt;
    request.uris = *uris;
    request.parameters = *parameters;
    request.action = action.toString();
    // Unlike the fields above, a value that is not a boolean counts as false and does not refuse
    // the request.
    request.loginStart = json->value(QStringLiteral("loginStart")).toBool(false);
    return request;
}

QByteArray InstanceReply::encoded() const
{
    QJsonObject json{{QStringLiteral("ok"), ok}, {QStringLiteral("message"), message}};
    if (unknownAction)
        json.insert(QStringLiteral("unknownAction"), true);
    return QJsonDocument(json).toJson(QJsonDocument::Compact);
}

std::optional<InstanceReply> InstanceReply::decoded(const QByteArray &data)
{
    const std::optional<QJsonObject> json = object(data);
    // "ok" is the one required field: without this test a reply lacking it would read as a
    // failure.
    if (!json || !json->value(QStringLiteral("ok")).isBool())
        return std::nullopt;
    return InstanceReply{json->value(QStringLiteral("ok")).toBool(), json->value(QStringLiteral("message")).toString(),
                         json->value(QStringLiteral("unknownAction")).toBool(false)};
}
