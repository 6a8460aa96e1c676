#pragma once

#include "app/shell/WindowActions.h"
#include "app/shell/WindowRestoration.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QUrl>

#include <optional>

class AppModel;
class QWidget;

// The application model's window requests carried out on the real windows:
// the main window (shown, raised, activated), one media-information window
// per file, and the windows that come with other parts of the application
// (settings, quick-add, built-in browser), which the application's builder
// gives as it is made (Windows). While an update is required the browser
// requests bring the main window forward instead.
//
// It also lists the open windows for the next start (WindowRestoration) and
// opens them again.
class ShellWindows final : public WindowActions
{
public:
    // The windows the shell reaches, made by whoever builds the application;
    // each is asked for when a request comes, so the windows may be made
    // after the shell.
    class Windows
    {
    public:
        virtual ~Windows();

        // The main window, and the settings window with the pane it shows
        // (none while they are not made yet, or gone).
        virtual QWidget *mainWidget() const = 0;
        virtual QWidget *settingsWidget() const = 0;
        virtual QString settingsPane() const = 0;
        // Shows the settings window on a pane (empty: the pane shown last);
        // false when it cannot be shown.
        virtual bool showSettings(const QString &pane) = 0;
        virtual void showQuickAdd() = 0;
        virtual void openBrowser(const std::optional<QUrl> &address, bool asTab) = 0;
        // The frontmost browser window forward, or a new one.
        virtual void showBrowser() = 0;
        // Records of the open browser windows, and the reopening of one.
        virtual QList<WindowRestoration::Window> openBrowserWindows() const = 0;
        virtual void restoreBrowserWindow(const WindowRestoration::Window &record) = 0;
        // Makes the media-information window of a file, not shown yet
        // (none when it cannot be made).
        virtual QWidget *makeMediaInfoWindow(const QUrl &file) = 0;
    };

    // The windows must outlive the shell's requests.
    ShellWindows(AppModel &model, Windows &windows);
    ~ShellWindows() override;

    QWidget *mainWindow() const { return m_windows.mainWidget(); }

    void showMainWindow() override;
    void activate() override;
    void openBrowser(const std::optional<QUrl> &address, bool asTab) override;
    void openMediaInfo(const QUrl &file) override;
    bool showSettings(const QString &pane) override;
    void showQuickAdd() override;
    void showBrowser() override;

    // The media-information windows open now.
    QList<QWidget *> mediaInfoWindows() const;

    // What is open now, the main window first.
    QList<WindowRestoration::Window> openWindows() const;
    // Opens the windows of a record list but the main window, which keeps
    // its own frame and shows as the launch sequence decides. Each comes
    // back on the frame it had (WindowPlacement).
    void restore(const QList<WindowRestoration::Window> &windows);

private:
    void openMediaInfo(const QUrl &file, const QRect &frame);

    AppModel &m_model;
    Windows &m_windows;
    QHash<QUrl, QPointer<QWidget>> m_mediaInfo;
    QList<QUrl> m_mediaInfoOrder;
};
