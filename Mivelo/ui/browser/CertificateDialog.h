#pragma once

#include <QDialog>
#include <QSslCertificate>

// The certificates of the site shown (the chain its server presents, the
// site's own first), each with whom it was issued to and by, its validity
// and its SHA-256 fingerprint, all as plain text. Opened only for a page the
// web engine loaded over a connection it accepted; an empty chain (it could
// not be read again) is said as such.
class CertificateDialog : public QDialog
{
    Q_OBJECT

public:
    CertificateDialog(const QList<QSslCertificate> &chain, const QString &host, QWidget *parent = nullptr);

    // The lines shown for one certificate.
    static QStringList describe(const QSslCertificate &certificate);
};
