#include "analysis/WebProfile.h"

#include "analysis/MediaRequestInterceptor.h"
#include "base/SupportFolders.h"
#include "base/UserAgent.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QThread>
#include <QWebEngineProfile>

namespace {

struct SharedProfile
{
    QPointer<QWebEngineProfile> profile;
    QPointer<MediaRequestInterceptor> interceptor;
};

SharedProfile &sharedProfile()
{
    static SharedProfile shared;
    if (!shared.profile) {
        Q_ASSERT(QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread());
        auto *profile = new QWebEngineProfile(QString::fromLatin1(WebProfile::storageName),
                                              QCoreApplication::instance());
        const QString folder = QDir(supportDirectory()).filePath(QStringLiteral("WebEngine"));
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
