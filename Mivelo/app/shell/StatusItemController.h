#pragma once

#include "app/shell/StatusMenu.h"
#include "platform/StatusNotifierItem.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class DownloadItem;
class DownloadManager;
class PictureLoader;
class QMimeData;
class QTimer;
class UpdateGate;
class UserDefaults;

// The application's tray item and its menu. The item follows the setting
// "showMenuBarExtra" at every moment; it shows only where the desktop has a
// tray host (without one it counts as off: closing the main window quits and
// there is no hidden start). The menu is built each time it opens
// (StatusMenu); while it is open its download rows (label, and a picture of
// the thumbnail with the progress bar) are refreshed every 0.5 s and its
// commands run the actions the shell gives. Thumbnails are fetched once and
// kept; a row whose thumbnail arrives gets it at once.
//
// Also the two tests the drop shelf uses: canAcceptDrop() and handleDrop().
//
// Main thread only.
class StatusItemController : public QObject
{
    Q_OBJECT

public:
    // What the menu's commands do; set by the shell.
    struct Actions
    {
        std::function<void()> newDownload;         // "Nuovo download…"
        std::function<void()> showDropShelf;       // "Trascina un link o un video…"
        std::function<void()> pauseAll;            // "Metti in pausa tutti i download"
        std::function<void()> resumeAll;           // "Riprendi tutti i download"
        std::function<void()> openMivelo;          // "Apri Mivelo" and the required update
        std::function<void()> showActiveDownloads; // a row, "e altri N…"
        std::function<void()> checkForUpdates;     // "Controlla aggiornamenti…"
        std::function<void()> showAbout;           // "Informazioni su Mivelo"
        std::function<void()> showSettings;        // "Impostazioni…"
        std::function<void()> quit;                // "Esci da Mivelo"
        // A drop: the local files (media information) and the page addresses.
        std::function<void(const QUrl &)> openMediaInfo;
        std::function<void(const QStringList &)> routeIncomingURLs;
    };

    static constexpr std::chrono::milliseconds defaultRefreshInterval{500};

    StatusItemController(StatusNotifierItem &item, UserDefaults &defaults, DownloadManager &downloads, UpdateGate &gate,
                         std::function<bool()> hasUpdateController, QObject *parent = nullptr);
    ~StatusItemController() override;

    void setActions(Actions actions) { m_actions = std::move(actions); }
    void setRefreshInterval(std::chrono::milliseconds interval);

    // Applies the setting now and whenever it changes (once; later calls
    // do nothing).
    void start();
    void applyPreference();
    // The item is wanted by the setting and shown by a tray host.
    bool isItemShown() const;

    // The menu as last built; the row a menu entry shows.
    const QList<StatusMenu::Entry> &entries() const { return m_entries; }
    void rebuildMenu();
    void refreshRows();
    bool isRefreshing() const;

    // A drag that can be dropped: no update is required and the data holds
    // at least one address or file.
    bool canAcceptDrop(const QMimeData *data) const;
    // Files open their media information, addresses go to the incoming
    // route; true when something was taken.
    bool handleDrop(const QMimeData *data);

signals:
    void itemShownChanged();

private:
    void run(int id);
    // The PNG picture of a download's row.
    QByteArray rowIcon(const DownloadItem &item);

    StatusNotifierItem &m_item;
    UserDefaults &m_defaults;
    DownloadManager &m_downloads;
    UpdateGate &m_gate;
    std::function<bool()> m_hasUpdateController;
    Actions m_actions;
    QList<StatusMenu::Entry> m_entries;
    // Menu entry id of each row, by download.
    QHash<QUuid, int> m_rowIds;
    QTimer *m_refresh = nullptr;
    PictureLoader *m_thumbnails = nullptr;
    std::optional<bool> m_appliedPreference;
    bool m_started = false;
};
