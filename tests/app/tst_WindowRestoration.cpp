/*
 * Saves lists of open windows to a settings store and reads them back, to fix which windows may
 * return at the next start and how a stored list that is damaged or too long is read. init() gives
 * each test a new store on one file path, so it has to run before a test body touches m_defaults.
 * Some tests go through save() and then load(); another writes raw text under
 * WindowRestoration::key and calls load() alone, which reaches input that save() would not
 * produce.
 */
#include "app/WindowRestoration.h"
#include "platform/UserDefaults.h"
#include "support/TestMain.h"

#include <QTemporaryDir>

using Window = WindowRestoration::Window;

class TestWindowRestoration : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    std::unique_ptr<UserDefaults> m_defaults;

private slots:
    void init()
    {
        QVERIFY(m_folder.isValid());
        // The tests share one folder, so the previous test's file is removed first; otherwise its
        // list would still be there when the next store opens.
        QFile::remove(m_folder.filePath(QStringLiteral("settings.conf")));
        m_defaults = std::make_unique<UserDefaults>(m_folder.filePath(QStringLiteral("settings.conf")));
    }

    void roundTrip()
    {
        // Covers empty values, a percent escape, a query with an ampersand and QRect(), which
        // stands for no frame. Two rows share the id "browser", so records can't be merged by id,
        // and the comparison also fixes their order.
        const QList<Window> windows{
            {QStringLiteral("main"), QString(), QRect(10, 20, 1000, 640)},
            {QStringLiteral("mediainfo"), QStringLiteral("file:///data/a%20b.mp4"), QRect(5, 6, 620, 640)},
            {QStringLiteral("browser"), QStringLiteral("https://example.test/p?x=1&y=2"), QRect()},
            {QStringLiteral("browser"), QString(), QRect(1, 2, 3, 4)},
            {QStringLiteral("settings"), QStringLiteral("engine"), QRect()},
        };
        WindowRestoration::save(*m_defaults, windows);
        // Read back through a store of its own, as the next start does.
        UserDefaults again(m_defaults->filePath());
        QCOMPARE(WindowRestoration::load(again), windows);
    }

    void neverRestored_data()
    {
        QTest::addColumn<Window>("window");
        QTest::newRow("page source") << Window{QStringLiteral("pagesource"), QStringLiteral("ID"), {}};
        QTest::newRow("quick add") << Window{QStringLiteral("quickadd"), QString(), {}};
        QTest::newRow("remote media file") << Window{QStringLiteral("mediainfo"), QStringLiteral("https://a.test/v.mp4"), {}};
        QTest::newRow("browser on a script") << Window{QStringLiteral("browser"), QStringLiteral("javascript:alert(1)"), {}};
        QTest::newRow("unknown pane") << Window{QStringLiteral("settings"), QStringLiteral("secret"), {}};
        QTest::newRow("main with a value") << Window{QStringLiteral("main"), QStringLiteral("x"), {}};
        // The address is 15 characters plus 20000 letters. Its scheme is one that roundTrip()
        // accepts for a browser window, so the length alone rules it out.
        QTest::newRow("huge value")
            << Window{QStringLiteral("browser"), QStringLiteral("https://a.test/") + QString(20000, u'a'), {}};
    }

    void neverRestored()
    {
        QFETCH(Window, window);
        QVERIFY(!WindowRestoration::isRestorable(window));
        WindowRestoration::save(*m_defaults, {window});
        QVERIFY(WindowRestoration::load(*m_defaults).isEmpty());
    }

    void damagedListsReadAsEmptyOrSkipRecords_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("count");
        QTest::newRow("not JSON") << QStringLiteral("{{{") << 0;
        QTest::newRow("an object") << QStringLiteral("{\"id\":\"main\"}") << 0;
        // One record of four may remain: a bare number, an id that is a number, a main window with
        // a frame of two numbers, and a settings window whose value is an array.
        QTest::newRow("bad records skipped")
            << QStringLiteral("[1,{\"id\":5},{\"id\":\"main\",\"frame\":[1,2]},{\"id\":\"settings\",\"value\":[1]}]") << 1;
        // 1e12 doesn't fit the int that QRect holds for its width. The window still counts; it
        // just comes back without a frame.
        QTest::newRow("absurd frame dropped") << QStringLiteral("[{\"id\":\"main\",\"frame\":[0,0,1e12,5]}]") << 1;
    }

    void damagedListsReadAsEmptyOrSkipRecords()
    {
        QFETCH(QString, stored);
        QFETCH(int, count);
        m_defaults->setString(QString::fromLatin1(WindowRestoration::key), stored);
        const QList<Window> windows = WindowRestoration::load(*m_defaults);
        QCOMPARE(windows.size(), count);
        for (const Window &window : windows)
            QVERIFY(!window.frame.isValid());
    }

    void theListIsBounded()
    {
        QList<Window> many;
        // Each address is different, so a shorter list can come only from the limit, not from
        // dropping duplicates.
        for (int i = 0; i < 100; ++i)
            many.append({QStringLiteral("mediainfo"), QStringLiteral("file:///data/%1.mp4").arg(i), {}});
        WindowRestoration::save(*m_defaults, many);
        QCOMPARE(WindowRestoration::load(*m_defaults).size(), WindowRestoration::maximumWindows);
    }
};

Q_DECLARE_METATYPE(WindowRestoration::Window)
MIVELO_TEST_MAIN(TestWindowRestoration)
#include "tst_WindowRestoration.moc"
