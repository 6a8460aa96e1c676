/*
 * Keeps the status item's menu in step with the downloads and turns clicks and drops on it into
 * the application's actions. A rebuild makes the entries, gives them numbers and hands them to the
 * item; while the menu is open, a timer renews just the titles and pictures of the download rows.
 * A click comes back as a number, which is looked up in the same entries. The actions are
 * callbacks that may be unset. Whether the item is wanted follows the user's setting once start()
 * has been called.
 */
#include "app/shell/StatusItemController.h"

#include "app/shell/AppModel.h"
#include "app/updates/UpdateGate.h"
#include "base/PictureLoader.h"
#include "model/DownloadItem.h"
#include "model/NetworkSettings.h"
#include "model/Settings.h"
#include "platform/UserDefaults.h"
#include "queue/DownloadManager.h"

#include <QBuffer>
#include <QMimeData>
#include <QTimer>

StatusItemController::StatusItemController(StatusNotifierItem &item, UserDefaults &defaults, DownloadManager &downloads,
                                           UpdateGate &gate, std::function<bool()> hasUpdateController, QObject *parent)
    : QObject(parent)
    , m_item(item)
    , m_defaults(defaults)
    , m_downloads(downloads)
    , m_gate(gate)
    , m_hasUpdateController(std::move(hasUpdateController))
    , m_refresh(new QTimer(this))
    , m_thumbnails(new PictureLoader({.keptSize = StatusMenu::rowPictureSize * 2, .cachedPictures = 24, .localFiles = true},
                                     NetworkSettings::proxyRoutes(defaults), this))
{
    // A thumbnail that arrives goes into the rows that show it.
    connect(m_thumbnails, &PictureLoader::loaded, this, &StatusItemController::refreshRows);
    m_refresh->setInterval(defaultRefreshInterval);
    connect(m_refresh, &QTimer::timeout, this, &StatusItemController::refreshRows);
    // The menu is built afresh just before it shows, so downloads added or ended since the last
    // build are right from the first moment.
    connect(&m_item, &StatusNotifierItem::menuAboutToShow, this, [this] {
        rebuildMenu();
        m_refresh->start();
    });
    // Either signal is enough to start the timer; starting it while it runs only restarts the
    // interval.
    connect(&m_item, &StatusNotifierItem::menuOpened, this, [this] { m_refresh->start(); });
    // With the menu closed no rows are redrawn on the timer.
    connect(&m_item, &StatusNotifierItem::menuClosed, m_refresh, &QTimer::stop);
    connect(&m_item, &StatusNotifierItem::triggered, this, &StatusItemController::run);
    connect(&m_item, &StatusNotifierItem::activated, this, [this] {
        if (m_actions.openMivelo)
            m_actions.openMivelo();
    });
    connect(&m_item, &StatusNotifierItem::shownChanged, this, &StatusItemController::itemShownChanged);
    connect(&m_item, &StatusNotifierItem::hostAvailableChanged, this, &StatusItemController::itemShownChanged);
    // A required update changes the menu at once, even while it is open.
    connect(&m_gate, &UpdateGate::requiredChanged, this, &StatusItemController::rebuildMenu);
    m_item.setToolTip(QStringLiteral("Mivelo"));
    // Gives the item a menu from the start, before anything has asked to show it.
    rebuildMenu();
}

StatusItemController::~StatusItemController() = default;

void StatusItemController::setRefreshInterval(std::chrono::milliseconds interval)
{
    m_refresh->setInterval(interval);
}

void StatusItemController::start()
{
    // A second call would connect the handler again and run it twice for each change.
    if (m_started)
        return;
    m_started = true;
    connect(&m_defaults, &UserDefaults::valueChanged, this, [this](const QString &key) {
        if (key == SettingsKey::showMenuBarExtra)
            applyPreference();
    });
    // The signal reports later changes only, so the present value is applied by hand.
    applyPreference();
}

void StatusItemController::applyPreference()
{
    const bool wanted = m_defaults.boolean(SettingsKey::showMenuBarExtra);
    // Listeners hear of the item only when the setting differs from what was last applied.
    if (m_appliedPreference == wanted)
        return;
    m_appliedPreference = wanted;
    m_item.setWanted(wanted);
    emit itemShownChanged();
}

bool StatusItemController::isItemShown() const
{
    // Being wanted is not enough: the item must also be shown and a host must be there to display
    // it.
    return m_item.isWanted() && m_item.isShown() && m_item.isHostAvailable();
}

bool StatusItemController::isRefreshing() const
{
    return m_refresh->isActive();
}

