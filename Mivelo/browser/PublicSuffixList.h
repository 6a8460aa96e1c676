#pragma once

#include <QString>

// Where a site ends, by the public-suffix list (libpsl, with the system's
// latest list when there is one): "github.io" and "co.uk" are public
// suffixes, "shop.example.co.uk" belongs to the site "example.co.uk".
// Callable from any thread.
class PublicSuffixList
{
public:
    PublicSuffixList() = delete;

    // Whether the (lower-case) domain is a public suffix.
    static bool isPublicSuffix(const QString &domain);
    // The site a host belongs to: its registrable domain, or the host itself
    // (lower-cased) for an IP address, a single label or a public suffix.
    static QString site(const QString &host);
    // Whether two hosts belong to one site.
    static bool sameSite(const QString &a, const QString &b);

    // A cookie's domain as it is compared: lower case, no dots at either end.
    static QString bareDomain(const QString &domain);
    // Whether the host is that (bare) domain or a name below it.
    static bool isWithin(const QString &host, const QString &domain);
};
