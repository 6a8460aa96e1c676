#pragma once

// The one-time check of the external tools that runs the first time the user
// gives the application work: it verifies the download engine, FFmpeg and the
// JavaScript runtime, offers to install or update what is missing or
// outdated, and then sets "componentCheckDone".
//
// runIfNeeded() returns at once. It does nothing when "componentCheckDone" is
// set, when a check is already running or while a required update is
// pending; otherwise it starts the check in a task on the main thread.
class ComponentCheck
{
public:
    ComponentCheck() = default;
    virtual ~ComponentCheck();
    ComponentCheck(const ComponentCheck &) = delete;
    ComponentCheck &operator=(const ComponentCheck &) = delete;

    virtual void runIfNeeded() = 0;

    // A check that does nothing, for where no check with its questions can
    // be offered (the installers and their windows are not part of the
    // application yet).
    static ComponentCheck &none();
};
