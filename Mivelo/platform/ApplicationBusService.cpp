/*
 * Carries requests between two runs of the application over D-Bus, holding both ends of the
 * exchange. On the receiving side the three exported slots build an InstanceRequest and pass it to
 * answer, which checks its bounds, runs the handler and turns a refusal into a named D-Bus error.
 * On the sending side call builds the matching message, waits for the reply and maps those error
 * names back to an InstanceReply. The argument order and error names must therefore stay the same
 * on both sides.
 */
#include "platform/ApplicationBusService.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusVariant>

ApplicationBusService::ApplicationBusService(Handler handler, QObject *parent)
    : QObject(parent)
    , m_handler(std::move(handler))
{
}

ApplicationBusService::~ApplicationBusService() = default;

bool ApplicationBusService::exportOn(QDBusConnection connection, const QString &objectPath)
{
    // Only slots marked Q_SCRIPTABLE are exported, so a new slot without that mark cannot be
    // reached from the bus.
    return connection.registerObject(objectPath, this, QDBusConnection::ExportScriptableSlots);
}

QString ApplicationBusService::unknownActionMessage(const QString &action)
{
    return QCoreApplication::translate("ApplicationBusService", "Mivelo non conosce l'azione \"%1\".").arg(action);
}

// Runs only inside a slot called over D-Bus, because sendErrorReply answers the call being
// handled. On success nothing is sent here: Qt sends the empty reply when the slot returns.
void ApplicationBusService::answer(const InstanceRequest &request)
{
    // The bounds are checked before the handler runs, so it never receives a request beyond them.
    if (!request.isWithinBounds()) {
        sendErrorReply(QString::fromLatin1(errorRefused),
                       QCoreApplication::translate("ApplicationBusService",
                                                   "La richiesta è troppo grande: al massimo %1 indirizzi di %2 "
                                                   "caratteri ciascuno.")
                           .arg(InstanceRequest::maximumURIs)
                           .arg(InstanceRequest::maximumTextLength));
        return;
    }
    // An empty handler accepts the request and does nothing with it.
    const InstanceReply reply = m_handler ? m_handler(request) : InstanceReply::success();
    if (reply.ok)
        return;
    sendErrorReply(QString::fromLatin1(reply.unknownAction ? errorUnknownAction : errorRefused), reply.message);
}

void ApplicationBusService::Activate(const QVariantMap &)
{
    answer(InstanceRequest::activation());
}

void ApplicationBusService::Open(const QStringList &uris, const QVariantMap &)
{
    answer(InstanceRequest::opening(uris));
}

void ApplicationBusService::ActivateAction(const QString &name, const QVariantList &parameter, const QVariantMap &)
{
    QStringList texts;
    for (QVariant value : parameter) {
        // An element can arrive still wrapped in a QDBusVariant, as call() sends it. It is
        // unwrapped first, or the type check below would refuse a valid text. The loop variable is
        // a copy because it is overwritten here.
        if (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
            value = value.value<QDBusVariant>().variant();
        // One parameter that is not a text, such as the number 5, refuses the whole call before
        // the handler sees any of it.
        if (value.userType() != QMetaType::QString) {
            sendErrorReply(QString::fromLatin1(errorRefused),
                           QCoreApplication::translate("ApplicationBusService",
                                                       "I parametri di un'azione di Mivelo sono testi."));
            return;
        }
        texts.append(value.toString());
    }
    answer(InstanceRequest::actionNamed(name, texts));
}

InstanceReply ApplicationBusService::call(QDBusConnection connection, const QString &service,
                                          const QString &objectPath, const InstanceRequest &request, int timeoutMs,
                                          bool *delivered)
{
    const QString interface = QString::fromLatin1(interfaceName);
    QDBusMessage message;
    switch (request.kind) {
    case InstanceRequest::Kind::activate:
        message = QDBusMessage::createMethodCall(service, objectPath, interface, QStringLiteral("Activate"));
        message << QVariantMap();
        break;
    case InstanceRequest::Kind::open:
        message = QDBusMessage::createMethodCall(service, objectPath, interface, QStringLiteral("Open"));
        message << request.uris << QVariantMap();
        break;
    case InstanceRequest::Kind::action: {
        message = QDBusMessage::createMethodCall(service, objectPath, interface, QStringLiteral("ActivateAction"));
        QVariantList parameters;
        for (const QString &text : request.parameters)
            parameters << QVariant::fromValue(QDBusVariant(text));
        // The list goes in as one argument between the name and the empty platform data, in the
        // order ActivateAction declares.
        message << request.action << QVariant::fromValue(parameters) << QVariantMap();
        break;
    }
    }
    // Nothing is started for the name: it belongs to a running Mivelo alone.
    message.setAutoStartService(false);
    // Blocks the calling thread until the reply arrives or timeoutMs runs out; a timeout comes
    // back as an error message too.
    const QDBusMessage reply = connection.call(message, QDBus::Block, timeoutMs);
    if (delivered) {
        // The name can go with its owner between the look that found it and
        // this call: the bus then says that nobody owns it.
        const QString error = reply.type() == QDBusMessage::ErrorMessage ? reply.errorName() : QString();
        *delivered = error != QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
            && error != QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
    }
    if (reply.type() == QDBusMessage::ErrorMessage) {
        // The two error names of this service carry a message ready to show, so it is passed on
        // unchanged. Any other error comes from the bus or Qt and gets an explaining prefix.
        if (reply.errorName() == QLatin1String(errorRefused))
            return InstanceReply::failure(reply.errorMessage());
        if (reply.errorName() == QLatin1String(errorUnknownAction))
            return InstanceReply::unknown(reply.errorMessage());
        return InstanceReply::failure(
            QCoreApplication::translate("ApplicationBusService", "Mivelo non ha risposto: %1").arg(reply.errorMessage()));
    }
    return InstanceReply::success();
}
