/*
 * Puts an icon with a tool tip and a menu into the desktop's tray over D-Bus, and turns what the
 * tray's host does with them into Qt signals. Two adaptors, each on a host object and path of its
 * own, answer the host from the state StatusNotifierItem keeps: icon, tool tip, menu entries and
 * menu revision. The setters change that state first and then announce it, so a host that reads
 * back gets the new values. Showing the item takes setWanted(true), the export of objects and
 * name, and the watcher's answer; only then does it count as registered. A watcher that goes and
 * comes back is registered with again as long as the item is wanted.
 */
#include "platform/StatusNotifierItem.h"

#include "platform/DBusMenuLayoutItem.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

#include <atomic>

namespace {

// The bus name and the interface happen to be spelled alike, but they fill different places in a
// call: the first says who is called, the second what is called on it.
const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString watcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");

// "(iiay)": one icon image, ARGB32 in network byte order.
struct IconPixmap
{
    int width = 0;
    int height = 0;
    // As pixmapsOf() fills it: four bytes a pixel, row after row without padding, so a 22 by 22
    // image takes 1936 bytes.
    QByteArray bytes;
};
using IconPixmapList = QList<IconPixmap>;

// "(sa(iiay)ss)"
struct ToolTip
{
    QString iconName;
    IconPixmapList images;
    QString title;
    QString description;
};

// The fields go out in the order of the signature "(iiay)". Writing, reading and the signature
// have to change together, or the host cannot decode the property.
QDBusArgument &operator<<(QDBusArgument &argument, const IconPixmap &icon)
{
    argument.beginStructure();
    argument << icon.width << icon.height << icon.bytes;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, IconPixmap &icon)
{
    argument.beginStructure();
    argument >> icon.width >> icon.height >> icon.bytes;
    argument.endStructure();
    return argument;
}

// Streams the images through the IconPixmap operator above, which gives the nested "a(iiay)". The
// order of the four fields is the wire format.
QDBusArgument &operator<<(QDBusArgument &argument, const ToolTip &tip)
{
    argument.beginStructure();
    argument << tip.iconName << tip.images << tip.title << tip.description;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, ToolTip &tip)
{
    argument.beginStructure();
    argument >> tip.iconName >> tip.images >> tip.title >> tip.description;
    argument.endStructure();
    return argument;
}

// Writes each pixel as alpha, red, green, blue, whatever the machine's byte order:
// half-transparent red, 0x80FF0000, becomes 80 FF 00 00. Copying the scan lines whole would give
// 00 00 FF 80 on a little-endian machine. A null image gives an empty list, which leaves the host
// with the icon's name.
IconPixmapList pixmapsOf(const QImage &image)
{
    if (image.isNull())
        return {};
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    IconPixmap icon;
    icon.width = argb.width();
    icon.height = argb.height();
    icon.bytes.reserve(argb.width() * argb.height() * 4);
    for (int y = 0; y < argb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb pixel = line[x];
            icon.bytes.append(char(qAlpha(pixel)));
            icon.bytes.append(char(qRed(pixel)));
            icon.bytes.append(char(qGreen(pixel)));
            icon.bytes.append(char(qBlue(pixel)));
        }
    }
    return {icon};
}

// Builds the dbusmenu properties of one entry, leaving out those at their protocol default:
// "enabled" appears only when it is false. A separator carries its type and nothing else.
QVariantMap propertiesOf(const StatusNotifierItem::MenuEntry &entry)
{
    QVariantMap properties;
    using Kind = StatusNotifierItem::MenuEntry::Kind;
    if (entry.kind == Kind::separator) {
        properties.insert(QStringLiteral("type"), QStringLiteral("separator"));
        return properties;
    }
    // A single underscore marks an access key in a dbusmenu label, so real ones are doubled:
    // "my_file" goes out as "my__file" and is shown as "my_file".
    properties.insert(QStringLiteral("label"), QString(entry.label).replace(u'_', QLatin1String("__")));
    if (entry.kind == Kind::header || !entry.enabled)
        properties.insert(QStringLiteral("enabled"), false);
    // Image data wins over a theme name when an entry has both, so the host is never left to
    // choose.
    if (!entry.iconData.isEmpty())
        properties.insert(QStringLiteral("icon-data"), entry.iconData);
    else if (!entry.iconName.isEmpty())
        properties.insert(QStringLiteral("icon-name"), entry.iconName);
    if (!entry.shortcut.isEmpty()) {
        // The protocol wants a list of key combinations, each a list of keys. This is one
        // combination: a shortcut of "Q" gives [["Control", "Q"]].
        const QList<QStringList> shortcut{{QStringLiteral("Control"), entry.shortcut}};
        properties.insert(QStringLiteral("shortcut"), QVariant::fromValue(shortcut));
    }
    return properties;
}

