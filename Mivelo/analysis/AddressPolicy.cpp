#include "analysis/AddressPolicy.h"

#include "analysis/EphemeralSession.h"
#include "base/WebAddress.h"

#include <QFuture>
#include <QHostInfo>
#include <QList>
#include <QPromise>
#include <QTimer>

#include <QCoro/QCoroFuture>

#include <atomic>
#include <memory>
#include <optional>

namespace {

std::atomic<qint64> currentLookupTimeout{AddressPolicy::defaultLookupTimeout.count()};

using Addresses = std::optional<QList<QHostAddress>>;

bool inRange(quint32 address, quint32 network, int prefixLength)
{
    const quint32 mask = prefixLength == 0 ? 0 : ~quint32(0) << (32 - prefixLength);
    return (address & mask) == (network & mask);
}

bool isLocalIPv4(quint32 address)
{
    return inRange(address, 0x00000000, 8)      // "this network", 0.0.0.0
           || inRange(address, 0x0A000000, 8)   // 10.0.0.0/8
           || inRange(address, 0x64400000, 10)  // 100.64.0.0/10, shared address space
           || inRange(address, 0x7F000000, 8)   // loopback
           || inRange(address, 0xA9FE0000, 16)  // link-local
           || inRange(address, 0xAC100000, 12)  // 172.16.0.0/12
           || inRange(address, 0xC0A80000, 16); // 192.168.0.0/16
}

// Whether the analysis's requests go straight to the sites. Through a proxy
// it is the proxy that resolves the names, in its own network: a name that
// does not resolve here may well resolve there.
bool goesStraight()
{
    return ephemeralSession()->route().isDirect();
}

// The host's numbers, or nothing when it does not resolve in time.
QCoro::Task<Addresses> lookUp(QString host)
{
    auto promise = std::make_shared<QPromise<Addresses>>();
    auto settled = std::make_shared<bool>(false);
    QFuture<Addresses> answer = promise->future();
    promise->start();
    const auto settle = [promise, settled](Addresses addresses) {
        if (*settled)
            return;
        *settled = true;
        promise->addResult(std::move(addresses));
        promise->finish();
    };
    // Both callbacks end with the context, so neither outlives the wait.
    const std::unique_ptr<QObject> context = std::make_unique<QObject>();
    const int id = QHostInfo::lookupHost(host, context.get(), [settle](const QHostInfo &info) {
        if (info.error() != QHostInfo::NoError || info.addresses().isEmpty())
            settle(std::nullopt);
        else
            settle(info.addresses());
    });
    QTimer::singleShot(AddressPolicy::lookupTimeout(), context.get(), [settle, id] {
        QHostInfo::abortHostLookup(id);
        settle(std::nullopt);
    });
    co_return co_await answer;
}

} // namespace

AddressPolicy AddressPolicy::anyWebAddress()
{
    return AddressPolicy(true);
}

AddressPolicy AddressPolicy::publicOnly()
{
    return AddressPolicy(false);
}

QCoro::Task<AddressPolicy> AddressPolicy::forPage(QUrl pageURL)
{
    const bool local = co_await isLocal(pageURL);
    co_return AddressPolicy(local);
}

std::chrono::milliseconds AddressPolicy::lookupTimeout()
{
    return std::chrono::milliseconds(currentLookupTimeout.load());
}

void AddressPolicy::setLookupTimeout(std::chrono::milliseconds timeout)
{
    currentLookupTimeout.store(timeout.count());
}

bool AddressPolicy::isWebAddress(const QUrl &url)
{
    return ::isWebAddress(url);
}

bool AddressPolicy::isLocalAddress(const QHostAddress &address)
{
    if (address.isNull())
        return false;
    bool isIPv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIPv4); // also inside ::ffff:a.b.c.d
    if (isIPv4)
        return isLocalIPv4(ipv4);
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return false;
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    bool unspecified = true;
    for (int i = 0; i < 16; ++i)
        unspecified = unspecified && bytes[i] == 0;
    // IPv4-compatible forms (::a.b.c.d) name IPv4 addresses too.
    bool compatible = true;
    for (int i = 0; i < 12; ++i)
        compatible = compatible && bytes[i] == 0;
    if (compatible && !unspecified && !address.isLoopback()) {
        const quint32 embedded = (quint32(bytes[12]) << 24) | (quint32(bytes[13]) << 16) | (quint32(bytes[14]) << 8)
                                 | quint32(bytes[15]);
        return isLocalIPv4(embedded);
    }
    return unspecified || address.isLoopback()
           || (bytes[0] == 0xfe && (bytes[1] & 0xc0) == 0x80)  // link-local fe80::/10
           || (bytes[0] == 0xfe && (bytes[1] & 0xc0) == 0xc0)  // site-local fec0::/10
           || (bytes[0] & 0xfe) == 0xfc;                       // unique local fc00::/7
}

bool AddressPolicy::isLocalName(const QString &host)
{
    QString name = host.toLower();
    while (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    return name == QLatin1String("localhost") || name.endsWith(QLatin1String(".localhost"));
}

QCoro::Task<bool> AddressPolicy::isLocal(QUrl url)
{
    const QString host = url.host(QUrl::FullyDecoded);
    if (host.isEmpty())
        co_return false;
    if (isLocalName(host))
        co_return true;
    const QHostAddress number(host);
    if (!number.isNull())
        co_return isLocalAddress(number);
    const Addresses addresses = co_await lookUp(host);
    if (!addresses)
        co_return false;
    for (const QHostAddress &address : *addresses) {
        if (isLocalAddress(address))
            co_return true;
    }
    co_return false;
}

QCoro::Task<bool> AddressPolicy::permits(QUrl url) const
{
    if (!isWebAddress(url))
        co_return false;
    if (m_allowsLocal)
        co_return true;
    const QString host = url.host(QUrl::FullyDecoded);
    if (isLocalName(host))
        co_return false;
    const QHostAddress number(host);
    if (!number.isNull())
        co_return !isLocalAddress(number);
    // A name must resolve, and to public numbers only. Through a proxy a
    // name this computer cannot resolve is the proxy's to resolve; one that
    // resolves here to a local number is still held back.
    const Addresses addresses = co_await lookUp(host);
    if (!addresses)
        co_return !goesStraight();
    for (const QHostAddress &address : *addresses) {
        if (isLocalAddress(address))
            co_return false;
    }
    co_return true;
}
