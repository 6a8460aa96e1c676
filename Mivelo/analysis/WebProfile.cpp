#include "analysis/WebProfile.h"

#include "analysis/MediaRequestInterceptor.h"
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

struct SharedProfile
{
    QPointer<QWebEngineProfile> profile;
    QPointer<MediaRequestInterceptor> interceptor;
};

// The holder, without making the profile.
SharedProfile &holder()
{
    static SharedProfile shared;
    return shared;
}

SharedProfile &sharedProfile()
{
    SharedProfile &shared = holder();
    if (!shared.profile) {
        Q_ASSERT(QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread());
        auto *profile = new QWebEngineProfile(QString::fromLatin1(WebProfile::storageName),
                                              QCoreApplication::instance());
        const QString folder = storageFolder();
        // Cookies, logins and site data: the user's only.
        makePrivateFolder(folder);
        profile->setPersistentStoragePath(folder);
        makePrivateFolder(profile->cachePath());
        profile->setHttpUserAgent(safariUserAgent());
        auto *interceptor = new MediaRequestInterceptor(profile);
        profile->setUrlRequestInterceptor(interceptor);
        shared.profile = profile;
        shared.interceptor = interceptor;
    }
    return shared;
}

} // namespace

QWebEngineProfile *WebProfile::shared()
{
    return sharedProfile().profile;
}

MediaRequestInterceptor *WebProfile::requestInterceptor()
{
    return sharedProfile().interceptor;
}

bool WebProfile::isOpen()
{
    return !holder().profile.isNull();
}

void WebProfile::close()
{
    SharedProfile &shared = holder();
    // The interceptor is the profile's child and goes with it.
    delete shared.profile.data();
    shared.profile = nullptr;
    shared.interceptor = nullptr;
}

QStringList WebProfile::dataFolders()
{
    SharedProfile &shared = holder();
    if (shared.profile)
        return {shared.profile->persistentStoragePath(), shared.profile->cachePath()};
    return {storageFolder(), cacheFolder()};
}
