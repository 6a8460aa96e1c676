#pragma once

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>

namespace TestSupport {

// A self-signed certificate for 127.0.0.1 and "localhost" with a fresh
// P-256 key, made in the test (valid from an hour ago for a day):
//
//   const TestCertificate certificate = TestCertificate::make();
//   certificate.trustInThisProcess();        // clients keep checking TLS
//   TestHttpServer server(certificate.serverConfiguration());
//   ... request server.url("/status") (https) ...
struct TestCertificate
{
    QSslCertificate certificate;
    QSslKey key;

    static TestCertificate make();

    // A server configuration that presents this certificate.
    QSslConfiguration serverConfiguration() const;
    // Adds the certificate to the process's default trusted authorities, so
    // that requests made from now on accept the test server (and still
    // refuse any other unknown certificate).
    void trustInThisProcess() const;
};

} // namespace TestSupport
