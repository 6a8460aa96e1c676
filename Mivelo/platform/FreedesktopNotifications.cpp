/*
 * Posts notices over D-Bus and keeps the application's identifiers matched with the server's
 * numeric ids, so that a notice can be replaced or closed and its signals traced back. post()
 * marks an entry as sending and starts send(), which learns the capabilities, calls Notify and
 * stores the id it gets. At most one send runs for an identifier: a post() or remove() in the
 * meantime is only noted in the entry, and send() acts on it after the answer. m_entries leads
 * from identifier to state, m_identifiers from server id back to identifier.
 */
#include "platform/FreedesktopNotifications.h"

#include "base/AsyncTask.h"
#include "platform/EventSound.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QPointer>
#include <QVariantMap>

#include <QCoro/QCoroDBus>

#include <memory>

namespace {

// Capabilities a server announces.
const QString bodyMarkup = QStringLiteral("body-markup");
const QString sounds = QStringLiteral("sound");

} // namespace

FreedesktopNotifications::FreedesktopNotifications(QDBusConnection connection, SoundPlayer soundPlayer,
                                                   QObject *parent)
    : Notifications(parent)
    , m_connection(std::move(connection))
    , m_soundPlayer(std::move(soundPlayer))
{
    if (!m_soundPlayer) {
        auto eventSound = std::make_shared<EventSound>();
        // The lambda shares ownership: the EventSound lives as long as any copy of the player.
        m_soundPlayer = [eventSound](const QString &name) { eventSound->play(name); };
    }
    // Without a bus there are no signals to receive. Posting still runs: its calls fail, and the
    // sound goes to the player.
    if (!m_connection.isConnected())
        return;
    const QString service = QString::fromLatin1(serviceName);
    const QString path = QString::fromLatin1(objectPath);
    const QString interface = QString::fromLatin1(interfaceName);
    m_connection.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                         SLOT(handleActionInvoked(uint, QString)));
    m_connection.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                         SLOT(handleNotificationClosed(uint, uint)));
}

FreedesktopNotifications::~FreedesktopNotifications() = default;

void FreedesktopNotifications::setCallTimeout(std::chrono::milliseconds timeout)
{
    m_callTimeout = timeout;
}

QString FreedesktopNotifications::soundName(Sound sound)
{
    switch (sound) {
    case Sound::none:
        break;
    case Sound::completed:
        return QStringLiteral("complete");
    case Sound::failed:
        return QStringLiteral("dialog-error");
    }
    return QString();
}

uint FreedesktopNotifications::serverId(const QString &identifier) const
{
    return m_entries.value(identifier).serverId;
}

void FreedesktopNotifications::setCategories(const QList<Category> &categories)
{
    m_categories.clear();
    for (const Category &category : categories)
        m_categories.insert(category.identifier, category);
}

void FreedesktopNotifications::post(const Request &request)
{
    Entry &entry = m_entries[request.identifier];
    // A new post cancels a removal noted during the send.
    entry.removeWhenSent = false;
    // Only the latest request waits: with A being sent, B and then C posted, C overwrites B and B
    // is never shown.
    if (entry.sending) {
        // The server's id is not known yet: replace the notice once it is.
        entry.next = request;
        return;
    }
    startSending(request);
}

void FreedesktopNotifications::remove(const QString &identifier)
{
    const auto entry = m_entries.find(identifier);
    if (entry == m_entries.end())
        return;
    // There may be no id to close yet, so send() closes the notice after the answer; a replacement
    // still waiting is dropped.
    if (entry->sending) {
        entry->next.reset();
        entry->removeWhenSent = true;
        return;
    }
    close(identifier);
}

void FreedesktopNotifications::playSound(Sound sound)
{
    const QString name = soundName(sound);
    if (!name.isEmpty())
        m_soundPlayer(name);
}

void FreedesktopNotifications::handleActionInvoked(uint serverId, const QString &action)
{
    // An id not in m_identifiers gives an empty string, so notices not posted here are ignored.
    const QString identifier = m_identifiers.value(serverId);
    if (!identifier.isEmpty())
        emit activated(identifier, action);
}

void FreedesktopNotifications::handleNotificationClosed(uint serverId, uint)
{
    const QString identifier = m_identifiers.take(serverId);
    const auto entry = m_entries.find(identifier);
    // The entry may already hold a newer id; the end of the older notice must not clear that one.
    if (entry == m_entries.end() || entry->serverId != serverId)
        return;
    entry->serverId = 0;
    // During a send the entry must stay: send() still reads the waiting request or removal from
    // it, and erases it when no id comes.
    if (!entry->sending)
        m_entries.erase(entry);
}

void FreedesktopNotifications::startSending(const Request &request)
{
    m_entries[request.identifier].sending = true;
    // May finish before it returns (no bus): nothing here touches the entry afterwards.
    Async::detach(send(request), "posting a notification");
}

