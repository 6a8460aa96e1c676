#include "analysis/WebProfile.h"

#include "base/SupportFolders.h"
#include "base/UserAgent.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <QWebEngineProfile>

namespace {

QString storageFolder()
{
    return QDir(supportDirectory()).filePath(QStringLiteral("WebEngine"));
}

// Where the web engine keeps a named profile's cache (its own default).
QString cacheFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
        .filePath(QStringLiteral("QtWebEngine/") + QLatin1String(WebProfile::storageName));
}

// The holder, without making the profile.
QPointer<QWebEngineProfile> &holder()
{
    static QPointer<QWebEngineProfile> shared;
    return shared;
}

QPointer<QWebEngineProfile> &sharedProfile()
{
    QPointer<QWebEngineProfile> &shared = holder();
    if (!shared) {
        Q_ASSERT(QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread());
        auto *profile = new QWebEngineProfile(QString::fromLatin1(WebProfile::storageName),
                                              QCoreApplication::instance());
        const QString folder = storageFolder();
        // Cookies, logins and site data: the user's only.
        makePrivateFolder(folder);
        profile->setPersistentStoragePath(folder);
        makePrivateFolder(profile->cachePath());
        profile->setHttpUserAgent(safariUserAgent());
        shared = profile;
    }
    return shared;
}

} // namespace

QWebEngineProfile *WebProfile::shared()
{
    return sharedProfile();
}

bool WebProfile::isOpen()
{
    return !holder().isNull();
}

void WebProfile::close()
{
    QPointer<QWebEngineProfile> &shared = holder();
    delete shared.data();
    shared = nullptr;
}

QStringList WebProfile::dataFolders()
{
    const QPointer<QWebEngineProfile> &shared = holder();
    if (shared)
        return {shared->persistentStoragePath(), shared->cachePath()};
    return {storageFolder(), cacheFolder()};
}
