/*
 * Turns a chain of certificates into blocks of plain text and shows them in a read-only dialog.
 * The constructor calls describe for each certificate and separates the blocks with an empty line;
 * describe does the formatting and can be used without a dialog.
 */
#include "ui/browser/CertificateDialog.h"

#include "ui/theme/DraculaTheme.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

// A certificate may carry a name field several times or not at all. The first value counts; a
// missing or empty one gives the fallback.
QString firstOr(const QStringList &values, const QString &fallback)
{
    return values.isEmpty() || values.first().isEmpty() ? fallback : values.first();
}

QString fingerprint(const QSslCertificate &certificate)
{
    // SHA-256 gives 32 bytes, so 64 hexadecimal digits, cut two at a time into 32 pairs. Bytes 10
    // and 255 become "0AFF" and then "0A:FF".
    const QByteArray digest = certificate.digest(QCryptographicHash::Sha256).toHex().toUpper();
    QStringList pairs;
    for (qsizetype i = 0; i < digest.size(); i += 2)
        pairs.append(QString::fromLatin1(digest.mid(i, 2)));
    return pairs.join(u':');
}

} // namespace

QStringList CertificateDialog::describe(const QSslCertificate &certificate)
{
    // The dates are converted to local time before the day is taken, so an expiry at 23:30 UTC
    // reads as the next day two hours further east.
    const QLocale locale;
    const QString unknown = tr("(non indicato)");
    return {
        tr("Rilasciato a: %1").arg(firstOr(certificate.subjectInfo(QSslCertificate::CommonName), unknown)),
        tr("Organizzazione: %1").arg(firstOr(certificate.subjectInfo(QSslCertificate::Organization), unknown)),
        tr("Rilasciato da: %1").arg(firstOr(certificate.issuerInfo(QSslCertificate::CommonName), unknown)),
        tr("Valido dal %1 al %2")
            .arg(locale.toString(certificate.effectiveDate().toLocalTime().date(), QLocale::ShortFormat),
                 locale.toString(certificate.expiryDate().toLocalTime().date(), QLocale::ShortFormat)),
        tr("Impronta SHA-256: %1").arg(fingerprint(certificate)),
    };
}

CertificateDialog::CertificateDialog(const QList<QSslCertificate> &chain, const QString &host, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Certificato di %1").arg(host));
    // The dialog deletes itself when closed, so it must be created with new and not be deleted
    // again by the caller.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(560, 420);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(18, 16, 18, 14);
    column->setSpacing(10);
    auto *heading = new QLabel(tr("Connessione sicura con %1").arg(host), this);
    // The label would otherwise guess the format and could read the host as markup.
    heading->setTextFormat(Qt::PlainText);
    QFont bold = heading->font();
    bold.setWeight(QFont::Bold);
    bold.setPointSizeF(bold.pointSizeF() * 1.1);
    heading->setFont(bold);
    column->addWidget(heading);
    QStringList blocks;
    for (const QSslCertificate &certificate : chain)
        blocks.append(describe(certificate).join(u'\n'));
    // The engine vouched for the connection; only the chain could not be read.
    if (chain.isEmpty())
        blocks.append(tr("Non è stato possibile leggere i certificati del sito."));
    auto *text = new QPlainTextEdit(blocks.join(QStringLiteral("\n\n")), this);
    text->setReadOnly(true);
    column->addWidget(text, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The Close button has the reject role, so its click arrives as rejected and not as accepted.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
}
