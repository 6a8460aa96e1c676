/*
 * Builds one set of four menus and shares it among the application's windows. Each entry is made
 * by add(), which also lists it so that attach() can give its shortcut to a window and action()
 * can find it by title. install() puts the menus in a window's menu bar and attaches that window;
 * windows without the bar need attach() alone. Browser entries act on whichever browser is focused
 * when they run, and refreshBrowserItems() keeps their enabled state and the favourite's title in
 * step with it.
 */
#include "ui/shell/MenuCommands.h"

#include "app/shell/AddressRouter.h"
#include "app/shell/AppModel.h"
#include "app/shell/ApplicationLifecycle.h"
#include "app/browser/BrowserCommands.h"
#include "app/shell/ShellCommands.h"
#include "app/shell/WindowActions.h"
#include "base/ChoiceDialog.h"
#include "browser/BrowserAppearance.h"
#include "model/DownloadOptions.h"
#include "platform/DesktopServices.h"
#include "platform/FileManager.h"
#include "platform/UserDefaults.h"
#include "queue/DownloadManager.h"
#include "ui/shell/WindowShortcuts.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

namespace {
const QString &darkPagesKey = BrowserAppearance::darkPagesKey;
} // namespace

MenuCommands::MenuCommands(Collaborators collaborators, QObject *parent)
    : QObject(parent)
    , m_c(std::move(collaborators))
{
    // Filled in before any entry is built, so the entries below can call it without a check.
    if (!m_c.openExternally)
        m_c.openExternally = [](const QUrl &url) { DesktopServices::standard().files.open(url); };

    // The entries capture these objects by reference, so the model, the windows, the downloads and
    // the browsers must outlive the menus.
    AppModel &model = m_c.model;
    WindowActions &windows = m_c.windows;

    m_application = new QMenu(tr("Mivelo"));
    add(m_application, tr("Informazioni su Mivelo"), {}, [&windows] { windows.showSettings(QStringLiteral("about")); });
    // This entry and the support page's exist only when their collaborator was given; the choice
    // is made once, here.
    if (m_c.checkForUpdates)
        add(m_application, tr("Controlla aggiornamenti…"), {}, m_c.checkForUpdates);
    if (m_c.supportPage)
        add(m_application, tr("Offrimi un caffè…"), {}, [this] { m_c.openExternally(*m_c.supportPage); });
    m_application->addSeparator();
    add(m_application, tr("Impostazioni…"), QStringLiteral("Ctrl+,"), [&windows] { windows.showSettings(QString()); });
    m_application->addSeparator();
    // Quitting goes through the lifecycle rather than straight to the application object. The role
    // lets macOS move the entry to its own application menu.
    QAction *quit = add(m_application, tr("Esci"), QStringLiteral("Ctrl+Q"), [this] { m_c.lifecycle.requestQuit(); });
    quit->setMenuRole(QAction::QuitRole);

    m_file = new QMenu(tr("File"));
    add(m_file, tr("Aggiungi URL…"), QStringLiteral("Ctrl+N"), [&model, &windows] {
        windows.setMainWindowRequested(true);
        windows.showMainWindow();
        model.addresses().newDownload();
    });
    add(m_file, tr("Scarica URL dagli appunti"), QStringLiteral("Ctrl+Shift+V"), [&model] { model.addresses().paste(); });
    m_file->addSeparator();
    add(m_file, tr("Apri browser integrato"), QStringLiteral("Ctrl+Shift+B"), [&windows] { windows.showBrowser(); });
    m_file->addSeparator();
    // The window is looked up when the command runs, so the same entry closes whichever window is
    // active and does nothing when none is. close() sends a close event, which the window may
    // still refuse.
    add(m_file, tr("Chiudi finestra"), QStringLiteral("Ctrl+W"), [] {
        if (QWidget *window = QApplication::activeWindow())
            window->close();
    });

    DownloadManager &downloads = model.downloads();
    m_downloads = new QMenu(tr("Download"));
    add(m_downloads, tr("Metti in pausa tutti"), QStringLiteral("Ctrl+Alt+P"), [&downloads] { downloads.pauseAll(); });
    add(m_downloads, tr("Riprendi tutti"), QStringLiteral("Ctrl+Alt+R"), [&downloads] { downloads.resumeAll(); });
    add(m_downloads, tr("Annulla tutti"), QStringLiteral("Ctrl+Alt+."),
        [&downloads] { ShellCommands::cancelAll(downloads); });
    add(m_downloads, tr("Rimuovi terminati"), QStringLiteral("Ctrl+Shift+Backspace"),
        [&downloads] { downloads.clearFinished(); });
    m_downloads->addSeparator();
    // The folder is read from the defaults at each use, so a folder chosen later is followed
    // without rebuilding the menu.
    add(m_downloads, tr("Mostra cartella dei download"), QStringLiteral("Ctrl+Alt+D"),
        [this] { m_c.openExternally(DownloadOptions::downloadFolder(m_c.defaults)); });

    BrowserCommands &browsers = m_c.browsers;
    m_browser = new QMenu(tr("Browser"));
    // No address is given; the second argument asks for a tab here and for a separate window in
    // the next entry.
    add(m_browser, tr("Nuovo pannello"), QStringLiteral("Ctrl+T"),
        [&windows] { windows.openBrowser(std::nullopt, true); });
    add(m_browser, tr("Nuova finestra del browser"), QStringLiteral("Ctrl+Alt+N"),
        [&windows] { windows.openBrowser(std::nullopt, false); });
    m_browser->addSeparator();
    // Each reads the focused browser again when it runs.
    const auto onFocused = [&browsers](void (BrowserCommandTarget::*command)()) {
        // The enabled state may be older than the last change of focus, so a command that finds no
        // focused browser does nothing.
        return [&browsers, command] {
            if (BrowserCommandTarget *target = browsers.focused())
                (target->*command)();
        };
    };
    m_openAddress = add(m_browser, tr("Apri indirizzo"), QStringLiteral("Ctrl+L"),
                        onFocused(&BrowserCommandTarget::requestAddressFocus));
    m_reload = add(m_browser, tr("Ricarica la pagina"), QStringLiteral("Ctrl+R"), onFocused(&BrowserCommandTarget::reload));
    m_back = add(m_browser, tr("Indietro"), QStringLiteral("Ctrl+["), onFocused(&BrowserCommandTarget::goBack));
    m_forward = add(m_browser, tr("Avanti"), QStringLiteral("Ctrl+]"), onFocused(&BrowserCommandTarget::goForward));
    m_startPage = add(m_browser, tr("Pagina iniziale"), QStringLiteral("Ctrl+Shift+H"),
                      onFocused(&BrowserCommandTarget::showStartPage));
    m_browser->addSeparator();
    m_favorite = add(m_browser, tr("Aggiungi ai preferiti"), QStringLiteral("Ctrl+D"),
                     onFocused(&BrowserCommandTarget::toggleFavorite));
    m_browser->addSeparator();
    // Added without a function to run, because toggled and triggered are handled separately below.
    m_darkPages = add(m_browser, tr("Pagine scure per i siti che le prevedono"), {}, {});
    m_darkPages->setCheckable(true);
    // Set before toggled is connected, so showing the saved value does not write it back.
    m_darkPages->setChecked(m_c.defaults.boolean(darkPagesKey));
    connect(m_darkPages, &QAction::toggled, this,
            [this](bool on) { m_c.defaults.setBoolean(darkPagesKey, on); });
    // Pages take their appearance when the web engine starts: a change
    // made by the user shows once Mivelo is reopened.
    connect(m_darkPages, &QAction::triggered, this, [this] {
        // Qt emits toggled before triggered, so the new value is already saved when this
        // comparison reads the defaults. triggered does not fire for setChecked(), so a change
        // made elsewhere never raises the question.
        if (!m_c.dialog || !m_c.relaunch || !BrowserAppearance::changesAfterReopening(m_c.defaults))
            return;
        const int choice = m_c.dialog->run(
            tr("Pagine scure per i siti che le prevedono"),
            tr("Le pagine cambiano aspetto dopo aver riaperto Mivelo."),
            {{tr("Riapri Mivelo"), ChoiceDialog::Choice::Style::prominent}, {tr("Più tardi")}});
        // Answers count from zero in the order listed: 0 is the reopening button. With another
        // answer the setting stays saved and waits for the next start.
        if (choice == 0)
            m_c.relaunch();
    });
    // Follows changes made outside this menu. The round trip ends by itself: setChecked(true) on
    // an entry already checked emits no toggled, so nothing is written again.
    connect(&m_c.defaults, &UserDefaults::valueChanged, this, [this](const QString &key) {
        if (key == darkPagesKey)
            m_darkPages->setChecked(m_c.defaults.boolean(darkPagesKey));
    });

    // Following each change, not just the menu's opening, matters for the keys: a disabled action
    // ignores its shortcut even while the menu is closed.
    connect(&browsers, &BrowserCommands::changed, this, &MenuCommands::refreshBrowserItems);
    connect(m_browser, &QMenu::aboutToShow, this, &MenuCommands::refreshBrowserItems);
    refreshBrowserItems();
}

