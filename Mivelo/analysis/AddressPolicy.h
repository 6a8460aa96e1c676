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
// Host names are resolved here only while the analysis's requests go
// straight to the sites (the session's route, EphemeralSession). Through a
// proxy the proxy resolves them: they are not looked up on this computer,
// a page's own name does not make it local, and a name is refused only
// when it is a local name itself ("localhost"); numbers are judged alike
// with or without a proxy.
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
    // first (not through a proxy); one that does not resolve in
    // lookupTimeout() is refused.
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
    // a name that resolves to at least one local number (not looked up
    // through a proxy). A name that does not resolve counts as not local.
    static QCoro::Task<bool> isLocal(QUrl url);

    static constexpr std::chrono::milliseconds defaultLookupTimeout{5000};
    static std::chrono::milliseconds lookupTimeout();
    static void setLookupTimeout(std::chrono::milliseconds timeout);

private:
    explicit AddressPolicy(bool allowsLocal) : m_allowsLocal(allowsLocal) {}
    bool m_allowsLocal;
};
