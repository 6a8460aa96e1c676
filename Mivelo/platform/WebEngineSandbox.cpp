/*
 * Checks the effective user and sets the engine's switch in the environment, which has to happen
 * before the engine reads it.
 */
#include "platform/WebEngineSandbox.h"

#include <QtGlobal>

#include <unistd.h>

bool WebEngineSandbox::prepareProcess()
{
    if (::geteuid() != 0)
        return false;
    // Already switched off from outside, so this call changes nothing; any other value is
    // overwritten below.
    if (qEnvironmentVariable("QTWEBENGINE_DISABLE_SANDBOX") == QLatin1String("1"))
        return false;
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qInfo("Running as root: the web engine's sandbox is switched off for this process "
          "(QTWEBENGINE_DISABLE_SANDBOX=1)");
    return true;
}
