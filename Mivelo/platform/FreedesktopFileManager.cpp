/*
 * Turns a reveal into one asynchronous ShowItems call and hands every opening to the opener.
 * reveal() keeps the local paths and starts the coroutine showItems(); without a proper reply, the
 * folders go through open(), as direct requests do, so their failures come back as openFailed too.
 */
#include "platform/FreedesktopFileManager.h"

#include "base/AsyncTask.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QFileInfo>
#include <QPointer>

#include <QCoro/QCoroDBus>

FreedesktopFileManager::FreedesktopFileManager(QDBusConnection connection, QString openerProgram, QObject *parent)
    : FileManager(parent)
    , m_connection(std::move(connection))
    , m_opener(std::move(openerProgram))
{
    connect(&m_opener, &DesktopOpener::answered, this, [this](const QUrl &url, bool opened) {
        if (!opened)
            emit openFailed(url);
    });
}

FreedesktopFileManager::~FreedesktopFileManager() = default;

void FreedesktopFileManager::setCallTimeout(std::chrono::milliseconds timeout)
{
    m_callTimeout = timeout;
}

QString FreedesktopFileManager::fileUri(const QString &path)
{
    // QUrl leaves "[" and "]" as they are in a path, which is no valid URI:
    // everything but the unreserved characters and "/" is encoded here.
    return QStringLiteral("file://") + QString::fromLatin1(QUrl::toPercentEncoding(path, "/"));
}

void FreedesktopFileManager::reveal(const QList<QUrl> &files)
{
    QStringList paths;
    for (const QUrl &file : files) {
        if (file.isLocalFile())
            paths << file.toLocalFile();
    }
    if (!paths.isEmpty())
        Async::detach(showItems(paths), "revealing files");
}

void FreedesktopFileManager::open(const QUrl &url)
{
    m_opener.open(url);
}

// The paths are taken by value: reveal()'s own list is gone by the time the answer comes.
QCoro::Task<void> FreedesktopFileManager::showItems(QStringList paths)
{
    // This object may be destroyed during the wait; the guarded pointer shows it before a member
    // is used again.
    QPointer<FreedesktopFileManager> self(this);
    QStringList uris;
    for (const QString &path : paths)
        uris << fileUri(path);
    QDBusMessage message =
        QDBusMessage::createMethodCall(QString::fromLatin1(serviceName), QString::fromLatin1(objectPath),
                                       QString::fromLatin1(interfaceName), QStringLiteral("ShowItems"));
    // No start-up notification id of our own to hand on.
    message << uris << QString();
    const QDBusMessage reply = co_await m_connection.asyncCall(message, int(m_callTimeout.count()));
    // A timeout or a missing service also arrives as an error message, and so leads to the
    // folders.
    if (self && reply.type() != QDBusMessage::ReplyMessage)
        self->openFolders(paths);
}

void FreedesktopFileManager::openFolders(const QStringList &paths)
{
    QStringList folders;
    for (const QString &path : paths) {
        const QString folder = QFileInfo(path).absolutePath();
        // Files /a/x, /a/y and /b/z open /a and /b, once each.
        if (!folders.contains(folder))
            folders << folder;
    }
    for (const QString &folder : folders)
        open(QUrl::fromLocalFile(folder));
}
