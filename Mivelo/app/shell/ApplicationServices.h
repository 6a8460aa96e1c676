#pragma once

#include "app/shell/ApplicationLifecycle.h"
#include "app/updates/UpdateGate.h"
#include "app/updates/Updater.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppModel;
class ApplicationActivity;
class BrowserExtension;
class ChoiceDialog;
class FileManager;
class IncomingRequests;
class Notifications;
class QMimeData;
class ShortcutActions;
class StatusItemController;
class StatusNotifierItem;
class UserDefaults;

// What runs beside the windows of the application: the required-update
// gate and the application's own updater (set up from what the build knows
// of its feed), the tray item with its menu, the browser extension with its
// one-time offer, and the actions that scripts and the desktop run in the
// running instance (the command-line verbs). It hands the launch sequence
// its seams and the door for outside requests its actions.
//
// Main thread only.
class ApplicationServices : public QObject
{
    Q_OBJECT

public:
    struct Collaborators
    {
        AppModel &model;
        UserDefaults &defaults;
        ChoiceDialog &dialog;
        UpdateGate &gate;
        Updater &updater;
        ApplicationActivity &activity;
        // Where the updater posts its reminder, whose click brings the main
        // window and the update's question forward; none: no reminder.
        Notifications *notifications = nullptr;
        // Whether the window in front is the main window (the extension's
        // offer waits for it).
        std::function<bool()> isMainWindowInFront;
        // Opens an address in the user's browser.
        std::function<void(const QUrl &)> openURL;
        QDBusConnection bus = QDBusConnection::sessionBus();
        // Without the browser extension (tests): no section, no offer.
        bool withBrowserExtension = true;
    };

    // How long a start at login waits for the tray to answer before it
    // decides whether the main window stays closed.
    static constexpr std::chrono::milliseconds defaultTrayAnswerTimeout{2000};

    explicit ApplicationServices(Collaborators collaborators, QObject *parent = nullptr);
    ~ApplicationServices() override;

    // The gate's configuration for a build: the status document beside an
    // https feed (none otherwise), the build, the language ("it" when
    // Italian is preferred, else "en") and the updater's background check.
    static UpdateGate::Configuration gateConfiguration(const QString &feedAddress, qint64 build, bool italian,
                                                       Updater &updater);

    StatusNotifierItem &trayItem() const { return *m_trayItem; }
    StatusItemController &statusItem() const { return *m_statusItem; }
    // None when made without it.
    BrowserExtension *browserExtension() const { return m_extension.get(); }
    ShortcutActions &shortcutActions() const { return *m_shortcuts; }

    // The launch sequence's seams; `quit` is the shell's.
    ApplicationLifecycle::Seams seams(std::function<void()> quit);

    // Registers the verbs "download", "choose", "browse", "pause-all" and
    // "resume-all" with the door for outside requests. Each answers at once:
    // the failure's Italian text, or success (with "Download aggiunto a
    // Mivelo." for a download, once the saved list holds it); what shows a
    // window runs on the next turn, so the caller never waits for a window.
    // The page of "choose" is in the address router's store before the
    // answer until then (a store with no room refuses it with the router's
    // message); "browse" opens the built-in browser and waits for no sheet,
    // so a full store does not refuse it.
    void registerActions(IncomingRequests &requests);

    // "Nuovo download…" of the tray menu: the page address on the clipboard
    // is offered first ("Scaricare il link negli appunti?"); without one the
    // quick-add window opens.
    void newDownloadFromClipboard(const QMimeData *clipboard);
    // The page address on a clipboard: its first address that leads to a
    // web page, else the first one in its text.
    static std::optional<QUrl> clipboardURL(const QMimeData *clipboard);

    // Tells the user, in the application's dialog, of every address, file or
    // folder the desktop opened nothing for. The question is put on the
    // next turn of the event loop, never inside the caller of open().
    void reportOpenFailures(FileManager &files);

    // Runs the event loop until the tray item is shown or the time is up;
    // whether it is shown.
    bool waitForStatusItem(std::chrono::milliseconds timeout = defaultTrayAnswerTimeout);

private:
    void askToInstall(const Updater::Item &item);
    void tell(const QString &title, const QString &message);

    AppModel &m_model;
    UserDefaults &m_defaults;
    ChoiceDialog &m_dialog;
    UpdateGate &m_gate;
    Updater &m_updater;
    std::function<void(const QUrl &)> m_openURL;
    std::unique_ptr<StatusNotifierItem> m_trayItem;
    std::unique_ptr<StatusItemController> m_statusItem;
    std::unique_ptr<BrowserExtension> m_extension;
    std::unique_ptr<ShortcutActions> m_shortcuts;
};
