/*
 * Chooses the title and text for an address that could not be opened, testing from the most
 * specific kind to the least: local folder, local file, mail address, then anything else as a web
 * page.
 */
#include "app/shell/OpenFailureNotice.h"

#include <QFileInfo>

OpenFailureNotice OpenFailureNotice::about(const QUrl &url)
{
    if (url.isLocalFile()) {
        const QString path = url.toLocalFile();
        // The disk is asked at this moment, so a folder that no longer exists gets the file's
        // text.
        if (QFileInfo(path).isDir()) {
            return {tr("Impossibile aprire la cartella"),
                    tr("Nessun programma ha aperto la cartella:\n%1\n\n"
                       "Scegli un gestore di file predefinito nelle impostazioni del sistema e riprova.")
                        .arg(path)};
        }
        return {tr("Impossibile aprire il file"),
                tr("Nessun programma ha aperto il file:\n%1\n\n"
                   "Scegli un'applicazione predefinita per questo tipo di file nelle impostazioni del sistema e riprova.")
                    .arg(path)};
    }
    // Only the path part is shown, which is the recipient; a subject or body after "?" is left
    // out.
    if (url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0) {
        return {tr("Nessun programma di posta"),
                tr("Non è stato possibile aprire un programma di posta per scrivere a %1.\n\n"
                   "Scegli un programma di posta predefinito nelle impostazioni del sistema e riprova.")
                    .arg(url.path())};
    }
    // Any other scheme ends here too, and so gets the browser's text.
    return {tr("Nessun browser"),
            tr("Non è stato possibile aprire un browser per questa pagina:\n%1\n\n"
               "Scegli un browser predefinito nelle impostazioni del sistema e riprova, oppure copia l'indirizzo "
               "e aprilo a mano.")
                .arg(url.toDisplayString(QUrl::RemoveUserInfo))};
}
