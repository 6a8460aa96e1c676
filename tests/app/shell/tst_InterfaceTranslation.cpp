#include "app/shell/InterfaceTranslation.h"
#include "app/main_window/DownloadRowText.h"
#include "base/ProcessRunner.h"
#include "base/TextHelpers.h"
#include "model/DownloadItem.h"
#include "model/Settings.h"
#include "platform/UserDefaults.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTranslator>
#include <QXmlStreamReader>

namespace {

// The placeholders of a text: %1 … %99 and %n, each once.
QSet<QString> placeholders(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("%(\\d{1,2}|n)"));
    QSet<QString> found;
    for (const QRegularExpressionMatch &match : pattern.globalMatch(text))
        found.insert(match.captured(0));
    return found;
}

// The texts with %n of a translation file, each with its forms ("context:
// source" → forms; no forms when unfinished).
QHash<QString, QStringList> countedTexts(const QString &name)
{
    QFile file(QString::fromLatin1(qgetenv("MIVELO_SOURCE_DIR")) + QStringLiteral("/translations/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QXmlStreamReader xml(&file);
    QHash<QString, QStringList> texts;
    QString context;
    QString source;
    QStringList forms;
    bool numerus = false;
    bool unfinished = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.name() == QLatin1String("message") && numerus)
            texts.insert(context + u':' + source, unfinished ? QStringList() : forms);
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            numerus = xml.attributes().value(QStringLiteral("numerus")) == QLatin1String("yes");
            unfinished = false;
            forms.clear();
        } else if (xml.name() == QLatin1String("source")) {
            source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            unfinished = xml.attributes().value(QStringLiteral("type")) == QLatin1String("unfinished");
        } else if (xml.name() == QLatin1String("numerusform")) {
            forms << xml.readElementText();
        }
    }
    return texts;
}

} // namespace

// The translations kept in the repository and the English catalogue built
// into the program.
class TestInterfaceTranslation : public QObject
{
    Q_OBJECT

private slots:
    // Every text has its translation, which keeps the placeholders of its
    // source, and no text appears twice in a context.
    void translationFileIsSound()
    {
        QFile file(QString::fromLatin1(qgetenv("MIVELO_SOURCE_DIR")) + QStringLiteral("/translations/mivelo_en.ts"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        QVERIFY(xml.readNextStartElement());
        QCOMPARE(xml.name(), QStringLiteral("TS"));
        QCOMPARE(xml.attributes().value(QStringLiteral("language")), QStringLiteral("en"));
        QCOMPARE(xml.attributes().value(QStringLiteral("sourcelanguage")), QStringLiteral("it"));

        static const QRegularExpression italianPercent(QStringLiteral("(\\d|%\\d{1,2}) %"));
        // Italian writes "80 %": a number, or its placeholder, and the sign
        // with a space between them, in every text.
        static const QRegularExpression percentWithoutSpace(QStringLiteral("(\\d|%\\d{1,2}|%n)%(?!\\d)"));
        int finished = 0;
        QStringList untranslated;
        QString context;
        QSet<QString> seen;
        QString source;
        bool unfinished = false;
        QStringList forms;
        bool inTranslation = false;
        QString plain;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement()) {
                if (xml.name() == QLatin1String("context")) {
                    seen.clear();
                } else if (xml.name() == QLatin1String("name")) {
                    context = xml.readElementText();
                } else if (xml.name() == QLatin1String("source")) {
                    source = xml.readElementText();
                } else if (xml.name() == QLatin1String("translation")) {
                    unfinished = xml.attributes().value(QStringLiteral("type")) == QLatin1String("unfinished");
                    forms.clear();
                    inTranslation = true;
                } else if (xml.name() == QLatin1String("numerusform")) {
                    forms << xml.readElementText();
                } else if (xml.name() != QLatin1String("message")) {
                    xml.skipCurrentElement();
                }
            } else if (xml.isCharacters() && inTranslation) {
                plain += xml.text();
            } else if (xml.isEndElement() && xml.name() == QLatin1String("translation")) {
                inTranslation = false;
                if (forms.isEmpty())
                    forms << plain;
                plain.clear();
            } else if (xml.isEndElement() && xml.name() == QLatin1String("message")) {
                const QString where = context + QStringLiteral(": ") + source;
                QVERIFY2(!source.isEmpty(), qPrintable(where));
                QVERIFY2(!percentWithoutSpace.match(source).hasMatch(), qPrintable(where));
                QVERIFY2(!seen.contains(source), qPrintable(QStringLiteral("twice: ") + where));
                seen.insert(source);
                if (unfinished) {
                    untranslated << where;
                } else {
                    ++finished;
                    QVERIFY2(!forms.isEmpty(), qPrintable(where));
                    for (const QString &form : std::as_const(forms)) {
                        QVERIFY2(!form.isEmpty(), qPrintable(where));
                        // English writes "80%": the space before the sign is Italian.
                        QVERIFY2(!italianPercent.match(form).hasMatch(), qPrintable(where + QStringLiteral(" → ") + form));
                        QVERIFY2(placeholders(form) == placeholders(source),
                                 qPrintable(where + QStringLiteral(" → ") + form));
                    }
                }
                source.clear();
                forms.clear();
            }
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QVERIFY(finished > 0);
        // Every window reads in English: no text is left without its translation.
        QVERIFY2(untranslated.isEmpty(), qPrintable(QStringLiteral("without English:\n") + untranslated.join(u'\n')));
    }

    // Every text that counts has its Italian singular and plural, so the
    // Italian interface never reads "1 video trovati".
    void everyCountedTextHasItsItalianForms()
    {
        const QHash<QString, QStringList> english = countedTexts(QStringLiteral("mivelo_en.ts"));
        const QHash<QString, QStringList> italian = countedTexts(QStringLiteral("mivelo_it.ts"));
        QVERIFY(english.size() > 5);
        QCOMPARE(QSet<QString>(italian.keyBegin(), italian.keyEnd()), QSet<QString>(english.keyBegin(), english.keyEnd()));
        for (auto text = italian.cbegin(); text != italian.cend(); ++text) {
            QVERIFY2(text.value().size() == 2, qPrintable(text.key()));
            for (const QString &form : text.value())
                QVERIFY2(!form.isEmpty(), qPrintable(text.key()));
        }
    }

    // The locale of dates and numbers follows the interface's language; the
    // system's region stays where it speaks that language.
    void localeFollowsTheInterface_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("system");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Italian on an English desktop") << "it" << "en_US" << "it_IT";
        QTest::newRow("Italian on a Swiss Italian desktop") << "it" << "it_CH" << "it_CH";
        QTest::newRow("Italian on the C locale") << "it" << "C" << "it_IT";
        QTest::newRow("English on a British desktop") << "en" << "en_GB" << "en_GB";
        QTest::newRow("English on an Italian desktop") << "en" << "it_IT" << "en_US";
    }

