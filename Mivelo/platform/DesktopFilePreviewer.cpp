#include "platform/DesktopFilePreviewer.h"

#include "base/AsyncTask.h"
#include "platform/FileManager.h"
#include "platform/FreedesktopFileManager.h"

#include <QDBusMessage>
#include <QPointer>

#include <QCoro/QCoroDBus>

DesktopFilePreviewer::DesktopFilePreviewer(FileManager &fallback, QDBusConnection connection, QObject *parent)
    : QObject(parent)
    , m_fallback(fallback)
    , m_connection(std::move(connection))
{
}

void DesktopFilePreviewer::preview(const QList<QUrl> &files)
{
    if (files.isEmpty() || !files.first().isLocalFile())
        return;
    Async::detach(showFile(files.first()), "previewing a file");
}

QCoro::Task<void> DesktopFilePreviewer::showFile(QUrl file)
{
    QPointer<DesktopFilePreviewer> self(this);
    if (m_connection.isConnected()) {
        QDBusMessage message =
            QDBusMessage::createMethodCall(QString::fromLatin1(serviceName), QString::fromLatin1(objectPath),
                                           QString::fromLatin1(interfaceName), QStringLiteral("ShowFile"));
        // No window handle to attach the preview to; a second request for the
        // same file keeps it open.
        message << FreedesktopFileManager::fileUri(file.toLocalFile()) << 0 << false;
        const QDBusMessage reply = co_await m_connection.asyncCall(message, int(m_callTimeout.count()));
        if (reply.type() == QDBusMessage::ReplyMessage || !self)
            co_return;
    }
    self->m_fallback.open(file);
}
