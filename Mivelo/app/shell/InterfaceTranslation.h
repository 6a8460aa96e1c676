#pragma once

#include "model/SettingEnumerations.h"

#include <QString>

class QCoreApplication;
class UserDefaults;

// The language of the interface. The texts in the code are Italian and serve
// as the keys of the translations; the English catalogue is built from
// "translations/mivelo_en.ts" into the program. The language is the one
// chosen in the settings ("AppleLanguages"), read once when the process
// starts, before any window exists: English loads the English catalogue,
// anything else keeps the Italian texts. A change in the settings takes
// effect at the next start.
class InterfaceTranslation
{
public:
    InterfaceTranslation() = delete;

    // The English catalogue inside the program.
    static constexpr auto englishCatalogue = ":/i18n/mivelo_en.qm";

    // Installs the catalogue of the language chosen in `defaults` on the
    // application (once; later calls only return the language). Returns the
    // language of the interface, "it" or "en".
    static QString install(QCoreApplication &application, const UserDefaults &defaults);

    // The choice read when the interface language was installed (the
    // current choice in the store when it was not). The language pane
    // compares with it to tell whether a reopening is needed.
    static AppLanguage launchChoice();
    // The language the interface runs in: "en" or "it".
    static QString runningLanguage();

    // The English of the interface text `source` of `context`, whatever
    // language the interface runs in: for files that carry both languages
    // (a desktop entry). The text itself when the catalogue has none.
    static QString english(const char *context, const char *source);
};