    void localeFollowsTheInterface()
    {
        QFETCH(QString, language);
        QFETCH(QString, system);
        QFETCH(QString, expected);
        QCOMPARE(InterfaceTranslation::locale(language, QLocale(system)).name(), expected);
    }

    // The English catalogue is in the program, and the choice in the
    // settings installs it before any window exists.
    void englishIsInstalledFromTheSettings()
    {
        QTranslator catalogue;
        QVERIFY(catalogue.load(QString::fromLatin1(InterfaceTranslation::englishCatalogue)));
        QVERIFY(!catalogue.isEmpty());

        UserDefaults defaults(QDir::temp().filePath(QStringLiteral("translation-test.conf")));
        Settings::applyAppLanguage(AppLanguage::en, defaults);
        QCOMPARE(QCoreApplication::translate("SettingsWindow", "Impostazioni"), QStringLiteral("Impostazioni"));
        // A percentage written by the code reads as the interface writes it.
        DownloadItem paused(QUrl(QStringLiteral("https://example.com/v")), std::nullopt, DownloadOptions(), DownloadState::paused);
        paused.setFraction(0.5);
        QCOMPARE(DownloadRowText::statusLine(paused), QStringLiteral("In pausa · 50 %"));
        QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
        QCOMPARE(InterfaceTranslation::install(*QCoreApplication::instance(), defaults), QStringLiteral("en"));
        QCOMPARE(InterfaceTranslation::runningLanguage(), QStringLiteral("en"));
        // Dates read in English, whatever the desktop's locale.
        QCOMPARE(QLocale().language(), QLocale::English);
        QCOMPARE(QLocale().toString(QDate(2026, 12, 16), QStringLiteral("d MMM yyyy")), QStringLiteral("16 Dec 2026"));
        QCOMPARE(InterfaceTranslation::launchChoice(), AppLanguage::en);
        QCOMPARE(QCoreApplication::translate("SettingsWindow", "Impostazioni"), QStringLiteral("Settings"));
        QCOMPARE(QCoreApplication::translate("QualityPreset", "Solo audio"), QStringLiteral("Audio only"));
        QCOMPARE(QCoreApplication::translate("MainWindow", "%n download in corso", nullptr, 2),
                 QStringLiteral("2 downloads in progress"));
        // Progress in English, also where the number is written by the code.
        QCOMPARE(formatPercent(0.807), QStringLiteral("80%"));
        QCOMPARE(DownloadRowText::statusLine(paused), QStringLiteral("Paused · 50%"));
        QCOMPARE(QCoreApplication::translate("DownloadRowText", "Conversione per i lettori più comuni… %1 %").arg(42),
                 QStringLiteral("Converting for common players… 42%"));
        // A text whose context the code keeps in a variable.
        ProcessRunner::Output failed;
        failed.status = 3;
        QCOMPARE(failed.errorMessage(), QStringLiteral("Unknown error (code 3)"));
        // A later choice changes nothing until the next start.
        Settings::applyAppLanguage(AppLanguage::it, defaults);
        QCOMPARE(InterfaceTranslation::install(*QCoreApplication::instance(), defaults), QStringLiteral("en"));
        QCOMPARE(InterfaceTranslation::launchChoice(), AppLanguage::en);
    }
};

MIVELO_TEST_MAIN(TestInterfaceTranslation)
#include "tst_InterfaceTranslation.moc"
