// The interface in Italian on a desktop whose locale is not Italian: counted
// texts take their singular and plural forms, dates and numbers read in
// Italian, and so do Qt's own texts (standard buttons, the folder dialog,
// the text fields' menu, the shortcuts) from the system's Qt translations. (A process
// installs its interface language once, so the Italian start has a test
// program of its own beside tst_InterfaceTranslation.)
#include "app/add_sheet/AddURLSheet.h"
#include "app/add_sheet/SingleVideoOptions.h"
#include "app/shell/ApplicationLifecycle.h"
#include "app/shell/InterfaceTranslation.h"
#include "model/DownloadItem.h"
#include "model/Settings.h"
#include "platform/UserDefaults.h"
#include "support/TestMain.h"

#include <QDir>
#include <QKeySequence>

class TestItalianInterface : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The desktop speaks English (British dates, "Dec").
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        UserDefaults defaults(QDir::temp().filePath(QStringLiteral("italian-interface.conf")));
        Settings::applyAppLanguage(AppLanguage::it, defaults);
        QCOMPARE(InterfaceTranslation::install(*QCoreApplication::instance(), defaults), QStringLiteral("it"));
    }

    void datesReadInItalian()
    {
        QCOMPARE(QLocale().language(), QLocale::Italian);
        DownloadItem item(QUrl(QStringLiteral("https://video.example.test/page")), std::nullopt, DownloadOptions(),
                          DownloadState::completed);
        item.setCompletedAt(QDateTime(QDate(2026, 12, 16), QTime(12, 0)).toUTC());
        QCOMPARE(SingleVideoOptions::previousText(item), QStringLiteral("Già scaricato il 16 dic 2026"));
    }

    void countedTextsTakeTheirNumber()
    {
        QCOMPARE(AddURLSheet::listHeaderText(1, 1, false), QStringLiteral("1 video trovato · 1 selezionato"));
        QCOMPARE(AddURLSheet::listHeaderText(5, 2, false), QStringLiteral("5 video trovati · 2 selezionati"));
        QCOMPARE(ApplicationLifecycle::quitMessage(1), QStringLiteral("C'è 1 download in corso."));
        QCOMPARE(ApplicationLifecycle::quitMessage(3), QStringLiteral("Ci sono 3 download in corso."));
        // Texts without a number keep their Italian source.
        QCOMPARE(QCoreApplication::translate("AddURLSheet", "Scarica"), QStringLiteral("Scarica"));
    }

    // What the standard buttons, the folder dialog and the text fields'
    // context menu read.
    void qtOwnTextsReadInItalian_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("italian");
        QTest::newRow("Cancel button") << "QPlatformTheme" << "Cancel" << "Annulla";
        QTest::newRow("folder dialog, look in") << "QFileDialog" << "Look in:" << "Cerca in:";
        QTest::newRow("folder dialog, directory") << "QFileDialog" << "Directory:" << "Cartella:";
        QTest::newRow("text field menu, undo") << "QLineEdit" << "&Undo" << "Ann&ulla";
    }

    void qtOwnTextsReadInItalian()
    {
        QFETCH(QString, context);
        QFETCH(QString, source);
        QFETCH(QString, italian);
        QCOMPARE(QCoreApplication::translate(context.toLatin1().constData(), source.toLatin1().constData()), italian);
    }

    // The shortcuts the menus show, written with the Italian key names.
    void shortcutsReadInItalian_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("shown");
        QTest::newRow("shift") << "Ctrl+Shift+B" << "Ctrl+Maiusc+B";
        QTest::newRow("delete") << "Ctrl+Del" << "Ctrl+Canc";
        QTest::newRow("return") << "Ctrl+Return" << "Ctrl+Invio";
    }

    void shortcutsReadInItalian()
    {
        QFETCH(QString, keys);
        QFETCH(QString, shown);
        QCOMPARE(QKeySequence(keys).toString(QKeySequence::NativeText), shown);
        // What the program stores and reads stays the same.
        QCOMPARE(QKeySequence(keys).toString(QKeySequence::PortableText), keys);
    }
};

MIVELO_TEST_MAIN(TestItalianInterface)
#include "tst_ItalianInterface.moc"
