<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="it">
<context>
    <name>AV1Conversion</name>
    <message>
        <source>Chiedi ogni volta</source>
        <translation>Ask every time</translation>
    </message>
    <message>
        <source>Sempre</source>
        <translation>Always</translation>
    </message>
    <message>
        <source>Mai</source>
        <translation>Never</translation>
    </message>
</context>
<context>
    <name>AV1Converter</name>
    <message>
        <source>Ricorda la scelta sulla conversione</source>
        <translation>Remember the choice about conversion</translation>
    </message>
    <message>
        <source>Cancella il file originale (%1) dopo la conversione</source>
        <translation>Delete the original file (%1) after the conversion</translation>
    </message>
    <message>
        <source>Ricorda la scelta sul file originale</source>
        <translation>Remember the choice about the original file</translation>
    </message>
    <message>
        <source>Ricorda questa decisione</source>
        <translation>Remember this decision</translation>
    </message>
    <message>
        <source>Puoi cambiare queste scelte in qualsiasi momento in Impostazioni › Formato.</source>
        <translation>You can change these choices at any time in Settings › Format.</translation>
    </message>
    <message>
        <source>Convertire il video per i lettori più comuni?</source>
        <translation>Convert the video for the most common players?</translation>
    </message>
    <message>
        <source>«%1» è in %2: molti lettori di questo computer non lo riproducono bene. Mivelo può convertirlo in HEVC, che si apre ovunque. Ci vuole qualche minuto.</source>
        <translation>“%1” is in %2: many players on this computer do not play it well. Mivelo can convert it to HEVC, which opens everywhere. It takes a few minutes.</translation>
    </message>
    <message>
        <source>Converti</source>
        <translation>Convert</translation>
    </message>
    <message>
        <source>Non convertire</source>
        <translation>Don&apos;t convert</translation>
    </message>
    <message>
        <source>Cancellare il file originale dopo la conversione?</source>
        <translation>Delete the original file after the conversion?</translation>
    </message>
    <message>
        <source>«%1» viene convertito in HEVC per i lettori più comuni. Il file %2 scaricato si può cancellare o tenere.</source>
        <translation>“%1” is being converted to HEVC for the most common players. The downloaded %2 file can be deleted or kept.</translation>
    </message>
    <message>
        <source>Cancellalo</source>
        <translation>Delete it</translation>
    </message>
    <message>
        <source>Tienilo</source>
        <translation>Keep it</translation>
    </message>
    <message>
        <source>«%1» è già scaricato: puoi tenerlo com&apos;è oppure eliminarlo.</source>
        <translation>“%1” is already downloaded: you can keep it as it is or delete it.</translation>
    </message>
    <message>
        <source>Annulla e tieni il file originale</source>
        <translation>Cancel and keep the original file</translation>
    </message>
    <message>
        <source>I video sono già scaricati: puoi tenerli come sono oppure eliminarli.</source>
        <translation>The videos are already downloaded: you can keep them as they are or delete them.</translation>
    </message>
    <message>
        <source>Annulla e tieni i file originali</source>
        <translation>Cancel and keep the original files</translation>
    </message>
    <message>
        <source>Annulla ed elimina tutto</source>
        <translation>Cancel and delete everything</translation>
    </message>
    <message>
        <source>Continua la conversione</source>
        <translation>Continue the conversion</translation>
    </message>
    <message numerus="yes">
        <source>Annullare %n conversioni?</source>
        <translation>
            <numerusform>Cancel %n conversion?</numerusform>
            <numerusform>Cancel %n conversions?</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>AV1KeepOriginal</name>
    <message>
        <source>Chiedi ogni volta</source>
        <translation>Ask every time</translation>
    </message>
    <message>
        <source>Sì</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>No</source>
        <translation>No</translation>
    </message>
</context>
<context>
    <name>AboutPane</name>
    <message>
        <source>Versione %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>Gratuita e completamente anonima</source>
        <translation>Free and completely anonymous</translation>
    </message>
    <message>
        <source>Usalo con rispetto</source>
        <translation>Use it with respect</translation>
    </message>
    <message>
        <source>Scarica solo ciò che hai il diritto di salvare. Mivelo non ospita contenuti: dell&apos;uso di ciò che scarichi rispondi tu.</source>
        <translation>Download only what you have the right to save. Mivelo hosts no content: you are responsible for how you use what you download.</translation>
    </message>
    <message>
        <source>Offrimi un caffè</source>
        <translation>Buy me a coffee</translation>
    </message>
    <message>
        <source>Sostieni Mivelo</source>
        <translation>Support Mivelo</translation>
    </message>
    <message>
        <source>Se ti è utile, offrimi un caffè.</source>
        <translation>If you find it useful, buy me a coffee.</translation>
    </message>
    <message>
        <source>Invia feedback e suggerimenti</source>
        <translation>Send feedback and suggestions</translation>
    </message>
    <message>
        <source>Scrivi a %1, con la versione di Mivelo e del sistema</source>
        <translation>Write to %1, with the versions of Mivelo and of the system</translation>
    </message>
    <message>
        <source>Software libero usato: yt-dlp, FFmpeg, deno, Qt e il carattere Space Grotesk.</source>
        <translation>Free software used: yt-dlp, FFmpeg, deno, Qt and the Space Grotesk typeface.</translation>
    </message>
</context>
<context>
    <name>AboutSettings</name>
    <message>
        <source>

---
Mivelo %1
%2</source>
        <translation>

---
Mivelo %1
%2</translation>
    </message>
    <message>
        <source>Mivelo: feedback e suggerimenti</source>
        <translation>Mivelo: feedback and suggestions</translation>
    </message>
    <message>
        <source>Niente abbonamenti, account, pubblicità o tracciamento. Video, cronologia e impostazioni restano su questo computer: Mivelo si collega solo ai siti dei video, a quelli dei suoi componenti e al sito di Mivelo per gli aggiornamenti (solo numero di build e lingua).</source>
        <translation>No subscriptions, accounts, ads or tracking. Videos, history and settings stay on this computer: Mivelo only connects to the video sites, to those of its components and to the Mivelo website for updates (build number and language only).</translation>
    </message>
    <message>
        <source>Niente abbonamenti, account, pubblicità o tracciamento. Video, cronologia e impostazioni restano su questo computer: Mivelo si collega solo ai siti dei video e a quelli dei suoi componenti.</source>
        <translation>No subscriptions, accounts, ads or tracking. Videos, history and settings stay on this computer: Mivelo only connects to the video sites and to those of its components.</translation>
    </message>
