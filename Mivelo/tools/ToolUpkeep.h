#pragma once

#include <QCoro/QCoroTask>

#include <memory>

class EngineManager;

// The work on the external tools that the application does at launch and
// then every hour: detecting them, installing those that are missing, and
// the daily update. None of it fails: what goes wrong is recorded in the
// tool manager's own state.
class ToolUpkeep
{
public:
    ToolUpkeep() = default;
    virtual ~ToolUpkeep();
    ToolUpkeep(const ToolUpkeep &) = delete;
    ToolUpkeep &operator=(const ToolUpkeep &) = delete;

    // Detects the tools, or joins a detection that runs.
    virtual QCoro::Task<void> refresh() = 0;
    // With "autoUpdateEngine" on, installs the tools that are missing.
    virtual QCoro::Task<void> prepareAtLaunch() = 0;
    // With "autoUpdateEngine" on and a day passed since
    // "lastEngineUpdateCheck", updates the tools.
    virtual QCoro::Task<void> autoUpdateIfDue() = 0;

    // The application's upkeep through its tool manager, which must outlive
    // it.
    static std::unique_ptr<ToolUpkeep> standard(EngineManager &engine);
};
