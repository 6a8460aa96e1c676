#pragma once

// Qt WebEngine's renderer sandbox cannot start for a process of the root
// user: the web engine then refuses to run unless QTWEBENGINE_DISABLE_SANDBOX
// is set. The application sets it for itself only in that case, and says so
// in its log; any other user keeps the sandbox.
class WebEngineSandbox
{
public:
    WebEngineSandbox() = delete;

    // Call early in main(), before the application object exists. Returns
    // whether the sandbox was switched off by this call.
    static bool prepareProcess();
};
