#include "analysis/WebProfile.h"

#include "base/NetworkAccess.h"
#include "base/SupportFolders.h"
#include "base/UserAgent.h"
#include "model/NetworkSettings.h"
#include "model/Settings.h"
#include "platform/UserDefaults.h"
#include "platform/WebPage.h"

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

// --- The proxy ------------------------------------------------------------------------
//
// The engine takes no proxy of its own: it follows Qt's application proxy,
// which it reads when a profile starts and, later, again only when a
// request of that profile asks for the proxy (the request that asks still
// goes the way the engine knew before). So after a change the open profile
// is made to ask at once, by an invisible page that loads an address the
// engine never connects to (port 9, which it refuses to reach); until that
// page has loaded, followsProxySetting() is false.

constexpr const char *proxyReadingAddress = "http://127.0.0.1:9/";

struct ProxyFollowing
{
    QPointer<WebPage> reader; // loading while the engine learns the proxy
    bool readAgain = false;          // the setting changed again meanwhile
    bool watching = false;           // the setting is watched
};

ProxyFollowing &proxyFollowing()
{
    static ProxyFollowing following;
    return following;
}

NetworkAccess::Route routeOfSetting()
{
    return NetworkSettings::current(UserDefaults::standard()).proxyRoute();
}

void dropProxyReader()
{
    ProxyFollowing &following = proxyFollowing();
    delete following.reader.data();
    following.reader = nullptr;
    following.readAgain = false;
}

void readProxy(QWebEngineProfile *profile)
{
    ProxyFollowing &following = proxyFollowing();
    if (following.reader) {
        following.readAgain = true;
        return;
    }
    auto *reader = new WebPage(profile);
    following.reader = reader;
    QObject::connect(reader, &QWebEnginePage::loadFinished, reader, [reader] {
        ProxyFollowing &now = proxyFollowing();
        if (now.readAgain) {
            now.readAgain = false;
            reader->load(QUrl(QString::fromLatin1(proxyReadingAddress)));
            return;
        }
        now.reader = nullptr;
        reader->deleteLater();
    });
    reader->load(QUrl(QString::fromLatin1(proxyReadingAddress)));
}

// Gives the engine the proxy of the setting as it is now.
void applyProxySetting()
{
    const NetworkAccess::Route route = routeOfSetting();
    if (route.isApplicationProxy())
        return;
    route.applyAsApplicationProxy();
    if (QWebEngineProfile *profile = holder())
        readProxy(profile);
}

void followProxySetting()
{
    ProxyFollowing &following = proxyFollowing();
    if (following.watching)
        return;
    following.watching = true;
    QCoreApplication *application = QCoreApplication::instance();
    QObject::connect(&UserDefaults::standard(), &UserDefaults::valueChanged, application, [](const QString &key) {
        if (key == SettingsKey::proxy)
            applyProxySetting();
    });
    // The reader goes before the profile, which outlives no page.
    QObject::connect(application, &QCoreApplication::aboutToQuit, application, &dropProxyReader);
}

QPointer<QWebEngineProfile> &sharedProfile()
{
    QPointer<QWebEngineProfile> &shared = holder();
    if (!shared) {
        Q_ASSERT(QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread());
        // What the profile reads as it starts.
        followProxySetting();
        applyProxySetting();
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

bool WebProfile::followsProxySetting()
{
    return !proxyFollowing().reader && routeOfSetting().isApplicationProxy();
}

void WebProfile::close()
{
    dropProxyReader();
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
