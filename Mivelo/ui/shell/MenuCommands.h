#pragma once

#include <QObject>
#include <QUrl>

#include <functional>
#include <optional>

class AppModel;
class ApplicationLifecycle;
class BrowserCommands;
class ChoiceDialog;
class QAction;
class QMenu;
class QMenuBar;
class QWidget;
class UserDefaults;
class WindowActions;

// The application's menus with their shortcuts:
//
//   Mivelo    Informazioni su Mivelo, Controlla aggiornamenti… (with an
//             updater), Offrimi un caffè… (with a support page),
//             Impostazioni… Ctrl+,, Esci Ctrl+Q
//   File      Aggiungi URL… Ctrl+N, Scarica URL dagli appunti Ctrl+Maiusc+V,
//             Apri browser integrato Ctrl+Maiusc+B, Chiudi finestra Ctrl+W
//   Download  Metti in pausa tutti Ctrl+Alt+P, Riprendi tutti Ctrl+Alt+R,
//             Annulla tutti Ctrl+Alt+., Rimuovi terminati
//             Ctrl+Maiusc+Backspace, Mostra cartella dei download Ctrl+Alt+D
//   Browser   Nuovo pannello Ctrl+T, Nuova finestra del browser Ctrl+Alt+N,
//             Apri indirizzo Ctrl+L, Ricarica la pagina Ctrl+R, Indietro
//             Ctrl+[, Avanti Ctrl+], Pagina iniziale Ctrl+Maiusc+H,
//             Aggiungi ai / Togli dai preferiti Ctrl+D, Pagine scure per i
//             siti che le prevedono (a toggle of "browserDarkPages"; the
//             pages change once Mivelo is reopened, which it offers)
//
// One set of actions serves the whole application: the main window shows
// them in its menu bar (install()), and every other window answers their
// shortcuts (attach()), so Ctrl+N or Ctrl+Q work whichever window is in
// front; a key a window answers by itself (a browser window's Ctrl+W closes
// its panel) stays the window's. The "Browser" items that act on a page
// follow the focused browser window (BrowserCommands) and are disabled
// without one. No item is disabled while an update is required: the
// operations behind them refuse by themselves.
class MenuCommands : public QObject
{
    Q_OBJECT

public:
    struct Collaborators
    {
        AppModel &model;
        WindowActions &windows;
        ApplicationLifecycle &lifecycle;
        BrowserCommands &browsers;
        UserDefaults &defaults;
        // A user-asked update check; absent: no "Controlla aggiornamenti…".
        std::function<void()> checkForUpdates = {};
        // The maker's donation page; absent: no "Offrimi un caffè…".
        std::optional<QUrl> supportPage = std::nullopt;
        // Opens an address or a folder in the desktop's application for it;
        // absent: the process's file manager (DesktopServices) opens it.
        std::function<void(const QUrl &)> openExternally = {};
        // Asks whether to reopen Mivelo after the dark-pages switch, and
        // reopens it; either absent: no question.
        ChoiceDialog *dialog = nullptr;
        std::function<void()> relaunch = {};
    };

    explicit MenuCommands(Collaborators collaborators, QObject *parent = nullptr);
    ~MenuCommands() override;

    // Puts the four menus into a window's menu bar, and their shortcuts
    // into its window.
    void install(QMenuBar *menuBar);
    // Gives a window the shortcuts of the menus (but for the keys it
    // answers by itself).
    void attach(QWidget *window);

    // The action with this title (tests), or none.
    QAction *action(const QString &title) const;
    QList<QAction *> actions() const { return m_actions; }
    QMenu *browserMenu() const { return m_browser; }

    // Brings the "Browser" menu in line with the focused browser.
    void refreshBrowserItems();

private:
    QAction *add(QMenu *menu, const QString &title, const QString &shortcut, std::function<void()> run);

    Collaborators m_c;
    QList<QAction *> m_actions;
    QMenu *m_application = nullptr;
    QMenu *m_file = nullptr;
    QMenu *m_downloads = nullptr;
    QMenu *m_browser = nullptr;
    QAction *m_openAddress = nullptr;
    QAction *m_reload = nullptr;
    QAction *m_back = nullptr;
    QAction *m_forward = nullptr;
    QAction *m_startPage = nullptr;
    QAction *m_favorite = nullptr;
    QAction *m_darkPages = nullptr;
};
