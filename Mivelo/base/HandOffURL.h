#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The link another program opens to hand a page to Mivelo:
//
//   mivelo://download?url=<page address>   analyse and download the page
//   mivelo://browse?url=<page address>     open it in the built-in browser
//
// with exactly one query item "url" and nothing else (no user, port, path or
// fragment). The page address is percent-encoded as the item's value: every
// character but the unreserved ones (letters, digits, "-", ".", "_", "~")
// is encoded, as its UTF-8 bytes, so that decoding the value gives back the
// address character for character, escapes it already holds included. Only
// an absolute address whose scheme is "http" or "https" (in any letter case)
// is handed over.
//
// Pure; safe on any thread. The hand-off programs build their links with it.
class HandOffURL
{
public:
    enum class Host {
        download,
        browse,
    };

    HandOffURL() = delete;

    // The link for a page address as written; none when the address is not
    // an absolute http or https address.
    static std::optional<QString> make(Host host, const QString &pageAddress);
    static std::optional<QUrl> makeURL(Host host, const QString &pageAddress);

    // Whether the text is an absolute http or https address with a host.
    static bool isWebAddress(const QString &text);
};
