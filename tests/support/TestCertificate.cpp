/*
 * Makes a self-signed TLS certificate in memory with OpenSSL and hands it to Qt. make() builds and
 * signs the certificate, then passes it and its key through PEM text, which Qt's classes can
 * parse. The resulting pair serves both ends of a test connection: serverConfiguration() presents
 * it, and trustInThisProcess() makes clients accept it. Failures that are checked end the process
 * with qFatal(), as no TLS test could go on.
 */
#include "support/TestCertificate.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <QtGlobal>

#include <memory>

namespace TestSupport {

namespace {

// A unique_ptr that releases an OpenSSL object with the given function. The deleter is a stateless
// lambda type, so no function pointer has to be passed at construction.
template<typename T, void (*Free)(T *)>
using Owned = std::unique_ptr<T, decltype([](T *p) { Free(p); })>;

// BIO_get_mem_data() points into the BIO's own buffer. The QByteArray copies it, so the result
// outlives the BIO.
QByteArray readBio(BIO *bio)
{
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, int(size));
}

// The certificate is both issuer and subject here, as it signs itself. X509_add_ext() stores a
// copy at the end of the list, which is why the extension is freed afterwards.
void addExtension(X509 *certificate, int nid, const char *value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension)
        qFatal("TestCertificate: cannot make extension %d", nid);
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

} // namespace

TestCertificate TestCertificate::make()
{
    Owned<EVP_PKEY, EVP_PKEY_free> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    if (!key)
        qFatal("TestCertificate: cannot make a key");
    Owned<X509, X509_free> certificate(X509_new());
    // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(certificate.get(), 2);
    // A random 64-bit serial tells apart certificates of several runs, which share the same issuer
    // name.
    unsigned char serial[8];
    RAND_bytes(serial, sizeof serial);
    Owned<BIGNUM, BN_free> number(BN_bin2bn(serial, sizeof serial, nullptr));
    BN_to_ASN1_INTEGER(number.get(), X509_get_serialNumber(certificate.get()));
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 86400);
    X509_set_pubkey(certificate.get(), key.get());
    X509_NAME *name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(certificate.get(), name);
    // CA:TRUE lets the certificate act as its own authority once a client adds it to the trusted
    // ones.
    addExtension(certificate.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(certificate.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    // "hash" derives the identifier from the public key, so the key must already be set.
    addExtension(certificate.get(), NID_subject_key_identifier, "hash");
    // The signature covers all fields and extensions, so signing comes last.
    if (!X509_sign(certificate.get(), key.get(), EVP_sha256()))
        qFatal("TestCertificate: cannot sign");

    Owned<BIO, BIO_free_all> certificatePem(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(certificatePem.get(), certificate.get());
    Owned<BIO, BIO_free_all> keyPem(BIO_new(BIO_s_mem()));
    // No cipher is given, so the key is written unencrypted and QSslKey needs no passphrase.
    PEM_write_bio_PrivateKey(keyPem.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);

    TestCertificate made;
    made.certificate = QSslCertificate(readBio(certificatePem.get()), QSsl::Pem);
    made.key = QSslKey(readBio(keyPem.get()), QSsl::Ec, QSsl::Pem);
    if (made.certificate.isNull() || made.key.isNull())
        qFatal("TestCertificate: Qt cannot read the certificate or key");
    return made;
}

QSslConfiguration TestCertificate::serverConfiguration() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(certificate);
    configuration.setPrivateKey(key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone); // clients present no certificate
    return configuration;
}

void TestCertificate::trustInThisProcess() const
{
    // defaultConfiguration() returns a copy, so the change takes effect once it is set back.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificate(certificate);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

} // namespace TestSupport
