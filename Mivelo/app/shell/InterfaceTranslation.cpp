#include "app/shell/InterfaceTranslation.h"

#include "model/Settings.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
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

// The application object that holds the catalogues (they go with it).
QPointer<QCoreApplication> &catalogueHolder()
{
    static QPointer<QCoreApplication> holder;
    return holder;
}

// The name of the shift key in the shortcuts the menus show: Qt's Italian
// keeps "Shift", where the Italian keyboard and desktops read "Maiusc" (as
// the interface's own texts write it).
class ItalianKeyNames final : public QTranslator
{
public:
    using QTranslator::QTranslator;

    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        if (qstrcmp(context, "QShortcut") == 0 && qstrcmp(source, "Shift") == 0)
            return QStringLiteral("Maiusc");
        return QString();
    }
};

} // namespace

QString InterfaceTranslation::install(QCoreApplication &application, const UserDefaults &defaults)
{
    if (catalogueHolder() == &application)
        return installedLanguage();
    // The choice is read once per process: a later application object (the
    // window's, after the command line's) gets the same language.
    if (!installedChoice()) {
        installedChoice() = Settings::currentAppLanguage(defaults);
        installedLanguage() = Settings::interfaceLanguage(defaults);
        // Dates ("16 dic 2026") and numbers read in the interface's language,
        // whatever the system's locale.
        QLocale::setDefault(locale(installedLanguage(), QLocale::system()));
    }
    catalogueHolder() = &application;
    const QString &language = installedLanguage();

    if (language == QLatin1String("en")) {
        auto *catalogue = new QTranslator(&application);
        if (catalogue->load(QString::fromLatin1(englishCatalogue)))
            QCoreApplication::installTranslator(catalogue);
        else
            qWarning("The English translation could not be loaded; the interface stays Italian.");
    } else {
        // The Italian source texts count in the plural; this catalogue gives
        // the counted texts their singular ("1 video trovato").
        auto *forms = new QTranslator(&application);
        if (forms->load(QString::fromLatin1(italianCatalogue)))
            QCoreApplication::installTranslator(forms);
        else
            qWarning("The Italian plural forms could not be loaded.");
        // Qt's own texts (standard buttons, file dialogs) in Italian, where
        // the system has Qt's translations.
        auto *qtTexts = new QTranslator(&application);
        if (qtTexts->load(QLocale(QLocale::Italian), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(qtTexts);
        else
            delete qtTexts;
        QCoreApplication::installTranslator(new ItalianKeyNames(&application));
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

QLocale InterfaceTranslation::locale(const QString &language, const QLocale &system)
{
    const QLocale::Language wanted = language == QLatin1String("en") ? QLocale::English : QLocale::Italian;
    return system.language() == wanted ? system : QLocale(wanted);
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
