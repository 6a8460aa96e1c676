<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="it" sourcelanguage="it">
<context>
    <name>AV1Converter</name>
    <message numerus="yes">
        <source>Annullare %n conversioni?</source>
        <translation>
            <numerusform>Annullare %n conversione?</numerusform>
            <numerusform>Annullare %n conversioni?</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>AddURLSheet</name>
    <message numerus="yes">
        <source>Playlist · %n elementi</source>
        <translation>
            <numerusform>Playlist · %n elemento</numerusform>
            <numerusform>Playlist · %n elementi</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n video trovati</source>
        <translation>
            <numerusform>%n video trovato</numerusform>
            <numerusform>%n video trovati</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n selezionati</source>
        <translation>
            <numerusform>%n selezionato</numerusform>
            <numerusform>%n selezionati</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n indirizzi in attesa: si aprono uno alla volta quando chiudi questa finestra.</source>
        <translation>
            <numerusform>%n indirizzo in attesa: si apre quando chiudi questa finestra.</numerusform>
            <numerusform>%n indirizzi in attesa: si aprono uno alla volta quando chiudi questa finestra.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ApplicationLifecycle</name>
    <message numerus="yes">
        <source>Ci sono %n download in corso.</source>
        <translation>
            <numerusform>C&apos;è %n download in corso.</numerusform>
            <numerusform>Ci sono %n download in corso.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>BrowserStatusBar</name>
    <message numerus="yes">
        <source>%n frammenti trovati nella pagina</source>
        <translation>
            <numerusform>%n frammento trovato nella pagina</numerusform>
            <numerusform>%n frammenti trovati nella pagina</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n video trovati nella pagina</source>
        <translation>
            <numerusform>%n video trovato nella pagina</numerusform>
            <numerusform>%n video trovati nella pagina</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>IncomingRequests</name>
    <message numerus="yes">
        <source>%n indirizzi non validi sono stati ignorati.</source>
        <translation>
            <numerusform>%n indirizzo non valido è stato ignorato.</numerusform>
            <numerusform>%n indirizzi non validi sono stati ignorati.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>LauncherBadge</name>
    <message numerus="yes">
        <source>Mivelo: %n download attivi</source>
        <translation>
            <numerusform>Mivelo: %n download attivo</numerusform>
            <numerusform>Mivelo: %n download attivi</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message numerus="yes">
        <source>%n download in corso</source>
        <translation>
            <numerusform>%n download in corso</numerusform>
            <numerusform>%n download in corso</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>StatusMenu</name>
    <message numerus="yes">
        <source>e altri %n…</source>
        <translation>
            <numerusform>e un altro…</numerusform>
            <numerusform>e altri %n…</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>UpdateSettingsModel</name>
    <message numerus="yes">
        <source>%n minuti fa</source>
        <translation>
            <numerusform>%n minuto fa</numerusform>
            <numerusform>%n minuti fa</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n ore fa</source>
        <translation>
            <numerusform>%n ora fa</numerusform>
            <numerusform>%n ore fa</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n giorni fa</source>
        <translation>
            <numerusform>%n giorno fa</numerusform>
            <numerusform>%n giorni fa</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n mesi fa</source>
        <translation>
            <numerusform>%n mese fa</numerusform>
            <numerusform>%n mesi fa</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n anni fa</source>
        <translation>
            <numerusform>%n anno fa</numerusform>
            <numerusform>%n anni fa</numerusform>
        </translation>
    </message>
</context>
</TS>