// An empty list of names asks for every property. A name the entry does not have is left out
// rather than sent with an empty value.
QVariantMap filtered(const QVariantMap &properties, const QStringList &names)
{
    if (names.isEmpty())
        return properties;
    QVariantMap result;
    for (const QString &name : names) {
        if (properties.contains(name))
            result.insert(name, properties.value(name));
    }
    return result;
}

} // namespace

// These stand outside the unnamed namespace because the macro specialises a Qt template, which has
// to happen at global scope.
Q_DECLARE_METATYPE(IconPixmap)
Q_DECLARE_METATYPE(ToolTip)

// ------------------------------------------------------------------ adaptors

class StatusNotifierItemAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(IconPixmapList IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ empty)
    Q_PROPERTY(QString AttentionIconName READ empty)
    Q_PROPERTY(QString IconThemePath READ empty)
    Q_PROPERTY(ToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)

public:
    // The adaptor becomes a child of the host object, which is how Qt D-Bus finds it on export and
    // how it gets deleted. It keeps no state of its own: the getters read the item at the moment
    // the host asks.
    StatusNotifierItemAdaptor(QObject *host, StatusNotifierItem *item)
        : QDBusAbstractAdaptor(host)
        , m_item(item)
    {
    }

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return m_item->m_id; }
    QString title() const { return m_item->m_title; }
    // Constant, since the item is hidden by withdrawing it from the bus (see unregister()) and not
    // by a passive status.
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    QString iconName() const { return m_item->m_iconName; }
    // Converted anew at each read, so it follows setIcon() without a cache to invalidate.
    IconPixmapList iconPixmap() const { return pixmapsOf(m_item->m_iconImage); }
    QString empty() const { return {}; }
    ToolTip toolTip() const
    {
        // The image list stays empty: the tool tip names its icon by theme name alone.
        return ToolTip{m_item->m_iconName, {}, m_item->m_toolTipTitle, m_item->m_toolTipDescription};
    }
    bool itemIsMenu() const { return true; }
    QDBusObjectPath menu() const { return QDBusObjectPath(QLatin1String(StatusNotifierItem::menuPath)); }

public slots:
    // Both kinds of click mean the same here, and the position is ignored. The signal goes through
    // afterAnswer(), so a slot that takes long, or opens a dialog, does not hold up the host's
    // call.
    void Activate(int, int) { m_item->afterAnswer([item = m_item] { emit item->activated(); }); }
    void SecondaryActivate(int, int) { m_item->afterAnswer([item = m_item] { emit item->activated(); }); }
    // These do nothing, but they have to exist: a host that calls them gets an ordinary answer
    // instead of an unknown-method error. The menu itself is drawn by the host from the object at
    // the Menu path.
    void ContextMenu(int, int) {}
    void Scroll(int, const QString &) {}
    void ProvideXdgActivationToken(const QString &) {}

signals:
    void NewTitle();
    void NewIcon();
    void NewToolTip();
    void NewStatus(const QString &status);

private:
    StatusNotifierItem *m_item;
};

// Serves the item's flat list of entries as a dbusmenu tree of one level. Id 0 stands for the menu
// itself throughout, so an entry must not use it. The host reads the layout and properties here,
// and its events come back through handleEvent().
class DBusMenuAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

