/*
 * Turns one message of the browser extension into a hand-off link and builds the answers to it.
 * The JSON shape is checked here; the page address is checked in HandOff, which also writes the
 * link. No state is kept between calls.
 */
#include "base/ExtensionMessage.h"

#include "base/HandOff.h"

#include <QCoreApplication>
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
    // A missing action, one that is not text, or "Browse" with a capital letter falls back to
    // downloading.
    const QJsonValue action = object.value(QLatin1String("action"));
    const bool browse = action.isString() && action.toString() == QLatin1String("browse");
    return HandOff::url(browse ? HandOff::Host::browse : HandOff::Host::download, url.toString());
}

QByteArray accepted()
{
    return QByteArrayLiteral("{\"ok\":true}");
}

QByteArray refused(const QString &reason)
{
    // The JSON writer escapes quotes and line breaks in the reason, so it can be passed as plain
    // text.
    return QJsonDocument(QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), reason}})
        .toJson(QJsonDocument::Compact);
}

QString notAPageText()
{
    return QCoreApplication::translate("ExtensionMessage",
                                       "Il messaggio dell'estensione non indica l'indirizzo di una pagina web.");
}

QString tooLongText()
{
    return QCoreApplication::translate("ExtensionMessage", "Il messaggio dell'estensione è troppo lungo.");
}

} // namespace ExtensionMessage
