#pragma once

#include <QList>
#include <QRect>
#include <QString>

class UserDefaults;

// Which windows were open when the application ended, and where, so that
// the next start opens them again: kept in the settings store at quit
// ("openWindows") and read at start.
//
// Restored are the main window, browser windows (by their address), media-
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

    struct Window
    {
        // "main", "browser", "mediainfo" or "settings".
        QString identifier;
        // The browser's address, the media file's address, the settings
        // pane; empty for the main window.
        QString value;
        // Position and size on the screen; empty when unknown.
        QRect frame;

        bool operator==(const Window &) const = default;
    };

    WindowRestoration() = delete;

    // Whether a window of this kind with this value comes back at a start.
    static bool isRestorable(const Window &window);

    static void save(UserDefaults &defaults, const QList<Window> &windows);
    static QList<Window> load(const UserDefaults &defaults);
};
