// test-options: gui
#include "app/settings/AboutInfo.h"
#include "app/shell/LaunchAtLogin.h"
#include "app/settings/SettingsRouter.h"
#include "app/settings/StartupSectionModel.h"
#include "app/updates/UpdateGate.h"
#include "app/settings/UpdateSettingsModel.h"
#include "app/updates/Updater.h"
#include "model/Settings.h"
#include "platform/UserDefaults.h"
#include "support/IsolatedEnvironment.h"
#include "support/Screenshots.h"
#include "support/TestMain.h"
#include "tools/EngineManager.h"
#include "ui/add_sheet/QuickAddWindow.h"
#include "ui/settings/AboutPane.h"
#include "ui/settings/GeneralPane.h"
#include "ui/settings/SettingsWindow.h"
#include "ui/settings/StartupSectionPanel.h"
#include "ui/settings/ToggleSwitch.h"
#include "ui/settings/UpdatePane.h"
#include "ui/theme/DraculaTheme.h"
#include "ui/updates/GateCover.h"
#include "ui/updates/UpdateGateFrame.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QVBoxLayout>

#include <memory>

// The settings' update pane and start-up sections, and the compact
// required-update view in the settings and quick-add windows and the full
// one in a main window. Screenshots: "screenshots/settings-updates*.png",
// "screenshots/settings-startup.png", "screenshots/settings-required-update.png".
namespace {

// Collects the non-empty texts of the labels under the root that no hidden parent in between
// conceals. isVisibleTo() ignores whether the root itself is on screen. Only QLabel counts: the
// text of a button or a line edit never appears here. The order is that of findChildren, and
// updatePaneWithoutAFeed() compares the whole list, so moving labels about in that pane can break
// it.
QStringList visibleTexts(const QWidget *root)
{
    QStringList texts;
    for (const QLabel *label : root->findChildren<QLabel *>()) {
        if (label->isVisibleTo(root) && !label->text().isEmpty())
            texts << label->text();
    }
    return texts;
}

// QVERIFY returns only from this helper: a screenshot that can't be saved marks the test as
// failed, but the calling slot goes on with its next line.
void save(QWidget *widget, const QString &name)
{
    QVERIFY(TestSupport::saveScreenshot(widget, name));
}

// The requirement handed to the gates: build 57 is the latest, 50 the lowest accepted. The tests
// look for "Versione 2.1 (57)" to tell whether the release notes are shown, so the version and
// build here must stay in step with that text.
UpdateGate::Required required()
{
    UpdateGate::Required value;
    value.latestVersion = QStringLiteral("2.1");
    value.latestBuild = 57;
    value.minimumBuild = 50;
    value.releases = {{QStringLiteral("2.1"), 57, true, QStringLiteral("- Correzioni importanti")}};
    return value;
}

} // namespace

// Drives settings panes and windows as a user would and reads back both ends: the stored value or
// file, and the labels on screen. A click on a switch travels through the pane and its model to
// the updater's controller, the settings store or the autostart entry. The gate tests work the
// other way round: one setRequired() call must make every window attached to that gate swap its
// content for the required-update view. Models, gates and stores are declared before the widgets
// that use them, so they are destroyed after them.
class TestUpdateAndStartupSettings : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Declared after the directory, so that at the end it is destroyed first, while the folder of
    // its file still exists. init() replaces it for each test.
    std::unique_ptr<UserDefaults> m_defaults;

    // An updater with a feed (so with a controller) over the test's store.
    std::unique_ptr<Updater> configuredUpdater()
    {
        auto updater = std::make_unique<Updater>();
        Updater::Configuration configuration;
        // The address is on the local machine, so a check started during a test would not go out
        // to the network.
        configuration.feedAddress = QStringLiteral("https://127.0.0.1:9/feed.xml");
        configuration.publicKey = QString::fromLatin1(QByteArray(32, 'k').toBase64());
        // A bare pointer: the store has to outlive the updater. It does, because the updaters are
        // locals of a test and the store is replaced only by the next init().
        configuration.defaults = m_defaults.get();
        updater->configure(configuration);
        return updater;
    }

