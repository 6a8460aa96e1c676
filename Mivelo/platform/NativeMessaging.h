#pragma once

#include <QByteArray>

#include <cstdint>

class QIODevice;

// The framing of a browser's native messaging: each message is its length in
// 4 bytes, in the machine's byte order, followed by that many bytes of UTF-8
// JSON. Used by the extension's host program on its standard input and
// output. Depends on Qt Core only.
namespace NativeMessaging {

// The longest message read. A browser's own limit for a host's answer is
// 1 MiB, and a page address is far shorter.
inline constexpr std::uint32_t maximumMessageLength = 1024 * 1024;

enum class ReadStatus {
    // A whole message was read.
    message,
    // The input ended before a message began.
    end,
    // The input ended inside a message.
    truncated,
    // The length announced is over the limit; nothing of the body was read,
    // and the input cannot be read further.
    tooLong,
};

struct ReadResult
{
    ReadStatus status = ReadStatus::end;
    QByteArray message;
};

// Reads one message, waiting for its bytes. The length is checked against
// the limit before anything is allocated for the body.
ReadResult readMessage(QIODevice &input, std::uint32_t maximumLength = maximumMessageLength);

// The message framed for writing: its length, then its bytes.
QByteArray frame(const QByteArray &message);

} // namespace NativeMessaging