QCoro::Task<void> FreedesktopNotifications::send(Request request)
{
    QPointer<FreedesktopNotifications> self(this);
    // Empty when the server did not answer: the body then goes out unescaped and the sound is
    // played here.
    const QStringList serverCapabilities = co_await capabilities();
    if (!self)
        co_return;

    // A flat list of pairs, key and then label; the category's actions follow in the same form.
    QStringList actions{QString::fromLatin1(defaultAction), QString::fromLatin1(applicationName)};
    QVariantMap hints{{QStringLiteral("desktop-entry"), QString::fromLatin1(desktopEntry)}};
    const auto category = m_categories.constFind(request.category);
    if (!request.category.isEmpty() && category != m_categories.constEnd()) {
        for (const Action &action : category->actions)
            actions << action.identifier << action.title;
        if (!category->desktopCategory.isEmpty())
            hints.insert(QStringLiteral("category"), category->desktopCategory);
    }
    const QString sound = soundName(request.sound);
    if (!sound.isEmpty()) {
        // Either the server plays the sound or the player does, never both.
        if (serverCapabilities.contains(sounds))
            hints.insert(QStringLiteral("sound-name"), sound);
        else
            m_soundPlayer(sound);
    }
    // A server that reads markup in bodies would take a title such as
    // "Tom & Jerry <live>" for broken markup: the body is escaped for it.
    const QString body = serverCapabilities.contains(bodyMarkup) ? request.body.toHtmlEscaped() : request.body;

    QDBusMessage notify = methodCall(QStringLiteral("Notify"));
    // Read only now, after the wait: a notice closed meanwhile has id 0, which asks for a new one,
    // while another id replaces that notice. The -1 leaves the display time to the server.
    notify << QString::fromLatin1(applicationName) << m_entries.value(request.identifier).serverId << QString()
           << request.title << body << actions << hints << qint32(-1);
    const QDBusMessage reply = co_await m_connection.asyncCall(notify, int(m_callTimeout.count()));
    if (!self)
        co_return;

    // Looked up afresh, since the entries may have changed during the wait.
    const auto entry = m_entries.find(request.identifier);
    if (entry == m_entries.end())
        co_return;
    entry->sending = false;
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        const uint serverId = reply.arguments().constFirst().toUInt();
        // The server may answer with another id than the one to replace: with 7 held and 9
        // returned, 7 is forgotten and 9 leads to the identifier. After a failed call the old id
        // stays, so the earlier notice can still be closed.
        if (entry->serverId != 0 && entry->serverId != serverId)
            m_identifiers.remove(entry->serverId);
        entry->serverId = serverId;
        if (serverId != 0)
            m_identifiers.insert(serverId, request.identifier);
    }
    // A removal and a waiting request exclude each other, as post() and remove() each clear what
    // the other noted: the last call wins.
    if (entry->removeWhenSent) {
        close(request.identifier);
    } else if (entry->next) {
        // Moved out and cleared first, or the same request would be sent again after the next
        // answer; startSending() may also erase the entry before it returns.
        const Request next = *std::exchange(entry->next, std::nullopt);
        startSending(next);
    } else if (entry->serverId == 0) {
        // Nothing is shown under this identifier, so nothing is left to replace or close.
        m_entries.erase(entry);
    }
}

QCoro::Task<QStringList> FreedesktopNotifications::capabilities()
{
    // Posts that come while a query runs share it; once the capabilities are known, no further
    // query starts.
    if (!m_capabilities && (m_capabilityQuery.isNull() || m_capabilityQuery.isFinished())) {
        // Asked again after a failure: a server may have started since.
        SharedTask query = SharedTask::pending();
        // Stored before it runs, so that a post() in the meantime finds it.
        m_capabilityQuery = query;
        query.run(queryCapabilities(), "asking the notification server's capabilities");
    }
    QPointer<FreedesktopNotifications> self(this);
    // A copy of its own, because the member goes with this object, which may be destroyed during
    // the wait.
    const SharedTask query = m_capabilityQuery;
    co_await query.wait();
    if (!self)
        co_return QStringList();
    co_return m_capabilities.value_or(QStringList());
}

QCoro::Task<void> FreedesktopNotifications::queryCapabilities()
{
    QPointer<FreedesktopNotifications> self(this);
    const QDBusMessage reply =
        co_await m_connection.asyncCall(methodCall(QStringLiteral("GetCapabilities")), int(m_callTimeout.count()));
    // On failure m_capabilities stays unset, which lets the next post ask again.
    if (self && reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        m_capabilities = reply.arguments().constFirst().toStringList();
}

QDBusMessage FreedesktopNotifications::methodCall(const QString &method) const
{
    return QDBusMessage::createMethodCall(QString::fromLatin1(serviceName), QString::fromLatin1(objectPath),
                                          QString::fromLatin1(interfaceName), method);
}

void FreedesktopNotifications::close(const QString &identifier)
{
    // Both records go before the call, so the server's closing signal for this id finds nothing
    // left to change.
    const Entry entry = m_entries.take(identifier);
    if (entry.serverId == 0)
        return;
    m_identifiers.remove(entry.serverId);
    QDBusMessage closing = methodCall(QStringLiteral("CloseNotification"));
    closing << entry.serverId;
    // Nobody waits for the answer.
    m_connection.send(closing);
}
