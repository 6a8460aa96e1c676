#pragma once

#include <QByteArray>

// Checks detached Ed25519 signatures (RFC 8032), as the application's update
// feed and its artefacts carry them. Keys and signatures are the raw 32 and
// 64 bytes; their base64 forms are what the feed and the build options hold.
namespace Ed25519Signature {

constexpr qsizetype publicKeyBytes = 32;
constexpr qsizetype signatureBytes = 64;

// Whether `signature` is a valid signature of `message` by the key.
// Anything of the wrong size is invalid.
bool verify(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature);

// The raw bytes of a base64 text (standard alphabet, padding optional,
// surrounding white space ignored); empty when the text is not base64 of
// exactly `size` bytes.
QByteArray decodeBase64(const QByteArray &text, qsizetype size);

} // namespace Ed25519Signature
