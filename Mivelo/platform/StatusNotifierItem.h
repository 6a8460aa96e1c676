#pragma once

#include <QDBusConnection>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

class QDBusServiceWatcher;

// The application's item in the desktop's tray: a freedesktop
// StatusNotifierItem ("org.kde.StatusNotifierItem") whose menu is exported
// over "com.canonical.dbusmenu", registered with the desktop's
// StatusNotifierWatcher. This is how Qt's own tray icon reaches Linux
// desktops; written here over QtDBus so that the non-visual code owns it
// and tests drive it against a fake watcher on a private bus.
//
// The menu is plain data (commands, separators, section headers) set as a
// whole with setMenu(); while it is open the label and the picture of single
// entries can change (updateEntry). A host asks before it shows the menu (menuAboutToShow,
// the moment to rebuild it) and reports its opening and closing; a click on
// an entry arrives as triggered(id).
//
// Where no watcher with a tray host exists, isHostAvailable() is false and
// nothing appears; the item registers as soon as one arrives. Tray items
// here take no drops: the desktop's protocol has none.
//
// Main thread only.
class StatusNotifierItem : public QObject
{
    Q_OBJECT

public:
    struct MenuEntry
    {
        enum class Kind { command, separator, header };

        int id = 0; // > 0, unique in the menu
        Kind kind = Kind::command;
        QString label;
        bool enabled = true;
        // A theme icon's name; empty for none.
        QString iconName;
        // A picture of the entry's own (PNG bytes, "icon-data"), shown in
        // place of a theme icon; empty for none.
        QByteArray iconData;
        // A key that goes with Ctrl ("q", ","); empty for none.
        QString shortcut;

        bool operator==(const MenuEntry &) const = default;
    };

    StatusNotifierItem(QString id, QString title, QDBusConnection connection = QDBusConnection::sessionBus(),
                       QObject *parent = nullptr);
    ~StatusNotifierItem() override;

    // A watcher with at least one tray host is on the bus.
    bool isHostAvailable() const { return m_hostAvailable; }
    // Added to the tray (while wanted and a watcher exists).
    bool isShown() const { return m_registered; }
    // Whether the item is wanted in the tray; it registers when a watcher
    // is (or later comes) on the bus, and leaves it when no longer wanted.
    void setWanted(bool wanted);
    bool isWanted() const { return m_wanted; }

    void setIcon(const QString &themeName, const QImage &image = {});
    void setToolTip(const QString &title, const QString &description = {});
    QString toolTipTitle() const { return m_toolTipTitle; }

    // Replaces the whole menu (hosts fetch it again).
    void setMenu(const QList<MenuEntry> &entries);
    const QList<MenuEntry> &menu() const { return m_menu; }
    // Changes one entry's label and picture in place, without a new
    // layout; hosts hear of it only when something changed.
    void updateEntry(int id, const QString &label, const QByteArray &iconData);
    bool isMenuOpen() const { return m_menuOpen; }

    // The item's bus name and its object paths.
    QString serviceName() const { return m_serviceName; }
    static constexpr auto itemPath = "/StatusNotifierItem";
    static constexpr auto menuPath = "/MenuBar";

signals:
    void hostAvailableChanged();
    void shownChanged();
    // The host is about to show the menu: rebuild it now.
    void menuAboutToShow();
    void menuOpened();
    void menuClosed();
    // An entry was clicked.
    void triggered(int id);
    // The item itself was clicked (hosts that do not open the menu).
    void activated();

private slots:
    void readHostAvailability();

private:
    friend class StatusNotifierItemAdaptor;
    friend class DBusMenuAdaptor;

    void watcherAppeared();
    void watcherVanished();
    void setHostAvailable(bool available);
    void registerWithWatcher();
    void unregister();
    void setMenuOpen(bool open);

    QString m_id;
    QString m_title;
    QDBusConnection m_connection;
    QString m_serviceName;
    QDBusServiceWatcher *m_watcher = nullptr;
    QObject *m_itemObject = nullptr;
    QObject *m_menuObject = nullptr;
    QString m_iconName;
    QImage m_iconImage;
    QString m_toolTipTitle;
    QString m_toolTipDescription;
    QList<MenuEntry> m_menu;
    uint m_revision = 1;
    quint64 m_registration = 0;
    bool m_hostAvailable = false;
    bool m_wanted = false;
    bool m_registered = false;
    bool m_menuOpen = false;
};
