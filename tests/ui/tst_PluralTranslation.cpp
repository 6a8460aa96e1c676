// test-options: gui
// Texts that count things: the Italian catalogue of the counted texts and the
// English one give each its singular and its plural form.
#include "app/add_sheet/AddURLSheet.h"
#include "app/shell/InterfaceTranslation.h"
#include "app/settings/UpdateSettingsModel.h"
#include "app/shell/ApplicationLifecycle.h"
#include "app/shell/StatusMenu.h"
#include "platform/LauncherBadge.h"
#include "queue/AV1Converter.h"
#include "queue/ScriptedDialog.h"
#include "support/TestMain.h"
#include "ui/browser/BrowserStatusBar.h"

#include <QApplication>
#include <QTranslator>

#include <functional>

using CountText = std::function<QString()>;
// Lets the function type travel through the QVariant-based columns of the test table. The macro
// has to stand outside any namespace, hence its place above the unnamed one.
Q_DECLARE_METATYPE(CountText)

namespace {

// Late in the evening, so that some hours ago is still the same day.
QDateTime now()
{
    // A fixed local time, so results don't depend on the day of the run. The longest span counted
    // in hours, 5, leads back to 18:30 of the same date; a row with 24 hours or more would cross
    // midnight.
    return QDateTime(QDate(2026, 6, 15), QTime(23, 30), Qt::LocalTime).toUTC();
}

// Returns a function and not a finished text, like the two helpers below: the table is built
// before any translator is installed, and the text must be made anew under each language.
CountText ago(qint64 seconds)
{
    // Both the moment and the reference come from now(), so exactly the given number of seconds
    // lies between them.
    return [seconds] { return UpdateSettingsModel::relativeTime(now().addSecs(-seconds), now()); };
}

CountText badge(int count)
{
    return [count] {
        LauncherBadge badge;
        badge.setCount(count);
        return badge.toolTip();
    };
}

CountText cancelTitle(int count)
{
    return [count] {
        QueueTest::ScriptedDialog dialog;
        // The answer is scripted in advance, so the question is recorded without anyone having to
        // press a button.
        dialog.answers = {{2, {}}};
        AV1Converter::confirmCancel(dialog, count, QStringLiteral("Concerto"));
        // If no question was asked, the empty text makes the comparison fail cleanly; constFirst()
        // on an empty list would not be allowed.
        return dialog.questions.isEmpty() ? QString() : dialog.questions.constFirst().title;
    };
}

} // namespace

// Each row holds a function that makes a counted text, and its expected wording in both languages.
// countedTexts() calls it twice, once under each catalogue, so a row checks both translations of
// the same call.
class TestPluralTranslation : public QObject
{
    Q_OBJECT

private:
    // Members rather than locals, because QCoreApplication keeps only a pointer to an installed
    // translator and each row installs the same two again.
    QTranslator m_italian;
    QTranslator m_english;

private slots:
    void initTestCase()
    {
        // A catalogue that can't be loaded fails here, and QtTest then runs none of the rows.
        QVERIFY(m_italian.load(QString::fromLatin1(InterfaceTranslation::italianCatalogue)));
        QVERIFY(m_english.load(QString::fromLatin1(InterfaceTranslation::englishCatalogue)));
    }