public:
    DBusMenuAdaptor(QObject *host, StatusNotifierItem *item)
        : QDBusAbstractAdaptor(host)
        , m_item(item)
    {
    }

    uint version() const { return 3; }
    QString textDirection() const { return QStringLiteral("ltr"); }
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

    DBusMenuLayoutItem root(int depth, const QStringList &names) const
    {
        DBusMenuLayoutItem root;
        root.id = 0;
        root.properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
        // Depth 0 asks for the menu without its children. Any other value, -1 for "no limit"
        // included, gives the same result, as entries have no children of their own. The name
        // filter applies to the entries; the root keeps its "children-display" regardless.
        if (depth != 0) {
            for (const StatusNotifierItem::MenuEntry &entry : m_item->m_menu)
                root.children.append(DBusMenuLayoutItem{entry.id, filtered(propertiesOf(entry), names), {}});
        }
        return root;
    }

    // The pointer leads into m_menu and is good only until setMenu() replaces the list, so it must
    // not be kept beyond the current call. Null means the id is unknown.
    const StatusNotifierItem::MenuEntry *find(int id) const
    {
        for (const StatusNotifierItem::MenuEntry &entry : m_item->m_menu) {
            if (entry.id == id)
                return &entry;
        }
        return nullptr;
    }

    // Opening and closing are taken from the root alone, clicks from entries alone.
    void handleEvent(int id, const QString &eventId)
    {
        if (id == 0) {
            if (eventId == QLatin1String("opened"))
                m_item->setMenuOpen(true);
            else if (eventId == QLatin1String("closed"))
                m_item->setMenuOpen(false);
            return;
        }
        // The host may act on a menu it read earlier, so the click is checked against the present
        // entries: an id that is gone, a disabled entry, a header or a separator triggers nothing.
        // The queued command captures the id and not the entry, since the menu may be replaced
        // before it runs.
        const StatusNotifierItem::MenuEntry *entry = find(id);
        if (eventId == QLatin1String("clicked") && entry && entry->enabled
            && entry->kind == StatusNotifierItem::MenuEntry::Kind::command)
            m_item->afterAnswer([item = m_item, id] { emit item->triggered(id); });
    }

public slots:
    // Qt D-Bus sends the return value as the first output and the reference parameter as the
    // second: revision, then layout. The revision lets the host match the layout with the
    // LayoutUpdated signal.
    uint GetLayout(int parentId, int recursionDepth, const QStringList &propertyNames, DBusMenuLayoutItem &layout)
    {
        if (parentId == 0) {
            layout = root(recursionDepth, propertyNames);
        } else if (const StatusNotifierItem::MenuEntry *entry = find(parentId)) {
            layout = DBusMenuLayoutItem{entry->id, filtered(propertiesOf(*entry), propertyNames), {}};
        }
        return m_item->m_revision;
    }

    // Ids without an entry are skipped, so the answer can be shorter than the request; each result
    // carries its id for that reason.
    QList<DBusMenuItemProperties> GetGroupProperties(const QList<int> &ids, const QStringList &propertyNames)
    {
        QList<DBusMenuItemProperties> result;
        for (const int id : ids) {
            if (const StatusNotifierItem::MenuEntry *entry = find(id))
                result.append(DBusMenuItemProperties{id, filtered(propertiesOf(*entry), propertyNames)});
        }
        return result;
    }

    QDBusVariant GetProperty(int id, const QString &name)
    {
        const StatusNotifierItem::MenuEntry *entry = find(id);
        return QDBusVariant(entry ? propertiesOf(*entry).value(name) : QVariant(QString()));
    }

    void Event(int id, const QString &eventId, const QDBusVariant &, uint) { handleEvent(id, eventId); }

    // Handles the events in the order they came and returns the ids it does not know. With entry 3
    // in the menu, events for 0, 3 and 99 give [99], and the first two are still handled.
    QList<int> EventGroup(const QList<DBusMenuEvent> &events)
    {
        QList<int> unknown;
        for (const DBusMenuEvent &item : events) {
            if (item.id != 0 && !find(item.id))
                unknown.append(item.id);
            else
                handleEvent(item.id, item.eventId);
        }
        return unknown;
    }

    bool AboutToShow(int id)
    {
        if (id != 0)
            return false;
        // Slots connected directly run inside the emit, so a menu rebuilt there has already raised
        // the revision when it is compared: from 7 to 8 gives true, and the host reads the layout
        // again. A slot connected as queued would run too late to count here.
        const uint before = m_item->m_revision;
        emit m_item->menuAboutToShow();
        return m_item->m_revision != before;
    }

    // Only the root can need an update. A known entry is passed over silently, having no submenu,
    // and an unknown one is reported in idErrors.
    QList<int> AboutToShowGroup(const QList<int> &ids, QList<int> &idErrors)
    {
        QList<int> updates;
        for (const int id : ids) {
            if (id == 0) {
                if (AboutToShow(0))
                    updates.append(0);
            } else if (!find(id)) {
                idErrors.append(id);
            }
        }
        return updates;
    }

signals:
    void ItemsPropertiesUpdated(const QList<DBusMenuItemProperties> &updated, const QList<DBusMenuItemKeys> &removed);
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

private:
    StatusNotifierItem *m_item;
};

// ---------------------------------------------------------- StatusNotifierItem

