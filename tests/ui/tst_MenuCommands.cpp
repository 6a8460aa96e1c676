// test-options: gui
#include "app/shell/AppModel.h"
#include "app/shell/AppModelFixture.h"
#include "app/shell/ApplicationLifecycle.h"
#include "app/browser/BrowserCommands.h"
#include "app/updates/UpdateGate.h"
#include "app/shell/WindowActions.h"
#include "browser/BrowserAppearance.h"
#include "queue/QueueFixture.h"
#include "queue/ScriptedDialog.h"
#include "support/QuietUpkeep.h"
#include "support/RecordingWindows.h"
#include "support/Screenshots.h"
#include "support/TestMain.h"
#include "tools/ComponentCheck.h"
#include "tools/ToolUpkeep.h"
#include "ui/shell/MenuCommands.h"
#include "ui/theme/DraculaTheme.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

using QueueTest::Queue;
using QueueTest::ScriptedDialog;

namespace {

using TestSupport::RecordingWindows;

// A browser whose state is plain fields and whose commands do nothing but note their names.
// toggleFavorite() therefore leaves favorite as it was: a test that wants new state sets the field
// itself.
class FakeBrowser final : public BrowserCommandTarget
{
public:
    bool page = false;
    bool back = false;
    bool forward = false;
    bool favorite = false;
    // The commands received, in order, so that one comparison checks both which ones came and
    // their sequence.
    QStringList calls;

    bool hasPage() const override { return page; }
    bool canGoBack() const override { return back; }
    bool canGoForward() const override { return forward; }
    bool isFavorite() const override { return favorite; }
    void reload() override { calls << QStringLiteral("reload"); }
    void goBack() override { calls << QStringLiteral("back"); }
    void goForward() override { calls << QStringLiteral("forward"); }
    void showStartPage() override { calls << QStringLiteral("start"); }
    void toggleFavorite() override { calls << QStringLiteral("favorite"); }
    void requestAddressFocus() override { calls << QStringLiteral("address"); }
    // Setting a field tells nobody. Tests set the fields they need and then call this once, which
    // makes the listeners read the state again.
    void change() { emit stateChanged(); }
};

} // namespace

// Each test drives a real MenuCommands, installed in the menu bar of a real window, while what
// would leave the process (quitting, reopening, opening a URL) is caught by counters and lists.
// Tests trigger actions or press keys and then compare what was recorded.
class TestMenuCommands : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<Queue> q;
    TestSupport::QuietUpkeep m_upkeep;
    UpdateGate m_gate;
    // This and the dialog live as long as the test object, not for one test, so init() has to
    // clear what they recorded.
    RecordingWindows m_windows;
    ScriptedDialog m_dialog;
    std::unique_ptr<AppModel> m_model;
    std::unique_ptr<ApplicationLifecycle> m_lifecycle;
    std::unique_ptr<BrowserCommands> m_browsers;
    std::unique_ptr<MenuCommands> m_menus;
    std::unique_ptr<QMainWindow> m_window;
    QList<QUrl> m_opened;
    int m_quits = 0;
    int m_relaunches = 0;

    QAction *action(const QString &title)
    {
        // Looks an item up by its present title, so an item that renames itself is found only
        // under its new name. Many callers use the result at once, and the warning names the
        // missing title before a null pointer ends the run.
        QAction *found = m_menus->action(title);
        if (!found)
            qWarning("no menu item %s", qPrintable(title));
        return found;
    }