// The menus have no parent, and a menu bar does not take ownership of menus added to it, so they
// are deleted here. Each menu deletes its own actions, which leave the windows they were attached
// to as they go.
MenuCommands::~MenuCommands()
{
    delete m_application;
    delete m_file;
    delete m_downloads;
    delete m_browser;
}

// An empty shortcut sets no key, and an empty function connects nothing. The menu owns the action
// returned.
QAction *MenuCommands::add(QMenu *menu, const QString &title, const QString &shortcut, std::function<void()> run)
{
    QAction *action = menu->addAction(title);
    if (!shortcut.isEmpty()) {
        // Portable text reads names such as "Ctrl+Shift+V" the same way in every interface
        // language.
        action->setShortcut(QKeySequence(shortcut, QKeySequence::PortableText));
        // The menu bar is per window; the commands work from every one.
        action->setShortcutContext(Qt::WindowShortcut);
    }
    if (run)
        connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
    m_actions.append(action);
    return action;
}

void MenuCommands::install(QMenuBar *menuBar)
{
    menuBar->addMenu(m_application);
    menuBar->addMenu(m_file);
    menuBar->addMenu(m_downloads);
    menuBar->addMenu(m_browser);
    // The bar must already sit in its window: a bar without a parent is its own window() and would
    // receive the actions itself.
    if (QWidget *window = menuBar->window())
        attach(window);
}

