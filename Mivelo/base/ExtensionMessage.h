#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// One message of the browser extension to its native host: a JSON object
// with the text "url" (the page address) and optionally the text "action"
// ("browse" opens the page in the built-in browser; anything else, or none,
// downloads it). The host answers each message with {"ok": true}, or with
// {"ok": false, "error": the reason, for the user}.
//
// Pure functions; depends on Qt Core only.
namespace ExtensionMessage {

// The hand-off link the message asks for: none unless the bytes are one
// well-formed JSON object in UTF-8 whose "url" is the text of a web page
// address (http or https, with a host). The link carries that text exactly
// as received.
std::optional<QString> handOffURL(const QByteArray &message);

// The answer of a message whose page was handed over: an object with the
// single key "ok", true.
QByteArray accepted();
// The answer of one whose page was not: "ok" false, and the reason under
// "error".
QByteArray refused(const QString &reason);

// The reasons of the host itself (in the interface's language): a message
// that names no web page address, and one too long to be read.
QString notAPageText();
QString tooLongText();

} // namespace ExtensionMessage