private slots:
    void initTestCase()
    {
        DraculaTheme::apply(*qApp);
    }

    // Qt Test calls this before each test and before each row of a table. The store starts from a
    // new file with the registered defaults, so a switch flipped in one test is back at its
    // default in the next.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_defaults = std::make_unique<UserDefaults>(m_dir->filePath(QStringLiteral("settings.conf")));
        Settings::registerDefaults(*m_defaults);
    }

    void updatePaneWithAFeed()
    {
        std::unique_ptr<Updater> updater = configuredUpdater();
        // The lines below go through the controller, which exists only once a feed is configured;
        // stopping here avoids following a null pointer.
        QVERIFY(updater->controller());
        // Both values are set before the model and the pane are built, so the pane has to pick
        // them up as its starting state. Checks off with downloads on is the one mix that shows a
        // switch both on and disabled.
        updater->controller()->setAutomaticallyChecksForUpdates(false);
        updater->controller()->setAutomaticallyDownloadsUpdates(true);
        UpdateSettingsModel model(*updater);
        UpdatePane pane(model);
        pane.resize(560, 420);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));

        // Checks off: the download switch keeps its value but cannot change.
        QVERIFY(!pane.checksToggle()->isChecked());
        QVERIFY(pane.downloadsToggle()->isChecked());
        QVERIFY(!pane.downloadsToggle()->isEnabled());
        QCOMPARE(pane.footer()->text(),
                 QStringLiteral("Quando c'è una nuova versione Mivelo la mostra con le note e chiede se installarla."));
        // The store is new, so no check has been recorded yet.
        QCOMPARE(pane.lastCheck()->text(), QStringLiteral("Mai"));

        // Turning checks on stores it at once and changes the footer.
        QTest::mouseClick(pane.checksToggle(), Qt::LeftButton);
        QVERIFY(updater->controller()->automaticallyChecksForUpdates());
        QVERIFY(pane.downloadsToggle()->isEnabled());
        // Downloads were on all along, yet the footer spoke of asking first while checks were off.
        // The promise to download by itself needs both switches on.
        QCOMPARE(pane.footer()->text(), QStringLiteral("Gli aggiornamenti si scaricano da soli e si installano quando chiudi Mivelo."));
        save(&pane, QStringLiteral("settings-updates.png"));

        // This click works only because the one before enabled the switch: a disabled widget takes
        // no mouse clicks. The stored value was on, so it goes off.
        QTest::mouseClick(pane.downloadsToggle(), Qt::LeftButton);
        QVERIFY(!updater->controller()->automaticallyDownloadsUpdates());

        // A check the pane did not see: read again when it comes on screen.
        updater->controller()->setLastUpdateCheckDate(QDateTime::currentDateTimeUtc().addDays(-1));
        // Nothing tells the pane about the new date. Hiding and showing it again is what makes it
        // read the date, one day back, hence "ieri" below.
        pane.hide();
        pane.show();
        QCOMPARE(pane.lastCheck()->text(), QStringLiteral("ieri"));
        QVERIFY(!visibleTexts(&pane).contains(UpdateSettingsModel::inactiveText()));
        QVERIFY(visibleTexts(&pane).contains(UpdateSettingsModel::criticalTitle()));
        // With a feed, critical updates are checked at launch and every 6 hours.
        QVERIFY(visibleTexts(&pane).contains(model.criticalText()));
        QVERIFY(model.criticalText().contains(QStringLiteral("all'avvio e ogni 6 ore")));
    }

    void updatePaneWithoutAFeed()
    {
        // Left without configure(), so the updater has no feed and no controller.
        Updater updater;
        UpdateSettingsModel model(updater);
        UpdatePane pane(model);
        pane.resize(560, 260);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QVERIFY(!pane.checksToggle());
        // The switches and buttons must not exist at all, which is stricter than being hidden:
        // findChildren returns hidden widgets too.
        QVERIFY(pane.findChildren<ToggleSwitch *>().isEmpty());
        QVERIFY(pane.findChildren<QPushButton *>().isEmpty());
        // Without a feed nothing checks for critical updates: the card says
        // so instead of promising checks that never come.
        QCOMPARE(visibleTexts(&pane), QStringList({UpdateSettingsModel::inactiveText(), UpdateSettingsModel::criticalTitle(),
                                                   model.criticalText()}));
        QVERIFY(model.criticalText().startsWith(QStringLiteral("Questa build non li cerca")));
        QVERIFY(!model.criticalText().contains(QStringLiteral("6 ore")));
        save(&pane, QStringLiteral("settings-updates-inactive.png"));
    }

    // The About pane's privacy card names Mivelo's website as a place the
    // program connects to only when this build asks it for updates.
    void aboutPaneNamesTheUpdateSiteOnlyWithAFeed_data()
    {
        QTest::addColumn<bool>("feed");
        QTest::newRow("with a feed") << true;
        QTest::newRow("without a feed") << false;
    }

    void aboutPaneNamesTheUpdateSiteOnlyWithAFeed()
    {
        QFETCH(bool, feed);
        // Both branches give a unique_ptr of the same type, and only the first updater gets a
        // feed. The rest of the test is the same for both rows.
        const std::unique_ptr<Updater> updater = feed ? configuredUpdater() : std::make_unique<Updater>();
        UpdateSettingsModel model(*updater);
        QCOMPARE(model.checksForUpdates(), feed);
        // The pane receives a plain bool taken from the model, so its text is settled when it is
        // built.
        AboutPane pane({}, model.checksForUpdates());
        pane.resize(560, 640);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        const QStringList texts = visibleTexts(&pane);
        QVERIFY(texts.contains(AboutInfo::privacyText(feed)));
        // The word is searched in all the visible labels, not just in the privacy text, so a
        // mention of updates anywhere in the pane counts. Comparing with the row's flag checks
        // both directions: present with a feed, absent without.
        const bool promisesUpdates =
            std::any_of(texts.cbegin(), texts.cend(), [](const QString &text) { return text.contains(QStringLiteral("aggiornamenti")); });
        QCOMPARE(promisesUpdates, feed);
        QVERIFY(AboutInfo::privacyText(false).contains(QStringLiteral("ai siti dei video e a quelli dei suoi componenti.")));
        if (!feed)
            save(&pane, QStringLiteral("settings-about-without-updates.png"));
    }

    void startupSections()
    {
        LaunchAtLogin login(AutostartEntry(QStringLiteral("mivelo-test"), QStringLiteral("/usr/bin/mivelo"), QStringLiteral("Mivelo")),
                            *m_defaults);
        // An earlier run may have left the entry behind. The result is ignored, since usually
        // there is nothing to remove, and refresh() has to come after it so that the login state
        // matches the disk again.
        QFile::remove(login.entry().filePath());
        login.refresh();
        StartupSectionModel model(*m_defaults, login);
        GeneralPane pane(*m_defaults, {}, nullptr, &model);
        pane.resize(560, 900);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        StartupSectionPanel *panel = pane.startupPanel();
        QVERIFY(panel);

        // Login off: no window option, no footer.
        QVERIFY(panel->trayToggle()->isChecked());
        QVERIFY(!panel->loginToggle()->isChecked());
        // Asked relative to the pane: this tells whether the row itself has been hidden, even if
        // the pane were not on screen.
        QVERIFY(!panel->windowRow()->isVisibleTo(&pane));
        QVERIFY(!panel->loginFooter()->isVisibleTo(&pane));

        // Login on: the entry is written, the option and the footer appear.
        QTest::mouseClick(panel->loginToggle(), Qt::LeftButton);
        // The entry's file is looked for on disk, so the click must have written it by now and not
        // merely changed the switch.
        QVERIFY(QFile::exists(login.entry().filePath()));
        QVERIFY(panel->loginToggle()->isChecked());
        QVERIFY(panel->windowRow()->isVisibleTo(&pane));
        QCOMPARE(panel->loginFooter()->text(),
                 QStringLiteral("All'avvio si apre la finestra principale e l'icona resta nell'area di notifica."));
        // The footer just above spoke of the main window, so the option starts on and this click
        // turns it off. The next two lines check the store and then the new sentence.
        QTest::mouseClick(panel->windowToggle(), Qt::LeftButton);
        QVERIFY(!m_defaults->boolean(SettingsKey::loginOpensWindow));
        QCOMPARE(panel->loginFooter()->text(), QStringLiteral("All'avvio Mivelo compare solo nell'area di notifica."));
        save(&pane, QStringLiteral("settings-startup.png"));

        // The tray off: the option goes and both footers change at once.
        QTest::mouseClick(panel->trayToggle(), Qt::LeftButton);
        QVERIFY(!m_defaults->boolean(SettingsKey::showMenuBarExtra));
        QVERIFY(!panel->windowRow()->isVisibleTo(&pane));
        // The option to open the window was turned off a moment ago, yet the footer announces the
        // window again: with no tray icon to appear in, the stored choice no longer counts.
        QCOMPARE(panel->loginFooter()->text(), QStringLiteral("All'avvio si apre la finestra principale."));
        QCOMPARE(panel->trayFooter()->text(),
                 QStringLiteral("Chiudendo la finestra principale Mivelo esce; se ci sono download in corso ti chiede cosa fare."));

        // Removed outside Mivelo: seen when the pane comes on screen again.
        QVERIFY(QFile::remove(login.entry().filePath()));
        pane.hide();
        pane.show();
        // The switch follows the file and not the last click: with the entry gone it must read
        // off, and its footer must go too.
        QVERIFY(!panel->loginToggle()->isChecked());
        QVERIFY(!panel->loginFooter()->isVisibleTo(&pane));
    }

    // A required update: the settings window shows the compact view in
    // place of its panes, and the update pane is among its tabs.
    void settingsWindowFollowsTheGate()
    {
        EngineManager engine;
        SettingsRouter router;
        UpdateGate gate;
        Updater updater;
        UpdateSettingsModel updates(updater);
        int updatesAsked = 0;
        RequiredUpdateView::Actions actions;
        actions.update = [&updatesAsked] { ++updatesAsked; };
        // Designated initialisers have to keep the order in which the fields are declared. The
        // window gets references and pointers to the locals above, which therefore must outlive
        // it. The confirmation answers no, so nothing would be cleared if it were asked.
        SettingsWindow window({.defaults = *m_defaults,
                               .engine = engine,
                               .router = router,
                               .advanced = {},
                               .confirmClearing = [] { return false; },
                               .chooseFolder = {},
                               .openURL = {},
                               .relaunch = {},
                               .updates = &updates,
                               .updateGate = &gate,
                               .requiredUpdate = actions});
        QVERIFY(window.tabs().contains(QStringLiteral("updates")));
        // The tab is chosen through the router before the window is shown, so the window has to
        // open on it.
        router.setTab(QStringLiteral("updates"));
        window.showSettings();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        save(&window, QStringLiteral("settings-updates-window.png"));
        // The view doesn't exist while nothing is required; the frame returns null for it.
        QVERIFY(!window.gateFrame()->requiredUpdateView());

        gate.setRequired(required());
        // Checked without waiting: the view must be there as soon as setRequired() returns, and
        // the content is hidden, not deleted.
        QVERIFY(window.gateFrame()->requiredUpdateView());
        QVERIFY(!window.gateFrame()->content()->isVisible());
        QTRY_VERIFY(visibleTexts(&window).contains(QStringLiteral("Aggiornamento obbligatorio")));
        // Compact: no release notes, and the window takes the view's size.
        QVERIFY(!visibleTexts(&window).contains(QStringLiteral("Versione 2.1 (57)")));
        // QTRY_VERIFY keeps running the event loop until this holds or time runs out, because a
        // resize of the window may need a few events to take effect.
        QTRY_VERIFY(window.width() < SettingsWindow::windowWidth);
        QPushButton *update = nullptr;
        // The button is found by its label. If the text changes, the pointer stays null and the
        // check below stops the test before the click.
        for (QPushButton *button : window.findChildren<QPushButton *>()) {
            if (button->text() == QStringLiteral("Aggiorna"))
                update = button;
        }
        QVERIFY(update);
        update->click();
        // click() runs its handlers before returning, so the count can be read straight away; 1
        // also rules out a handler connected twice.
        QCOMPARE(updatesAsked, 1);
        save(&window, QStringLiteral("settings-required-update.png"));
    }

    void mainAndQuickAddWindowsFollowTheGate()
    {
        UpdateGate gate;
        QMainWindow main;
        auto *content = new QLabel(QStringLiteral("contenuto"));
        main.setCentralWidget(content);
        auto *toolbar = main.addToolBar(QStringLiteral("barra"));
        // The central widget must already be set: the frame takes it over as its content and puts
        // itself in its place, as the two comparisons below confirm.
        UpdateGateFrame *frame = UpdateGateFrame::wrapCentralWidget(main, gate, {});
        QCOMPARE(main.centralWidget(), frame);
        QCOMPARE(frame->content(), content);
        main.resize(900, 640);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QVERIFY(content->isVisible());
        QVERIFY(toolbar->isVisible());

        QStringList routed;
        // The callback writes to the list by reference, so the list is declared first and outlives
        // the window.
        QuickAddWindow quickAdd([&routed](const QStringList &addresses) { routed << addresses; }, &gate);
        quickAdd.present();
        QVERIFY(QTest::qWaitForWindowExposed(&quickAdd));
        QVERIFY(quickAdd.field()->isVisible());

        // One call has to reach both windows, which know nothing of each other and share only the
        // gate.
        gate.setRequired(required());
        QVERIFY(!content->isVisible());
        // A toolbar belongs to the main window and lies outside the central widget, so covering
        // the content alone would leave it usable.
        QVERIFY(!toolbar->isVisible());
        QVERIFY(frame->requiredUpdateView());
        // The full form carries the notes, the compact one does not.
        QTRY_VERIFY(visibleTexts(&main).contains(QStringLiteral("Versione 2.1 (57)")));
        QVERIFY(!quickAdd.field()->isVisible());
        QTRY_VERIFY(visibleTexts(&quickAdd).contains(QStringLiteral("Aggiornamento obbligatorio")));
        QVERIFY(!visibleTexts(&quickAdd).contains(QStringLiteral("Versione 2.1 (57)")));
        // Replacing the quick-add form must not hand over any address on the way.
        QVERIFY(routed.isEmpty());
    }

    // A window built by its own code is covered whole.
    void coveredWindow()
    {
        UpdateGate gate;
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *field = new QLineEdit;
        layout->addWidget(field);
        window.resize(620, 640);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Installed while nothing is required, the cover stays without a view and leaves the field
        // alone.
        GateCover *cover = GateCover::install(window, gate, false, {});
        // Installing twice on one window gives back the same cover, so two views never lie on top
        // of each other.
        QCOMPARE(GateCover::install(window, gate, false, {}), cover);
        QVERIFY(!cover->view());
        QVERIFY(field->isVisible());

        gate.setRequired(required());
        QVERIFY(cover->view());
        QVERIFY(!field->isVisible());
        // The view spans the whole window, layout margins included, not just the area of the
        // field.
        QCOMPARE(cover->view()->geometry(), window.rect());
        QTRY_VERIFY(visibleTexts(&window).contains(QStringLiteral("Versione 2.1 (57)")));
        window.resize(700, 700);
        // The cover has to follow a resize of the window. The comparison is retried, since the new
        // size may arrive only with later events.
        QTRY_COMPARE(cover->view()->size(), QSize(700, 700));
        // Installed after the gate closed: covered at once.
        QWidget later;
        later.resize(600, 500);
        later.show();
        // The gate still holds the requirement set above, and no further signal will come for this
        // window, so install() itself has to look at the gate's state and build the view.
        QVERIFY(GateCover::install(later, gate, true, {})->view());
    }
};

MIVELO_GUI_TEST_MAIN(TestUpdateAndStartupSettings)
#include "tst_UpdateAndStartupSettings.moc"
