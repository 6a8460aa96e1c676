#include "app/settings/NetworkFooter.h"

QString NetworkFooter::text(const NetworkAccess::Route &route)
{
    // The downloads: the engine takes the proxy text as it is (with its
    // socks5h:// too); when yt-dlp is missing, the direct downloader an
    // http://, socks5:// or socks5h:// proxy (NetworkSettings::proxyRoute,
    // as Mivelo's own requests) and FFmpeg (which copies HLS and DASH
    // streams) only an http:// one; with another they do not start.
    QString footer = tr("Valgono per tutti i download e per le analisi fatte con yt-dlp. Formati del proxy: http://, "
                        "https://, socks5://, socks5h://; senza yt-dlp i file scaricati direttamente accettano "
                        "http://, socks5:// e socks5h://, i flussi HLS e DASH, che scarica FFmpeg, solo http://, e "
                        "con un altro proxy non vengono scaricati.");
    // The stream copy goes around the proxy for the hosts of the
    // environment's list alone (StreamCopy::noProxyList); yt-dlp reads the
    // list itself, or not, by its version.
    footer += QLatin1Char(' ')
              + tr("I flussi HLS e DASH scaricati da FFmpeg raggiungono senza proxy solo i siti elencati nella "
                   "variabile d'ambiente no_proxy (o NO_PROXY, se no_proxy manca o è vuota); yt-dlp lo fa nelle "
                   "versioni che la leggono.");
    // The application's own requests (NetworkAccess) go through the proxy
    // to every host, this computer's too. The web engine (WebProfile)
    // follows Qt's application proxy with the engine's own exceptions,
    // whatever the proxy: loopback names and addresses and link-local
    // addresses, nothing else (tst_WebProfile).
    footer += QLatin1Char(' ')
              + tr("Dal proxy passano anche le richieste di Mivelo (pagine, playlist e file da analizzare, anteprime, "
                   "icone, componenti, aggiornamenti), anche quelle verso questo computer, e quelle del browser "
                   "integrato e della pagina nascosta dell'analisi, se è http://, socks5:// o socks5h://; con un altro "
                   "formato queste richieste non partono. Il browser e la pagina nascosta raggiungono senza proxy, "
                   "con qualunque proxy, solo gli indirizzi di loopback (localhost, 127.0.0.0/8, ::1) e quelli "
                   "link-local (169.254.0.0/16, fe80::/10): un indirizzo di questo computer nella rete passa dal proxy "
                   "come ogni altro. Il browser non apre pagine con un proxy socks5:// che chiede nome utente e "
                   "password.");
    if (route.isRefused())
        footer += QLatin1Char('\n') + route.refusal();
    return footer;
}
