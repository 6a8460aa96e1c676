/*
 * Plays a file manager on a private bus connection: start() publishes the object, and ShowItems
 * records each call before the flags choose its answer, so failed and unanswered calls are
 * recorded too.
 */
#include "support/FakeFileManager.h"

#include <QDBusError>

namespace TestSupport {

FakeFileManager::FakeFileManager()
    : m_name(QStringLiteral("fake-file-manager-%1").arg(++s_instances))
    , m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_name))
{
}

FakeFileManager::~FakeFileManager()
{
    m_connection.unregisterService(QString::fromLatin1(serviceName));
    m_connection.unregisterObject(QString::fromLatin1(objectPath));
    QDBusConnection::disconnectFromBus(m_name);
}

bool FakeFileManager::start()
{
    // The object is registered before the name, so a caller that finds the name can already reach
    // it.
    return m_connection.registerObject(QString::fromLatin1(objectPath), this, QDBusConnection::ExportAllSlots)
        && m_connection.registerService(QString::fromLatin1(serviceName));
}

void FakeFileManager::ShowItems(const QStringList &uris, const QString &startupId)
{
    shown.append(uris);
    startupIds.append(startupId);
    if (failing)
        sendErrorReply(QDBusError::Failed, QStringLiteral("cannot show"));
    else if (hanging)
        setDelayedReply(true);
}

} // namespace TestSupport
