#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

class UserDefaults;

// Which windows were open when the application ended, and where, so that
// the next start opens them again: kept in the settings store at quit
// ("openWindows") and read at start.
//
// Restored are the main window, browser windows (by the addresses of their
// panels), media-
// information windows (by their file, when it is a local file) and the
// settings window (by its pane); page-source and quick-add windows never.
// At most maximumWindows records are kept; a damaged record is skipped, a
// damaged list reads as empty.
class WindowRestoration
{
public:
    static constexpr auto key = "openWindows";
    static constexpr int maximumWindows = 24;
    static constexpr int maximumValueLength = 16 * 1024;
    static constexpr int maximumPanels = 32;
    static constexpr int maximumTitleLength = 512;

    struct Window
    {
        // "main", "browser", "mediainfo" or "settings".
        QString identifier;
        // The browser's address, the media file's address, the settings
        // pane; empty for the main window.
        QString value;
        // Position and size on the screen; empty when unknown.
        QRect frame;
        // A browser window with several panels: each panel's address in the
        // order of the tabs (empty for a panel on the start page), and which
        // one is current (its address is also the value). Empty for one panel.
        QStringList panels = {};
        int currentPanel = 0;
        // The title of each panel's page, in the same order (empty for
        // none): a panel behind another shows it until it loads its page.
        // Empty when unknown.
        QStringList titles = {};

        bool operator==(const Window &) const = default;
    };

    WindowRestoration() = delete;

    // Whether a window of this kind with this value comes back at a start.
    static bool isRestorable(const Window &window);

    static void save(UserDefaults &defaults, const QList<Window> &windows);
    static QList<Window> load(const UserDefaults &defaults);
};
