/*
 * Turns an installer failure's kind and payload into the Italian sentence for the user, passed
 * through the application's translations.
 */
#include "tools/InstallerFailure.h"

#include <QCoreApplication>
#include <QUrl>

QString InstallerFailure::description() const
{
    switch (m_kind) {
    // The payload is a whole address, of which only the last piece of the path is shown:
    // "…/dl/ffmpeg.zip?x=1" reads as "ffmpeg.zip".
    case http:
        return QCoreApplication::translate("InstallerFailure", "Download non riuscito: %1")
            .arg(QUrl(m_payload).path().section(QLatin1Char('/'), -1));
    case checksumMismatch:
        return QCoreApplication::translate("InstallerFailure",
                                           "Il file %1 non corrisponde al checksum pubblicato: installazione annullata.")
            .arg(m_payload);
    case missingChecksum:
        return QCoreApplication::translate("InstallerFailure",
                                           "Checksum di %1 non disponibile: installazione annullata.")
            .arg(m_payload);
    case missingBinary:
        return QCoreApplication::translate("InstallerFailure", "L'archivio non contiene %1.").arg(m_payload);
    case doesNotStart:
        return QCoreApplication::translate("InstallerFailure",
                                           "Il programma %1 scaricato non si avvia su questo computer: installazione annullata.")
            .arg(m_payload);
    }
    // Reached only by a value outside Kind, since each listed kind returns above.
    return QString();
}
