#pragma once

#include "app/shell/WindowActions.h"
#include "app/shell/WindowRestoration.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QUrl>

#include <functional>

class AppModel;
class QWidget;

// The application model's window requests carried out on the real windows:
// the main window (shown, raised, activated), one media-information window
// per file, and the windows that come with other parts of the application
// (settings, quick-add, built-in browser), reached through hooks that the
// start-up code sets as those windows arrive. Without a browser the main
// window comes forward instead; without a settings window nothing opens.
//
// It also lists the open windows for the next start (WindowRestoration) and
// opens them again.
class ShellWindows final : public WindowActions
{
public:
    struct Hooks
    {
        std::function<bool(const QString &pane)> showSettings;
        std::function<void()> showQuickAdd;
        std::function<void(const std::optional<QUrl> &address, bool asTab)> openBrowser;
        // The frontmost browser window forward (default: openBrowser with no
        // address in a new window).
        std::function<void()> showBrowser;
        // Records of the open windows these hooks own (browser, settings),
        // and the reopening of one.
        std::function<QList<WindowRestoration::Window>()> openWindows;
        std::function<void(const WindowRestoration::Window &)> restoreWindow;
        // Opens the media-information window of a file.
        std::function<QWidget *(const QUrl &file)> makeMediaInfoWindow;
    };

    explicit ShellWindows(AppModel &model, Hooks hooks = {});
    ~ShellWindows() override;

    void setMainWindow(QWidget *window) { m_main = window; }
    QWidget *mainWindow() const { return m_main; }
    // The settings window, kept among the open windows with the pane it
    // shows, and put back where it stood at the next start.
    void setSettingsWindow(QWidget *window, std::function<QString()> currentPane);
    Hooks &hooks() { return m_hooks; }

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
    Hooks m_hooks;
    QPointer<QWidget> m_main;
    QPointer<QWidget> m_settings;
    std::function<QString()> m_settingsPane;
    QHash<QUrl, QPointer<QWidget>> m_mediaInfo;
    QList<QUrl> m_mediaInfoOrder;
};
