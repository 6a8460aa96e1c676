/*
 * Turns the stored speed limit and proxy text into values the network code can use. current()
 * takes a snapshot through the Settings functions; bytesPerSecond() and proxyRoute() then work on
 * that snapshot alone and do not see later changes. proxyRoutes() takes a new snapshot for each
 * request for a route.
 */
#include "model/NetworkSettings.h"

#include "model/Settings.h"

#include <QCoreApplication>
#include <QUrl>

std::optional<qint64> NetworkSettings::bytesPerSecond() const
{
    if (!speedLimitKilobytes)
        return std::nullopt;
    // A limit of 5 MB is held as 5120 kilobytes and gives 5242880 bytes.
    return *speedLimitKilobytes * 1024;
}

NetworkSettings NetworkSettings::current(const UserDefaults &defaults)
{
    NetworkSettings settings;
    if (const std::optional<double> megabytes = Settings::speedLimit(defaults))
        settings.speedLimitKilobytes = Settings::speedLimitKilobytes(*megabytes);
    settings.proxy = Settings::proxySetting(defaults);
    return settings;
}

NetworkAccess::Route NetworkSettings::proxyRoute() const
{
    const QString text = proxy.trimmed();
    if (text.isEmpty())
        return NetworkAccess::Route::direct();
    // Without a scheme in front, QUrl would take the host of "localhost:8080" for the scheme.
    const QUrl url = text.contains(QLatin1String("://")) ? QUrl(text, QUrl::StrictMode)
                                                          : QUrl(QStringLiteral("http://") + text, QUrl::StrictMode);
    // A missing port reads as -1 and passes, to get the scheme's default below; an explicit 0 is
    // refused.
    if (!url.isValid() || url.host().isEmpty() || url.port() == 0 || (!url.path().isEmpty() && url.path() != u"/")
        || url.hasQuery() || url.hasFragment()) {
        return NetworkAccess::Route::refused(
            QCoreApplication::translate(
                "NetworkSettings", "L'impostazione del proxy non è valida: correggila nelle Impostazioni o lasciala vuota."),
            NetworkAccess::Route::Refusal::invalidText);
    }
    const QString scheme = url.scheme().toLower();
    QNetworkProxy taken;
    if (scheme == u"http") {
        taken = QNetworkProxy(QNetworkProxy::HttpProxy, url.host(), quint16(url.port(80)));
    } else if (scheme == u"socks5" || scheme == u"socks5h") {
        // Qt hands a SOCKS5 proxy the host names, which it resolves.
        taken = QNetworkProxy(QNetworkProxy::Socks5Proxy, url.host(), quint16(url.port(1080)));
    } else {
        return NetworkAccess::Route::refused(
            QCoreApplication::translate("NetworkSettings",
                                        "Le richieste di Mivelo passano solo da un proxy http:// o socks5://: con un "
                                        "proxy %1 non vengono fatte, per non aggirarlo.")
                .arg(scheme + QLatin1String("://")));
    }
    // Credentials are percent-decoded, so "p%40ss" in the address reaches the proxy as "p@ss".
    if (!url.userName().isEmpty())
        taken.setUser(url.userName(QUrl::FullyDecoded));
    if (!url.password().isEmpty())
        taken.setPassword(url.password(QUrl::FullyDecoded));
    return NetworkAccess::Route::through(taken);
}

NetworkAccess::RouteSource NetworkSettings::proxyRoutes(const UserDefaults &defaults)
{
    // The lambda keeps a reference, so `defaults` must outlive the returned source.
    return [&defaults] { return current(defaults).proxyRoute(); };
}
