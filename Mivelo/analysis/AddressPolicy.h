#pragma once

#include <QCoro/QCoroTask>
#include <QHostAddress>
#include <QString>
#include <QUrl>

#include <chrono>

// Which addresses the requests that a page's content drives (probes of the
// files its code names, its HLS playlists and the redirects of both) may
// reach. Only http and https addresses ever; and, unless the analysed page
// is itself on this computer or the local network, no loopback, link-local,
// private-network or unspecified address, whether written as a number or
// reached through a host name. A page cannot so make the application knock
// on a router or a service of the user's own machine.
//
// Through a proxy (the session's route, EphemeralSession) a host name that
// does not resolve on this computer is left to the proxy, which resolves
// it in its own network; a name that resolves here to a local number is
// held back as without a proxy.
//
// A value; cheap to copy. Lives and is used on the main thread.
class AddressPolicy
{
public:
    // Any http or https address (the requests the caller asked for itself).
    static AddressPolicy anyWebAddress();
    // Http or https addresses outside this computer and the local network.
    static AddressPolicy publicOnly();
    // The policy for what the page at `pageURL` names: any web address when
    // the page itself is local (see isLocal), else publicOnly().
    static QCoro::Task<AddressPolicy> forPage(QUrl pageURL);

    bool allowsLocalAddresses() const { return m_allowsLocal; }

    // Whether a request may go to the address. A host name is resolved
    // first; one that does not resolve in lookupTimeout() is refused, unless
    // a proxy is there to resolve it.
    QCoro::Task<bool> permits(QUrl url) const;

    static bool isWebAddress(const QUrl &url);
    // Loopback, link-local, private-network (IPv4 RFC 1918 and the shared
    // 100.64.0.0/10, IPv6 unique local and site local), "this network"
    // (0.0.0.0/8) and the unspecified address; IPv4 addresses inside IPv6
    // ones count as themselves.
    static bool isLocalAddress(const QHostAddress &address);
    // "localhost" and names below "localhost".
    static bool isLocalName(const QString &host);
    // Whether the address's host is local: a local number, a local name, or
    // a name that resolves to at least one local number. A name that does
    // not resolve counts as not local.
    static QCoro::Task<bool> isLocal(QUrl url);

    static constexpr std::chrono::milliseconds defaultLookupTimeout{5000};
    static std::chrono::milliseconds lookupTimeout();
    static void setLookupTimeout(std::chrono::milliseconds timeout);

private:
    explicit AddressPolicy(bool allowsLocal) : m_allowsLocal(allowsLocal) {}
    bool m_allowsLocal;
};
