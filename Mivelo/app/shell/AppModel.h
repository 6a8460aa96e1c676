#pragma once

#include "base/CancellationToken.h"
#include "base/WebAddress.h"
#include "model/MediaCandidate.h"
#include "model/SidebarFilter.h"
#include "platform/DesktopServices.h"
#include "tools/EngineManager.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <memory>
#include <optional>

class AddSheetState;
class AddressRouter;
class ChoiceDialog;
class ComponentCheck;
class DownloadItem;
class DownloadManager;
class EngineManager;
class EngineSettingsWindow;
class ExtractionService;
class QMimeData;
class ToolUpkeep;
class UpdateGate;
class UserDefaults;
class WindowActions;

// The application's central model: the little state several windows share
// (the list's filter, files waiting for a media-information window, the drop
// highlight, the item to reveal; and, to read, the add sheet's state, which
// its router keeps), the reading of page addresses (normalizedAddress() and
// its kin), and the start-up work of the tools and the queue, run once
// (bootstrap()). The addresses that reach the application take their road
// through its router (addresses(), AddressRouter), the only writer of the
// add sheet's state (AddSheetState).
//
// Lives on the main thread. The application's instance, shared(), owns the
// tool manager, the analysis service and the download queue; a model made
// with its own collaborators (tests) owns none of them, and they must
// outlive it. Every model owns its router.
class AppModel final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(SidebarFilter sidebarSelection READ sidebarSelection WRITE setSidebarSelection NOTIFY sidebarSelectionChanged)
    Q_PROPERTY(std::optional<QString> addSheetText READ addSheetText NOTIFY addSheetTextChanged)
    Q_PROPERTY(QList<QUrl> mediaInfoRequests READ mediaInfoRequests WRITE setMediaInfoRequests NOTIFY mediaInfoRequestsChanged)
    Q_PROPERTY(bool isDropTargeted READ isDropTargeted WRITE setDropTargeted NOTIFY isDropTargetedChanged)
    Q_PROPERTY(std::optional<QUuid> revealedDownload READ revealedDownload WRITE setRevealedDownload NOTIFY revealedDownloadChanged)
    Q_PROPERTY(std::optional<AppModel::BrowserPick> browserPick READ browserPick NOTIFY browserPickChanged)
    Q_PROPERTY(bool bootstrapped READ bootstrapped NOTIFY bootstrappedChanged)

