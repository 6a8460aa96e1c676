#pragma once

#include <QString>

#include <optional>

// The link by which a small program beside the application (the browser
// extension's host, the share program, a command-line verb) hands a web page
// to the application: "mivelo://download?url=…" to analyse and download the
// page, "mivelo://browse?url=…" to open it in the built-in browser. The one
// query item carries the page address percent-encoded as a whole, so that
// decoding it gives the address back character for character.
//
// Pure functions on text; depends on Qt Core only, so that the small programs
// can build it in on their own.
namespace HandOff {

enum class Host {
    download,
    browse,
};

// Whether the text is a web page address: it parses as an absolute address
// whose scheme, in any letter case, is http or https, with a host.
bool isWebPageAddress(const QString &text);

// The hand-off link for the page address, with the address exactly as
// given; none when it is not a web page address.
std::optional<QString> url(Host host, const QString &pageAddress);

} // namespace HandOff