// Numbers the entries from 1 in list order, so the entry with id 3 is m_entries[2]. refreshRows()
// and run() depend on this, so m_entries, m_rowIds and the item's menu have to be replaced
// together.
void StatusItemController::rebuildMenu()
{
    // Without a callback the menu is built as if there were no update controller.
    m_entries = StatusMenu::build(m_downloads.items(), m_gate.required(), m_hasUpdateController && m_hasUpdateController());
    m_rowIds.clear();
    QList<StatusNotifierItem::MenuEntry> menu;
    int id = 0;
    for (const StatusMenu::Entry &entry : m_entries) {
        StatusNotifierItem::MenuEntry item;
        item.id = ++id;
        item.label = entry.title;
        item.iconName = entry.icon;
        item.shortcut = entry.shortcut;
        switch (entry.kind) {
        case StatusMenu::Entry::Kind::header: item.kind = StatusNotifierItem::MenuEntry::Kind::header; break;
        case StatusMenu::Entry::Kind::separator: item.kind = StatusNotifierItem::MenuEntry::Kind::separator; break;
        case StatusMenu::Entry::Kind::row:
            // Remembers the row's number under the download's id, so that a refresh finds it
            // without a rebuild.
            m_rowIds.insert(entry.item, id);
            item.kind = StatusNotifierItem::MenuEntry::Kind::command;
            // The download is looked up again by id; if it is not found, the row simply has no
            // picture.
            if (const DownloadItem *download = m_downloads.item(entry.item))
                item.iconData = rowIcon(*download);
            break;
        case StatusMenu::Entry::Kind::command: item.kind = StatusNotifierItem::MenuEntry::Kind::command; break;
        }
        menu << item;
    }
    m_item.setMenu(menu);
    // The tool tip tells the same as the header.
    m_item.setToolTip(QStringLiteral("Mivelo"), m_entries.isEmpty() ? QString() : m_entries.first().title);
}

void StatusItemController::refreshRows()
{
    // Rows are neither added nor removed while the menu is open: a row whose
    // download has ended keeps its place and shows the plain title.
    for (const DownloadItem *item : m_downloads.items()) {
        const auto found = m_rowIds.constFind(item->id());
        // A download added since the last rebuild has no row yet; it gets one with the next
        // rebuild.
        if (found == m_rowIds.constEnd())
            continue;
        const QString title = StatusMenu::rowTitle(*item);
        m_item.updateEntry(*found, title, rowIcon(*item));
        // Ids start at 1 and the list at 0. The stored title follows, so that it matches what the
        // menu shows.
        m_entries[*found - 1].title = title;
    }
}

// Draws the row's picture and returns it as PNG data. When the thumbnail is not at hand, the
// drawing gets a null image; the loader's signal later runs refreshRows(), which comes back here
// and finds it.
QByteArray StatusItemController::rowIcon(const DownloadItem &item)
{
    QImage thumbnail;
    if (const std::optional<QUrl> address = item.thumbnailURL()) {
        if (const std::optional<QImage> loaded = m_thumbnails->image(*address))
            thumbnail = *loaded;
    }
    QByteArray png;
    QBuffer buffer(&png);
    // The buffer writes straight into the byte array, and must be open before the image is saved
    // to it.
    buffer.open(QIODevice::WriteOnly);
    StatusMenu::rowPicture(item, thumbnail).save(&buffer, "PNG");
    return png;
}

void StatusItemController::run(int id)
{
    // The number comes from outside this class, so it is checked against the list before it is
    // used as an index.
    if (id < 1 || id > m_entries.size())
        return;
    const auto call = [](const std::function<void()> &action) {
        if (action)
            action();
    };
    switch (m_entries[id - 1].command) {
    case StatusMenu::Command::none: break;
    // A click on a single download's row opens the list of active downloads, not that one
    // download.
    case StatusMenu::Command::showDownload:
    case StatusMenu::Command::showActive: call(m_actions.showActiveDownloads); break;
    case StatusMenu::Command::newDownload: call(m_actions.newDownload); break;
    case StatusMenu::Command::dropShelf: call(m_actions.showDropShelf); break;
    case StatusMenu::Command::pauseAll: call(m_actions.pauseAll); break;
    case StatusMenu::Command::resumeAll: call(m_actions.resumeAll); break;
    case StatusMenu::Command::openMivelo:
    // The required-update entry just brings up the application.
    case StatusMenu::Command::requiredUpdate: call(m_actions.openMivelo); break;
    case StatusMenu::Command::checkForUpdates: call(m_actions.checkForUpdates); break;
    case StatusMenu::Command::about: call(m_actions.showAbout); break;
    case StatusMenu::Command::settings: call(m_actions.showSettings); break;
    case StatusMenu::Command::quit: call(m_actions.quit); break;
    }
}

bool StatusItemController::canAcceptDrop(const QMimeData *data) const
{
    // Refused while the gate is closed, and for data in which no address is found.
    return !m_gate.isClosed() && data && !AppModel::urlsFromPasteboard(data).isEmpty();
}

bool StatusItemController::handleDrop(const QMimeData *data)
{
    if (!data)
        return false;
    const QList<QUrl> urls = AppModel::urlsFromPasteboard(data);
    QStringList addresses;
    for (const QUrl &url : urls) {
        // Local files go out one by one, while the other addresses are gathered for a single call:
        // a file and two links dropped together make one openMediaInfo call and one
        // routeIncomingURLs call with two addresses.
        if (url.isLocalFile()) {
            if (m_actions.openMediaInfo)
                m_actions.openMediaInfo(url);
        } else {
            addresses << AppModel::fullText(url);
        }
    }
    if (!addresses.isEmpty() && m_actions.routeIncomingURLs)
        m_actions.routeIncomingURLs(addresses);
    // Tells whether the data held any address, even if the callback for it is unset.
    return !urls.isEmpty();
}
