#pragma once

#include "model/SettingEnumerations.h"

#include <QLocale>
#include <QString>

class QCoreApplication;
class UserDefaults;

// The language of the interface. The texts in the code are Italian and serve
// as the keys of the translations; the English catalogue is built from
// "translations/mivelo_en.ts" into the program. The language is the one
// chosen in the settings ("AppleLanguages"), read once when the process
// starts, before any window exists: English loads the English catalogue,
// anything else keeps the Italian texts, with the Italian catalogue
// ("translations/mivelo_it.ts") that holds only the singular and plural
// forms of the texts that count things ("%n"). Dates and numbers follow the
// interface's language too (the application's default locale). A change in
// the settings takes effect at the next start.
class InterfaceTranslation
{
public:
    InterfaceTranslation() = delete;

    // The English catalogue inside the program.
    static constexpr auto englishCatalogue = ":/i18n/mivelo_en.qm";
    // The Italian forms of the counted texts, inside the program.
    static constexpr auto italianCatalogue = ":/i18n/mivelo_it.qm";

    // Installs the catalogue of the language chosen in `defaults` on the
    // application object. The choice is read at the first call; a later call
    // installs the same catalogue on another application object (the
    // catalogues go with the object that held them) and only returns the
    // language for the same one. Returns the language of the interface, "it"
    // or "en".
    static QString install(QCoreApplication &application, const UserDefaults &defaults);

    // The choice read when the interface language was installed (the
    // current choice in the store when it was not). The language pane
    // compares with it to tell whether a reopening is needed.
    static AppLanguage launchChoice();
    // The language the interface runs in: "en" or "it".
    static QString runningLanguage();
    // The locale of dates and numbers for an interface in `language` ("en"
    // or "it"): the system's when it speaks that language (its region's
    // habits), else the language's own.
    static QLocale locale(const QString &language, const QLocale &system);

    // The English of the interface text `source` of `context`, whatever
    // language the interface runs in: for files that carry both languages
    // (a desktop entry). The text itself when the catalogue has none.
    static QString english(const char *context, const char *source);
};