    void countedTexts_data()
    {
        QTest::addColumn<CountText>("text");
        QTest::addColumn<QString>("italian");
        QTest::addColumn<QString>("english");

        // Takes UTF-8 because the texts contain "è", "·" and "…". The types streamed in must match
        // the columns exactly, hence the CountText parameter that turns each lambda into one.
        const auto row = [](const char *name, CountText text, const char *italian, const char *english) {
            QTest::newRow(name) << text << QString::fromUtf8(italian) << QString::fromUtf8(english);
        };
        // Zero takes the plural form in both languages.
        row("status bar, none", [] { return BrowserStatusBar::countText(0); }, "0 video trovati nella pagina",
            "0 videos found on the page");
        row("status bar, one", [] { return BrowserStatusBar::countText(1); }, "1 video trovato nella pagina",
            "1 video found on the page");
        row("status bar, three", [] { return BrowserStatusBar::countText(3); }, "3 video trovati nella pagina",
            "3 videos found on the page");
        // The second number counts fragments, which are named only when there are no videos; with
        // 2 videos and 4 fragments, below, just the videos appear.
        row("status bar, one fragment", [] { return BrowserStatusBar::countText(0, 1); },
            "1 frammento trovato nella pagina", "1 fragment found on the page");
        row("status bar, fragments", [] { return BrowserStatusBar::countText(0, 4); },
            "4 frammenti trovati nella pagina", "4 fragments found on the page");
        row("status bar, videos beside fragments", [] { return BrowserStatusBar::countText(2, 4); },
            "2 video trovati nella pagina", "2 videos found on the page");
        row("list, one of one", [] { return AddURLSheet::listHeaderText(1, 1, false); }, "1 video trovato · 1 selezionato",
            "1 video found · 1 selected");
        // Two counts in one text, each with its own form: four found in the plural beside one
        // selected in the singular.
        row("list, one of four", [] { return AddURLSheet::listHeaderText(4, 1, false); },
            "4 video trovati · 1 selezionato", "4 videos found · 1 selected");
        row("list, two of four", [] { return AddURLSheet::listHeaderText(4, 2, false); },
            "4 video trovati · 2 selezionati", "4 videos found · 2 selected");
        row("list, none of three", [] { return AddURLSheet::listHeaderText(3, 0, false); },
            "3 video trovati · 0 selezionati", "3 videos found · 0 selected");
        row("playlist of one", [] { return AddURLSheet::listHeaderText(1, 0, true); }, "Playlist · 1 elemento",
            "Playlist · 1 item");
        // For a playlist the selected count is left out: 3 of 12 are selected, yet only the 12
        // items are named.
        row("playlist of twelve", [] { return AddURLSheet::listHeaderText(12, 3, true); }, "Playlist · 12 elementi",
            "Playlist · 12 items");
        // Just over the limit, with one second to spare, as is the hour below with five.
        row("a minute", ago(61), "1 minuto fa", "1 minute ago");
        row("minutes", ago(10 * 60), "10 minuti fa", "10 minutes ago");
        row("an hour", ago(3600 + 5), "1 ora fa", "1 hour ago");
        row("hours", ago(5 * 3600), "5 ore fa", "5 hours ago");
        row("days", ago(2 * 86400), "2 giorni fa", "2 days ago");
        row("a month", ago(31 * 86400), "1 mese fa", "1 month ago");
        // Whole months only: 65 days are more than two months and less than three, so the text
        // says 2.
        row("months", ago(65 * 86400), "2 mesi fa", "2 months ago");
        // Three times 366 days is 1098, at least three calendar years however the leap years fall.
        row("years", ago(3 * 366 * 86400), "3 anni fa", "3 years ago");
        row("one download", badge(1), "Mivelo: 1 download attivo", "Mivelo: 1 active download");
        row("downloads", badge(12), "Mivelo: 12 download attivi", "Mivelo: 12 active downloads");
        row("one conversion", cancelTitle(1), "Annullare 1 conversione?", "Cancel 1 conversion?");
        row("conversions", cancelTitle(3), "Annullare 3 conversioni?", "Cancel 3 conversions?");
        row("quit with one download", [] { return ApplicationLifecycle::quitMessage(1); },
            "C'è 1 download in corso.", "There is 1 download in progress.");
        row("quit with downloads", [] { return ApplicationLifecycle::quitMessage(4); },
            "Ci sono 4 download in corso.", "There are 4 downloads in progress.");
        // The Italian singular has no number at all, so the form can't be made by putting the
        // count into the plural.
        row("tray, one more", [] { return StatusMenu::moreText(1); }, "e un altro…", "and 1 more…");
        row("tray, more", [] { return StatusMenu::moreText(7); }, "e altri 7…", "and 7 more…");
    }
    void countedTexts()
    {
        QFETCH(CountText, text);
        QFETCH(QString, italian);
        QFETCH(QString, english);

        // The Italian interface runs with its catalogue of counted texts,
        // the English one with the English catalogue.
        QVERIFY(QCoreApplication::installTranslator(&m_italian));
        const QString inItalian = text();
        // Removed before the comparison: a failing QCOMPARE leaves the function at once, and a
        // translator still installed would colour the rows that follow.
        QCoreApplication::removeTranslator(&m_italian);
        QCOMPARE(inItalian, italian);
        QVERIFY(QCoreApplication::installTranslator(&m_english));
        const QString inEnglish = text();
        QCoreApplication::removeTranslator(&m_english);
        QCOMPARE(inEnglish, english);
    }
};

MIVELO_GUI_TEST_MAIN(TestPluralTranslation)
#include "tst_PluralTranslation.moc"