void MenuCommands::attach(QWidget *window)
{
    // The menus are shared: a window must know the actions for their keys
    // to work there.
    for (QAction *action : std::as_const(m_actions)) {
        // Skipping actions the window already has makes a second call harmless. Keys reported as
        // taken are left out because Qt triggers neither of two enabled actions sharing a shortcut
        // in one window, but reports it as ambiguous.
        if (action->shortcut().isEmpty() || window->actions().contains(action)
            || WindowShortcuts::isTaken(window, action->shortcut(), action))
            continue;
        window->addAction(action);
    }
}

// Compares the title as currently shown, so it must be in the interface language, and the
// favourite entry is found only under its present wording. The first match in order of creation
// wins; no match gives null.
QAction *MenuCommands::action(const QString &title) const
{
    for (QAction *action : m_actions) {
        if (action->text() == title)
            return action;
    }
    return nullptr;
}

void MenuCommands::refreshBrowserItems()
{
    const BrowserCommandTarget *target = m_c.browsers.focused();
    // False whenever no browser is focused, which is what makes reading target behind hasPage
    // valid further down.
    const bool hasPage = target && target->hasPage();
    // Typing an address needs a focused browser but no page; reloading, the start page and
    // favourites need a page as well.
    m_openAddress->setEnabled(target != nullptr);
    m_reload->setEnabled(hasPage);
    m_back->setEnabled(target && target->canGoBack());
    m_forward->setEnabled(target && target->canGoForward());
    m_startPage->setEnabled(hasPage);
    m_favorite->setEnabled(hasPage);
    // The same entry adds and removes: its title names what the next toggle will do, and without a
    // page it goes back to the adding form.
    m_favorite->setText(hasPage && target->isFavorite() ? tr("Togli dai preferiti") : tr("Aggiungi ai preferiti"));
}
