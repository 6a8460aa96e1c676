/*
 * Checks how the list of open windows is saved to the settings store and read back. Some tests
 * save window records and load them again, to see which survive and in what form. Others write raw
 * JSON under the key, going round save, so that load alone has to cope with damaged input. The
 * pattern that emerges is graded: unusable text gives no windows, a bad record is skipped, and bad
 * panels, titles or frames are dropped while their window stays.
 */
#include "app/shell/WindowRestoration.h"
#include "platform/UserDefaults.h"
#include "support/TestMain.h"

#include <QTemporaryDir>

// Declared before the tables use them (a later declaration is an error for clang).
Q_DECLARE_METATYPE(WindowRestoration::Window)

using Window = WindowRestoration::Window;

class TestWindowRestoration : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests of the run, so the settings file in it has to be removed between them.
    QTemporaryDir m_folder;
    std::unique_ptr<UserDefaults> m_defaults;

private slots:
    // Qt Test calls this before each test function and before each row of a table, so what one row
    // stores cannot reach the next.
    void init()
    {
        QVERIFY(m_folder.isValid());
        // Has to come before the new store is built, which then starts without a file. On the
        // first run there is nothing to remove and the result is ignored.
        QFile::remove(m_folder.filePath(QStringLiteral("settings.conf")));
        m_defaults = std::make_unique<UserDefaults>(m_folder.filePath(QStringLiteral("settings.conf")));
    }

    void roundTrip()
    {
        // The records cover the forms that must survive unchanged: no frame, an empty value, an
        // escaped space in a file address, an empty panel, and titles with characters special to
        // markup. Where panels are given, index 1 names the panel equal to the value.
        const QList<Window> windows{
            {QStringLiteral("main"), QString(), QRect(10, 20, 1000, 640)},
            {QStringLiteral("mediainfo"), QStringLiteral("file:///data/a%20b.mp4"), QRect(5, 6, 620, 640)},
            {QStringLiteral("browser"), QStringLiteral("https://example.test/p?x=1&y=2"), QRect()},
            {QStringLiteral("browser"), QString(), QRect(1, 2, 3, 4)},
            {QStringLiteral("settings"), QStringLiteral("engine"), QRect()},
            {QStringLiteral("browser"), QStringLiteral("https://b.test/"), QRect(7, 8, 900, 700),
             {QStringLiteral("https://a.test/"), QStringLiteral("https://b.test/"), QString()}, 1},
            {QStringLiteral("browser"), QStringLiteral("https://d.test/"), QRect(),
             {QStringLiteral("https://c.test/"), QStringLiteral("https://d.test/"), QString()}, 1,
             {QStringLiteral("Tom & Jerry <b>"), QStringLiteral("Pagina D"), QString()}},
        };
        WindowRestoration::save(*m_defaults, windows);
        // Read back through a store of its own, as the next start does.
        UserDefaults again(m_defaults->filePath());
        QCOMPARE(WindowRestoration::load(again), windows);
    }

    // Each row breaks one rule of isRestorable. A new window kind or a change to the accepted
    // values needs a row here or in roundTrip.
    void neverRestored_data()
    {
        QTest::addColumn<Window>("window");
        QTest::newRow("page source") << Window{QStringLiteral("pagesource"), QStringLiteral("ID"), {}};
        QTest::newRow("quick add") << Window{QStringLiteral("quickadd"), QString(), {}};
        // The same kind of window with a file address is accepted in roundTrip; here the scheme
        // alone makes the difference.
        QTest::newRow("remote media file") << Window{QStringLiteral("mediainfo"), QStringLiteral("https://a.test/v.mp4"), {}};
        QTest::newRow("browser on a script") << Window{QStringLiteral("browser"), QStringLiteral("javascript:alert(1)"), {}};
        QTest::newRow("unknown pane") << Window{QStringLiteral("settings"), QStringLiteral("secret"), {}};
        // The main window is restored only without a value.
        QTest::newRow("main with a value") << Window{QStringLiteral("main"), QStringLiteral("x"), {}};
        // The value and the current panel are fine; one bad panel in the background is enough to
        // refuse the window.
        QTest::newRow("a panel on a script")
            << Window{QStringLiteral("browser"), QStringLiteral("https://a.test/"), {},
                      {QStringLiteral("https://a.test/"), QStringLiteral("javascript:alert(1)")}, 0};
        // One panel allows index 0 only, so 1 lies just past the end.
        QTest::newRow("current panel out of range")
            << Window{QStringLiteral("browser"), QStringLiteral("https://a.test/"), {}, {QStringLiteral("https://a.test/")}, 1};
        // Index 1 points to b.test while the value says a.test. The two must agree, since they
        // describe the same current page.
        QTest::newRow("value is not the current panel")
            << Window{QStringLiteral("browser"), QStringLiteral("https://a.test/"), {},
                      {QStringLiteral("https://a.test/"), QStringLiteral("https://b.test/")}, 1};
        // The pane itself is accepted in roundTrip; it is the panels that a settings window may
        // not have.
        QTest::newRow("panels of a settings window")
            << Window{QStringLiteral("settings"), QStringLiteral("engine"), {}, {QStringLiteral("engine")}, 0};
        QTest::newRow("huge value")
            << Window{QStringLiteral("browser"), QStringLiteral("https://a.test/") + QString(20000, u'a'), {}};
    }

    void neverRestored()
    {
        QFETCH(Window, window);
        QVERIFY(!WindowRestoration::isRestorable(window));
        // Saving is still attempted, so a refused window must be lost somewhere between save and
        // load, whatever the caller checked beforehand.
        WindowRestoration::save(*m_defaults, {window});
        QVERIFY(WindowRestoration::load(*m_defaults).isEmpty());
    }

    void damagedListsReadAsEmptyOrSkipRecords_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("count");
        QTest::newRow("not JSON") << QStringLiteral("{{{") << 0;
        // Valid JSON, but the top level must be an array, even for a single window.
        QTest::newRow("an object") << QStringLiteral("{\"id\":\"main\"}") << 0;
        // Of the four entries, the number, the numeric id and the array as a value are skipped.
        // The main window stays although its frame has two numbers instead of four: it just loses
        // the frame.
        QTest::newRow("bad records skipped")
            << QStringLiteral("[1,{\"id\":5},{\"id\":\"main\",\"frame\":[1,2]},{\"id\":\"settings\",\"value\":[1]}]") << 1;
        // QRect holds int values and 1e12 is far beyond their range, so the frame is discarded
        // before it could be converted, and the window is kept.
        QTest::newRow("absurd frame dropped") << QStringLiteral("[{\"id\":\"main\",\"frame\":[0,0,1e12,5]}]") << 1;
    }

    void damagedListsReadAsEmptyOrSkipRecords()
    {
        QFETCH(QString, stored);
        QFETCH(int, count);
        m_defaults->setString(QString::fromLatin1(WindowRestoration::key), stored);
        const QList<Window> windows = WindowRestoration::load(*m_defaults);
        QCOMPARE(windows.size(), count);
        // Any record that is left must have come through without a frame, as no row holds a usable
        // one.
        for (const Window &window : windows)
            QVERIFY(!window.frame.isValid());
    }

    // A damaged list of panels leaves the window with its current page.
    void damagedPanelsFallBackToTheCurrentPage_data()
    {
        QTest::addColumn<QString>("panels");
        // One entry of the wrong type discards the whole list; keeping the rest would shift the
        // positions that the index refers to.
        QTest::newRow("a number among the pages") << QStringLiteral("\"panels\":[\"https://a.test/\",5],\"current\":0");
        // A missing index is not read as 0, although panel 0 does match the value.
        QTest::newRow("no current index") << QStringLiteral("\"panels\":[\"https://a.test/\",\"https://b.test/\"]");
        // 0.5 must not be cut down to 0, which would be a valid index here.
        QTest::newRow("a fractional index") << QStringLiteral("\"panels\":[\"https://a.test/\",\"\"],\"current\":0.5");
        QTest::newRow("a negative index") << QStringLiteral("\"panels\":[\"https://a.test/\"],\"current\":-1");
        QTest::newRow("a page on a file") << QStringLiteral("\"panels\":[\"https://a.test/\",\"file:///etc/passwd\"],\"current\":0");
        // Forty empty panels and one page make 41, more than load accepts.
        QTest::newRow("too many panels")
            << QStringLiteral("\"panels\":[%1\"https://a.test/\"],\"current\":0").arg(QStringLiteral("\"\",").repeated(40));
    }

    void damagedPanelsFallBackToTheCurrentPage()
    {
        QFETCH(QString, panels);
        // The row is spliced into a record whose id and value are valid, so only the panels can be
        // at fault.
        m_defaults->setString(QString::fromLatin1(WindowRestoration::key),
                              QStringLiteral("[{\"id\":\"browser\",\"value\":\"https://a.test/\",%1}]").arg(panels));
        const QList<Window> windows = WindowRestoration::load(*m_defaults);
        // The outer parentheses keep the commas inside the braces from being read as further macro
        // arguments.
        QCOMPARE(windows, (QList<Window>{{QStringLiteral("browser"), QStringLiteral("https://a.test/"), QRect()}}));
    }

    // Titles that do not fit the panels are left out; the panels stay.
    void damagedTitlesLeaveThePanels_data()
    {
        QTest::addColumn<QString>("titles");
        // There are two panels, so exactly two titles are needed; one or three could not be
        // matched to them by position.
        QTest::newRow("fewer titles than panels") << QStringLiteral("[\"A\"]");
        QTest::newRow("more titles than panels") << QStringLiteral("[\"A\",\"B\",\"C\"]");
        QTest::newRow("a number among the titles") << QStringLiteral("[\"A\",5]");
        // Load refuses the whole list of titles for one of 600 characters. It does not shorten it,
        // as happens to titles that go through save.
        QTest::newRow("a title far too long") << QStringLiteral("[\"A\",\"%1\"]").arg(QString(600, u'x'));
        QTest::newRow("not a list") << QStringLiteral("\"A\"");
    }

    void damagedTitlesLeaveThePanels()
    {
        QFETCH(QString, titles);
        m_defaults->setString(QString::fromLatin1(WindowRestoration::key),
                              QStringLiteral("[{\"id\":\"browser\",\"value\":\"https://a.test/\","
                                             "\"panels\":[\"https://a.test/\",\"https://b.test/\"],\"current\":0,"
                                             "\"titles\":%1}]")
                                  .arg(titles));
        const QList<Window> windows = WindowRestoration::load(*m_defaults);
        QCOMPARE(windows.size(), 1);
        // Losing the titles must not cost the panels, unlike a bad panel, which costs the whole
        // list.
        QCOMPARE(windows.first().panels, QStringList({QStringLiteral("https://a.test/"), QStringLiteral("https://b.test/")}));
        QCOMPARE(windows.first().titles, QStringList());
    }

    // A long page title is kept shortened.
    void longTitlesAreShortened()
    {
        const Window window{QStringLiteral("browser"), QStringLiteral("https://a.test/"), QRect(),
                            {QStringLiteral("https://a.test/"), QStringLiteral("https://b.test/")}, 0,
                            {QString(5000, u't'), QStringLiteral("B")}};
        // The cut has to happen on this side: a long title that reached the store would make load
        // drop all the titles, as the table above shows.
        WindowRestoration::save(*m_defaults, {window});
        const QList<Window> windows = WindowRestoration::load(*m_defaults);
        QCOMPARE(windows.size(), 1);
        // Only the long title is cut, from 5000 characters to the maximum; "B" stays in second
        // place.
        QCOMPARE(windows.first().titles,
                 QStringList({QString(WindowRestoration::maximumTitleLength, u't'), QStringLiteral("B")}));
    }

    void theListIsBounded()
    {
        QList<Window> many;
        // The addresses differ, so the limit is what reduces the list, not the removal of
        // duplicates. Which of the 100 remain is not checked.
        for (int i = 0; i < 100; ++i)
            many.append({QStringLiteral("mediainfo"), QStringLiteral("file:///data/%1.mp4").arg(i), {}});
        WindowRestoration::save(*m_defaults, many);
        QCOMPARE(WindowRestoration::load(*m_defaults).size(), WindowRestoration::maximumWindows);
    }
};

MIVELO_TEST_MAIN(TestWindowRestoration)
#include "tst_WindowRestoration.moc"