private slots:
    // Applied once and kept for the whole run, so the menu screenshots have the application's
    // look.
    void initTestCase() { DraculaTheme::apply(*qApp); }

    void init()
    {
        q = std::make_unique<Queue>();
        q->make();
        m_windows.calls.clear();
        m_dialog.questions.clear();
        // Built from the bottom up: the model first, then the lifecycle that uses it, then the
        // menus that use both. cleanup() takes them down the other way round.
        m_model = std::make_unique<AppModel>(AppTest::collaborators(*q, m_upkeep, m_gate, m_windows, m_dialog));
        ApplicationLifecycle::Seams seams;
        m_quits = 0;
        // Replaces the real quitting, which would end the test program, with a counter.
        seams.quit = [this] { ++m_quits; };
        m_lifecycle = std::make_unique<ApplicationLifecycle>(ApplicationLifecycle::Collaborators{
            .model = *m_model, .defaults = *q->defaults, .dialog = m_dialog, .seams = seams});
        m_browsers = std::make_unique<BrowserCommands>();
        m_opened.clear();
        // No support page is given, so its item is absent from these menus; the test of that item
        // builds its own. Opening a URL and reopening the application are recorded here and not
        // carried out.
        m_menus = std::make_unique<MenuCommands>(MenuCommands::Collaborators{
            .model = *m_model,
            .windows = m_windows,
            .lifecycle = *m_lifecycle,
            .browsers = *m_browsers,
            .defaults = *q->defaults,
            .openExternally = [this](const QUrl &url) { m_opened << url; },
            .dialog = &m_dialog,
            .relaunch = [this] { ++m_relaunches; }});
        m_relaunches = 0;
        m_window = std::make_unique<QMainWindow>();
        m_menus->install(m_window->menuBar());
        m_window->resize(600, 400);
        m_window->show();
        // Key presses sent by the tests reach a menu shortcut only if its window is shown and
        // active, so the window is exposed and made active before any test starts.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_window->activateWindow();
        QApplication::setActiveWindow(m_window.get());
    }

    void cleanup()
    {
        // The window goes first, as its menu bar shows the menus' actions; then the menus, and
        // only then what they were built on. m_browsers stays until init() replaces it, when the
        // menus that used it are already gone.
        m_window.reset();
        m_menus.reset();
        m_lifecycle.reset();
        m_model.reset();
        q.reset();
    }

    void menusAndShortcuts_data()
    {
        // Each row is a title and its shortcut in portable form. An empty shortcut means that the
        // item must have none.
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shortcut");
        const QList<std::pair<const char *, const char *>> table{
            {"Informazioni su Mivelo", ""}, {"Impostazioni…", "Ctrl+,"}, {"Esci", "Ctrl+Q"},
            {"Aggiungi URL…", "Ctrl+N"}, {"Scarica URL dagli appunti", "Ctrl+Shift+V"},
            {"Apri browser integrato", "Ctrl+Shift+B"}, {"Metti in pausa tutti", "Ctrl+Alt+P"},
            {"Riprendi tutti", "Ctrl+Alt+R"}, {"Annulla tutti", "Ctrl+Alt+."},
            {"Rimuovi terminati", "Ctrl+Shift+Backspace"}, {"Mostra cartella dei download", "Ctrl+Alt+D"},
            {"Nuovo pannello", "Ctrl+T"}, {"Nuova finestra del browser", "Ctrl+Alt+N"}, {"Apri indirizzo", "Ctrl+L"},
            {"Ricarica la pagina", "Ctrl+R"}, {"Indietro", "Ctrl+["}, {"Avanti", "Ctrl+]"},
            {"Pagina iniziale", "Ctrl+Shift+H"}, {"Aggiungi ai preferiti", "Ctrl+D"},
            {"Pagine scure per i siti che le prevedono", ""}};
        for (const auto &[title, shortcut] : table)
            QTest::newRow(title) << QString::fromUtf8(title) << QString::fromUtf8(shortcut);
    }

    void menusAndShortcuts()
    {
        QFETCH(QString, title);
        QFETCH(QString, shortcut);
        QAction *item = action(title);
        QVERIFY(item);
        // The portable form does not change with platform or language, so "Ctrl+," can be compared
        // as plain text. An item without a shortcut gives an empty string.
        QCOMPARE(item->shortcut().toString(QKeySequence::PortableText), shortcut);
    }

    void noUpdaterAndNoSupportPageHideTheirItems()
    {
        // Asks the menus directly: the helper action() would print a warning for an absence that
        // is expected here.
        QVERIFY(!m_menus->action(QStringLiteral("Controlla aggiornamenti…")));
        QVERIFY(!m_menus->action(QStringLiteral("Offrimi un caffè…")));
        const QStringList titles = [this] {
            QStringList list;
            for (QAction *menu : m_window->menuBar()->actions())
                list << menu->text();
            return list;
        }();
        // The whole list is compared, so an additional menu or a different order fails as well.
        QCOMPARE(titles, (QStringList{QStringLiteral("Mivelo"), QStringLiteral("File"), QStringLiteral("Download"),
                                      QStringLiteral("Browser")}));
    }

    void theSupportPageItemOpensThePage()
    {
        const QUrl page(QStringLiteral("https://example.org/sostieni"));
        // Separate menus that are given a support page, which is what makes the item exist. They
        // are not installed in a menu bar; the action is triggered directly.
        MenuCommands menus(MenuCommands::Collaborators{.model = *m_model,
                                                       .windows = m_windows,
                                                       .lifecycle = *m_lifecycle,
                                                       .browsers = *m_browsers,
                                                       .defaults = *q->defaults,
                                                       .supportPage = page,
                                                       .openExternally = [this](const QUrl &url) { m_opened << url; }});
        QAction *item = menus.action(QStringLiteral("Offrimi un caffè…"));
        QVERIFY(item);
        item->trigger();
        QCOMPARE(m_opened, QList<QUrl>{page});
    }

    void ctrlQWithADownloadAsksFirst()
    {
        QVERIFY(q->startHeld(QStringLiteral("a")));
        // The number picks one of the question's choices, counted from 0. Here 1 declines and
        // leaves the application running, while 0, given further down, agrees to quit.
        m_dialog.answers = {{1, {}}};
        QTest::keyClick(m_window.get(), Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(m_dialog.questions.size(), 1);
        QCOMPARE(m_dialog.questions.constFirst().title, QStringLiteral("C'è 1 download in corso."));
        // The question was asked but the quit seam was not reached. Only the second Ctrl+Q,
        // answered with 0, raises the count to 1.
        QCOMPARE(m_quits, 0);
        m_dialog.answers = {{0, {}}};
        QTest::keyClick(m_window.get(), Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(m_quits, 1);
    }

    void commandsReachTheirOperations()
    {
        action(QStringLiteral("Informazioni su Mivelo"))->trigger();
        action(QStringLiteral("Impostazioni…"))->trigger();
        action(QStringLiteral("Nuovo pannello"))->trigger();
        action(QStringLiteral("Nuova finestra del browser"))->trigger();
        action(QStringLiteral("Apri browser integrato"))->trigger();
        // The settings entries end with the page asked for, so plain settings leave a trailing
        // space. The last two entries are equal: opening the built-in browser makes the same
        // request as asking for a new browser window.
        QCOMPARE(m_windows.calls, (QStringList{QStringLiteral("settings about"), QStringLiteral("settings "),
                                               QStringLiteral("browser - tab"), QStringLiteral("browser - window"),
                                               QStringLiteral("browser - window")}));
        // The lists are compared whole, so the earlier entries have to go before the next command.
        m_windows.calls.clear();
        QTest::keyClick(m_window.get(), Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(m_windows.calls, QStringList{QStringLiteral("main")});
        QVERIFY(m_windows.mainWindowRequested());
        // The optional holds an empty string, which is not the same as holding nothing: the add
        // sheet has been asked for, with no text filled in.
        QCOMPARE(m_model->addSheetText(), std::optional<QString>(QString()));

        action(QStringLiteral("Mostra cartella dei download"))->trigger();
        QCOMPARE(m_opened.size(), 1);
        // cleanPath drops a trailing slash or a redundant part of the path, which would otherwise
        // make equal folders differ.
        QCOMPARE(QDir::cleanPath(m_opened.constFirst().toLocalFile()), q->downloads());
    }

    // Another window answers the menus' keys too, but a key it has its own
    // action for stays its own (two would make the key do nothing).
    void anotherWindowAnswersTheMenusKeysButKeepsItsOwn()
    {
        QWidget other;
        int closedPanels = 0;
        auto *closePanel = new QAction(&other);
        closePanel->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
        closePanel->setShortcutContext(Qt::WindowShortcut);
        connect(closePanel, &QAction::triggered, &other, [&closedPanels] { ++closedPanels; });
        // Added before attach() runs, because attach() must see this window's own Ctrl+W to know
        // which menu item to leave out.
        other.addAction(closePanel);
        m_menus->attach(&other);
        // Attached a second time on purpose: the count below must stay 1, since the same key on
        // two actions is ambiguous and triggers neither.
        m_menus->attach(&other);
        QVERIFY(!other.actions().contains(action(QStringLiteral("Chiudi finestra"))));
        QCOMPARE(other.actions().count(action(QStringLiteral("Aggiungi URL…"))), 1);

        other.resize(300, 200);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        other.activateWindow();
        QApplication::setActiveWindow(&other);
        // Activation may come later through the event loop, and window shortcuts are matched
        // against the active window, so the keys wait for it.
        QTRY_COMPARE(QApplication::activeWindow(), &other);

        m_windows.calls.clear();
        QTest::keyClick(&other, Qt::Key_N, Qt::ControlModifier);
        // The key was pressed in the other window, yet it asks for the main one, where the add
        // sheet belongs.
        QCOMPARE(m_windows.calls, QStringList{QStringLiteral("main")});
        QCOMPARE(m_model->addSheetText(), std::optional<QString>(QString()));
        QTest::keyClick(&other, Qt::Key_Comma, Qt::ControlModifier);
        QCOMPARE(m_windows.calls, (QStringList{QStringLiteral("main"), QStringLiteral("settings ")}));
        QTest::keyClick(&other, Qt::Key_W, Qt::ControlModifier);
        // The window's own action ran once, and the window is still open: the menus' closing item
        // did not take the key.
        QCOMPARE(closedPanels, 1);
        QVERIFY(other.isVisible());
    }

    // "Annulla tutti" cancels what is busy, paused included; "Rimuovi
    // terminati" keeps what is paused.
    void cancelAllAndRemoveFinished()
    {
        q->useFakeEngine();
        DownloadItem *done = q->add(QStringLiteral("done"));
        // Waits for the first download to complete before the others are added, so that there is
        // exactly one finished item to remove.
        QTRY_VERIFY(done->state().is(DownloadState::completed));
        DownloadItem *paused = q->startHeld(QStringLiteral("paused"));
        QVERIFY(paused);
        q->stop(paused, true);
        DownloadItem *running = q->startHeld(QStringLiteral("running"));
        QVERIFY(running);

        action(QStringLiteral("Rimuovi terminati"))->trigger();
        // The latest addition comes first: "running" was added after "paused". Only "done" has
        // left the list.
        QCOMPARE(q->titles(), (QStringList{QStringLiteral("running"), QStringLiteral("paused")}));
        action(QStringLiteral("Annulla tutti"))->trigger();
        // Cancelling a running download may take a few turns of the event loop, so its state is
        // awaited. The paused one is checked after that.
        QTRY_VERIFY(running->state().is(DownloadState::cancelled));
        QVERIFY(paused->state().is(DownloadState::cancelled));
    }

    void browserItemsFollowTheFocusedBrowser()
    {
        const QStringList pageItems{QStringLiteral("Ricarica la pagina"), QStringLiteral("Pagina iniziale"),
                                    QStringLiteral("Aggiungi ai preferiti")};
        // With no browser focused these six items are disabled, while a new panel can still be
        // opened, as it needs no existing browser.
        for (const QString &title : pageItems + QStringList{QStringLiteral("Apri indirizzo"), QStringLiteral("Indietro"),
                                                            QStringLiteral("Avanti")})
            QVERIFY2(!action(title)->isEnabled(), qPrintable(title));
        QVERIFY(action(QStringLiteral("Nuovo pannello"))->isEnabled());

        FakeBrowser browser;
        // A focused browser without a page is enough for the address item, but reloading needs a
        // page as well.
        m_browsers->setFocused(&browser);
        QVERIFY(action(QStringLiteral("Apri indirizzo"))->isEnabled());
        QVERIFY(!action(QStringLiteral("Ricarica la pagina"))->isEnabled());

        browser.page = true;
        browser.back = true;
        browser.favorite = true;
        // One signal after the three changes. back is set and forward is not, which shows that the
        // two items follow separate answers.
        browser.change();
        QVERIFY(action(QStringLiteral("Ricarica la pagina"))->isEnabled());
        QVERIFY(action(QStringLiteral("Indietro"))->isEnabled());
        QVERIFY(!action(QStringLiteral("Avanti"))->isEnabled());
        // The favourites item changes its title with the page's state, so from here on it is
        // looked up under the new one.
        QVERIFY(action(QStringLiteral("Togli dai preferiti")));
        QTest::keyClick(m_window.get(), Qt::Key_R, Qt::ControlModifier);
        action(QStringLiteral("Togli dai preferiti"))->trigger();
        action(QStringLiteral("Apri indirizzo"))->trigger();
        // The reload came by key and the other two by triggering the items, so both ways have to
        // reach the focused browser, in this order.
        QCOMPARE(browser.calls, (QStringList{QStringLiteral("reload"), QStringLiteral("favorite"), QStringLiteral("address")}));

        // Done while the local browser still exists. Without a focused browser the address item is
        // disabled again and the favourites item gets its first title back.
        m_browsers->clearFocused(&browser);
        QVERIFY(!action(QStringLiteral("Apri indirizzo"))->isEnabled());
        QVERIFY(action(QStringLiteral("Aggiungi ai preferiti")));
    }

    // The menus as the user sees them, for a look (screenshots/menu-*.png).
    void screenshots()
    {
        const QString folder = TestSupport::screenshotFolder();
        QVERIFY(m_window->menuBar()->grab().save(folder + QStringLiteral("/menu-bar.png")));
        for (QAction *entry : m_window->menuBar()->actions()) {
            QMenu *menu = entry->menu();
            QVERIFY(menu);
            // These menus have never been opened, so they have no style or final size yet. Both
            // are needed before grabbing, or the picture would not match what a user sees.
            menu->ensurePolished();
            menu->adjustSize();
            const QImage image = menu->grab().toImage();
            // A rough lower limit that catches a menu drawn empty or not laid out.
            QVERIFY(image.width() > 150 && image.height() > 40);
            QVERIFY(image.save(folder + QStringLiteral("/menu-%1.png").arg(entry->text().toLower())));
        }
    }

    void darkPagesFollowTheSetting()
    {
        // This process's pages are light: turning dark pages on asks to
        // reopen Mivelo, turning them back off changes nothing to reopen for.
        QVERIFY(!BrowserAppearance::pagesAreDark());
        QAction *dark = action(QStringLiteral("Pagine scure per i siti che le prevedono"));
        QVERIFY(dark->isCheckable());
        QVERIFY(!dark->isChecked());
        // The second choice declines to reopen. The setting is stored all the same, the question
        // has been asked once and nothing is relaunched.
        m_dialog.answers = {{1, {}}};
        dark->trigger();
        QVERIFY(q->defaults->boolean(QStringLiteral("browserDarkPages")));
        QCOMPARE(m_dialog.questions.size(), 1);
        QCOMPARE(m_dialog.questions.constFirst().message,
                 QStringLiteral("Le pagine cambiano aspetto dopo aver riaperto Mivelo."));
        QCOMPARE(m_dialog.questions.constFirst().choices.constFirst().title, QStringLiteral("Riapri Mivelo"));
        QCOMPARE(m_relaunches, 0);

        dark->trigger();
        QVERIFY(!q->defaults->boolean(QStringLiteral("browserDarkPages")));
        // Turning the setting off brings it back to what this process already shows, so the count
        // of questions stays at 1.
        QCOMPARE(m_dialog.questions.size(), 1);

        // Now the first choice, "Riapri Mivelo", is taken: the second question is asked and the
        // relaunch counter goes from 0 to 1.
        m_dialog.answers = {{0, {}}};
        dark->trigger();
        QCOMPARE(m_dialog.questions.size(), 2);
        QCOMPARE(m_relaunches, 1);

        // A change made elsewhere moves the tick and asks nothing.
        q->defaults->setBoolean(QStringLiteral("browserDarkPages"), false);
        // The tick follows the stored setting, and the change may arrive through the event loop,
        // hence the wait. The number of questions stays at 2, because only the user's own click
        // asks.
        QTRY_VERIFY(!dark->isChecked());
        QCOMPARE(m_dialog.questions.size(), 2);
    }
};

MIVELO_GUI_TEST_MAIN(TestMenuCommands)
#include "tst_MenuCommands.moc"
