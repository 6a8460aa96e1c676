/*
 * Defines the window's destructor out of line, with the default body.
 */
#include "tools/EngineSettingsWindow.h"

EngineSettingsWindow::~EngineSettingsWindow() = default;
