#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// What the application model asks of the application's windows. The shell
// implements it; this base shows no window (it stands for the shell where
// there is none, and tests derive from it to record the calls).
//
// Main thread only.
class WindowActions
{
public:
    WindowActions() = default;
    virtual ~WindowActions();
    WindowActions(const WindowActions &) = delete;
    WindowActions &operator=(const WindowActions &) = delete;

    // Shows the main window and brings the application to the front.
    virtual void showMainWindow();
    // Brings the application to the front without showing a window.
    virtual void activate();
    // Opens the built-in browser on the address (none: its start page); with
    // asTab as a new tab of the frontmost browser window, when there is one.
    // While a required update is pending the shell shows the main window
    // instead.
    virtual void openBrowser(const std::optional<QUrl> &address, bool asTab);
    // Sounds the desktop's alert (a paste with nothing to paste). Here: the
    // sound theme's "bell".
    virtual void beep();
    // Opens the media-information window of a local file (one per file).
    virtual void openMediaInfo(const QUrl &file);
    // Opens the settings window on a pane ("general", "format", "language",
    // "engine", "advanced", "updates", "about"; empty: the pane shown last),
    // or brings it forward there.
    // False when there is no settings window to show.
    virtual bool showSettings(const QString &pane);
    // Shows the small "Nuovo download" window.
    virtual void showQuickAdd();
    // Brings the frontmost browser window forward, or opens a new one.
    virtual void showBrowser();

    // Set by every operation that shows the main window at the user's
    // request; once set, a launch at login no longer keeps the main window
    // closed. False at launch.
    bool mainWindowRequested() const { return m_mainWindowRequested; }
    void setMainWindowRequested(bool requested) { m_mainWindowRequested = requested; }

private:
    bool m_mainWindowRequested = false;
};
