/*
 * Gives the translated text shown for whoever found a candidate, looked up at each call.
 */
#include "model/MediaOrigin.h"

#include <QCoreApplication>

QString label(MediaOrigin origin)
{
    switch (origin) {
    case MediaOrigin::ytdlp:
        return QCoreApplication::translate("MediaOrigin", "Sito riconosciuto");
    case MediaOrigin::html:
        return QCoreApplication::translate("MediaOrigin", "Codice della pagina");
    case MediaOrigin::webview:
        return QCoreApplication::translate("MediaOrigin", "Analisi approfondita");
    case MediaOrigin::browser:
        return QCoreApplication::translate("MediaOrigin", "Browser");
    }
    // Reached only by a value outside the enumeration, which gets a null string.
    return {};
}