public:
    // A video picked in the built-in browser that waits for the add sheet.
    struct BrowserPick
    {
        MediaCandidate candidate;
        // The format picked for it, travelling to the download as its format.
        std::optional<QString> formatID;
        std::optional<QString> pageTitle;

        // The same video (candidate identifier) with the same format; the
        // page title is not compared.
        bool operator==(const BrowserPick &other) const
        {
            return candidate.id == other.candidate.id && formatID == other.formatID;
        }
    };

    // Everything the model works with. None of it is owned.
    struct Collaborators
    {
        UserDefaults &defaults;
        EngineManager &engine;
        ExtractionService &extraction;
        DownloadManager &downloads;
        ToolUpkeep &tools;
        UpdateGate &updateGate;
        ComponentCheck &componentCheck;
        WindowActions &windows;
        ChoiceDialog &choiceDialog;
        // The file of the addresses waiting for the add sheet (none: they
        // are kept in memory only).
        QString waitingStore = {};
    };

    // How often the engine update is looked at after launch.
    static constexpr std::chrono::milliseconds defaultUpdateCheckInterval{3'600'000};
    // Nested "mivelo" links are unwrapped through at most this many steps.
    static constexpr int maximumUnwrappingSteps = 64;

    explicit AppModel(Collaborators collaborators, QObject *parent = nullptr);
    ~AppModel() override;

    // Where the application's model finds its tools, its list, its update
    // gate and the desktop.
    struct Setup
    {
        UserDefaults &defaults;
        UpdateGate &updateGate;
        // What the download queue reports through.
        DesktopServices desktop;
        // The tool manager's search folders, publishers and waits.
        EngineManager::Configuration tools;
        // The folder of the saved list ("downloads.json") and the working
        // folders.
        QString supportFolder;
        // The download folder while "destinationPath" holds none of the
        // user's (none: the user's Downloads folder).
        std::optional<QString> downloadFolder = std::nullopt;

        // The application's: the standard store, the shared gate, the
        // desktop's own services, the standard tool configuration and
        // support folder.
        static Setup standard();
    };

    // The application's model, made on first use: the settings defaults are
    // registered first, then the tool manager, the analysis service and the
    // download queue (reporting through the setup's desktop services) are
    // made; the addresses waiting for the add sheet are kept in the support
    // folder (AddressRouter::storeName). Lives until the process ends.
    // Obtain it before anything reads a setting.
    static AppModel &shared();
    // The same, made with this setup by the first call (the application's
    // assembly); a later call with a setup is a programming error.
    static AppModel &shared(const Setup &setup);

    EngineManager &engine() const { return m_engine; }
    ExtractionService &extraction() const { return m_extraction; }
    DownloadManager &downloads() const { return m_downloads; }
    UpdateGate &updateGate() const { return m_updateGate; }
    UserDefaults &defaults() const { return m_defaults; }
    WindowActions &windows() const { return *m_windows; }
    ChoiceDialog &choiceDialog() const { return *m_choiceDialog; }
    // The road of the addresses that reach the application.
    AddressRouter &addresses() const { return *m_addresses; }
    // The start-up component check (its runIfNeeded() returns at once).
    ComponentCheck &componentCheck() const { return *m_componentCheck; }

    // The shell hands over its windows and its dialog once it has made them
    // (until then nothing is shown and every question ends without a choice).
    // They must outlive the model.
    void setWindowActions(WindowActions &windows);
    void setChoiceDialog(ChoiceDialog &dialog);
    void setComponentCheck(ComponentCheck &check);
    // Where the application's start-up component check shows the progress of
    // the updates it starts (the settings' engine pane).
    void setEngineSettingsWindow(EngineSettingsWindow &window);

    // --- Shared state ----------------------------------------------------

    SidebarFilter sidebarSelection() const { return m_sidebarSelection; }
    void setSidebarSelection(SidebarFilter filter);

    // What the add sheet shows, read only: only the address router opens,
    // fills and closes the sheet (AddressRouter, AddSheetState), so that
    // whatever the door, a sheet in use keeps what it shows.
    const AddSheetState &addSheet() const;
    // While present, the add sheet is shown over the main window with this
    // address (AddSheetState::address()).
    const std::optional<QString> &addSheetText() const;
    // The open add sheet shows nothing yet (AddSheetState::isBlank()).
    bool isAddSheetBlank() const;
    // The item the open add sheet replaces (AddSheetState::replacingItemID()).
    const std::optional<QUuid> &replacingItemID() const;

    // Local media files waiting for a media-information window each.
    const QList<QUrl> &mediaInfoRequests() const { return m_mediaInfoRequests; }
    void setMediaInfoRequests(const QList<QUrl> &files);

    bool isDropTargeted() const { return m_isDropTargeted; }
    void setDropTargeted(bool targeted);

    // The download the list is to select and scroll to.
    const std::optional<QUuid> &revealedDownload() const { return m_revealedDownload; }
    void setRevealedDownload(const std::optional<QUuid> &id);

    // A video picked in the browser, waiting for the add sheet
    // (AddSheetState::browserPick()).
    const std::optional<BrowserPick> &browserPick() const;

    // bootstrap() has started. Never reset.
    bool bootstrapped() const { return m_bootstrapped; }

    // --- Start-up ----------------------------------------------------------

    // Runs once, however often it is called: detects the tools, starts the
    // restored downloads, installs missing tools, updates them when due, then
    // starts an update check every updateCheckInterval() that runs until the
    // process ends (or the model is destroyed). Never fails.
    QCoro::Task<void> bootstrap();

    std::chrono::milliseconds updateCheckInterval() const { return m_updateCheckInterval; }
    void setUpdateCheckInterval(std::chrono::milliseconds interval) { m_updateCheckInterval = interval; }

    // --- Addresses ---------------------------------------------------------

    // The web page address behind an address: an http(s) address with a
    // host is itself; a "mivelo" link (scheme written exactly so) gives the
    // address it carries, unwrapped again; anything else gives none.
    static std::optional<QUrl> normalizedURL(const QString &address);
    // The same as text: an http(s) address exactly as it was written.
    static std::optional<QString> normalizedAddress(const QString &address);
    // The web page addresses written in free text, each once, in order.
    static QList<QUrl> urlsInText(const QString &text);
    // The same addresses as they were written, each once, in order.
    static QStringList addressesInText(const QString &text);
    // What a drag or a pasteboard carries: its file addresses, then its web
    // addresses; without any, the web addresses in its plain text.
    static QList<QUrl> urlsFromPasteboard(const QMimeData *pasteboard);
    // The text of an address, as the add sheet shows it.
    static QString fullText(const QUrl &url);
    // The address texts of a pasteboard's "text/uri-list" (comment lines
    // left out), in order.
    static QStringList pasteboardURIs(const QMimeData *pasteboard);
    // A pasteboard's plain text; none without a pasteboard or a text.
    static std::optional<QString> pasteboardText(const QMimeData *pasteboard);

    // --- Built-in browser and list -------------------------------------------

    void downloadFromBrowser(const MediaCandidate &candidate, const std::optional<QString> &formatID,
                             const std::optional<QString> &pageTitle);
    void openAddSheet(const QUrl &address);
    void downloadAgain(const QList<DownloadItem *> &items);
    void reveal(const QUuid &id);

signals:
    void sidebarSelectionChanged();
    void addSheetTextChanged();
    void mediaInfoRequestsChanged();
    void isDropTargetedChanged();
    void revealedDownloadChanged();
    void browserPickChanged();
    void bootstrappedChanged();

private:
    struct Owned;

    static AppModel *make(const Setup &setup);
    // Stores the value and notifies when it differs from the one before.
    template<typename T>
    void store(T &field, const T &value, void (AppModel::*changed)());
    bool isGateClosed() const;
    // Notes that the user asked for the main window, and shows it.
    void showMainWindowRequested();

    UserDefaults &m_defaults;
    EngineManager &m_engine;
    ExtractionService &m_extraction;
    DownloadManager &m_downloads;
    ToolUpkeep &m_tools;
    UpdateGate &m_updateGate;
    ComponentCheck *m_componentCheck;
    WindowActions *m_windows;
    ChoiceDialog *m_choiceDialog;
    std::unique_ptr<Owned> m_owned;
    std::unique_ptr<AddressRouter> m_addresses;

    SidebarFilter m_sidebarSelection = SidebarFilter::all;
    QList<QUrl> m_mediaInfoRequests;
    bool m_isDropTargeted = false;
    std::optional<QUuid> m_revealedDownload;
    bool m_bootstrapped = false;

    std::chrono::milliseconds m_updateCheckInterval = defaultUpdateCheckInterval;
    // Ends the update checks when the model goes.
    CancellationToken m_updateLoopToken;
};

Q_DECLARE_METATYPE(AppModel::BrowserPick)
