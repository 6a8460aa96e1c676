/*
 * Checks signatures through OpenSSL's one-shot EVP interface and decodes base64 keys and
 * signatures of a known length. A failed decode gives an empty array, which verify() rejects by
 * its size.
 */
#include "base/Ed25519Signature.h"

#include <openssl/evp.h>

#include <memory>

namespace Ed25519Signature {

bool verify(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature)
{
    if (publicKey.size() != publicKeyBytes || signature.size() != signatureBytes)
        return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char *>(publicKey.constData()), size_t(publicKeyBytes)),
        &EVP_PKEY_free);
    if (!key)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // The digest stays null because Ed25519 does its own hashing; OpenSSL refuses one here.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Compared with 1 because an error can give a negative value, which would otherwise count as
    // true.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                            size_t(signature.size()), reinterpret_cast<const unsigned char *>(message.constData()),
                            size_t(message.size())) == 1;
}

QByteArray decodeBase64(const QByteArray &text, qsizetype size)
{
    const QByteArray trimmed = text.trimmed();
    // Without this option Qt skips invalid characters, so a damaged text could still decode.
    const auto decoded = QByteArray::fromBase64Encoding(trimmed, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != size)
        return {};
    return decoded.decoded;
}

} // namespace Ed25519Signature
