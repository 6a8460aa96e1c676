/*
 * Turns a failure's kind and stored values into the text shown to the user, and picks the kind for
 * a run without a file by searching the engine's error output.
 */
#include "download/DownloadError.h"

#include <QCoreApplication>

QString DownloadError::errorDescription() const
{
    switch (m_kind) {
    case Kind::tool:
        return m_message;
    case Kind::missingTool:
        // The text is looked up before arg() fills it, so a translation must keep %1.
        return QCoreApplication::translate("DownloadError",
                                           "%1 non è disponibile. Installalo dalle Impostazioni › Motore.")
            .arg(m_message);
    case Kind::http:
        return QCoreApplication::translate("DownloadError", "Il server ha risposto con errore HTTP %1.")
            .arg(m_status);
    case Kind::webPage:
        return QCoreApplication::translate(
            "DownloadError",
            "Il link porta a una pagina web, non a un file video: aprila nel browser di Mivelo e avvia il video.");
    case Kind::mergeComponentMissing:
        return QCoreApplication::translate(
            "DownloadError",
            "Per questo video serve il componente di Mivelo che unisce video e audio, ma manca o non funziona. "
            "Installalo con il pulsante in cima alla finestra, poi scegli «Riprova».");
    }
    // Reached only if m_kind holds no listed enumerator, since every case returns.
    return m_message;
}

DownloadError missingFileError(const QString &errorOutput)
{
    for (const char *phrase : {"formats won't be merged", "ffmpeg is not installed", "ffmpeg not found"}) {
        // One phrase anywhere in the output is enough; empty output matches none and falls through
        // to the tool error.
        if (errorOutput.contains(QLatin1String(phrase), Qt::CaseSensitive))
            return DownloadError::mergeComponentMissing();
    }
    // Translated here, at creation: errorDescription() returns a tool message unchanged.
    return DownloadError::tool(QCoreApplication::translate(
        "DownloadError",
        "Il motore di download ha terminato, ma il file scaricato non è stato trovato. Dettagli nel registro."));
}
