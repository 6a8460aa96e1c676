#pragma once

// The window that shows the progress and the outcome of tool installations:
// the settings window on its "engine" pane, which follows the tool manager's
// state (statuses, installing components, transfers, errors). The start-up
// component check opens it when the user chooses to update; the windows
// implement it.
class EngineSettingsWindow
{
public:
    EngineSettingsWindow() = default;
    virtual ~EngineSettingsWindow();
    EngineSettingsWindow(const EngineSettingsWindow &) = delete;
    EngineSettingsWindow &operator=(const EngineSettingsWindow &) = delete;

    // Brings the settings window to the front on its "engine" pane.
    virtual void showEngineSettings() = 0;
};
