#pragma once

#include <QDialog>
#include <QSslCertificate>

// The certificates of the site shown (the chain its server presents, the
// site's own first), each with whom it was issued to and by, its validity
// and its SHA-256 fingerprint, all as plain text.
class CertificateDialog : public QDialog
{
    Q_OBJECT

public:
    CertificateDialog(const QList<QSslCertificate> &chain, const QString &host, QWidget *parent = nullptr);

    // The lines shown for one certificate.
    static QStringList describe(const QSslCertificate &certificate);
};
