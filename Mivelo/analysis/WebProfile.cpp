#include "analysis/WebProfile.h"

#include "base/SupportFolders.h"
#include "base/UserAgent.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QThread>
#include <QWebEngineProfile>

namespace {

QPointer<QWebEngineProfile> &sharedProfile()
{
    static QPointer<QWebEngineProfile> shared;
    if (!shared) {
        Q_ASSERT(QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread());
        auto *profile = new QWebEngineProfile(QString::fromLatin1(WebProfile::storageName),
                                              QCoreApplication::instance());
        const QString folder = QDir(supportDirectory()).filePath(QStringLiteral("WebEngine"));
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
