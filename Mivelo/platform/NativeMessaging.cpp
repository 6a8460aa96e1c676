/*
 * Reads and writes length-prefixed messages. readMessage() takes the header and then the body
 * through readFully(), whose count tells a whole part from one cut short; frame() builds the same
 * layout for writing.
 */
#include "platform/NativeMessaging.h"

#include <QIODevice>

#include <cstring>

namespace NativeMessaging {

namespace {

// Reads exactly `count` bytes unless the input ends first; returns how many
// were read.
qint64 readFully(QIODevice &input, char *data, qint64 count)
{
    qint64 done = 0;
    while (done < count) {
        qint64 got = input.read(data + done, count - done);
        // Zero bytes may only mean that nothing has come yet, so it waits without a time limit and
        // tries once more.
        if (got == 0 && input.waitForReadyRead(-1))
            got = input.read(data + done, count - done);
        if (got <= 0)
            break;
        done += got;
    }
    return done;
}

} // namespace

ReadResult readMessage(QIODevice &input, std::uint32_t maximumLength)
{
    char header[4];
    const qint64 headerRead = readFully(input, header, sizeof header);
    // No byte at all is an end between messages; one to three are a header cut short.
    if (headerRead == 0)
        return {ReadStatus::end, {}};
    if (headerRead < qint64(sizeof header))
        return {ReadStatus::truncated, {}};

    std::uint32_t length = 0;
    std::memcpy(&length, header, sizeof length);
    if (length > maximumLength)
        return {ReadStatus::tooLong, {}};

    // A length of 0 is a whole message with an empty body.
    QByteArray body(qsizetype(length), Qt::Uninitialized);
    if (readFully(input, body.data(), length) < qint64(length))
        return {ReadStatus::truncated, {}};
    return {ReadStatus::message, body};
}

QByteArray frame(const QByteArray &message)
{
    const std::uint32_t length = std::uint32_t(message.size());
    QByteArray framed(qsizetype(sizeof length), Qt::Uninitialized);
    std::memcpy(framed.data(), &length, sizeof length);
    framed.append(message);
    return framed;
}

} // namespace NativeMessaging