</context>
<context>
    <name>AddURLSheet</name>
    <message>
        <source>Scarica %1</source>
        <translation>Download %1</translation>
    </message>
    <message>
        <source>Scarica</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>Seleziona tutti</source>
        <translation>Select all</translation>
    </message>
    <message>
        <source>Deseleziona tutti</source>
        <translation>Deselect all</translation>
    </message>
    <message>
        <source>Scansione approfondita in corso…</source>
        <translation>Deep scan in progress…</translation>
    </message>
    <message>
        <source>Ricerca dei video…</source>
        <translation>Looking for videos…</translation>
    </message>
    <message>
        <source>Lettura delle qualità e dei sottotitoli del video…</source>
        <translation>Reading the video&apos;s qualities and subtitles…</translation>
    </message>
    <message numerus="yes">
        <source>Playlist · %n elementi</source>
        <translation>
            <numerusform>Playlist · %n item</numerusform>
            <numerusform>Playlist · %n items</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n video trovati</source>
        <translation>
            <numerusform>%n video found</numerusform>
            <numerusform>%n videos found</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n selezionati</source>
        <translation>
            <numerusform>%n selected</numerusform>
            <numerusform>%n selected</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n indirizzi in attesa: si aprono uno alla volta quando chiudi questa finestra.</source>
        <translation>
            <numerusform>%n address waiting: it opens when you close this window.</numerusform>
            <numerusform>%n addresses waiting: they open one at a time when you close this window.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>AddURLSheetDialog</name>
    <message>
        <source>Nuovo download</source>
        <translation>New download</translation>
    </message>
    <message>
        <source>Incolla l&apos;indirizzo di una pagina</source>
        <translation>Paste the address of a page</translation>
    </message>
    <message>
        <source>Mivelo riconosce oltre 1800 siti e, negli altri, cerca i video nel codice della pagina e, se serve, aprendola in un browser invisibile.</source>
        <translation>Mivelo recognises more than 1800 sites. On the others it looks for videos in the page&apos;s code and, if needed, by opening the page in an invisible browser.</translation>
    </message>
    <message>
        <source>Scansione approfondita</source>
        <translation>Deep scan</translation>
    </message>
    <message>
        <source>Apri nel browser integrato</source>
        <translation>Open in the built-in browser</translation>
    </message>
    <message>
        <source>Indirizzo della pagina (https://…)</source>
        <translation>Page address (https://…)</translation>
    </message>
    <message>
        <source>Analizza</source>
        <translation>Analyse</translation>
    </message>
    <message>
        <source>Esegue tutti i motori, incluso il rendering completo della pagina con il motore web</source>
        <translation>Runs every engine, including a full rendering of the page with the web engine</translation>
    </message>
    <message>
        <source>Annulla</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Video</source>
        <translation>Video</translation>
    </message>
    <message>
        <source>Solo audio</source>
        <translation>Audio only</translation>
    </message>
    <message>
        <source>Scarica</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>Qualità</source>
        <translation>Quality</translation>
    </message>
    <message>
        <source>Formato</source>
        <translation>Format</translation>
    </message>
    <message>
        <source>Sottotitoli</source>
        <translation>Subtitles</translation>
    </message>
    <message>
        <source>Lingue: %1 (modificabili in Impostazioni › Lingue)</source>
        <translation>Languages: %1 (change them in Settings › Languages)</translation>
    </message>
    <message>
        <source>Salva in</source>
        <translation>Save in</translation>
    </message>
    <message>
        <source>Nessun video trovato</source>
        <translation>No videos found</translation>
    </message>
    <message>
        <source>Cambia…</source>
        <translation>Change…</translation>
    </message>
    <message>
        <source>Usa la cartella delle Impostazioni</source>
        <translation>Use the folder from Settings</translation>
    </message>
    <message>
        <source>Apri la cartella</source>
        <translation>Open the folder</translation>
    </message>
</context>
<context>
    <name>AddressBar</name>
    <message>
        <source>Connessione sicura: clic per vedere il certificato del sito</source>
        <translation>Secure connection: click to see the site&apos;s certificate</translation>
    </message>
    <message>
        <source>Connessione non sicura</source>
        <translation>Connection not secure</translation>
    </message>
    <message>
        <source>Interrompi</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Ricarica</source>
        <translation>Reload</translation>
    </message>
    <message>
        <source>Interrompi il caricamento</source>
        <translation>Stop loading</translation>
    </message>
    <message>
        <source>Ricarica la pagina (Ctrl+R)</source>
        <translation>Reload the page (Ctrl+R)</translation>
    </message>
    <message>
        <source>Togli dai preferiti (Ctrl+D)</source>
        <translation>Remove from favourites (Ctrl+D)</translation>
    </message>
    <message>
        <source>Aggiungi ai preferiti (Ctrl+D)</source>
        <translation>Add to favourites (Ctrl+D)</translation>
    </message>
</context>
<context>
    <name>AddressField</name>
    <message>
        <source>Cerca o inserisci un indirizzo</source>
        <translation>Search or enter an address</translation>
    </message>
</context>
<context>
    <name>AddressRouter</name>
    <message>
        <source>Hai già scaricato questo video.</source>
        <translation>You have already downloaded this video.</translation>
    </message>
    <message>
        <source>Scarica di nuovo</source>
        <translation>Download again</translation>
    </message>
    <message>
        <source>Mostra nella cartella</source>
        <translation>Show in folder</translation>
    </message>
    <message>
        <source>Annulla</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Mivelo non riesce a conservare l&apos;indirizzo ricevuto: %1</source>
        <translation>Mivelo cannot keep the address it received: %1</translation>
    </message>
    <message>
        <source>Indirizzo non accettato</source>
        <translation>Address not accepted</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Ci sono già troppi indirizzi in attesa della finestra di aggiunta: questo non è stato accettato. Riprova dopo aver esaminato quelli in attesa.</source>
        <translation>Too many addresses are already waiting for the add window: this one was not accepted. Try again after going through those waiting.</translation>
    </message>
    <message>
        <source>Il testo è troppo lungo o contiene caratteri di controllo: Mivelo non lo accetta.</source>
        <translation>The text is too long or holds control characters: Mivelo does not accept it.</translation>
    </message>
    <message>
        <source>al suo posto c&apos;è un collegamento simbolico</source>
        <translation>a symbolic link is in its place</translation>
    </message>
</context>
<context>
    <name>AdvancedPane</name>
    <message>
        <source>Ricerca dei video</source>
        <translation>Finding videos</translation>
    </message>
    <message>
        <source>Se non trovo nulla, apri la pagina con il motore web</source>
        <translation>If nothing is found, open the page with the web engine</translation>
    </message>
    <message>
        <source>Esegue gli script della pagina per intercettare i flussi caricati dal player. Più lento, ma funziona su molti siti non supportati.</source>
        <translation>Runs the page&apos;s scripts to catch the streams its player loads. Slower, but it works on many unsupported sites.</translation>
    </message>
    <message>
        <source>Rete</source>
        <translation>Network</translation>
    </message>
    <message>
        <source>Limita la velocità di download</source>
        <translation>Limit the download speed</translation>
    </message>
    <message>
        <source>Velocità massima</source>
        <translation>Maximum speed</translation>
    </message>
    <message>
        <source>Proxy</source>
        <translation>Proxy</translation>
    </message>
    <message>
        <source>Accesso ai siti</source>
        <translation>Site logins</translation>
    </message>
    <message>
        <source>Usa gli accessi effettuati nel browser integrato</source>
        <translation>Use the logins made in the built-in browser</translation>
    </message>
    <message>
        <source>I cookie del browser di Mivelo vengono passati a yt-dlp, così puoi scaricare contenuti che richiedono il login.</source>
        <translation>Mivelo&apos;s browser cookies are handed to yt-dlp, so you can download content that needs a login.</translation>
    </message>
    <message>
        <source>Elimina cookie e cache…</source>
        <translation>Delete cookies and cache…</translation>
    </message>
    <message>
        <source>Dati di navigazione</source>
        <translation>Browsing data</translation>
    </message>
    <message>
        <source>Mostra…</source>
        <translation>Show…</translation>
    </message>
    <message>
        <source>Password salvate dal browser</source>
        <translation>Passwords saved by the browser</translation>
    </message>
    <message>
        <source>Esperti</source>
        <translation>For experts</translation>
    </message>
    <message>
        <source>Argomenti aggiuntivi per yt-dlp</source>
        <translation>Extra arguments for yt-dlp</translation>
    </message>
    <message>
        <source>Aggiunti a ogni chiamata di yt-dlp. Esempi: «--limit-rate 5M», «--proxy socks5://127.0.0.1:1080».</source>
        <translation>Added to every run of yt-dlp. Examples: “--limit-rate 5M”, “--proxy socks5://127.0.0.1:1080”.</translation>
    </message>
    <message>
        <source>Mostra nella cartella</source>
        <translation>Show in folder</translation>
    </message>
    <message>
        <source>Dati dell&apos;app</source>
        <translation>App data</translation>
    </message>
    <message>
        <source>Eliminati</source>
        <translation>Deleted</translation>
    </message>
    <message>
        <source>Non è un numero</source>
        <translation>Not a number</translation>
    </message>
    <message>
        <source>Scrivi un numero, per esempio 2,5. 0 vuol dire nessun limite.</source>
        <translation>Type a number, for example 2.5. 0 means no limit.</translation>
    </message>
    <message>
        <source>Al massimo %1 decimali</source>
        <translation>At most %1 decimals</translation>
    </message>
    <message>
        <source>Troppo grande</source>
        <translation>Too large</translation>
    </message>
</context>
<context>
    <name>AnalysisStep</name>
    <message>
        <source>Ricerca dei video nella pagina…</source>
        <translation>Looking for videos in the page…</translation>
    </message>
</context>
<context>
    <name>AppLanguage</name>
    <message>
        <source>Lingua del sistema</source>
        <translation>System language</translation>
    </message>
</context>
<context>
    <name>ApplicationBusService</name>
    <message>
        <source>Mivelo non conosce l&apos;azione &quot;%1&quot;.</source>
        <translation>Mivelo does not know the action &quot;%1&quot;.</translation>
    </message>
    <message>
        <source>La richiesta è troppo grande: al massimo %1 indirizzi di %2 caratteri ciascuno.</source>
        <translation>The request is too large: at most %1 addresses of %2 characters each.</translation>
    </message>
    <message>
        <source>I parametri di un&apos;azione di Mivelo sono testi.</source>
        <translation>The parameters of a Mivelo action are texts.</translation>
    </message>
    <message>
        <source>Mivelo non ha risposto: %1</source>
        <translation>Mivelo did not answer: %1</translation>
    </message>
</context>
<context>
    <name>ApplicationLifecycle</name>
    <message numerus="yes">
        <source>Ci sono %n download in corso.</source>
        <translation>
            <numerusform>There is %n download in progress.</numerusform>
            <numerusform>There are %n downloads in progress.</numerusform>
        </translation>
    </message>
    <message>
        <source>Chiudendo la finestra principale Mivelo esce: i download verranno sospesi e al prossimo avvio riprenderanno da dove si sono fermati.</source>
        <translation>Closing the main window quits Mivelo: the downloads will be paused and will resume where they stopped at the next start.</translation>
    </message>
    <message>
        <source>Se esci ora verranno sospesi e al prossimo avvio riprenderanno da dove si sono fermati.</source>
        <translation>If you quit now they will be paused and will resume where they stopped at the next start.</translation>
    </message>
    <message>
        <source>Esci</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>Riapri la finestra</source>
        <translation>Reopen the window</translation>
    </message>
    <message>
        <source>Annulla</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>ApplicationServices</name>
    <message>
        <source>Mivelo è aggiornato</source>
        <translation>Mivelo is up to date</translation>
    </message>
    <message>
        <source>Hai già la versione più recente (%1).</source>
        <translation>You already have the latest version (%1).</translation>
    </message>
    <message>
        <source>Impossibile controllare gli aggiornamenti</source>
        <translation>Cannot check for updates</translation>
    </message>
    <message>
        <source>Mivelo %1 è pronto</source>
        <translation>Mivelo %1 is ready</translation>
    </message>
    <message>
        <source>La nuova versione si avvia alla prossima apertura di Mivelo.</source>
        <translation>The new version starts the next time you open Mivelo.</translation>
    </message>
    <message>
        <source>Aggiornamento non riuscito</source>
        <translation>Update failed</translation>
    </message>
    <message>
        <source>Serve l&apos;indirizzo di una pagina web, uno solo.</source>
        <translation>Give the address of one web page, and only one.</translation>
    </message>
    <message>
        <source>Questo comando non vuole altri argomenti.</source>
        <translation>This command takes no other arguments.</translation>
    </message>
    <message>
        <source>Scaricare il link negli appunti?</source>
        <translation>Download the link in the clipboard?</translation>
    </message>
    <message>
        <source>Scarica</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>Inserisci un altro link…</source>
        <translation>Enter another link…</translation>
    </message>
    <message>
        <source>Annulla</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>La versione installata è %1.</source>
        <translation>The installed version is %1.</translation>
    </message>
    <message>
        <source>È disponibile Mivelo %1</source>
        <translation>Mivelo %1 is available</translation>
    </message>
    <message>
        <source>Installa</source>
        <translation>Install</translation>
    </message>
    <message>
        <source>Più tardi</source>
        <translation>Later</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>ArchiveUnpacker</name>
    <message>
        <source>L&apos;archivio %1 contiene percorsi non sicuri: installazione annullata.</source>
        <translation>The archive %1 contains unsafe paths: installation cancelled.</translation>
    </message>
    <message>
        <source>L&apos;archivio %1 è più grande del previsto: installazione annullata.</source>
        <translation>The archive %1 is larger than expected: installation cancelled.</translation>
    </message>
</context>
<context>
    <name>AudioFormat</name>
    <message>
        <source>Originale</source>
        <translation>Original</translation>
    </message>
</context>
<context>
    <name>AudioLanguageMode</name>
    <message>
        <source>Lingua originale</source>
        <translation>Original language</translation>
    </message>
    <message>
        <source>Lingue preferite</source>
        <translation>Preferred languages</translation>
    </message>
</context>
<context>
    <name>AudioTrack</name>
    <message>
        <source>%1 (originale)</source>
        <translation>%1 (original)</translation>
    </message>
    <message>
        <source>%1 (doppiato)</source>
        <translation>%1 (dubbed)</translation>
    </message>
    <message>
        <source>%1 (traduzione automatica)</source>
        <translation>%1 (automatic translation)</translation>
    </message>
</context>
<context>
    <name>AutostartEntry</name>
    <message>
        <source>Impossibile creare la cartella %1.</source>
        <translation>Cannot create the folder %1.</translation>
    </message>
    <message>
        <source>Impossibile scrivere %1: %2</source>
        <translation>Cannot write %1: %2</translation>
    </message>
    <message>
        <source>Impossibile rimuovere %1: %2</source>
        <translation>Cannot remove %1: %2</translation>
    </message>
</context>
<context>
    <name>BrowserContextMenu</name>
    <message>
        <source>Indietro</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>Avanti</source>
        <translation>Forward</translation>
    </message>
    <message>
        <source>Interrompi</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Ricarica</source>
        <translation>Reload</translation>
    </message>
    <message>
        <source>Ricarica ignorando la cache</source>
        <translation>Reload Ignoring the Cache</translation>
    </message>
    <message>
        <source>Taglia</source>
        <translation>Cut</translation>
    </message>
    <message>
        <source>Copia</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Incolla</source>
        <translation>Paste</translation>
    </message>
    <message>
        <source>Incolla senza formattazione</source>
        <translation>Paste and Match Style</translation>
    </message>
    <message>
        <source>Annulla</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>Ripeti</source>
        <translation>Redo</translation>
    </message>
    <message>
        <source>Seleziona tutto</source>
        <translation>Select All</translation>
    </message>
    <message>
        <source>Copia indirizzo del link</source>
        <translation>Copy Link Address</translation>
    </message>
    <message>
        <source>Copia immagine</source>
        <translation>Copy Image</translation>
    </message>
    <message>
        <source>Copia indirizzo dell&apos;immagine</source>
        <translation>Copy Image Address</translation>
    </message>
    <message>
        <source>Copia indirizzo del video</source>
        <translation>Copy Video Address</translation>
    </message>
    <message>
        <source>Mostra i controlli</source>
        <translation>Show Controls</translation>
    </message>
    <message>
        <source>Ripeti all&apos;infinito</source>
        <translation>Loop</translation>
    </message>
    <message>
        <source>Riproduci o metti in pausa</source>
        <translation>Play or Pause</translation>
    </message>
    <message>
        <source>Disattiva l&apos;audio</source>
        <translation>Mute</translation>
    </message>
    <message>
        <source>Esci da schermo intero</source>
        <translation>Exit Full Screen</translation>
    </message>
</context>
<context>
    <name>BrowserExtension</name>
    <message>
        <source>Questa build non contiene il collegamento con il browser.</source>
        <translation>This build does not contain the link with the browser.</translation>
    </message>
    <message>
        <source>Non è stato trovato nessun browser compatibile.</source>
        <translation>No compatible browser was found.</translation>
    </message>
    <message>
        <source>Impossibile installare il collegamento per %1.</source>
        <translation>Cannot install the link for %1.</translation>
    </message>
    <message>
        <source>Scarica con Mivelo</source>
        <translation>Download with Mivelo</translation>
    </message>
    <message>
        <source>Scarica con Mivelo il video della pagina indicata</source>
        <translation>Download the video of the page with Mivelo</translation>
    </message>
    <message>
        <source>Scarica i video anche dal tuo browser</source>
        <translation>Download videos from your browser too</translation>
    </message>
    <message>
        <source>Con l&apos;estensione di Mivelo per Firefox, Chrome e gli altri browser della famiglia Chromium basta un clic sul pulsante nella barra del browser, o sul menu del clic destro di una pagina, un link o un video. Te lo proponiamo solo questa volta: puoi installarla quando vuoi da Impostazioni › Generale.</source>
        <translation>With Mivelo&apos;s extension for Firefox, Chrome and the other browsers of the Chromium family, one click on the button in the browser&apos;s toolbar, or on the right-click menu of a page, a link or a video, is enough. We offer it only this once: you can install it whenever you like from Settings › General.</translation>
    </message>
    <message>
        <source>Installa nel browser</source>
        <translation>Install in the browser</translation>
    </message>
    <message>
        <source>No, grazie</source>
        <translation>No, thanks</translation>
    </message>
    <message>
        <source>Il collegamento è installato, ma %1 non si è aperto: apri a mano la pagina %2.</source>
        <translation>The link is installed, but %1 did not open: open the page %2 yourself.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>BrowserExtensionSection</name>
    <message>
        <source>Estensione del browser</source>
        <translation>Browser extension</translation>
    </message>
    <message>
        <source>Non inclusa in questa build</source>
        <translation>Not included in this build</translation>
    </message>
    <message>
        <source>Mivelo è in una cartella temporanea</source>
        <translation>Mivelo is in a temporary folder</translation>
    </message>
    <message>
        <source>Collegata</source>
        <translation>Linked</translation>
    </message>
    <message>
        <source>Da installare</source>
        <translation>To install</translation>
    </message>
    <message>
        <source>Nessun browser trovato</source>
        <translation>No browser found</translation>
    </message>
    <message>
        <source>Apri le estensioni del browser…</source>
        <translation>Open the browser&apos;s extensions…</translation>
    </message>
    <message>
        <source>Installa nel browser…</source>
        <translation>Install in the browser…</translation>
    </message>
    <message>
        <source>collegata</source>
        <translation>linked</translation>
    </message>
    <message>
        <source>collegamento da riparare</source>
        <translation>link to repair</translation>
    </message>
    <message>
        <source>da installare</source>
        <translation>to install</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>Aggiunge a Firefox, Chrome, Chromium, Brave, Edge e Vivaldi il pulsante «Scarica con Mivelo» e le voci nel menu del clic destro su pagine, link e video: il video si apre qui con la scelta di qualità e sottotitoli. Il pulsante collega Mivelo ai browser e apre la pagina delle estensioni, dove caricare l&apos;estensione dalla cartella di Mivelo. Legge solo l&apos;indirizzo che le mandi, mai il contenuto delle pagine.</source>
        <translation>Adds to Firefox, Chrome, Chromium, Brave, Edge and Vivaldi the “Download with Mivelo” button and the entries in the right-click menu of pages, links and videos: the video opens here with the choice of quality and subtitles. The button links Mivelo to the browsers and opens the extensions page, where you load the extension from Mivelo&apos;s folder. It reads only the address you send it, never the content of pages.</translation>
    </message>
    <message>
        <source>Questa build non contiene il programma che collega Mivelo al browser (mivelo-nm-host): serve una build completa, come quella installata.</source>
        <translation>This build does not contain the program that links Mivelo to the browser (mivelo-nm-host): a complete build is needed, such as the installed one.</translation>
    </message>
    <message>
        <source>Il browser trova Mivelo solo dove resta: spostalo in una cartella stabile e aprilo da lì prima di installare l&apos;estensione.</source>
        <translation>The browser finds Mivelo only where it stays: move it to a permanent folder and open it from there before installing the extension.</translation>
    </message>
    <message>
        <source>Non è stato trovato nessun browser compatibile: se ne installi uno, riapri questa finestra.</source>
        <translation>No compatible browser was found: if you install one, reopen this window.</translation>
    </message>
    <message>
        <source>Mivelo non può sapere se l&apos;estensione è attiva nel browser: se il pulsante non compare, controlla nella pagina delle estensioni del browser.</source>
        <translation>Mivelo cannot know whether the extension is active in the browser: if the button does not appear, check the browser&apos;s extensions page.</translation>
    </message>
</context>
<context>
    <name>BrowserModel</name>
    <message>
        <source>Connessione non cifrata: questo sito non ha un certificato</source>
        <translation>Unencrypted connection: this site has no certificate</translation>
    </message>
    <message>
        <source>Passkey non disponibili nel browser di Mivelo: accedi con la password o un altro metodo del sito</source>
        <translation>Passkeys are not available in Mivelo&apos;s browser: log in with your password or another method the site offers</translation>
    </message>
</context>
<context>
    <name>BrowserStatusBar</name>
    <message>
        <source>Mostra il codice sorgente della pagina. Tieni premuto per la pagina com&apos;è adesso, con i player aggiunti dagli script.</source>
        <translation>Show the page&apos;s source code. Press and hold for the page as it is now, with the players its scripts added.</translation>
    </message>
    <message>
        <source>Mostra il codice sorgente</source>
        <translation>Show source code</translation>
    </message>
    <message>
        <source>Salva il codice sorgente della pagina in un file .html. Tieni premuto per la pagina com&apos;è adesso, con i player aggiunti dagli script.</source>
        <translation>Save the page&apos;s source code to an .html file. Press and hold for the page as it is now, with the players its scripts added.</translation>
    </message>
    <message>
        <source>Scarica il codice sorgente…</source>
        <translation>Save source code…</translation>
    </message>
    <message>
        <source>Mostra la pagina com&apos;è adesso (con gli script)</source>
        <translation>Show the page as it is now (with scripts)</translation>
    </message>
    <message>
        <source>Scarica la pagina com&apos;è adesso (con gli script)…</source>
        <translation>Save the page as it is now (with scripts)…</translation>
    </message>
    <message>
        <source>Caricamento di %1… %2 %</source>
        <translation>Loading %1… %2%</translation>
    </message>
    <message numerus="yes">
        <source>%n video trovati nella pagina</source>
        <translation>
            <numerusform>%n video found on the page</numerusform>
            <numerusform>%n videos found on the page</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n frammenti trovati nella pagina</source>
        <translation>
            <numerusform>%n fragment found on the page</numerusform>
            <numerusform>%n fragments found on the page</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>BrowserView</name>
    <message>
        <source>Indietro</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>Pagina precedente (Ctrl+[)</source>
        <translation>Previous page (Ctrl+[)</translation>
    </message>
    <message>
        <source>Avanti</source>
        <translation>Forward</translation>
    </message>
    <message>
        <source>Pagina successiva (Ctrl+])</source>
        <translation>Next page (Ctrl+])</translation>
    </message>
    <message>
        <source>Pagina iniziale</source>
        <translation>Start page</translation>
    </message>
    <message>
        <source>Pagina iniziale con i preferiti e i siti visitati di recente (Ctrl+Maiusc+H)</source>
        <translation>Start page with favourites and recently visited sites (Ctrl+Shift+H)</translation>
    </message>
    <message>
        <source>Nuovo pannello</source>
        <translation>New tab</translation>
    </message>
    <message>
        <source>Apri un nuovo pannello (Ctrl+T)</source>
        <translation>Open a new tab (Ctrl+T)</translation>
    </message>
    <message>
        <source>Video trovati</source>
        <translation>Found videos</translation>
    </message>
    <message>
        <source>Mostra o nascondi i video trovati nella pagina, da scaricare</source>
        <translation>Show or hide the videos found on the page, ready to download</translation>
    </message>
</context>
<context>
    <name>BrowserWebView</name>
    <message>
        <source>Apri in un nuovo pannello</source>
        <translation>Open in a new tab</translation>
    </message>
    <message>
        <source>Salva la pagina…</source>
        <translation>Save Page…</translation>
    </message>
    <message>
        <source>Mostra il codice sorgente</source>
        <translation>Show source code</translation>
    </message>
</context>
<context>
    <name>BrowserWindow</name>
    <message>
        <source>La pagina ha un messaggio per te: si apre quando torni a questo pannello</source>
        <translation>The page has a message for you: it opens when you come back to this panel</translation>
    </message>
</context>
<context>
    <name>CandidateRow</name>
    <message>
        <source>Nome del file</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>Clicca per cambiare il nome del file</source>
        <translation>Click to change the file name</translation>
    </message>
    <message>
        <source>Già scaricato</source>
        <translation>Already downloaded</translation>
    </message>
    <message>
        <source>Formato</source>
        <translation>Format</translation>
    </message>
    <message>
        <source>Automatico</source>
        <translation>Automatic</translation>
    </message>
    <message>
        <source>Salva in %1</source>
        <translation>Save in %1</translation>
    </message>
    <message>
        <source>Scegli una cartella per questo video…</source>
        <translation>Choose a folder for this video…</translation>
    </message>
    <message>
        <source>Usa la cartella comune</source>
        <translation>Use the common folder</translation>
    </message>
</context>
<context>
    <name>CertificateDialog</name>
    <message>
        <source>(non indicato)</source>
        <translation>(not given)</translation>
    </message>
    <message>
        <source>Rilasciato a: %1</source>
        <translation>Issued to: %1</translation>
    </message>
    <message>
        <source>Organizzazione: %1</source>
        <translation>Organisation: %1</translation>
    </message>
    <message>
        <source>Rilasciato da: %1</source>
        <translation>Issued by: %1</translation>
    </message>
    <message>
        <source>Valido dal %1 al %2</source>
        <translation>Valid from %1 to %2</translation>
    </message>
    <message>
        <source>Impronta SHA-256: %1</source>
        <translation>SHA-256 fingerprint: %1</translation>
    </message>
    <message>
        <source>Certificato di %1</source>
        <translation>Certificate of %1</translation>
    </message>
    <message>
        <source>Connessione sicura con %1</source>
        <translation>Secure connection to %1</translation>
    </message>
    <message>
        <source>Non è stato possibile leggere i certificati del sito.</source>
        <translation>The site&apos;s certificates could not be read.</translation>
    </message>
</context>
<context>
    <name>ComponentCheck</name>
    <message>
        <source>Motore di download</source>
        <translation>Download engine</translation>
    </message>
    <message>
        <source>Componente video e audio</source>
        <translation>Video and audio component</translation>
    </message>
    <message>
        <source>Componente per YouTube</source>
        <translation>YouTube component</translation>
    </message>
    <message>
        <source>Trova i video in oltre 1800 siti e li scarica.</source>
        <translation>Finds the videos on more than 1800 sites and downloads them.</translation>
    </message>
    <message>
        <source>Serve per leggere tutte le qualità dei video di YouTube.</source>
        <translation>Needed to read every quality of YouTube videos.</translation>
    </message>
    <message>
        <source>manca</source>
        <translation>missing</translation>
    </message>
    <message>
        <source>c&apos;è una versione più nuova</source>
        <translation>a newer version is available</translation>
    </message>
    <message>
        <source>è una copia del sistema che Mivelo non aggiorna</source>
        <translation>it is the system&apos;s copy, which Mivelo does not update</translation>
    </message>
    <message>
        <source>Aggiorna i componenti di Mivelo</source>
        <translation>Update Mivelo&apos;s components</translation>
    </message>
    <message>
        <source>Per scaricare Mivelo usa alcuni componenti che tiene aggiornati da sé. Prima di iniziare conviene sistemare questi:</source>
        <translation>To download, Mivelo uses a few components that it keeps up to date by itself. Before you start, these should be sorted out:</translation>
    </message>
    <message>
        <source>Aggiorna e mostra nelle Impostazioni</source>
        <translation>Update and show in Settings</translation>
    </message>
    <message>
        <source>Più tardi</source>
        <translation>Later</translation>
    </message>
    <message>
        <source>Unisce video e audio, incorpora i sottotitoli e converte i video per i lettori più comuni.</source>
        <translation>Merges video and audio, embeds subtitles and converts videos for common players.</translation>
    </message>
</context>
<context>
    <name>ComponentInstaller</name>
    <message>
        <source>Impossibile creare la cartella %1</source>
        <translation>Cannot create the folder %1</translation>
    </message>
    <message>
        <source>Errore sconosciuto.</source>
        <translation>Unknown error.</translation>
    </message>
</context>
<context>
    <name>ConversionStep</name>
    <message>
        <source>In attesa di una scelta sulla conversione…</source>
        <translation>Waiting for a choice about the conversion…</translation>
    </message>
    <message>
        <source>Impossibile sostituire il file «%1»: %2</source>
        <translation>Cannot replace the file “%1”: %2</translation>
    </message>
    <message>
        <source>Conversione non riuscita</source>
        <translation>Conversion failed</translation>
    </message>
    <message>
        <source>%1: resta il file %2. Dettagli nel registro.</source>
        <translation>%1: the %2 file stays. Details in the log.</translation>
    </message>
</context>
<context>
    <name>DestinationFooter</name>
    <message>
        <source>Destinazione</source>
        <translation>Destination</translation>
    </message>
    <message>
        <source>Apri la cartella</source>
        <translation>Open the folder</translation>
    </message>
    <message>
        <source>Cambia…</source>
        <translation>Change…</translation>
    </message>
    <message>
        <source>Scegli la cartella in cui Mivelo salva i download</source>
        <translation>Choose the folder where Mivelo saves downloads</translation>
    </message>
    <message>
        <source>Scegli</source>
        <translation>Choose</translation>
    </message>
</context>
<context>
    <name>DirectDownloader</name>
    <message>
        <source>Il server ha inviato una parte sbagliata del file.</source>
        <translation>The server sent the wrong part of the file.</translation>
    </message>
    <message>
        <source>Impossibile scrivere il file nella cartella di lavoro: %1</source>
        <translation>Cannot write the file in the working folder: %1</translation>
    </message>
</context>
<context>
    <name>DownloadContextMenu</name>
    <message>
        <source>Apri</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Mostra nella cartella</source>
        <translation>Show in folder</translation>
    </message>
    <message>
        <source>Anteprima</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>Mostra specifiche</source>
        <translation>Show specifications</translation>
    </message>
    <message>
        <source>Rinomina…</source>
        <translation>Rename…</translation>
    </message>
    <message>
        <source>Riprova</source>
        <translation>Retry</translation>
    </message>
    <message>
        <source>Scarica di nuovo…</source>
        <translation>Download again…</translation>
    </message>
    <message>
        <source>Metti in pausa</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Riprendi</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>Annulla download</source>
        <translation>Cancel download</translation>
    </message>
    <message>
        <source>Annulla conversione…</source>
        <translation>Cancel conversion…</translation>
    </message>
    <message>
        <source>Copia indirizzo della pagina</source>
        <translation>Copy page address</translation>
    </message>
    <message>
        <source>Copia indirizzi delle pagine</source>
        <translation>Copy page addresses</translation>
    </message>
    <message>
        <source>Apri pagina nel browser</source>
        <translation>Open page in the browser</translation>
    </message>
    <message>
        <source>Mostra registro</source>
        <translation>Show log</translation>
    </message>
    <message>
        <source>Rimuovi dall&apos;elenco</source>
        <translation>Remove from the list</translation>
    </message>
    <message>
        <source>Converti da %1 a HEVC per i lettori più comuni</source>
        <translation>Convert from %1 to HEVC for common players</translation>
    </message>
    <message>
        <source>Converti in HEVC per i lettori più comuni</source>
        <translation>Convert to HEVC for common players</translation>
    </message>
</context>
<context>
    <name>DownloadError</name>
    <message>
        <source>%1 non è disponibile. Installalo dalle Impostazioni › Motore.</source>
        <translation>%1 is not available. Install it from Settings › Engine.</translation>
    </message>
    <message>
        <source>Il server ha risposto con errore HTTP %1.</source>
        <translation>The server answered with HTTP error %1.</translation>
    </message>
    <message>
        <source>Il link porta a una pagina web, non a un file video: aprila nel browser di Mivelo e avvia il video.</source>
        <translation>The link leads to a web page, not to a video file: open it in Mivelo&apos;s browser and start the video.</translation>
    </message>
    <message>
        <source>Per questo video serve il componente di Mivelo che unisce video e audio, ma manca o non funziona. Installalo con il pulsante in cima alla finestra, poi scegli «Riprova».</source>
        <translation>This video needs Mivelo&apos;s component that merges video and audio, but it is missing or not working. Install it with the button at the top of the window, then choose “Retry”.</translation>
    </message>
    <message>
        <source>Il motore di download ha terminato, ma il file scaricato non è stato trovato. Dettagli nel registro.</source>
        <translation>The download engine finished, but the downloaded file was not found. Details in the log.</translation>
    </message>
</context>
<context>
    <name>DownloadListView</name>
    <message>
        <source>Rinomina</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>Il file non si trova più: cambia solo il nome nell&apos;elenco.</source>
        <translation>The file is no longer there: only the name in the list changes.</translation>
    </message>
    <message>
        <source>Il file avrà questo nome quando il download sarà finito.</source>
        <translation>The file will have this name when the download is finished.</translation>
    </message>
    <message>
        <source>Nessun download in corso</source>
        <translation>No downloads in progress</translation>
    </message>
    <message>
        <source>Nessun download completato</source>
        <translation>No completed downloads</translation>
    </message>
    <message>
        <source>Nessun errore</source>
        <translation>No errors</translation>
    </message>
    <message>
        <source>Impossibile rinominare il file</source>
        <translation>Cannot rename the file</translation>
    </message>
    <message>
        <source>Scegli un file video o audio di cui mostrare le specifiche</source>
        <translation>Choose a video or audio file to show its specifications</translation>
    </message>
    <message>
        <source>Video e audio (*.mp4 *.m4v *.mov *.mkv *.webm *.avi *.ts *.m2ts *.mts *.flv *.ogv *.mpg *.mpeg *.wmv *.3gp *.m4a *.mp3 *.aac *.ogg *.opus *.wav *.flac)</source>
        <translation>Video and audio (*.mp4 *.m4v *.mov *.mkv *.webm *.avi *.ts *.m2ts *.mts *.flv *.ogv *.mpg *.mpeg *.wmv *.3gp *.m4a *.mp3 *.aac *.ogg *.opus *.wav *.flac)</translation>
    </message>
    <message>
        <source>Analizza</source>
        <translation>Analyse</translation>
    </message>
</context>
<context>
    <name>DownloadNotices</name>
    <message>
        <source>Mostra nella cartella</source>
        <translation>Show in folder</translation>
    </message>
    <message>
        <source>Download completato</source>
        <translation>Download completed</translation>
    </message>
    <message>
        <source>Download non riuscito</source>
        <translation>Download failed</translation>
    </message>
</context>
<context>
    <name>DownloadRowText</name>
    <message>
        <source>%1 rimanenti</source>
        <translation>%1 left</translation>
    </message>
    <message>
        <source>Connessione…</source>
        <translation>Connecting…</translation>
    </message>
    <message>
        <source>In pausa</source>
        <translation>Paused</translation>
    </message>
    <message>
        <source>Completato</source>
        <translation>Completed</translation>
    </message>
    <message>
        <source>Download non riuscito: i dettagli sono nel registro.</source>
        <translation>Download failed: the details are in the log.</translation>
    </message>
    <message>
        <source>Analisi della pagina…</source>
        <translation>Analysing the page…</translation>
    </message>
    <message>
        <source>In coda · %1</source>
        <translation>Queued · %1</translation>
    </message>
    <message>
        <source>Elaborazione…</source>
        <translation>Processing…</translation>
    </message>
    <message>
        <source>File non trovato: spostato o eliminato</source>
        <translation>File not found: moved or deleted</translation>
    </message>
    <message>
        <source>Annullato · %1</source>
        <translation>Cancelled · %1</translation>
    </message>
    <message>
        <source>Metti in pausa</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Annulla</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Riprova</source>
        <translation>Retry</translation>
    </message>
    <message>
        <source>Annulla conversione…</source>
        <translation>Cancel conversion…</translation>
    </message>
    <message>
        <source>Riprendi</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>Rimuovi dall&apos;elenco</source>
        <translation>Remove from the list</translation>
    </message>
    <message>
        <source>Mostra specifiche</source>
        <translation>Show specifications</translation>
    </message>
    <message>
        <source>Mostra nella cartella</source>
        <translation>Show in folder</translation>
    </message>
    <message>
        <source>Mostra registro</source>
        <translation>Show log</translation>
    </message>
    <message>
        <source>%1 di %2</source>
        <translation>%1 of %2</translation>
    </message>
    <message>
        <source>Conversione per i lettori più comuni… %1 %</source>
        <translation>Converting for common players… %1%</translation>
    </message>
    <message>
        <source>Conversione per i lettori più comuni…</source>
        <translation>Converting for common players…</translation>
    </message>
</context>
<context>
    <name>DownloadStep</name>
    <message>
        <source>Impossibile creare la cartella «%1»: %2</source>
        <translation>Cannot create the folder “%1”: %2</translation>
    </message>
    <message>
        <source>Ripresa…</source>
        <translation>Resuming…</translation>
    </message>
    <message>
        <source>Connessione…</source>
        <translation>Connecting…</translation>
    </message>
    <message>
        <source>Recupero delle informazioni dal sito…</source>
        <translation>Fetching the information from the site…</translation>
    </message>
    <message>
        <source>Il motore di download</source>
        <translation>The download engine</translation>
    </message>
</context>
<context>
    <name>DropHighlight</name>
    <message>
        <source>Rilascia qui URL o File Video</source>
        <translation>Drop URLs or Video Files Here</translation>
    </message>
</context>
<context>
    <name>DropShelfWindow</name>
    <message>
        <source>Rilascia qui</source>
        <translation>Drop here</translation>
    </message>
    <message>
        <source>Un link avvia il download, un video mostra le specifiche</source>
        <translation>A link starts the download, a video shows its specifications</translation>
    </message>
</context>
<context>
    <name>EmptyStateView</name>
    <message>
        <source>Nessun risultato per “%1”</source>
        <translation>No results for “%1”</translation>
    </message>
    <message>
        <source>Controlla l&apos;ortografia o prova con una nuova ricerca.</source>
        <translation>Check the spelling or try a new search.</translation>
    </message>
</context>
<context>
    <name>EngineBannerState</name>
    <message>
        <source>Installazione dei componenti di Mivelo in corso… Poi li terrà aggiornati da sé.</source>
        <translation>Installing Mivelo&apos;s components… It will then keep them up to date by itself.</translation>
    </message>
    <message>
        <source>Installazione del motore di download in corso…</source>
        <translation>Installing the download engine…</translation>
    </message>
    <message>
        <source>Installa il motore di download per supportare oltre 1800 siti (YouTube, Vimeo, social…). Senza, Mivelo trova solo i video nel codice delle pagine.</source>
        <translation>Install the download engine to support more than 1800 sites (YouTube, Vimeo, social networks…). Without it, Mivelo only finds the videos in the pages&apos; code.</translation>
    </message>
    <message>
        <source>Installa</source>
        <translation>Install</translation>
    </message>
    <message>
        <source>Riprova</source>
        <translation>Retry</translation>
    </message>
    <message>
        <source>Installazione del componente che unisce video e audio non riuscita: %1</source>
        <translation>Installing the component that merges video and audio failed: %1</translation>
    </message>
    <message>
        <source>Manca il componente di Mivelo che unisce video e audio: senza, i video di siti come YouTube non si possono scaricare.</source>
        <translation>Mivelo&apos;s component that merges video and audio is missing: without it, videos from sites like YouTube cannot be downloaded.</translation>
    </message>
</context>
<context>
    <name>EngineInstaller</name>
    <message>
        <source>Installazione del motore di download non riuscita: </source>
        <translation>Installing the download engine failed: </translation>
    </message>
    <message>
        <source>Impossibile creare la cartella %1</source>
        <translation>Cannot create the folder %1</translation>
    </message>
</context>
<context>
    <name>EngineOutput</name>
    <message>
        <source>Elaborazione…</source>
        <translation>Processing…</translation>
    </message>
    <message>
        <source>Unione audio e video…</source>
        <translation>Merging audio and video…</translation>
    </message>
    <message>
        <source>Estrazione audio…</source>
        <translation>Extracting audio…</translation>
    </message>
    <message>
        <source>Conversione del contenitore…</source>
        <translation>Converting the container…</translation>
    </message>
    <message>
        <source>Inserimento copertina…</source>
        <translation>Embedding the cover…</translation>
    </message>
    <message>
        <source>Scrittura metadati…</source>
        <translation>Writing metadata…</translation>
    </message>
    <message>
        <source>Inserimento sottotitoli…</source>
        <translation>Embedding subtitles…</translation>
    </message>
    <message>
        <source>Spostamento file…</source>
        <translation>Moving the file…</translation>
    </message>
</context>
<context>
    <name>EnginePane</name>
    <message>
        <source>Motore di estrazione</source>
        <translation>Extraction engine</translation>
    </message>
    <message>
        <source>Percorso</source>
        <translation>Path</translation>
    </message>
    <message>
        <source>Installa e aggiorna automaticamente i componenti (una volta al giorno)</source>
        <translation>Install and update the components automatically (once a day)</translation>
    </message>
    <message>
        <source>yt-dlp è il progetto open source che supporta oltre 1800 siti. Mivelo ne scarica la versione ufficiale per Linux da GitHub e la tiene aggiornata.</source>
        <translation>yt-dlp is the open-source project that supports more than 1800 sites. Mivelo downloads its official Linux version from GitHub and keeps it up to date.</translation>
    </message>
    <message>
        <source>Componenti</source>
        <translation>Components</translation>
    </message>
    <message>
        <source>Verifica</source>
        <translation>Check</translation>
    </message>
    <message>
        <source>ffmpeg personalizzato</source>
        <translation>Custom ffmpeg</translation>
    </message>
    <message>
        <source>ffmpeg unisce audio e video in alta qualità, converte e scarica i flussi HLS; il runtime JavaScript serve a yt-dlp per tutti i formati di YouTube. Se mancano, Mivelo li installa da sé (ffmpeg di %1, deno ufficiale) verificandone il checksum, e li aggiorna; quelli già presenti nel sistema vengono usati così come sono.</source>
        <translation>ffmpeg merges audio and video in high quality, converts and downloads HLS streams; yt-dlp needs the JavaScript runtime for all of YouTube&apos;s formats. If they are missing, Mivelo installs them by itself (ffmpeg by %1, official deno), checking their checksums, and keeps them up to date; those already on the system are used as they are.</translation>
    </message>
</context>
<context>
    <name>EngineRun</name>
    <message>
        <source>Il motore di download non ha indicato il file scaricato.</source>
        <translation>The download engine did not name the downloaded file.</translation>
    </message>
    <message>
        <source>Accesso negato: nuovo tentativo senza i cookie del browser…</source>
        <translation>Access denied: trying again without the browser&apos;s cookies…</translation>
    </message>
    <message>
        <source>Il motore di download non ha descritto il flusso.</source>
        <translation>The download engine did not describe the stream.</translation>
    </message>
    <message>
        <source>Impossibile scrivere il file «%1»: %2</source>
        <translation>Cannot write the file “%1”: %2</translation>
    </message>
</context>
<context>
    <name>EngineSettings</name>
    <message>
        <source>Verifica…</source>
        <translation>Checking…</translation>
    </message>
    <message>
        <source>Non installato</source>
        <translation>Not installed</translation>
    </message>
    <message>
        <source>Installazione di yt-dlp non riuscita</source>
        <translation>Installing yt-dlp failed</translation>
    </message>
    <message>
        <source>Aggiornamento di yt-dlp non riuscito</source>
        <translation>Updating yt-dlp failed</translation>
    </message>
    <message>
        <source>%1 → %2 disponibile</source>
        <translation>%1 → %2 available</translation>
    </message>
    <message>
        <source>Installa</source>
        <translation>Install</translation>
    </message>
    <message>
        <source>Riprova</source>
        <translation>Retry</translation>
    </message>
    <message>
        <source>Aggiorna a %1</source>
        <translation>Update to %1</translation>
    </message>
    <message>
        <source>Runtime JavaScript</source>
        <translation>JavaScript runtime</translation>
    </message>
    <message>
        <source>Runtime JavaScript (%1)</source>
        <translation>JavaScript runtime (%1)</translation>
    </message>
    <message>
        <source>Installazione…</source>
        <translation>Installing…</translation>
    </message>
    <message>
        <source>Installazione di %1 non riuscita</source>
        <translation>Installing %1 failed</translation>
    </message>
    <message>
        <source>gestito da Mivelo</source>
        <translation>managed by Mivelo</translation>
    </message>
    <message>
        <source>di sistema</source>
        <translation>system</translation>
    </message>
    <message>
        <source>Usa versione gestita</source>
        <translation>Use managed version</translation>
    </message>
    <message>
        <source>Installa la versione che Mivelo aggiorna automaticamente e usala al posto di quella di sistema</source>
        <translation>Install the version that Mivelo updates automatically and use it instead of the system&apos;s</translation>
    </message>
    <message>
        <source>Usa versione di sistema</source>
        <translation>Use system version</translation>
    </message>
    <message>
        <source>Rimuove la copia di Mivelo e torna a usare quella installata nel sistema</source>
        <translation>Removes Mivelo&apos;s copy and goes back to the one installed on the system</translation>
    </message>
</context>
<context>
    <name>ExtensionMessage</name>
    <message>
        <source>Il messaggio dell&apos;estensione non indica l&apos;indirizzo di una pagina web.</source>
        <translation>The extension&apos;s message names no web page address.</translation>
    </message>
    <message>
        <source>Il messaggio dell&apos;estensione è troppo lungo.</source>
        <translation>The extension&apos;s message is too long.</translation>
    </message>
</context>
<context>
    <name>ExtractionService</name>
    <message>
        <source>Video incorporato · %1</source>
        <translation>Embedded video · %1</translation>
    </message>
    <message>
        <source>Il video di questa pagina sta su un servizio di file hosting (%1). Mivelo non lo scarica da qui: il lettore della pagina mostra solo un&apos;anteprima e il file intero si scarica dal sito del servizio, di solito con un account.</source>
        <translation>The video on this page is on a file-hosting service (%1). Mivelo does not download it from here: the page&apos;s player only shows a preview, and the whole file is downloaded from the service&apos;s site, usually with an account.</translation>
    </message>
    <message>
        <source>Variante</source>
        <translation>Variant</translation>
    </message>
    <message>
        <source>Recupero dei dettagli dei video (%1 di %2)…</source>
        <translation>Fetching the video details (%1 of %2)…</translation>
    </message>
    <message>
        <source>Nessun video trovato in questa pagina.</source>
        <translation>No videos found on this page.</translation>
    </message>
    <message>
        <source>Analisi della pagina…</source>
        <translation>Analysing the page…</translation>
    </message>
    <message>
        <source>Analisi del codice della pagina…</source>
        <translation>Analysing the page&apos;s code…</translation>
    </message>
    <message>
        <source>Apertura della pagina in un browser nascosto…</source>
        <translation>Opening the page in a hidden browser…</translation>
    </message>
    <message>
        <source>Motore di download non installato: cerco i video solo nel codice della pagina.</source>
        <translation>Download engine not installed: looking for videos only in the page&apos;s code.</translation>
    </message>
    <message>
        <source>Il video di questa pagina è protetto con il DRM (come su Netflix, Prime Video, Disney+): Mivelo non può scaricarlo.</source>
        <translation>The video on this page is protected with DRM (as on Netflix, Prime Video, Disney+): Mivelo cannot download it.</translation>
    </message>
    <message>
        <source>Solo audio</source>
        <translation>Audio only</translation>
    </message>
</context>
<context>
    <name>FailureLabel</name>
    <message>
        <source>Non riuscito</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>Perché non è riuscito</source>
        <translation>Why it failed</translation>
    </message>
</context>
<context>
    <name>FileNameStyle</name>
    <message>
        <source>Titolo</source>
        <translation>Title</translation>
    </message>
    <message>
        <source>Autore – Titolo</source>
        <translation>Author – Title</translation>
    </message>
    <message>
        <source>Data – Titolo</source>
        <translation>Date – Title</translation>
    </message>
    <message>
        <source>Titolo [ID]</source>
        <translation>Title [ID]</translation>
    </message>
</context>
<context>
    <name>FilePlacement</name>
    <message>
        <source>Impossibile spostare il file «%1»: %2</source>
        <translation>Cannot move the file “%1”: %2</translation>
    </message>
    <message>
        <source>Il file «%1» non è stato spostato: non è un file ordinario con un solo nome.</source>
        <translation>The file “%1” was not moved: it is not a regular file with a single name.</translation>
    </message>
    <message>
        <source>Impossibile creare la cartella «%1».</source>
        <translation>Cannot create the folder “%1”.</translation>
    </message>
</context>
<context>
    <name>FinalFileNames</name>
    <message>
        <source>Impossibile rinominare il file «%1»: %2</source>
        <translation>Cannot rename the file “%1”: %2</translation>
    </message>
</context>
<context>
    <name>FormatLine</name>
    <message>
        <source>Qualità migliore</source>
        <translation>Best quality</translation>
    </message>
    <message>
        <source>Flusso %1</source>
        <translation>%1 stream</translation>
    </message>
    <message>
        <source>File %1</source>
        <translation>%1 file</translation>
    </message>
    <message>
        <source>Solo audio</source>
        <translation>Audio only</translation>
    </message>
    <message>
        <source>Analisi in corso…</source>
        <translation>Analysing…</translation>
    </message>
    <message>
        <source>Playlist %1</source>
        <translation>%1 playlist</translation>
    </message>
    <message>
        <source>Dalla playlist %1</source>
        <translation>From the %1 playlist</translation>
    </message>
    <message>
        <source>File %1 completo</source>
        <translation>Complete %1 file</translation>
    </message>
    <message>
        <source>Dettagli non disponibili</source>
        <translation>Details not available</translation>
    </message>
    <message>
        <source>Senza sottotitoli</source>
        <translation>No subtitles</translation>
    </message>
    <message>
        <source>Consigliato</source>
        <translation>Recommended</translation>
    </message>
    <message>
        <source>Stima dalla velocità media dichiarata dalla playlist</source>
        <translation>Estimate from the playlist&apos;s declared average bit rate</translation>
    </message>
    <message>
        <source>Scarica</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>Scarica questo formato</source>
        <translation>Download this format</translation>
    </message>
    <message>
        <source>Rinomina il video…</source>
        <translation>Rename the video…</translation>
    </message>
    <message>
        <source>Copia URL</source>
        <translation>Copy URL</translation>
    </message>
</context>
<context>
    <name>FormatPane</name>
    <message>
        <source>Video</source>
        <translation>Video</translation>
    </message>
    <message>
        <source>Scarica</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>Qualità preferita</source>
        <translation>Preferred quality</translation>
    </message>
    <message>
        <source>Contenitore</source>
        <translation>Container</translation>
    </message>
    <message>
        <source>Preferisci H.264 e AAC</source>
        <translation>Prefer H.264 and AAC</translation>
    </message>
    <message>
        <source>Massima compatibilità con lettori, telefoni e televisori. Su alcuni siti limita la risoluzione a 1080p.</source>
        <translation>Best compatibility with players, phones and TVs. On some sites it limits the resolution to 1080p.</translation>
    </message>
    <message>
        <source>Video AV1 e VP9</source>
        <translation>AV1 and VP9 videos</translation>
    </message>
    <message>
        <source>Converti per i lettori più diffusi</source>
        <translation>Convert for the most common players</translation>
    </message>
    <message>
        <source>Cancella il file originale dopo la conversione</source>
        <translation>Delete the original file after the conversion</translation>
    </message>
    <message>
        <source>Audio</source>
        <translation>Audio</translation>
    </message>
    <message>
        <source>Formato per «Solo audio»</source>
        <translation>Format for “Audio only”</translation>
    </message>
    <message>
        <source>Extra</source>
        <translation>Extras</translation>
    </message>
    <message>
        <source>Incorpora titolo, copertina e capitoli</source>
        <translation>Embed title, cover and chapters</translation>
    </message>
    <message>
        <source>Dai link a un video in una playlist scarica solo quel video</source>
        <translation>From a link to a video in a playlist, download only that video</translation>
    </message>
</context>
<context>
    <name>FormatSettings</name>
    <message>
        <source>I lettori più diffusi non aprono i video VP9 (questo computer riproduce invece l&apos;AV1). Dopo il download Mivelo può convertirli in HEVC, che si apre ovunque.</source>
        <translation>The most common players do not open VP9 videos (this computer does play AV1). After the download Mivelo can convert them to HEVC, which opens everywhere.</translation>
    </message>
    <message>
        <source>Su questo computer i lettori più diffusi non aprono i video AV1 e VP9. Dopo il download Mivelo può convertirli in HEVC, che si apre ovunque.</source>
        <translation>On this computer the most common players do not open AV1 and VP9 videos. After the download Mivelo can convert them to HEVC, which opens everywhere.</translation>
    </message>
</context>
<context>
    <name>FragmentRow</name>
    <message>
        <source>Video %1</source>
        <translation>Video %1</translation>
    </message>
    <message>
        <source>Scarica</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>Scarica questo flusso</source>
        <translation>Download this stream</translation>
    </message>
    <message>
        <source>Copia URL</source>
        <translation>Copy URL</translation>
    </message>
</context>
<context>
    <name>GeneralPane</name>
    <message>
        <source>Scegli…</source>
        <translation>Choose…</translation>
    </message>
    <message>
        <source>Salva i download in</source>
        <translation>Save downloads in</translation>
    </message>
    <message>
        <source>Nome dei file</source>
        <translation>File names</translation>
    </message>
    <message>
        <source>Sottocartelle</source>
        <translation>Subfolders</translation>
    </message>
    <message>
        <source>Scegli qualità, formato e sottotitoli prima di scaricare</source>
        <translation>Choose quality, format and subtitles before downloading</translation>
    </message>
    <message>
        <source>Quando è disattivato, incollare o trascinare un link avvia subito il download del video principale con le impostazioni predefinite.</source>
        <translation>When it is off, pasting or dropping a link starts downloading the main video at once with the default settings.</translation>
    </message>
    <message>
        <source>Notifica al termine dei download</source>
        <translation>Notify when downloads finish</translation>
    </message>
    <message>
        <source>Riproduci un suono</source>
        <translation>Play a sound</translation>
    </message>
    <message>
        <source>Download simultanei: %1</source>
        <translation>Simultaneous downloads: %1</translation>
    </message>
    <message>
        <source>Esempio: %1</source>
        <translation>Example: %1</translation>
    </message>
</context>
<context>
    <name>GeneralSettings</name>
    <message>
        <source>Nome della playlist</source>
        <translation>Playlist name</translation>
    </message>
</context>
<context>
    <name>HandOffDelivery</name>
    <message>
        <source>Impossibile avviare Mivelo.</source>
        <translation>Mivelo could not be started.</translation>
    </message>
    <message>
        <source>Mivelo si è chiuso appena avviato.</source>
        <translation>Mivelo closed as soon as it started.</translation>
    </message>
    <message>
        <source>Mivelo non è ancora pronto %1 secondi dopo l&apos;avvio.</source>
        <translation>Mivelo is still not ready %1 seconds after starting.</translation>
    </message>
    <message>
        <source>Mivelo non si trova: il programma mivelo non è accanto a questo né nel percorso di ricerca.</source>
        <translation>Mivelo cannot be found: the mivelo program is neither beside this one nor on the search path.</translation>
    </message>
    <message>
        <source>Mivelo non ha risposto entro %1 secondi.</source>
        <translation>Mivelo did not answer within %1 seconds.</translation>
    </message>
    <message>
        <source>Mivelo non ha accettato l&apos;indirizzo.</source>
        <translation>Mivelo did not accept the address.</translation>
    </message>
    <message>
        <source>Mivelo si è interrotto prima di rispondere.</source>
        <translation>Mivelo stopped before answering.</translation>
    </message>
</context>
<context>
    <name>IncomingRequests</name>
    <message>
        <source>L&apos;azione &quot;text&quot; vuole un testo.</source>
        <translation>The &quot;text&quot; action needs a text.</translation>
    </message>
    <message>
        <source>La richiesta è troppo grande: al massimo %1 indirizzi di %2 caratteri ciascuno.</source>
        <translation>The request is too large: at most %1 addresses of %2 characters each.</translation>
    </message>
    <message>
        <source>Nessun indirizzo valido: Mivelo apre pagine http e https, link mivelo:// e file locali.</source>
        <translation>No valid address: Mivelo opens http and https pages, mivelo:// links and local files.</translation>
    </message>
    <message numerus="yes">
        <source>%n indirizzi non validi sono stati ignorati.</source>
        <translation>
            <numerusform>%n invalid address was ignored.</numerusform>
            <numerusform>%n invalid addresses were ignored.</numerusform>
        </translation>
    </message>
    <message>
        <source>Mivelo va aggiornato prima di accettare nuovi indirizzi.</source>
        <translation>Mivelo must be updated before it accepts new addresses.</translation>
    </message>
    <message>
        <source>Mivelo non conosce l&apos;azione &quot;%1&quot;.</source>
        <translation>Mivelo does not know the action &quot;%1&quot;.</translation>
    </message>
</context>
<context>
    <name>InstallerFailure</name>
    <message>
        <source>Download non riuscito: %1</source>
        <translation>Download failed: %1</translation>
    </message>
    <message>
        <source>Il file %1 non corrisponde al checksum pubblicato: installazione annullata.</source>
        <translation>The file %1 does not match the published checksum: installation cancelled.</translation>
    </message>
    <message>
        <source>Checksum di %1 non disponibile: installazione annullata.</source>
        <translation>Checksum of %1 not available: installation cancelled.</translation>
    </message>
    <message>
        <source>L&apos;archivio non contiene %1.</source>
        <translation>The archive does not contain %1.</translation>
    </message>
    <message>
        <source>Il programma %1 scaricato non si avvia su questo computer: installazione annullata.</source>
        <translation>The downloaded program %1 does not start on this computer: installation cancelled.</translation>
    </message>
</context>
<context>
    <name>JobLog</name>
    <message>
        <source>Operazione annullata.</source>
        <translation>Operation cancelled.</translation>
    </message>
    <message>
        <source>Errore sconosciuto.</source>
        <translation>Unknown error.</translation>
    </message>
</context>
<context>
    <name>LanguagePane</name>
    <message>
        <source>Lingua dell&apos;app</source>
        <translation>App language</translation>
    </message>
    <message>
        <source>La nuova lingua si vede dopo aver riaperto Mivelo.</source>
        <translation>The new language shows after reopening Mivelo.</translation>
    </message>
    <message>
        <source>Riapri Mivelo</source>
        <translation>Reopen Mivelo</translation>
    </message>
    <message>
        <source>Lingua predefinita per i video</source>
        <translation>Default language for videos</translation>
    </message>
    <message>
        <source>Includi le traduzioni automatiche</source>
        <translation>Include automatic translations</translation>
    </message>
    <message>
        <source>Sottotitoli</source>
        <translation>Subtitles</translation>
    </message>
    <message>
        <source>Scarica i sottotitoli</source>
        <translation>Download subtitles</translation>
    </message>
    <message>
        <source>Lingue preferite</source>
        <translation>Preferred languages</translation>
    </message>
    <message>
        <source>Includi i sottotitoli automatici</source>
        <translation>Include automatic subtitles</translation>
    </message>
    <message>
        <source>In ordine di priorità: trascina le lingue per cambiarlo. Mivelo sceglie la prima che il video ha; se non ne ha nessuna, l&apos;audio originale. Le traduzioni automatiche sono le tracce doppiate da YouTube. Nel foglio di scelta puoi cambiare la lingua di ogni video.</source>
        <translation>In order of priority: drag the languages to change it. Mivelo picks the first one the video has; if it has none of them, the original audio. Automatic translations are the tracks dubbed by YouTube. In the choice sheet you can change the language of each video.</translation>
    </message>
    <message>
        <source>L&apos;audio nella lingua in cui è stato registrato il video. Nel foglio di scelta puoi sceglierne un&apos;altra, se il video ne ha.</source>
        <translation>The audio in the language the video was recorded in. In the choice sheet you can pick another one, if the video has any.</translation>
    </message>
</context>
<context>
    <name>LanguagePicker</name>
    <message>
        <source>Cerca una lingua</source>
        <translation>Search for a language</translation>
    </message>
</context>
<context>
    <name>LanguageSettings</name>
    <message>
        <source>%1 (originale)</source>
        <translation>%1 (original)</translation>
    </message>
</context>
<context>
    <name>LaunchArguments</name>
    <message>
        <source>Uso: mivelo %1 INDIRIZZO</source>
        <translation>Usage: mivelo %1 ADDRESS</translation>
    </message>
    <message>
        <source>Uso: mivelo %1</source>
        <translation>Usage: mivelo %1</translation>
    </message>
    <message>
        <source>Manca il valore di %1.</source>
        <translation>%1 needs a value.</translation>
    </message>
    <message>
        <source>Opzione sconosciuta: %1</source>
        <translation>Unknown option: %1</translation>
    </message>
    <message>
        <source>--text e --action non vanno insieme.</source>
        <translation>--text and --action cannot be used together.</translation>
    </message>
    <message>
        <source>Con --text non si danno altri indirizzi.</source>
        <translation>--text takes no other addresses.</translation>
    </message>
    <message>
        <source>Manca il nome dell&apos;azione.</source>
        <translation>The action&apos;s name is missing.</translation>
    </message>
    <message>
        <source>Uso: mivelo [INDIRIZZO | FILE …]
      mivelo download INDIRIZZO
      mivelo choose INDIRIZZO
      mivelo browse INDIRIZZO
      mivelo pause-all | resume-all
      mivelo --text &quot;TESTO&quot;
      mivelo --action NOME [PARAMETRO …]

Apre Mivelo, o passa alla finestra già aperta gli indirizzi delle pagine da
scaricare, i link mivelo:// e i file multimediali da esaminare.

  download          aggiunge ai download il video della pagina
  choose            apre Mivelo per scegliere cosa scaricare dalla pagina
  browse            apre la pagina nel browser di Mivelo
  pause-all         mette in pausa tutti i download
  resume-all        riprende tutti i download
  --text TESTO      scarica gli indirizzi che il testo contiene
  --action NOME     esegue un&apos;azione: pause-all, resume-all
  --autostart       avvio all&apos;accesso della sessione
  --help            mostra questo aiuto
</source>
        <translation>Usage: mivelo [ADDRESS | FILE …]
      mivelo download ADDRESS
      mivelo choose ADDRESS
      mivelo browse ADDRESS
      mivelo pause-all | resume-all
      mivelo --text &quot;TEXT&quot;
      mivelo --action NAME [PARAMETER …]

Opens Mivelo, or hands the already open window the addresses of pages to
download, mivelo:// links and media files to examine.

  download          adds the page&apos;s video to the downloads
  choose            opens Mivelo to choose what to download from the page
  browse            opens the page in Mivelo&apos;s browser
  pause-all         pauses every download
  resume-all        resumes every download
  --text TEXT       downloads the addresses the text contains
  --action NAME     runs an action: pause-all, resume-all
  --autostart       start at session login
  --help            shows this help
</translation>
    </message>
</context>
<context>
    <name>LauncherBadge</name>
    <message>
        <source>Mivelo: 1 download attivo</source>
        <translation>Mivelo: 1 active download</translation>
    </message>
    <message numerus="yes">
        <source>Mivelo: %n download attivi</source>
        <translation>
            <numerusform>Mivelo: %n active download</numerusform>
            <numerusform>Mivelo: %n active downloads</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>LocalInstanceChannel</name>
    <message>
        <source>Mivelo non ha capito la richiesta.</source>
        <translation>Mivelo did not understand the request.</translation>
    </message>
    <message>
        <source>La richiesta è troppo grande: al massimo %1 indirizzi di %2 caratteri ciascuno.</source>
        <translation>The request is too large: at most %1 addresses of %2 characters each.</translation>
    </message>
</context>
<context>
    <name>LoginOfferBar</name>
    <message>
        <source>Accedi come</source>
        <translation>Log in as</translation>
    </message>
    <message>
        <source>Chiudi</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message numerus="yes">
        <source>%n download in corso</source>
        <translation>
            <numerusform>%n download in progress</numerusform>
            <numerusform>%n downloads in progress</numerusform>
        </translation>
    </message>
    <message>
        <source>Nascondi barra laterale</source>
        <translation>Hide sidebar</translation>
    </message>
    <message>
        <source>Nascondi barra laterale (Ctrl+Alt+S)</source>
        <translation>Hide sidebar (Ctrl+Alt+S)</translation>
    </message>
    <message>
        <source>Aggiungi URL</source>
        <translation>Add URL</translation>
    </message>
    <message>
        <source>Analizza una pagina e scegli i video da scaricare (Ctrl+N)</source>
        <translation>Analyse a page and choose the videos to download (Ctrl+N)</translation>
    </message>
    <message>
        <source>Scarica dagli appunti</source>
        <translation>Download from clipboard</translation>
    </message>
    <message>
        <source>Aggiunge il link copiato negli appunti come nuovo download (Ctrl+V)</source>
        <translation>Adds the link copied to the clipboard as a new download (Ctrl+V)</translation>
    </message>
    <message>
        <source>Browser</source>
        <translation>Browser</translation>
    </message>
    <message>
        <source>Naviga una pagina e cattura i video che riproduce (Ctrl+Maiusc+B)</source>
        <translation>Browse a page and catch the videos it plays (Ctrl+Shift+B)</translation>
    </message>
    <message>
        <source>Rimuovi terminati</source>
        <translation>Remove finished</translation>
    </message>
    <message>
        <source>Rimuove dall&apos;elenco i download completati, annullati o non riusciti</source>
        <translation>Removes completed, cancelled or failed downloads from the list</translation>
    </message>
    <message>
        <source>Cerca nei download</source>
        <translation>Search downloads</translation>
    </message>
    <message>
        <source>Mostra barra laterale</source>
        <translation>Show sidebar</translation>
    </message>
    <message>
        <source>Mostra barra laterale (Ctrl+Alt+S)</source>
        <translation>Show sidebar (Ctrl+Alt+S)</translation>
    </message>
</context>
<context>
    <name>MediaInfoModel</name>
    <message>
        <source>Installazione del componente non riuscita: %1</source>
        <translation>Installing the component failed: %1</translation>
    </message>
</context>
<context>
    <name>MediaInfoWindow</name>
    <message>
        <source>Copia</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Copia tutte le specifiche come testo</source>
        <translation>Copy all the specifications as text</translation>
    </message>
    <message>
        <source>Mostra nella cartella</source>
        <translation>Show in folder</translation>
    </message>
    <message>
        <source>Apri</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Lettura delle specifiche…</source>
        <translation>Reading the specifications…</translation>
    </message>
    <message>
        <source>Specifiche non disponibili</source>
        <translation>Specifications not available</translation>
    </message>
    <message>
        <source>Installa</source>
        <translation>Install</translation>
    </message>
    <message>
        <source>Copiato</source>
        <translation>Copied</translation>
    </message>
</context>
<context>
    <name>MediaInspector</name>
    <message>
        <source>Video protetto (DRM)</source>
        <translation>Protected video (DRM)</translation>
    </message>
    <message>
        <source>Nessun video rilevato</source>
        <translation>No videos detected</translation>
    </message>
    <message>
        <source>Avvia la riproduzione del video nella pagina: Mivelo cattura automaticamente i flussi che il player carica.</source>
        <translation>Play the video on the page: Mivelo automatically catches the streams its player loads.</translation>
    </message>
    <message>
        <source>Video trovati</source>
        <translation>Found videos</translation>
    </message>
    <message>
        <source>Svuota</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>Svuota l&apos;elenco dei video trovati</source>
        <translation>Clear the list of found videos</translation>
    </message>
    <message>
        <source>Qui compaiono solo i video che il player della pagina ha caricato. Se si tratta di una pagina indice con altri video, devi aprire le altre pagine e i nuovi video appariranno in questo stesso elenco.</source>
        <translation>Only the videos that the page&apos;s player has loaded appear here. If this is an index page with more videos, open the other pages and their videos will appear in this same list.</translation>
    </message>
    <message>
        <source>Questo sito protegge i suoi video con il DRM, come Netflix, Prime Video o Disney+: sono cifrati e Mivelo non può scaricarli.</source>
        <translation>This site protects its videos with DRM, like Netflix, Prime Video or Disney+: they are encrypted and Mivelo cannot download them.</translation>
    </message>
    <message>
        <source>Analizza la pagina…</source>
        <translation>Analyse the page…</translation>
    </message>
    <message>
        <source>Cerca i video della pagina con il motore di download e scegli nella finestra principale cosa scaricare</source>
        <translation>Look for the page&apos;s videos with the download engine and choose in the main window what to download</translation>
    </message>
    <message>
        <source>Video %1</source>
        <translation>Video %1</translation>
    </message>
    <message>
        <source>Frammenti e file piccoli (%1)</source>
        <translation>Fragments and small files (%1)</translation>
    </message>
    <message>
        <source>Pezzi di video che alcuni player scaricano uno alla volta: di solito non servono.</source>
        <translation>Pieces of video that some players download one at a time: usually not needed.</translation>
    </message>
    <message>
        <source>Nome del video</source>
        <translation>Video name</translation>
    </message>
    <message>
        <source>Il file scaricato avrà questo nome.</source>
        <translation>The downloaded file will have this name.</translation>
    </message>
</context>
<context>
    <name>MediaKind</name>
    <message>
        <source>Pagina</source>
        <translation>Page</translation>
    </message>
    <message>
        <source>File</source>
        <translation>File</translation>
    </message>
</context>
<context>
    <name>MediaOrigin</name>
    <message>
        <source>Sito riconosciuto</source>
        <translation>Recognised site</translation>
    </message>
    <message>
        <source>Codice della pagina</source>
        <translation>Page&apos;s code</translation>
    </message>
    <message>
        <source>Analisi approfondita</source>
        <translation>Deep analysis</translation>
    </message>
    <message>
        <source>Browser</source>
        <translation>Browser</translation>
    </message>
</context>
<context>
    <name>MediaProbe</name>
    <message>
        <source>Testo (mov_text)</source>
        <translation>Text (mov_text)</translation>
    </message>
    <message>
        <source>Titolo</source>
        <translation>Title</translation>
    </message>
    <message>
        <source>Autore</source>
        <translation>Author</translation>
    </message>
    <message>
        <source>Artista album</source>
        <translation>Album artist</translation>
    </message>
    <message>
        <source>Album</source>
        <translation>Album</translation>
    </message>
    <message>
        <source>Genere</source>
        <translation>Genre</translation>
    </message>
    <message>
        <source>Data</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>Creato il</source>
        <translation>Created on</translation>
    </message>
    <message>
        <source>Commento</source>
        <translation>Comment</translation>
    </message>
    <message>
        <source>Indirizzo</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>Descrizione</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>Codificato con</source>
        <translation>Encoded with</translation>
    </message>
    <message>
        <source>Video</source>
        <translation>Video</translation>
    </message>
    <message>
        <source>Audio</source>
        <translation>Audio</translation>
    </message>
    <message>
        <source>Sottotitoli</source>
        <translation>Subtitles</translation>
    </message>
    <message>
        <source>Dati</source>
        <translation>Data</translation>
    </message>
    <message>
        <source>Bitrate</source>
        <translation>Bit rate</translation>
    </message>
    <message>
        <source>Codec</source>
        <translation>Codec</translation>
    </message>
    <message>
        <source>Risoluzione</source>
        <translation>Resolution</translation>
    </message>
    <message>
        <source>Proporzioni</source>
        <translation>Aspect ratio</translation>
    </message>
    <message>
        <source>Fotogrammi</source>
        <translation>Frame rate</translation>
    </message>
    <message>
        <source>Pixel</source>
        <translation>Pixels</translation>
    </message>
    <message>
        <source>Gamma dinamica</source>
        <translation>Dynamic range</translation>
    </message>
    <message>
        <source>Spazio colore</source>
        <translation>Colour space</translation>
    </message>
    <message>
        <source>Canali</source>
        <translation>Channels</translation>
    </message>
    <message>
        <source>Frequenza</source>
        <translation>Sample rate</translation>
    </message>
    <message>
        <source>Lingua</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>Nome traccia</source>
        <translation>Track name</translation>
    </message>
    <message>
        <source>Predefinita</source>
        <translation>Default</translation>
    </message>
    <message>
        <source>non è un file audio o video riconosciuto.</source>
        <translation>is not a recognised audio or video file.</translation>
    </message>
    <message>
        <source>il file non esiste.</source>
        <translation>the file does not exist.</translation>
    </message>
    <message>
        <source>non hai il permesso di leggerlo.</source>
        <translation>you are not allowed to read it.</translation>
    </message>
    <message>
        <source>è una cartella, non un file.</source>
        <translation>it is a folder, not a file.</translation>
    </message>
    <message>
        <source>rimanda a risorse fuori dal file, che non vengono lette.</source>
        <translation>it refers to resources outside the file, which are not read.</translation>
    </message>
    <message>
        <source>non è un file locale.</source>
        <translation>it is not a local file.</translation>
    </message>
    <message>
        <source>il file è vuoto.</source>
        <translation>the file is empty.</translation>
    </message>
    <message>
        <source>la risposta di ffprobe è troppo lunga.</source>
        <translation>ffprobe&apos;s answer is too long.</translation>
    </message>
    <message>
        <source>Generale</source>
        <translation>General</translation>
    </message>
    <message>
        <source>Nome file</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>Cartella</source>
        <translation>Folder</translation>
    </message>
    <message>
        <source>Contenitore</source>
        <translation>Container</translation>
    </message>
    <message>
        <source>Dimensione</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>%1 (%2 byte)</source>
        <translation>%1 (%2 bytes)</translation>
    </message>
    <message>
        <source>Durata</source>
        <translation>Duration</translation>
    </message>
    <message>
        <source>Bitrate totale</source>
        <translation>Total bit rate</translation>
    </message>
    <message>
        <source>Copertina</source>
        <translation>Cover</translation>
    </message>
    <message>
        <source>Immagine</source>
        <translation>Picture</translation>
    </message>
    <message>
        <source>Capitoli (%1)</source>
        <translation>Chapters (%1)</translation>
    </message>
    <message>
        <source>Capitolo %1</source>
        <translation>Chapter %1</translation>
    </message>
    <message>
        <source>Sì</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>Impossibile leggere il file: </source>
        <translation>Cannot read the file: </translation>
    </message>
    <message>
        <source>Per leggere le specifiche serve un componente di Mivelo: installalo qui o da Impostazioni › Motore.</source>
        <translation>Reading the specifications needs a Mivelo component: install it here or from Settings › Engine.</translation>
    </message>
</context>
<context>
    <name>MenuCommands</name>
    <message>
        <source>Mivelo</source>
        <translation>Mivelo</translation>
    </message>
    <message>
        <source>Informazioni su Mivelo</source>
        <translation>About Mivelo</translation>
    </message>
    <message>
        <source>Controlla aggiornamenti…</source>
        <translation>Check for updates…</translation>
    </message>
    <message>
        <source>Offrimi un caffè…</source>
        <translation>Buy me a coffee…</translation>
    </message>
    <message>
        <source>Impostazioni…</source>
        <translation>Settings…</translation>
    </message>
    <message>
        <source>Esci</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>File</source>
        <translation>File</translation>
    </message>
    <message>
        <source>Aggiungi URL…</source>
        <translation>Add URL…</translation>
    </message>
    <message>
        <source>Scarica URL dagli appunti</source>
        <translation>Download URL from clipboard</translation>
    </message>
    <message>
        <source>Apri browser integrato</source>
        <translation>Open built-in browser</translation>
    </message>
    <message>
        <source>Chiudi finestra</source>
        <translation>Close window</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Downloads</translation>
    </message>
    <message>
        <source>Metti in pausa tutti</source>
        <translation>Pause all</translation>
    </message>
    <message>
        <source>Riprendi tutti</source>
        <translation>Resume all</translation>
    </message>
    <message>
        <source>Annulla tutti</source>
        <translation>Cancel all</translation>
    </message>
    <message>
        <source>Rimuovi terminati</source>
        <translation>Remove finished</translation>
    </message>
    <message>
        <source>Mostra cartella dei download</source>
        <translation>Show downloads folder</translation>
    </message>
    <message>
        <source>Browser</source>
        <translation>Browser</translation>
    </message>
    <message>
        <source>Nuovo pannello</source>
        <translation>New tab</translation>
    </message>
    <message>
        <source>Nuova finestra del browser</source>
        <translation>New browser window</translation>
    </message>
    <message>
        <source>Apri indirizzo</source>
        <translation>Open address</translation>
    </message>
    <message>
        <source>Ricarica la pagina</source>
        <translation>Reload the page</translation>
    </message>
    <message>
        <source>Indietro</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>Avanti</source>
        <translation>Forward</translation>
    </message>
    <message>
        <source>Pagina iniziale</source>
        <translation>Start page</translation>
    </message>
    <message>
        <source>Aggiungi ai preferiti</source>
        <translation>Add to favourites</translation>
    </message>
    <message>
        <source>Pagine scure per i siti che le prevedono</source>
        <translation>Dark pages for sites that offer them</translation>
    </message>
    <message>
        <source>Togli dai preferiti</source>
        <translation>Remove from favourites</translation>
    </message>
    <message>
        <source>Le pagine cambiano aspetto dopo aver riaperto Mivelo.</source>
        <translation>Pages change their look once Mivelo is reopened.</translation>
    </message>
    <message>
        <source>Riapri Mivelo</source>
        <translation>Reopen Mivelo</translation>
    </message>
    <message>
        <source>Più tardi</source>
        <translation>Later</translation>
    </message>
</context>
<context>
    <name>MiveloShare</name>
    <message>
        <source>mivelo-share: nessun indirizzo di una pagina web.</source>
        <translation>mivelo-share: no web page address.</translation>
    </message>
    <message>
        <source>mivelo-share: %1</source>
        <translation>mivelo-share: %1</translation>
    </message>
</context>
<context>
    <name>NetworkAccess</name>
    <message>
        <source>Richiesta non fatta: nessuna rete configurata.</source>
        <translation>Request not made: no network is set up.</translation>
    </message>
</context>
<context>
    <name>NetworkError</name>
    <message>
        <source>Il server non ha risposto in tempo.</source>
        <translation>The server did not answer in time.</translation>
    </message>
    <message>
        <source>Il server ha rifiutato la connessione.</source>
        <translation>The server refused the connection.</translation>
    </message>
    <message>
        <source>Server non trovato.</source>
        <translation>Server not found.</translation>
    </message>
    <message>
        <source>La connessione con il server si è interrotta.</source>
        <translation>The connection with the server was interrupted.</translation>
    </message>
    <message>
        <source>Impossibile stabilire una connessione sicura con il server.</source>
        <translation>Cannot establish a secure connection with the server.</translation>
    </message>
    <message>
        <source>Il server ha rimandato a un indirizzo non valido.</source>
        <translation>The server redirected to an invalid address.</translation>
    </message>
    <message>
        <source>Indirizzo non supportato: sono ammessi solo indirizzi http e https.</source>
        <translation>Address not supported: only http and https addresses are allowed.</translation>
    </message>
    <message>
        <source>Errore di rete: %1</source>
        <translation>Network error: %1</translation>
    </message>
    <message>
        <source>Il proxy delle Impostazioni non risponde: controlla il suo indirizzo.</source>
        <translation>The proxy in Settings does not answer: check its address.</translation>
    </message>
    <message>
        <source>Il proxy delle Impostazioni ha interrotto la connessione.</source>
        <translation>The proxy in Settings broke off the connection.</translation>
    </message>
    <message>
        <source>Il proxy delle Impostazioni non accetta il nome utente e la password indicati.</source>
        <translation>The proxy in Settings does not accept the user name and password given.</translation>
    </message>
</context>
<context>
    <name>NetworkFooter</name>
    <message>
        <source>Valgono per tutti i download e per le analisi fatte con yt-dlp. Formati del proxy: http://, https://, socks5://, socks5h://; senza yt-dlp i file scaricati direttamente accettano http://, socks5:// e socks5h://, i flussi HLS e DASH, che scarica FFmpeg, solo http://, e con un altro proxy non vengono scaricati.</source>
        <translation>They apply to every download and to the analyses made with yt-dlp. Proxy formats: http://, https://, socks5://, socks5h://; without yt-dlp, files downloaded directly take http://, socks5:// and socks5h://, HLS and DASH streams, which FFmpeg downloads, only http://, and with another proxy they are not downloaded.</translation>
    </message>
    <message>
        <source>I flussi HLS e DASH scaricati da FFmpeg raggiungono senza proxy solo i siti elencati nella variabile d&apos;ambiente no_proxy (o NO_PROXY, se no_proxy manca o è vuota); yt-dlp lo fa nelle versioni che la leggono.</source>
        <translation>HLS and DASH streams downloaded by FFmpeg reach only the sites listed in the no_proxy environment variable (or NO_PROXY, when no_proxy is missing or empty) without the proxy; yt-dlp does so in the versions that read it.</translation>
    </message>
    <message>
        <source>Dal proxy passano anche le richieste di Mivelo (pagine, playlist e file da analizzare, anteprime, icone, componenti, aggiornamenti), anche quelle verso questo computer, e quelle del browser integrato e della pagina nascosta dell&apos;analisi, se è http://, socks5:// o socks5h://; con un altro formato queste richieste non partono. Il browser e la pagina nascosta raggiungono senza proxy, con qualunque proxy, solo gli indirizzi di loopback (localhost, 127.0.0.0/8, ::1) e quelli link-local (169.254.0.0/16, fe80::/10): un indirizzo di questo computer nella rete passa dal proxy come ogni altro. Il browser non apre pagine con un proxy socks5:// che chiede nome utente e password.</source>
        <translation>Mivelo&apos;s own requests (pages, playlists and files to analyse, previews, icons, components, updates), those to this computer too, and those of the built-in browser and of the analysis&apos;s hidden page also go through the proxy when it is http://, socks5:// or socks5h://; with another format these requests are not made. The browser and the hidden page reach without the proxy, whatever the proxy, only the loopback addresses (localhost, 127.0.0.0/8, ::1) and the link-local ones (169.254.0.0/16, fe80::/10): an address of this computer on the network goes through the proxy like any other. The browser opens no page through a socks5:// proxy that asks for a user name and password.</translation>
    </message>
</context>
<context>
    <name>NetworkSettings</name>
    <message>
        <source>L&apos;impostazione del proxy non è valida: correggila nelle Impostazioni o lasciala vuota.</source>
        <translation>The proxy setting is not valid: correct it in Settings or leave it empty.</translation>
    </message>
    <message>
        <source>Le richieste di Mivelo passano solo da un proxy http:// o socks5://: con un proxy %1 non vengono fatte, per non aggirarlo.</source>
        <translation>Mivelo&apos;s own requests go only through an http:// or socks5:// proxy: with the %1 proxy they are not made, so as not to go around it.</translation>
    </message>
</context>
<context>
    <name>OpenFailureNotice</name>
    <message>
        <source>Impossibile aprire la cartella</source>
        <translation>Cannot open the folder</translation>
    </message>
    <message>
        <source>Nessun programma ha aperto la cartella:
%1

Scegli un gestore di file predefinito nelle impostazioni del sistema e riprova.</source>
        <translation>No program opened the folder:
%1

Choose a default file manager in the system settings and try again.</translation>
    </message>
    <message>
        <source>Impossibile aprire il file</source>
        <translation>Cannot open the file</translation>
    </message>
    <message>
        <source>Nessun programma ha aperto il file:
%1

Scegli un&apos;applicazione predefinita per questo tipo di file nelle impostazioni del sistema e riprova.</source>
        <translation>No program opened the file:
%1

Choose a default application for this type of file in the system settings and try again.</translation>
    </message>
    <message>
        <source>Nessun programma di posta</source>
        <translation>No mail program</translation>
    </message>
    <message>
        <source>Non è stato possibile aprire un programma di posta per scrivere a %1.

Scegli un programma di posta predefinito nelle impostazioni del sistema e riprova.</source>
        <translation>No mail program could be opened to write to %1.

Choose a default mail program in the system settings and try again.</translation>
    </message>
    <message>
        <source>Nessun browser</source>
        <translation>No browser</translation>
    </message>
    <message>
        <source>Non è stato possibile aprire un browser per questa pagina:
%1

Scegli un browser predefinito nelle impostazioni del sistema e riprova, oppure copia l&apos;indirizzo e aprilo a mano.</source>
        <translation>No browser could be opened for this page:
%1

Choose a default browser in the system settings and try again, or copy the address and open it yourself.</translation>
    </message>
</context>
<context>
    <name>OrderedLanguageList</name>
    <message>
        <source>Aggiungi una lingua</source>
        <translation>Add a language</translation>
    </message>
    <message>
        <source>Togli la lingua selezionata</source>
        <translation>Remove the selected language</translation>
    </message>
</context>
<context>
    <name>PageDialogQueue</name>
    <message>
        <source>La pagina dice</source>
        <translation>The page says</translation>
    </message>
    <message>
        <source>%1 dice</source>
        <translation>%1 says</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Annulla</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>PageSource</name>
    <message>
        <source>Impossibile leggere il codice della pagina</source>
        <translation>Cannot read the page&apos;s code</translation>
    </message>
    <message>
        <source>Codice salvato in %1</source>
        <translation>Code saved in %1</translation>
    </message>
    <message>
        <source>pagina</source>
        <translation>page</translation>
    </message>
    <message>
        <source>Impossibile scrivere il file “%1”: %2</source>
        <translation>Cannot write the file “%1”: %2</translation>
    </message>
    <message>
        <source>Salva il codice della pagina</source>
        <translation>Save the page&apos;s code</translation>
    </message>
    <message>
        <source>Pagina HTML (*.html *.htm)</source>
        <translation>HTML page (*.html *.htm)</translation>
    </message>
    <message>
        <source>Impossibile salvare il codice</source>
        <translation>Cannot save the code</translation>
    </message>
</context>
<context>
    <name>PageSourceWindow</name>
    <message>
        <source>Codice della pagina</source>
        <translation>Page source</translation>
    </message>
    <message>
        <source>Codice non più disponibile</source>
        <translation>Code no longer available</translation>
    </message>
    <message>
        <source>Impossibile leggere il codice della pagina</source>
        <translation>Cannot read the page&apos;s code</translation>
    </message>
    <message>
        <source>Vista</source>
        <translation>View</translation>
    </message>
    <message>
        <source>Codice sorgente</source>
        <translation>Source code</translation>
    </message>
    <message>
        <source>Vista migliorata</source>
        <translation>Enhanced view</translation>
    </message>
    <message>
        <source>Ricarica</source>
        <translation>Reload</translation>
    </message>
    <message>
        <source>Leggi di nuovo il codice della pagina</source>
        <translation>Read the page&apos;s code again</translation>
    </message>
    <message>
        <source>Copia</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Copia il codice negli appunti, così com&apos;è</source>
        <translation>Copy the code to the clipboard as it is</translation>
    </message>
    <message>
        <source>Scarica</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Salva il codice in un file .html, così com&apos;è</source>
        <translation>Save the code to an .html file as it is</translation>
    </message>
    <message>
        <source>La pagina com&apos;è adesso nel browser, con i player e i contenuti che gli script hanno aggiunto dopo il caricamento.</source>
        <translation>The page as it is now in the browser, with the players and content that its scripts added after loading.</translation>
    </message>
    <message>
        <source>Il codice sorgente che il sito ha inviato al browser.</source>
        <translation>The source code that the site sent to the browser.</translation>
    </message>
    <message>
        <source>Cerca nel codice</source>
        <translation>Search the code</translation>
    </message>
    <message>
        <source>Precedente</source>
        <translation>Previous</translation>
    </message>
    <message>
        <source>Successivo</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>Fine</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>Codice copiato (%1)</source>
        <translation>Code copied (%1)</translation>
    </message>
    <message>
        <source>Codice salvato in %1</source>
        <translation>Code saved in %1</translation>
    </message>
</context>
<context>
    <name>PasskeySheet</name>
    <message>
        <source>Passkey</source>
        <translation>Passkey</translation>
    </message>
    <message>
        <source>Le passkey non funzionano nel browser di Mivelo</source>
        <translation>Passkeys do not work in Mivelo&apos;s browser</translation>
    </message>
    <message>
        <source>%1 ha chiesto una passkey. Il browser di Mivelo non può usare le passkey: accedi con la password o con un altro metodo offerto dal sito.</source>
        <translation>%1 asked for a passkey. Mivelo&apos;s browser cannot use passkeys: log in with your password or another method the site offers.</translation>
    </message>
    <message>
        <source>Se vuoi comunque usare la passkey</source>
        <translation>If you still want to use the passkey</translation>
    </message>
    <message>
        <source>Il browser predefinito del sistema può usarla. Mivelo apre lì questa pagina e non legge nulla di quel browser.</source>
        <translation>The system&apos;s default browser can use it. Mivelo opens this page there and reads nothing from that browser.</translation>
    </message>
    <message>
        <source>Scegli «Apri nel browser predefinito».</source>
        <translation>Choose “Open in the default browser”.</translation>
    </message>
    <message>
        <source>Accedi a %1 con la passkey e continua in quel browser.</source>
        <translation>Log in to %1 with the passkey and carry on in that browser.</translation>
    </message>
    <message>
        <source>Chiudi</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Apri nel browser predefinito</source>
        <translation>Open in the default browser</translation>
    </message>
    <message>
        <source>Oppure usa un accesso fatto in Safari</source>
        <translation>Or use a sign-in made in Safari</translation>
    </message>
    <message>
        <source>Se hai fatto l&apos;accesso a %1 in Safari, scegli il file dei cookie di Safari (Cookies.binarycookies): Mivelo legge solo i cookie di questo sito, quando lo chiedi tu, e nient&apos;altro.</source>
        <translation>If you signed in to %1 in Safari, choose Safari&apos;s cookie file (Cookies.binarycookies): Mivelo reads only this site&apos;s cookies, when you ask, and nothing else.</translation>
    </message>
    <message>
        <source>Importa i cookie di Safari…</source>
        <translation>Import Safari cookies…</translation>
    </message>
    <message>
        <source>Scegli il file dei cookie di Safari</source>
        <translation>Choose Safari&apos;s cookie file</translation>
    </message>
    <message>
        <source>Cookie di Safari (*.binarycookies);;Tutti i file (*)</source>
        <translation>Safari cookies (*.binarycookies);;All files (*)</translation>
    </message>
    <message>
        <source>Importa</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>Impossibile leggere il file scelto: controlla che sia il file dei cookie di Safari e che tu possa leggerlo.</source>
        <translation>The chosen file cannot be read: check that it is Safari&apos;s cookie file and that you can read it.</translation>
    </message>
    <message>
        <source>In Safari non c&apos;è ancora un accesso a %1: accedi lì e riprova.</source>
        <translation>Safari has no sign-in to %1 yet: sign in there and try again.</translation>
    </message>
</context>
<context>
    <name>ProcessRunner</name>
    <message>
        <source>il sistema non è riuscito a eseguirlo.</source>
        <translation>the system could not run it.</translation>
    </message>
    <message>
        <source>il file non esiste.</source>
        <translation>the file does not exist.</translation>
    </message>
    <message>
        <source>è una cartella, non un programma.</source>
        <translation>it is a folder, not a program.</translation>
    </message>
    <message>
        <source>il file non è eseguibile.</source>
        <translation>the file is not executable.</translation>
    </message>
    <message>
        <source>Impossibile avviare «%1»: %2</source>
        <translation>Cannot start “%1”: %2</translation>
    </message>
    <message>
        <source>Questo video è protetto da DRM e non può essere scaricato.</source>
        <translation>This video is protected by DRM and cannot be downloaded.</translation>
    </message>
    <message>
        <source>Il sito richiede l&apos;accesso: effettua il login nel browser integrato di Mivelo (Maiusc+Ctrl+B) e riprova.</source>
        <translation>The site requires a login: log in with Mivelo&apos;s built-in browser (Shift+Ctrl+B) and try again.</translation>
    </message>
    <message>
        <source>Video riservato ai membri del canale.</source>
        <translation>Video reserved for the channel&apos;s members.</translation>
    </message>
    <message>
        <source>Il video è privato.</source>
        <translation>The video is private.</translation>
    </message>
    <message>
        <source>Il video non è più disponibile.</source>
        <translation>The video is no longer available.</translation>
    </message>
    <message>
        <source>Il certificato di sicurezza del sito non è valido: la connessione è stata rifiutata.</source>
        <translation>The site&apos;s security certificate is not valid: the connection was refused.</translation>
    </message>
    <message>
        <source>Sito non supportato.</source>
        <translation>Site not supported.</translation>
    </message>
    <message>
        <source>Accesso negato dal server (HTTP 403).</source>
        <translation>Access denied by the server (HTTP 403).</translation>
    </message>
    <message>
        <source>Contenuto non trovato (HTTP 404).</source>
        <translation>Content not found (HTTP 404).</translation>
    </message>
    <message>
        <source>Il video non è disponibile nel tuo paese.</source>
        <translation>The video is not available in your country.</translation>
    </message>
    <message>
        <source>Connessione al server del video non riuscita: rete instabile o bloccata (VPN, firewall, filtri). Riprova tra poco.</source>
        <translation>Connecting to the video&apos;s server failed: the network is unstable or blocked (VPN, firewall, filters). Try again shortly.</translation>
    </message>
    <message>
        <source>Errore sconosciuto (codice %d)</source>
        <translation>Unknown error (code %d)</translation>
    </message>
    <message>
        <source>Il proxy delle Impostazioni non accetta il nome utente e la password indicati: correggili nelle Impostazioni › Avanzate.</source>
        <translation>The proxy in Settings does not accept the user name and password given: correct them in Settings › Advanced.</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>File accettati (%1)</source>
        <translation>Accepted files (%1)</translation>
    </message>
</context>
<context>
    <name>QualityPreset</name>
    <message>
        <source>Migliore disponibile</source>
        <translation>Best available</translation>
    </message>
    <message>
        <source>Solo audio</source>
        <translation>Audio only</translation>
    </message>
</context>
<context>
    <name>QuickAddWindow</name>
    <message>
        <source>Nuovo download</source>
        <translation>New download</translation>
    </message>
    <message>
        <source>Incolla l&apos;indirizzo della pagina con il video.</source>
        <translation>Paste the address of the page with the video.</translation>
    </message>
    <message>
        <source>https://…</source>
        <translation>https://…</translation>
    </message>
    <message>
        <source>Annulla</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Scarica</source>
        <translation>Download</translation>
    </message>
</context>
<context>
    <name>ReleaseNotesView</name>
    <message>
        <source>Versione %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>CRITICA</source>
        <translation>CRITICAL</translation>
    </message>
</context>
<context>
    <name>ReleaseService</name>
    <message>
        <source>il server dei componenti</source>
        <translation>the components server</translation>
    </message>
    <message>
        <source>Non riesco a collegarmi in modo sicuro a %1: controlla che data e ora del computer siano giuste, poi riprova.</source>
        <translation>Cannot connect securely to %1: check that the computer&apos;s date and time are right, then try again.</translation>
    </message>
    <message>
        <source>Non riesco a collegarmi in modo sicuro a %1. Di solito la connessione è bloccata o filtrata da un antivirus, una VPN o la rete (ufficio, scuola): prova a disattivarli o a usare un&apos;altra rete, poi riprova.</source>
        <translation>Cannot connect securely to %1. Usually the connection is blocked or filtered by an antivirus, a VPN or the network (office, school): try turning them off or using another network, then try again.</translation>
    </message>
    <message>
        <source>Il file %1 è più grande del previsto: installazione annullata.</source>
        <translation>The file %1 is larger than expected: installation cancelled.</translation>
    </message>
</context>
<context>
    <name>RenameSheet</name>
    <message>
        <source>Nome</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Non sono ammessi i caratteri %1</source>
        <translation>The characters %1 are not allowed</translation>
    </message>
    <message>
        <source>Annulla</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Rinomina</source>
        <translation>Rename</translation>
    </message>
</context>
<context>
    <name>RequiredUpdateView</name>
    <message>
        <source>Questa versione contiene un problema importante, corretto in un aggiornamento. Per continuare a usare l&apos;app installa Mivelo %1.</source>
        <translation>This version has a serious problem that an update fixes. To keep using the app, install Mivelo %1.</translation>
    </message>
    <message>
        <source>Aggiornamento obbligatorio</source>
        <translation>Update required</translation>
    </message>
    <message>
        <source>Esci</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>Aggiorna</source>
        <translation>Update</translation>
    </message>
    <message>
        <source>Scarica dal sito</source>
        <translation>Download from the website</translation>
    </message>
</context>
<context>
    <name>SafariCookies</name>
    <message>
        <source>Il file scelto non è un file di cookie di Safari.</source>
        <translation>The chosen file is not a Safari cookie file.</translation>
    </message>
    <message>
        <source>Il file dei cookie di Safari è danneggiato: la sua struttura non torna con la sua dimensione, e non è stato importato.</source>
        <translation>The Safari cookie file is damaged: its structure does not match its size, and it was not imported.</translation>
    </message>
    <message>
        <source>Impossibile leggere il file dei cookie: %1</source>
        <translation>Cannot read the cookie file: %1</translation>
    </message>
    <message>
        <source>Il file dei cookie è troppo grande per essere un file di Safari.</source>
        <translation>The cookie file is too large to be a Safari file.</translation>
    </message>
</context>
<context>
    <name>SaveLoginSheet</name>
    <message>
        <source>Password</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>Resta nel portachiavi del sistema, non in un file di Mivelo, e Mivelo non la invia altrove. La compila solo su questo sito, quando lo scegli tu.</source>
        <translation>It stays in the system&apos;s keyring, not in a Mivelo file, and Mivelo sends it nowhere else. It is filled in only on this site, when you choose.</translation>
    </message>
    <message>
        <source>Mai per questo sito</source>
        <translation>Never for this site</translation>
    </message>
    <message>
        <source>Non ora</source>
        <translation>Not now</translation>
    </message>
    <message>
        <source>Aggiorna</source>
        <translation>Update</translation>
    </message>
    <message>
        <source>Salva</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Aggiornare la password per %1?</source>
        <translation>Update the password for %1?</translation>
    </message>
    <message>
        <source>Salvare la password per %1?</source>
        <translation>Save the password for %1?</translation>
    </message>
    <message>
        <source>Impossibile salvare la password: il portachiavi del sistema non ha risposto o ha rifiutato. Riprova, oppure scegli «Non ora».</source>
        <translation>Cannot save the password: the system&apos;s keyring did not answer or refused. Try again, or choose “Not now”.</translation>
    </message>
</context>
<context>
    <name>SavedLoginsSheet</name>
    <message>
        <source>Password salvate</source>
        <translation>Saved passwords</translation>
    </message>
    <message>
        <source>Nel portachiavi del sistema, per il browser di Mivelo. Mivelo non le invia altrove.</source>
        <translation>In the system&apos;s keyring, for Mivelo&apos;s browser. Mivelo sends them nowhere else.</translation>
    </message>
    <message>
        <source>Nessuna password salvata.</source>
        <translation>No saved passwords.</translation>
    </message>
    <message>
        <source>Fine</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>Elimina</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Elimina la password salvata</source>
        <translation>Delete the saved password</translation>
    </message>
</context>
<context>
    <name>SettingsWindow</name>
    <message>
        <source>Impostazioni</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Generale</source>
        <translation>General</translation>
    </message>
    <message>
        <source>Formato</source>
        <translation>Format</translation>
    </message>
    <message>
        <source>Lingue</source>
        <translation>Languages</translation>
    </message>
    <message>
        <source>Motore</source>
        <translation>Engine</translation>
    </message>
    <message>
        <source>Avanzate</source>
        <translation>Advanced</translation>
    </message>
    <message>
        <source>Informazioni</source>
        <translation>About</translation>
    </message>
    <message>
        <source>Aggiornamenti</source>
        <translation>Updates</translation>
    </message>
</context>
<context>
    <name>ShortcutActions</name>
    <message>
        <source>Prima aggiorna Mivelo: è disponibile un aggiornamento obbligatorio.</source>
        <translation>Update Mivelo first: a required update is available.</translation>
    </message>
    <message>
        <source>Non è l&apos;indirizzo di una pagina web.</source>
        <translation>It is not the address of a web page.</translation>
    </message>
    <message>
        <source>Download aggiunto a Mivelo.</source>
        <translation>Download added to Mivelo.</translation>
    </message>
    <message>
        <source>Download messi in pausa.</source>
        <translation>Downloads paused.</translation>
    </message>
    <message>
        <source>Download ripresi.</source>
        <translation>Downloads resumed.</translation>
    </message>
</context>
<context>
    <name>SidebarFilter</name>
    <message>
        <source>Tutti</source>
        <translation>All</translation>
    </message>
    <message>
        <source>In corso</source>
        <translation>Active</translation>
    </message>
    <message>
        <source>Completati</source>
        <translation>Completed</translation>
    </message>
    <message>
        <source>Non riusciti</source>
        <translation>Failed</translation>
    </message>
</context>
<context>
    <name>SidebarView</name>
    <message>
        <source>Versione %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Downloads</translation>
    </message>
    <message>
        <source>Sostieni Mivelo con una donazione sulla pagina del suo autore</source>
        <translation>Support Mivelo with a donation on its author&apos;s page</translation>
    </message>
</context>
<context>
    <name>SingleInstance</name>
    <message>
        <source>Mivelo è già aperto ma non risponde.</source>
        <translation>Mivelo is already open but does not answer.</translation>
    </message>
    <message>
        <source>Mivelo non è ancora pronto: la richiesta gli arriverà appena lo sarà.</source>
        <translation>Mivelo is not ready yet: the request will reach it as soon as it is.</translation>
    </message>
</context>
<context>
    <name>SingleVideoOptions</name>
    <message>
        <source>Usa «%1»</source>
        <translation>Use “%1”</translation>
    </message>
    <message>
        <source>La pagina non ha un titolo</source>
        <translation>The page has no title</translation>
    </message>
    <message>
        <source>Automatica (%1)</source>
        <translation>Automatic (%1)</translation>
    </message>
    <message>
        <source>Già scaricato il %1</source>
        <translation>Already downloaded on %1</translation>
    </message>
    <message>
        <source>Unica disponibile</source>
        <translation>Only one available</translation>
    </message>
    <message>
        <source>Migliore disponibile — ~%1</source>
        <translation>Best available — ~%1</translation>
    </message>
    <message>
        <source>Migliore disponibile</source>
        <translation>Best available</translation>
    </message>
    <message>
        <source>Solo audio — ~%1</source>
        <translation>Audio only — ~%1</translation>
    </message>
    <message>
        <source>Solo audio</source>
        <translation>Audio only</translation>
    </message>
    <message>
        <source>Originale</source>
        <translation>Original</translation>
    </message>
    <message>
        <source>Predefinito del sito</source>
        <translation>Site&apos;s default</translation>
    </message>
</context>
<context>
    <name>SingleVideoOptionsView</name>
    <message>
        <source>Puoi cambiare queste scelte in qualsiasi momento in Impostazioni › Formato.</source>
        <translation>You can change these choices at any time in Settings › Format.</translation>
    </message>
    <message>
        <source>Mostra nella cartella</source>
        <translation>Show in folder</translation>
    </message>
    <message>
        <source>Nome del file</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>Nome della pagina</source>
        <translation>Page title</translation>
    </message>
    <message>
        <source>L&apos;estensione viene aggiunta in automatico. Puoi rinominare il file anche dopo, dall&apos;elenco dei download.</source>
        <translation>The extension is added automatically. You can also rename the file later, from the download list.</translation>
    </message>
    <message>
        <source>Video</source>
        <translation>Video</translation>
    </message>
    <message>
        <source>Solo audio</source>
        <translation>Audio only</translation>
    </message>
    <message>
        <source>Scarica</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>Qualità</source>
        <translation>Quality</translation>
    </message>
    <message>
        <source>Formato</source>
        <translation>Format</translation>
    </message>
    <message>
        <source>Preferisci H.264 e AAC</source>
        <translation>Prefer H.264 and AAC</translation>
    </message>
    <message>
        <source>Compatibile con la maggior parte dei lettori e dei telefoni. Con «Automatica» sceglie la migliore risoluzione disponibile in H.264, che può essere inferiore alla massima.</source>
        <translation>Compatible with most players and phones. With “Automatic” it picks the best resolution available in H.264, which may be below the highest.</translation>
    </message>
    <message>
        <source>Audio</source>
        <translation>Audio</translation>
    </message>
    <message>
        <source>Includi le traduzioni automatiche</source>
        <translation>Include automatic translations</translation>
    </message>
    <message>
        <source>Incorpora titolo, copertina e capitoli</source>
        <translation>Embed title, cover and chapters</translation>
    </message>
    <message>
        <source>Ricorda questa decisione</source>
        <translation>Remember this decision</translation>
    </message>
    <message>
        <source>automatici</source>
        <translation>automatic</translation>
    </message>
    <message>
        <source>Sottotitoli</source>
        <translation>Subtitles</translation>
    </message>
    <message>
        <source>Nessuno</source>
        <translation>None</translation>
    </message>
    <message>
        <source>Nessun sottotitolo disponibile per questo video.</source>
        <translation>No subtitles available for this video.</translation>
    </message>
    <message>
        <source>Altre lingue (%1)</source>
        <translation>Other languages (%1)</translation>
    </message>
    <message>
        <source>Altre lingue automatiche (%1)</source>
        <translation>Other automatic languages (%1)</translation>
    </message>
    <message>
        <source>Salva come</source>
        <translation>Save as</translation>
    </message>
    <message>
        <source>I sottotitoli «automatici» sono generati dal sito (riconoscimento vocale o traduzione automatica).</source>
        <translation>“Automatic” subtitles are generated by the site (speech recognition or machine translation).</translation>
    </message>
    <message>
        <source>Questa qualità è in %1: su questo computer molti lettori e l&apos;anteprima dei file non la riproducono.</source>
        <translation>This quality is in %1: on this computer many players and the file preview cannot play it.</translation>
    </message>
    <message>
        <source>Cancella il file originale (%1) dopo la conversione</source>
        <translation>Delete the original file (%1) after the conversion</translation>
    </message>
    <message>
        <source>Conversione per i lettori più comuni</source>
        <translation>Conversion for common players</translation>
    </message>
    <message>
        <source>Converti in HEVC per i lettori più comuni dopo il download</source>
        <translation>Convert to HEVC for common players after the download</translation>
    </message>
</context>
<context>
    <name>SiteTile</name>
    <message>
        <source>Togli dai recenti</source>
        <translation>Remove from recents</translation>
    </message>
</context>
<context>
    <name>SoundCheck</name>
    <message>
        <source>Il flusso offre l&apos;audio, ma il file scaricato ne è rimasto privo: il file non è stato salvato. Riprova o scegli un&apos;altra qualità.</source>
        <translation>The stream offers sound, but the downloaded file came out without it: the file was not saved. Try again or choose another quality.</translation>
    </message>
</context>
<context>
    <name>StagedInstall</name>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>Impossibile creare la cartella</source>
        <translation>Cannot create the folder</translation>
    </message>
    <message>
        <source>Impossibile rendere eseguibile</source>
        <translation>Cannot make executable</translation>
    </message>
</context>
<context>
    <name>StartPage</name>
    <message>
        <source>Preferiti</source>
        <translation>Favourites</translation>
    </message>
    <message>
        <source>Visitati di recente</source>
        <translation>Recently visited</translation>
    </message>
    <message>
        <source>Apri una pagina con un video</source>
        <translation>Open a page with a video</translation>
    </message>
    <message>
        <source>Scrivi un indirizzo o una ricerca nella barra in alto. Puoi anche accedere ai siti che lo richiedono: Mivelo userà quell&apos;accesso per scaricare.</source>
        <translation>Type an address or a search in the bar at the top. You can also log in to sites that require it: Mivelo will use that login to download.</translation>
    </message>
    <message>
        <source>Le pagine che visiti compaiono qui; quelle che segni con la stellina restano tra i preferiti.</source>
        <translation>The pages you visit appear here; those you mark with the star stay in your favourites.</translation>
    </message>
    <message>
        <source>Mivelo cattura i video che le pagine riproducono: li trovi in «Video trovati». Gli accessi fatti qui valgono anche per i download.</source>
        <translation>Mivelo catches the videos that pages play: you find them in “Found videos”. Logins made here also apply to downloads.</translation>
    </message>
    <message>
        <source>Cancella</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>Toglie le pagine visitate di recente (i preferiti restano)</source>
        <translation>Removes the recently visited pages (favourites stay)</translation>
    </message>
    <message>
        <source>Aggiungi una pagina con la stellina nella barra degli indirizzi.</source>
        <translation>Add a page with the star in the address bar.</translation>
    </message>
    <message>
        <source>Apri</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Apri in un nuovo pannello</source>
        <translation>Open in a new tab</translation>
    </message>
    <message>
        <source>Apri in una nuova finestra</source>
        <translation>Open in a new window</translation>
    </message>
    <message>
        <source>Copia indirizzo</source>
        <translation>Copy address</translation>
    </message>
    <message>
        <source>Togli dai preferiti</source>
        <translation>Remove from favourites</translation>
    </message>
    <message>
        <source>Aggiungi ai preferiti</source>
        <translation>Add to favourites</translation>
    </message>
    <message>
        <source>Togli dai recenti</source>
        <translation>Remove from recents</translation>
    </message>
</context>
<context>
    <name>StartupSectionModel</name>
    <message>
        <source>Chiudendo le finestre Mivelo resta attivo nell&apos;area di notifica, da cui si chiude. Dal suo menu si apre l&apos;area di rilascio: trascinaci un link per scaricarlo o un video per vederne le specifiche.</source>
        <translation>When you close its windows, Mivelo stays in the notification area, where you can quit it. Its menu opens the drop area: drag a link onto it to download it, or a video to see its specifications.</translation>
    </message>
    <message>
        <source>Chiudendo la finestra principale Mivelo esce; se ci sono download in corso ti chiede cosa fare.</source>
        <translation>Closing the main window quits Mivelo; if downloads are in progress, it asks you what to do.</translation>
    </message>
    <message>
        <source>All&apos;avvio si apre la finestra principale.</source>
        <translation>At startup the main window opens.</translation>
    </message>
    <message>
        <source>All&apos;avvio si apre la finestra principale e l&apos;icona resta nell&apos;area di notifica.</source>
        <translation>At startup the main window opens and the icon stays in the notification area.</translation>
    </message>
    <message>
        <source>All&apos;avvio Mivelo compare solo nell&apos;area di notifica.</source>
        <translation>At startup Mivelo appears only in the notification area.</translation>
    </message>
    <message>
        <source>Questo desktop non mostra l&apos;area di notifica: chiudendo la finestra principale Mivelo esce; se ci sono download in corso ti chiede cosa fare.</source>
        <translation>This desktop shows no notification area: closing the main window quits Mivelo; if downloads are running, it asks you what to do.</translation>
    </message>
</context>
<context>
    <name>StartupSectionPanel</name>
    <message>
        <source>Mantieni Mivelo nell&apos;area di notifica</source>
        <translation>Keep Mivelo in the notification area</translation>
    </message>
    <message>
        <source>Apri Mivelo all&apos;accesso</source>
        <translation>Open Mivelo at login</translation>
    </message>
    <message>
        <source>Apri anche la finestra principale</source>
        <translation>Open the main window too</translation>
    </message>
</context>
<context>
    <name>StatusMenu</name>
    <message>
        <source>Analisi…</source>
        <translation>Analysing…</translation>
    </message>
    <message>
        <source>In coda</source>
        <translation>Queued</translation>
    </message>
    <message>
        <source>Download…</source>
        <translation>Downloading…</translation>
    </message>
    <message>
        <source>mancano %1</source>
        <translation>%1 left</translation>
    </message>
    <message>
        <source>Elaborazione…</source>
        <translation>Processing…</translation>
    </message>
    <message>
        <source>In pausa</source>
        <translation>Paused</translation>
    </message>
    <message>
        <source>Aggiornamento obbligatorio</source>
        <translation>Update required</translation>
    </message>
    <message>
        <source>Aggiorna a Mivelo %1…</source>
        <translation>Update to Mivelo %1…</translation>
    </message>
    <message>
        <source>Esci da Mivelo</source>
        <translation>Quit Mivelo</translation>
    </message>
    <message>
        <source>Nessun download in corso</source>
        <translation>No downloads in progress</translation>
    </message>
    <message>
        <source>Download in corso</source>
        <translation>Downloads in progress</translation>
    </message>
    <message>
        <source>Nuovo download…</source>
        <translation>New download…</translation>
    </message>
    <message>
        <source>Apri Mivelo</source>
        <translation>Open Mivelo</translation>
    </message>
    <message>
        <source>Controlla aggiornamenti…</source>
        <translation>Check for updates…</translation>
    </message>
    <message>
        <source>Informazioni su Mivelo</source>
        <translation>About Mivelo</translation>
    </message>
    <message>
        <source>Impostazioni…</source>
        <translation>Settings…</translation>
    </message>
    <message>
        <source>Trascina un link o un video…</source>
        <translation>Drag a link or a video…</translation>
    </message>
    <message>
        <source>Metti in pausa tutti i download</source>
        <translation>Pause all downloads</translation>
    </message>
    <message>
        <source>Riprendi tutti i download</source>
        <translation>Resume all downloads</translation>
    </message>
    <message>
        <source>Conversione per i lettori più comuni…</source>
        <translation>Converting for common players…</translation>
    </message>
    <message>
        <source>Conversione per i lettori più comuni… %1 %</source>
        <translation>Converting for common players… %1%</translation>
    </message>
    <message numerus="yes">
        <source>e altri %n…</source>
        <translation>
            <numerusform>and %n more…</numerusform>
            <numerusform>and %n more…</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>StreamCopy</name>
    <message>
        <source>Registrati %1</source>
        <translation>%1 recorded</translation>
    </message>
    <message>
        <source>Il flusso non è stato copiato per intero: una sua parte non si è potuta leggere. Riprova più tardi.</source>
        <translation>The stream was not copied completely: a part of it could not be read. Try again later.</translation>
    </message>
    <message>
        <source>La copia del flusso accetta solo indirizzi http e https.</source>
        <translation>Stream copying accepts only http and https addresses.</translation>
    </message>
    <message>
        <source>FFmpeg può usare solo un proxy http://: il flusso non è stato scaricato, per non aggirare il proxy delle Impostazioni. Installa yt-dlp o scegli un proxy http://.</source>
        <translation>FFmpeg can only use an http:// proxy: the stream was not downloaded, so as not to go around the proxy in the Settings. Install yt-dlp or choose an http:// proxy.</translation>
    </message>
    <message>
        <source>Il proxy %1 ha rifiutato il nome utente o la password: il flusso non è stato scaricato. Correggili nelle Impostazioni › Avanzate.</source>
        <translation>The proxy %1 refused the user name or the password: the stream was not downloaded. Correct them in Settings › Advanced.</translation>
    </message>
    <message>
        <source>Impossibile collegarsi al proxy %1: il flusso non è stato scaricato. Controlla che il proxy sia attivo e il suo indirizzo nelle Impostazioni › Avanzate.</source>
        <translation>Could not connect to the proxy %1: the stream was not downloaded. Check that the proxy is running and its address in Settings › Advanced.</translation>
    </message>
    <message>
        <source>la playlist doveva avere un solo video e un solo audio, ma FFmpeg vi ha trovato %1</source>
        <translation>the playlist was to hold one video and one audio at most, but FFmpeg found %1 in it</translation>
    </message>
    <message>
        <source>il manifest annunciava %1, ma FFmpeg ha trovato %2</source>
        <translation>the manifest announced %1, but FFmpeg found %2</translation>
    </message>
    <message>
        <source>ogni video e audio</source>
        <translation>every video and audio</translation>
    </message>
    <message>
        <source>i flussi %1</source>
        <translation>the streams %1</translation>
    </message>
    <message>
        <source>la copia è rifatta perché %1. Questa copia tiene %2, come li sceglie l&apos;elenco di FFmpeg.</source>
        <translation>the copy is made again because %1. This copy keeps %2, as FFmpeg&apos;s listing chooses them.</translation>
    </message>
    <message>
        <source>Il flusso non è stato copiato per intero: ne sono stati registrati %1 su %2. Riprova più tardi, o installa yt-dlp per scaricarlo.</source>
        <translation>The stream was not copied whole: %1 of %2 were recorded. Try again later, or install yt-dlp to download it.</translation>
    </message>
    <message>
        <source>Il flusso non è stato copiato per intero: la sorgente si è interrotta prima della fine. Riprova più tardi, o installa yt-dlp per scaricarlo.</source>
        <translation>The stream was not copied whole: its source stopped before the end. Try again later, or install yt-dlp to download it.</translation>
    </message>
</context>
<context>
    <name>SubfolderStyle</name>
    <message>
        <source>Nessuna</source>
        <translation>None</translation>
    </message>
    <message>
        <source>Una per sito</source>
        <translation>One per site</translation>
    </message>
    <message>
        <source>Una per autore o canale</source>
        <translation>One per author or channel</translation>
    </message>
    <message>
        <source>Una per playlist</source>
        <translation>One per playlist</translation>
    </message>
</context>
<context>
    <name>SubtitleMode</name>
    <message>
        <source>Incorporati nel video</source>
        <translation>Embedded in the video</translation>
    </message>
    <message>
        <source>File .srt separati</source>
        <translation>Separate .srt files</translation>
    </message>
</context>
<context>
    <name>SupportButton</name>
    <message>
        <source>Offrimi un caffè</source>
        <translation>Buy me a coffee</translation>
    </message>
    <message>
        <source>Mivelo è gratuita e anonima</source>
        <translation>Mivelo is free and anonymous</translation>
    </message>
</context>
<context>
    <name>TextHelpers</name>
    <message>
        <source>%1 %</source>
        <translation>%1%</translation>
    </message>
</context>
<context>
    <name>ThrottledProxy</name>
    <message>
        <source>Impossibile applicare il limite di velocità alla copia del flusso.</source>
        <translation>The speed limit could not be applied to the stream copy.</translation>
    </message>
</context>
<context>
    <name>UpdatePane</name>
    <message>
        <source>Controlla automaticamente gli aggiornamenti</source>
        <translation>Check for updates automatically</translation>
    </message>
    <message>
        <source>Scarica e installa in automatico</source>
        <translation>Download and install automatically</translation>
    </message>
    <message>
        <source>Versione installata</source>
        <translation>Installed version</translation>
    </message>
    <message>
        <source>Ultimo controllo</source>
        <translation>Last check</translation>
    </message>
    <message>
        <source>Controlla ora</source>
        <translation>Check now</translation>
    </message>
</context>
<context>
    <name>UpdateSettingsModel</name>
    <message>
        <source>Gli aggiornamenti si scaricano da soli e si installano quando chiudi Mivelo.</source>
        <translation>Updates download by themselves and are installed when you quit Mivelo.</translation>
    </message>
    <message>
        <source>Quando c&apos;è una nuova versione Mivelo la mostra con le note e chiede se installarla.</source>
        <translation>When a new version is out, Mivelo shows it with its release notes and asks whether to install it.</translation>
    </message>
    <message>
        <source>Mai</source>
        <translation>Never</translation>
    </message>
    <message>
        <source>adesso</source>
        <translation>just now</translation>
    </message>
    <message>
        <source>1 minuto fa</source>
        <translation>1 minute ago</translation>
    </message>
    <message>
        <source>1 ora fa</source>
        <translation>1 hour ago</translation>
    </message>
    <message>
        <source>ieri</source>
        <translation>yesterday</translation>
    </message>
    <message>
        <source>1 mese fa</source>
        <translation>1 month ago</translation>
    </message>
    <message>
        <source>1 anno fa</source>
        <translation>1 year ago</translation>
    </message>
    <message>
        <source>Gli aggiornamenti non sono attivi in questa build (manca il feed firmato).</source>
        <translation>Updates are not active in this build (the signed feed is missing).</translation>
    </message>
    <message>
        <source>Aggiornamenti critici</source>
        <translation>Critical updates</translation>
    </message>
    <message>
        <source>Mivelo li verifica sempre, all&apos;avvio e ogni 6 ore, anche con il controllo automatico spento. Se ne esce uno, ogni finestra mostra le note e chiede di aggiornare prima di continuare.</source>
        <translation>Mivelo always checks for them, at startup and every 6 hours, even with automatic checks off. When one comes out, every window shows its notes and asks you to update before going on.</translation>
    </message>
    <message numerus="yes">
        <source>%n minuti fa</source>
        <translation>
            <numerusform>%n minute ago</numerusform>
            <numerusform>%n minutes ago</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n ore fa</source>
        <translation>
            <numerusform>%n hour ago</numerusform>
            <numerusform>%n hours ago</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n giorni fa</source>
        <translation>
            <numerusform>%n day ago</numerusform>
            <numerusform>%n days ago</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n mesi fa</source>
        <translation>
            <numerusform>%n month ago</numerusform>
            <numerusform>%n months ago</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n anni fa</source>
        <translation>
            <numerusform>%n year ago</numerusform>
            <numerusform>%n years ago</numerusform>
        </translation>
    </message>
    <message>
        <source>Questa build non li cerca: senza il feed firmato non controlla nessun aggiornamento, nemmeno quelli critici. Le versioni nuove arrivano da dove hai installato Mivelo.</source>
        <translation>This build does not look for them: without the signed feed it checks for no updates, critical ones included. New versions come from wherever you installed Mivelo.</translation>
    </message>
</context>
<context>
    <name>Updater</name>
    <message>
        <source>Il server degli aggiornamenti ha inviato un file troppo grande.</source>
        <translation>The update server sent a file that is too large.</translation>
    </message>
    <message>
        <source>Impossibile contattare il server degli aggiornamenti: %1</source>
        <translation>Cannot reach the update server: %1</translation>
    </message>
    <message>
        <source>L&apos;indirizzo degli aggiornamenti non è valido.</source>
        <translation>The address for updates is not valid.</translation>
    </message>
    <message>
        <source>L&apos;elenco degli aggiornamenti non ha una firma valida: è stato rifiutato.</source>
        <translation>The list of updates has no valid signature: it was rejected.</translation>
    </message>
    <message>
        <source>L&apos;elenco degli aggiornamenti non è leggibile.</source>
        <translation>The list of updates cannot be read.</translation>
    </message>
    <message>
        <source>Installa Mivelo %1 con il gestore dei pacchetti del sistema.</source>
        <translation>Install Mivelo %1 with the system&apos;s package manager.</translation>
    </message>
    <message>
        <source>L&apos;indirizzo dell&apos;aggiornamento non è valido.</source>
        <translation>The update&apos;s address is not valid.</translation>
    </message>
    <message>
        <source>Il file dell&apos;aggiornamento non corrisponde alla sua firma: non è stato installato.</source>
        <translation>The update file does not match its signature: it was not installed.</translation>
    </message>
    <message>
        <source>Il file dell&apos;aggiornamento non ha la dimensione annunciata: non è stato installato.</source>
        <translation>The update file does not have the announced size: it was not installed.</translation>
    </message>
    <message>
        <source>Impossibile scrivere l&apos;aggiornamento: %1</source>
        <translation>Cannot write the update: %1</translation>
    </message>
    <message>
        <source>Impossibile installare l&apos;aggiornamento: %1</source>
        <translation>Cannot install the update: %1</translation>
    </message>
    <message>
        <source>È disponibile Mivelo %1</source>
        <translation>Mivelo %1 is available</translation>
    </message>
    <message>
        <source>Clicca per vedere le novità e aggiornare.</source>
        <translation>Click to see what&apos;s new and update.</translation>
    </message>
</context>
<context>
    <name>VideoBox</name>
    <message>
        <source>Clic destro per rinominare il video</source>
        <translation>Right-click to rename the video</translation>
    </message>
    <message>
        <source>Rinomina il video…</source>
        <translation>Rename the video…</translation>
    </message>
    <message>
        <source>Sottotitoli %1</source>
        <translation>Subtitles %1</translation>
    </message>
</context>
<context>
    <name>VideoContainer</name>
    <message>
        <source>Originale</source>
        <translation>Original</translation>
    </message>
</context>
<context>
    <name>WebsiteData</name>
    <message>
        <source>Chiudere le finestre del browser?</source>
        <translation>Close the browser windows?</translation>
    </message>
    <message>
        <source>Per eliminare cookie e cache, Mivelo chiude tutte le finestre del browser integrato con le loro pagine.</source>
        <translation>To remove cookies and caches, Mivelo closes every window of the built-in browser with its pages.</translation>
    </message>
    <message>
        <source>Chiudi ed elimina</source>
        <translation>Close and remove</translation>
    </message>
    <message>
        <source>Annulla</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>WelcomeView</name>
    <message>
        <source>Incolla un link con Ctrl+V</source>
        <translation>Paste a link with Ctrl+V</translation>
    </message>
    <message>
        <source>Analizza una pagina con Ctrl+N</source>
        <translation>Analyse a page with Ctrl+N</translation>
    </message>
    <message>
        <source>oppure trascina qui un file per analizzarne le specifiche</source>
        <translation>or drop a file here to analyse its specifications</translation>
    </message>
    <message>
        <source>Scarica Video</source>
        <translation>Download Video</translation>
    </message>
    <message>
        <source>Scarica un video da un link (Ctrl+N)</source>
        <translation>Download a video from a link (Ctrl+N)</translation>
    </message>
    <message>
        <source>Analizza Video</source>
        <translation>Analyse Video</translation>
    </message>
    <message>
        <source>Mostra le specifiche di un file video sul computer</source>
        <translation>Show the specifications of a video file on the computer</translation>
    </message>
</context>
<context>
    <name>WindowSystem</name>
    <message>
        <source>Mivelo non può aprire la finestra: nessuno schermo raggiungibile (DISPLAY, WAYLAND_DISPLAY). Avvialo dalla sessione grafica; senza schermo i comandi (mivelo download …) passano solo a un Mivelo già aperto.</source>
        <translation>Mivelo cannot open its window: no display can be reached (DISPLAY, WAYLAND_DISPLAY). Start it from the desktop session; without a display, the commands (mivelo download …) only go to a Mivelo that is already open.</translation>
    </message>
</context>
<context>
    <name>YTDLPExtractor</name>
    <message>
        <source>ricampionato con IA</source>
        <translation>AI-upscaled</translation>
    </message>
    <message>
        <source>Impossibile leggere i dati perché non sono nel formato corretto.</source>
        <translation>The data cannot be read because it is not in the correct format.</translation>
    </message>
    <message>
        <source>Risposta del motore di download non valida</source>
        <translation>Invalid answer from the download engine</translation>
    </message>
    <message>
        <source>Solo audio</source>
        <translation>Audio only</translation>
    </message>
</context>
</TS>
