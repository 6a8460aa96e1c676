/*
 * Shows local files in the desktop's previewer over D-Bus and lets its arrow keys walk through the
 * list. preview() stores the files, subscribes to the previewer's signals and starts showFile()
 * for the first one; selectionEvent() then moves m_current and starts showFile() again for each
 * step. When the window is hidden, the list is emptied, which ends the stepping. showFile() is a
 * coroutine, so the object may be destroyed while it waits for a reply.
 */
#include "platform/DesktopFilePreviewer.h"

#include "base/AsyncTask.h"
#include "platform/FileManager.h"
#include "platform/FreedesktopFileManager.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QPointer>

#include <QCoro/QCoroDBus>

namespace {

// The directions of the previewer's SelectionEvent (GtkDirectionType).
enum Direction : uint { tabForward = 0, tabBackward = 1, up = 2, down = 3, left = 4, right = 5 };

// Tells a service that lacks the called method, interface or object from other errors. Only the
// former makes a second try with the older interface worthwhile; a timeout, for one, goes straight
// to the fallback.
bool missesInterface(const QDBusMessage &reply)
{
    const QDBusError::ErrorType type = QDBusError(reply).type();
    return type == QDBusError::UnknownMethod || type == QDBusError::UnknownInterface || type == QDBusError::UnknownObject;
}

} // namespace

DesktopFilePreviewer::DesktopFilePreviewer(FileManager &fallback, QDBusConnection connection, QObject *parent)
    : QObject(parent)
    , m_fallback(fallback)
    , m_connection(std::move(connection))
{
}

void DesktopFilePreviewer::preview(const QList<QUrl> &files)
{
    QList<QUrl> local;
    for (const QUrl &file : files) {
        if (file.isLocalFile())
            local.append(file);
    }
    // Files that are not local are dropped; when none is left, the list being stepped through
    // stays as it was.
    if (local.isEmpty())
        return;
    m_files = local;
    m_current = 0;
    listen();
    Async::detach(showFile(m_files.first(), true), "previewing a file");
}

void DesktopFilePreviewer::listen()
{
    // The flag is set only when the subscription succeeds, so a later preview() tries again after
    // a failure or without a bus.
    if (m_listening || !m_connection.isConnected())
        return;
    // Only the previewer's own signals: matched on the owner of its name.
    const QString service = QString::fromLatin1(serviceName);
    const QString path = QString::fromLatin1(objectPath);
    m_listening = m_connection.connect(service, path, QString::fromLatin1(steppingInterfaceName),
                                       QStringLiteral("SelectionEvent"), this, SLOT(selectionEvent(QDBusMessage)));
    m_connection.connect(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                         QStringLiteral("PropertiesChanged"), this,
                         SLOT(previewerPropertiesChanged(QString, QVariantMap, QStringList)));
}

void DesktopFilePreviewer::selectionEvent(const QDBusMessage &message)
{
    // With fewer than two files there is nowhere to step; this also covers the list emptied when
    // the window closed.
    if (m_files.size() < 2 || message.arguments().isEmpty())
        return;
    bool ok = false;
    const uint direction = message.arguments().constFirst().toUInt(&ok);
    if (!ok)
        return;
    qsizetype next = m_current;
    // Stepping stops at the ends and does not wrap: with 3 files at index 2, "right" gives min(3,
    // 2) = 2, no change, so no call is made. An unknown direction also leaves the index as it is.
    if (direction == right || direction == down || direction == tabForward)
        next = std::min(m_current + 1, m_files.size() - 1);
    else if (direction == left || direction == up || direction == tabBackward)
        next = std::max<qsizetype>(m_current - 1, 0);
    if (next == m_current)
        return;
    m_current = next;
    // No fallback for a step, so a failed call does not open the next file in another application.
    Async::detach(showFile(m_files.at(m_current), false), "previewing the next file");
}

// Only a change that says the window is no longer visible counts. m_current keeps its value, which
// is harmless as preview() resets it along with a new list.
void DesktopFilePreviewer::previewerPropertiesChanged(const QString &interface, const QVariantMap &changed,
                                                      const QStringList &)
{
    // The window closed: its arrow keys belong to someone else's preview now.
    if (interface == QLatin1String(steppingInterfaceName) && changed.contains(QStringLiteral("Visible"))
        && !changed.value(QStringLiteral("Visible")).toBool())
        m_files.clear();
}

// The file is taken by value because the coroutine outlives the call, and m_files may be replaced
// or cleared while it is suspended.
QCoro::Task<void> DesktopFilePreviewer::showFile(QUrl file, bool fallBack)
{
    QPointer<DesktopFilePreviewer> self(this);
    if (m_connection.isConnected()) {
        const QString uri = FreedesktopFileManager::fileUri(file.toLocalFile());
        // No window handle to attach the preview to; a second request for the
        // same file keeps it open.
        QDBusMessage stepping =
            QDBusMessage::createMethodCall(QString::fromLatin1(serviceName), QString::fromLatin1(objectPath),
                                           QString::fromLatin1(steppingInterfaceName), QStringLiteral("ShowFile"));
        stepping << uri << QString() << false;
        QDBusMessage reply = co_await m_connection.asyncCall(stepping, int(m_callTimeout.count()));
        // `self` is tested first after each wait: once the object is gone, no member may be
        // touched.
        if (!self || reply.type() == QDBusMessage::ReplyMessage)
            co_return;
        if (missesInterface(reply)) {
            QDBusMessage older =
                QDBusMessage::createMethodCall(QString::fromLatin1(serviceName), QString::fromLatin1(objectPath),
                                               QString::fromLatin1(interfaceName), QStringLiteral("ShowFile"));
            // The older method takes the window handle as an integer where the newer one takes a
            // string; 0 means none.
            older << uri << 0 << false;
            reply = co_await self->m_connection.asyncCall(older, int(self->m_callTimeout.count()));
            if (!self || reply.type() == QDBusMessage::ReplyMessage)
                co_return;
        }
    }
    // Reached with no bus, or after a failed call with `self` just checked, so the pointer is
    // valid here.
    if (fallBack)
        self->m_fallback.open(file);
}
