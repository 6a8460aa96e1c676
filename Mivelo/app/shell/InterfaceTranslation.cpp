#include "app/shell/InterfaceTranslation.h"

#include "model/Settings.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <optional>

namespace {

std::optional<AppLanguage> &installedChoice()
{
    static std::optional<AppLanguage> choice;
    return choice;
}

QString &installedLanguage()
{
    static QString language = QStringLiteral("it");
    return language;
}

} // namespace

QString InterfaceTranslation::install(QCoreApplication &application, const UserDefaults &defaults)
{
    if (installedChoice())
        return installedLanguage();
    installedChoice() = Settings::currentAppLanguage(defaults);
    const QString language = Settings::interfaceLanguage(defaults);
    installedLanguage() = language;

    if (language == QLatin1String("en")) {
        auto *catalogue = new QTranslator(&application);
        if (catalogue->load(QString::fromLatin1(englishCatalogue)))
            QCoreApplication::installTranslator(catalogue);
        else
            qWarning("The English translation could not be loaded; the interface stays Italian.");
    } else {
        // Qt's own texts (standard buttons, file dialogs) in Italian, where
        // the system has Qt's translations.
        auto *qtTexts = new QTranslator(&application);
        if (qtTexts->load(QLocale(QLocale::Italian), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(qtTexts);
        else
            delete qtTexts;
    }
    return language;
}

AppLanguage InterfaceTranslation::launchChoice()
{
    if (installedChoice())
        return *installedChoice();
    return Settings::currentAppLanguage();
}

QString InterfaceTranslation::runningLanguage()
{
    return installedLanguage();
}

QString InterfaceTranslation::english(const char *context, const char *source)
{
    // Loaded once and kept for the process: it is never installed, so the
    // interface's own language is untouched.
    static QTranslator *const catalogue = [] {
        auto *loaded = new QTranslator;
        if (!loaded->load(QString::fromLatin1(englishCatalogue))) {
            delete loaded;
            return static_cast<QTranslator *>(nullptr);
        }
        return loaded;
    }();
    const QString translated = catalogue ? catalogue->translate(context, source) : QString();
    return translated.isEmpty() ? QString::fromUtf8(source) : translated;
}