StatusNotifierItem::StatusNotifierItem(QString id, QString title, QDBusConnection connection, QObject *parent)
    : QObject(parent)
    , m_id(std::move(id))
    , m_title(std::move(title))
    , m_connection(std::move(connection))
    , m_toolTipTitle(m_title)
{
    // Tells apart several items of one process: with process id 4242 the first is named
    // "org.kde.StatusNotifierItem-4242-1", the second ends in "-2".
    static std::atomic<int> counter{0};
    DBusMenuLayoutItem::registerTypes();
    // Runs once per process, however many items are made. Qt D-Bus can marshal the custom types
    // only after this, so it comes before anything is exported.
    static const bool registered = [] {
        qDBusRegisterMetaType<IconPixmap>();
        qDBusRegisterMetaType<IconPixmapList>();
        qDBusRegisterMetaType<ToolTip>();
        qDBusRegisterMetaType<QList<QStringList>>();
        return true;
    }();
    Q_UNUSED(registered);
    m_serviceName = QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(QCoreApplication::applicationPid()).arg(++counter);

    // Two host objects, because an export with ExportAdaptors publishes all adaptors of an object:
    // a single one would show both interfaces at both paths.
    m_itemObject = new QObject(this);
    new StatusNotifierItemAdaptor(m_itemObject, this);
    m_menuObject = new QObject(this);
    new DBusMenuAdaptor(m_menuObject, this);

    // Without a bus the item still works as an object: the setters keep their values, and nothing
    // is exported or watched.
    if (!m_connection.isConnected())
        return;
    m_watcher = new QDBusServiceWatcher(watcherService, m_connection,
                                        QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration,
                                        this);
    connect(m_watcher, &QDBusServiceWatcher::serviceRegistered, this, &StatusNotifierItem::watcherAppeared);
    connect(m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, &StatusNotifierItem::watcherVanished);
    // Both signals lead to a fresh read of the property instead of setting a value directly: one
    // host leaving does not mean that none is left.
    m_connection.connect(watcherService, watcherPath, watcherInterface, QStringLiteral("StatusNotifierHostRegistered"), this,
                         SLOT(readHostAvailability()));
    m_connection.connect(watcherService, watcherPath, watcherInterface, QStringLiteral("StatusNotifierHostUnregistered"),
                         this, SLOT(readHostAvailability()));
    // The signals report changes only; a watcher and host that were there before this item have to
    // be asked for.
    readHostAvailability();
}

StatusNotifierItem::~StatusNotifierItem()
{
    // Done here, while the host objects are still alive: as children they are deleted later, by
    // QObject's destructor.
    unregister();
}

void StatusNotifierItem::readHostAvailability()
{
    if (!m_connection.isConnected()) {
        setHostAvailable(false);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(watcherService, watcherPath,
                                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << watcherInterface << QStringLiteral("IsStatusNotifierHostRegistered");
    // Asynchronous, so a slow watcher does not block the event loop. The pending call is a child
    // of this item and goes with it, and the answer is then not handled.
    auto *pending = new QDBusPendingCallWatcher(m_connection.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, pending] {
        pending->deleteLater();
        const QDBusMessage reply = pending->reply();
        // Properties.Get wraps its value in a variant, hence the extra unwrapping. An error, such
        // as no watcher on the bus, counts as no host.
        const bool available = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                            && reply.arguments().first().value<QDBusVariant>().variant().toBool();
        setHostAvailable(available);
    });
}

void StatusNotifierItem::setHostAvailable(bool available)
{
    if (m_hostAvailable == available)
        return;
    m_hostAvailable = available;
    emit hostAvailableChanged();
}

void StatusNotifierItem::watcherAppeared()
{
    readHostAvailability();
    if (m_wanted) {
        m_registered = false; // the new watcher knows nothing of us
        registerWithWatcher();
    }
}

// The objects, the bus name and m_wanted stay as they are, which is what lets watcherAppeared()
// register again without the caller's help.
void StatusNotifierItem::watcherVanished()
{
    setHostAvailable(false);
    if (m_registered) {
        m_registered = false;
        emit shownChanged();
    }
}

void StatusNotifierItem::setWanted(bool wanted)
{
    if (m_wanted == wanted)
        return;
    m_wanted = wanted;
    if (wanted)
        registerWithWatcher();
    else
        unregister();
}

void StatusNotifierItem::registerWithWatcher()
{
    if (!m_connection.isConnected() || m_registered)
        return;
    // The objects and the name come before the call to the watcher: once a host hears of the item
    // it reads its properties under this name, and must find them.
    m_connection.registerObject(QLatin1String(itemPath), m_itemObject, QDBusConnection::ExportAdaptors);
    m_connection.registerObject(QLatin1String(menuPath), m_menuObject, QDBusConnection::ExportAdaptors);
    m_connection.registerService(m_serviceName);
    QDBusMessage call = QDBusMessage::createMethodCall(watcherService, watcherPath, watcherInterface,
                                                       QStringLiteral("RegisterStatusNotifierItem"));
    call << m_serviceName;
    // Numbers the attempts, so that a late answer cannot be taken for a newer one. If attempt 1 is
    // still open when the item is unwanted (2) and wanted again (3), the answer to 1 is dropped
    // although m_wanted is true once more.
    const quint64 attempt = ++m_registration;
    auto *pending = new QDBusPendingCallWatcher(m_connection.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, pending, attempt] {
        pending->deleteLater();
        // An answer to an older attempt, or the item is no longer wanted.
        if (attempt != m_registration || !m_wanted || m_registered)
            return;
        if (pending->isError())
            return; // no watcher yet: watcherAppeared() registers later
        m_registered = true;
        emit shownChanged();
    });
}

