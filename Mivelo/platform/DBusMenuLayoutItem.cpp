/*
 * Converts the menu protocol's structures to and from D-Bus messages. Each pair of stream
 * operators must write and read the same fields in the same order, since that order is the wire
 * signature. registerTypes() makes the pairs known to Qt's D-Bus layer and has to run before such
 * a value travels inside a variant, which is how a layout node carries its children. Nested menus
 * are therefore handled by recursion through the layout item's own operators.
 */
#include "platform/DBusMenuLayoutItem.h"

#include <QDBusMetaType>

void DBusMenuLayoutItem::registerTypes()
{
    // The initialiser of a static local runs once, also with several threads, so repeated calls
    // cost nothing. The list types are registered too, as D-Bus arrays of the structures need
    // them.
    static const bool registered = [] {
        qDBusRegisterMetaType<DBusMenuLayoutItem>();
        qDBusRegisterMetaType<QList<DBusMenuLayoutItem>>();
        qDBusRegisterMetaType<DBusMenuItemProperties>();
        qDBusRegisterMetaType<QList<DBusMenuItemProperties>>();
        qDBusRegisterMetaType<DBusMenuItemKeys>();
        qDBusRegisterMetaType<QList<DBusMenuItemKeys>>();
        qDBusRegisterMetaType<DBusMenuEvent>();
        qDBusRegisterMetaType<QList<DBusMenuEvent>>();
        return true;
    }();
    Q_UNUSED(registered);
}

QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuLayoutItem &item)
{
    argument.beginStructure();
    argument << item.id << item.properties;
    // The element type is named up front so that an item without children still sends a correctly
    // typed empty array, "av".
    argument.beginArray(qMetaTypeId<QDBusVariant>());
    // Wrapping a child in a variant makes Qt call this same operator for it, which writes the
    // whole subtree depth first.
    for (const DBusMenuLayoutItem &child : item.children)
        argument << QDBusVariant(QVariant::fromValue(child));
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuLayoutItem &item)
{
    argument.beginStructure();
    argument >> item.id >> item.properties;
    // The target may already hold children from earlier use; without this the new ones would be
    // added to them.
    item.children.clear();
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant wrapped;
        argument >> wrapped;
        const QVariant variant = wrapped.variant();
        DBusMenuLayoutItem child;
        // A structure that came over the bus sits in its variant as a QDBusArgument still to be
        // read, so it is streamed into the child, which recurses. A variant that already holds the
        // finished type is just unpacked; one that holds neither gives a default item with id 0.
        if (variant.canConvert<QDBusArgument>())
            qvariant_cast<QDBusArgument>(variant) >> child;
        else
            child = variant.value<DBusMenuLayoutItem>();
        item.children.append(child);
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuItemProperties &item)
{
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuItemProperties &item)
{
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuItemKeys &item)
{
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuItemKeys &item)
{
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuEvent &event)
{
    argument.beginStructure();
    // Field order is the signature "isvu"; the data is a QDBusVariant so that it goes out as "v"
    // whatever type it holds.
    argument << event.id << event.eventId << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuEvent &event)
{
    argument.beginStructure();
    argument >> event.id >> event.eventId >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}
