#pragma once

#include "app/shell/WindowActions.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <utility>

namespace TestSupport {

// The application's windows for tests of the models: they show nothing and
// record what was asked of them, each call in order in `calls`:
//   "main", "activate", "browser ADDRESS|- tab|window", "beep",
//   "media-info FILE", "settings PANE", "quick-add"
// and by kind in the counters and lists below. showBrowser() stays the
// base's (the browser on its start page, as a new window).
class RecordingWindows final : public WindowActions
{
public:
    QStringList calls;
    int mainWindowShown = 0;
    int activations = 0;
    int beeps = 0;
    int quickAdds = 0;
    // The address each browser was opened on, and whether as a tab.
    QList<std::pair<std::optional<QUrl>, bool>> browsers;
    QList<QUrl> mediaInfo;
    QStringList settingsPanes;
    // What showSettings() answers: whether there is a settings window.
    bool hasSettingsWindow = true;

    void showMainWindow() override
    {
        ++mainWindowShown;
        calls << QStringLiteral("main");
    }
    void activate() override
    {
        ++activations;
        calls << QStringLiteral("activate");
    }
    void openBrowser(const std::optional<QUrl> &address, bool asTab) override
    {
        browsers.append({address, asTab});
        calls << QStringLiteral("browser %1 %2").arg(address ? address->toString() : QStringLiteral("-"),
                                                     asTab ? QStringLiteral("tab") : QStringLiteral("window"));
    }
    void beep() override
    {
        ++beeps;
        calls << QStringLiteral("beep");
    }
    void openMediaInfo(const QUrl &file) override
    {
        mediaInfo.append(file);
        calls << QStringLiteral("media-info ") + file.toString();
    }
    bool showSettings(const QString &pane) override
    {
        settingsPanes << pane;
        calls << QStringLiteral("settings ") + pane;
        return hasSettingsWindow;
    }
    void showQuickAdd() override
    {
        ++quickAdds;
        calls << QStringLiteral("quick-add");
    }
};

} // namespace TestSupport