void StatusNotifierItem::unregister()
{
    if (!m_connection.isConnected())
        return;
    m_connection.unregisterObject(QLatin1String(itemPath));
    m_connection.unregisterObject(QLatin1String(menuPath));
    m_connection.unregisterService(m_serviceName); // the watcher drops the item
    // Makes the answer to a registration still under way count as outdated.
    ++m_registration;
    // With the name gone the host has no way to report that the menu closed, so it is closed here
    // and whoever saw menuOpened() also gets menuClosed().
    setMenuOpen(false);
    if (m_registered) {
        m_registered = false;
        emit shownChanged();
    }
}

// NewIcon carries no data; it makes the host read the name and the pixmaps again, so both are
// stored before it is emitted.
void StatusNotifierItem::setIcon(const QString &themeName, const QImage &image)
{
    m_iconName = themeName;
    m_iconImage = image;
    if (auto *adaptor = m_itemObject->findChild<StatusNotifierItemAdaptor *>())
        emit adaptor->NewIcon();
}

void StatusNotifierItem::setToolTip(const QString &title, const QString &description)
{
    // An unchanged tool tip sends nothing, which lets callers set it as often as they like without
    // traffic on the bus.
    if (m_toolTipTitle == title && m_toolTipDescription == description)
        return;
    m_toolTipTitle = title;
    m_toolTipDescription = description;
    if (auto *adaptor = m_itemObject->findChild<StatusNotifierItemAdaptor *>())
        emit adaptor->NewToolTip();
}

void StatusNotifierItem::setMenu(const QList<MenuEntry> &entries)
{
    m_menu = entries;
    // Raised before the signal, so that the number announced is the one GetLayout() returns.
    // AboutToShow() also relies on each call raising it. The 0 in the signal says that the whole
    // menu has changed.
    ++m_revision;
    if (auto *adaptor = m_menuObject->findChild<DBusMenuAdaptor *>())
        emit adaptor->LayoutUpdated(m_revision, 0);
}

// Changes an entry in place and sends its properties along, so the host need not fetch the layout
// again. The revision stays, as the structure is the same. An unknown id changes nothing.
void StatusNotifierItem::updateEntry(int id, const QString &label, const QByteArray &iconData)
{
    for (MenuEntry &entry : m_menu) {
        if (entry.id != id)
            continue;
        if (entry.label == label && entry.iconData == iconData)
            return;
        entry.label = label;
        entry.iconData = iconData;
        if (auto *adaptor = m_menuObject->findChild<DBusMenuAdaptor *>())
            emit adaptor->ItemsPropertiesUpdated({DBusMenuItemProperties{id, propertiesOf(entry)}}, {});
        return;
    }
}

// With this item as the context, a command still queued when the item is destroyed is dropped, so
// the item pointers captured by the adaptors' lambdas are not used after its end.
void StatusNotifierItem::afterAnswer(std::function<void()> command)
{
    // Queued: the host's call is answered when its method returns, before
    // the event loop gets to the command.
    QMetaObject::invokeMethod(this, std::move(command), Qt::QueuedConnection);
}

// Repeated reports of the same state emit nothing, so unregister() can call this whether or not
// the menu is open.
void StatusNotifierItem::setMenuOpen(bool open)
{
    if (m_menuOpen == open)
        return;
    m_menuOpen = open;
    if (open)
        emit menuOpened();
    else
        emit menuClosed();
}

#include "StatusNotifierItem.moc"
