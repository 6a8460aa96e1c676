/*
 * Turns four plain inputs into everything the extension section displays, with no state kept
 * between calls. Two facts about the running copy, whether it is bundled and whether it sits in a
 * temporary folder, take precedence over the connection state, both for the status and for the
 * note. The button and the browser lines depend on bundling alone, so they remain visible from a
 * temporary folder. Callers build a fresh section whenever an input changes.
 */
#include "app/settings/BrowserExtensionSection.h"

BrowserExtensionSection BrowserExtensionSection::make(bool isBundled, bool isInTemporaryLocation,
                                                      BrowserExtension::State state,
                                                      const QList<BrowserExtension::BrowserStatus> &browsers)
{
    using State = BrowserExtension::State;
    BrowserExtensionSection section;
    section.title = tr("Estensione del browser");

    // The order decides which obstacle is named: a build that is not bundled and also sits in a
    // temporary folder reports only the first. An installed state is likewise hidden by either of
    // them, so "Collegata" needs a bundled copy in a lasting place.
    if (!isBundled) {
        section.statusText = tr("Non inclusa in questa build");
        section.statusTone = Tone::secondary;
    } else if (isInTemporaryLocation) {
        section.statusText = tr("Mivelo è in una cartella temporanea");
        section.statusTone = Tone::warning;
        section.statusSymbol = QStringLiteral("exclamationmark.triangle.fill");
    } else if (state == State::installed) {
        section.statusText = tr("Collegata");
        section.statusTone = Tone::success;
        section.statusSymbol = QStringLiteral("checkmark.circle.fill");
    } else if (state == State::notInstalled) {
        section.statusText = tr("Da installare");
        section.statusTone = Tone::warning;
        section.statusSymbol = QStringLiteral("exclamationmark.triangle");
    } else {
        section.statusText = tr("Nessun browser trovato");
        section.statusTone = Tone::secondary;
    }

    section.showsButton = isBundled;
    // The title is set even when the button is hidden, and it follows the state alone: anything
    // but installed, including unknown, reads as an installation.
    section.buttonTitle = state == State::installed ? tr("Apri le estensioni del browser…")
                                                    : tr("Installa nel browser…");

    if (isBundled) {
        for (const BrowserExtension::BrowserStatus &entry : browsers) {
            QString status;
            // Without a default label, compilers that check enum switches can warn when a status
            // is added. A value not listed here would leave the text after the colon empty.
            switch (entry.status) {
            case NativeHostManifests::Status::current:
                status = tr("collegata");
                break;
            case NativeHostManifests::Status::outdated:
                status = tr("collegamento da riparare");
                break;
            case NativeHostManifests::Status::missing:
                status = tr("da installare");
                break;
            }
            section.browserLines.append(tr("%1: %2").arg(entry.browser.name, status));
        }
    }

    section.description = tr(
        "Aggiunge a Firefox, Chrome, Chromium, Brave, Edge e Vivaldi il pulsante «Scarica con Mivelo» e le voci "
        "nel menu del clic destro su pagine, link e video: il video si apre qui con la scelta di qualità e "
        "sottotitoli. Il pulsante collega Mivelo ai browser e apre la pagina delle estensioni, dove caricare "
        "l'estensione dalla cartella di Mivelo. Legge solo l'indirizzo che le mandi, mai il contenuto delle pagine.");

    // Same precedence as the status above, so status and note describe the same obstacle. A
    // bundled copy in a lasting folder with state notInstalled matches no branch and leaves the
    // note empty, which hides it.
    if (!isBundled)
        section.note = tr("Questa build non contiene il programma che collega Mivelo al browser (mivelo-nm-host): "
                          "serve una build completa, come quella installata.");
    else if (isInTemporaryLocation)
        section.note = tr("Il browser trova Mivelo solo dove resta: spostalo in una cartella stabile e aprilo da lì "
                          "prima di installare l'estensione.");
    else if (state == State::unknown)
        section.note = tr("Non è stato trovato nessun browser compatibile: se ne installi uno, riapri questa "
                          "finestra.");
    else if (state == State::installed)
        section.note = tr("Mivelo non può sapere se l'estensione è attiva nel browser: se il pulsante non compare, "
                          "controlla nella pagina delle estensioni del browser.");
    return section;
}
