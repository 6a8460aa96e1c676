/*
 * Holds the out-of-line destructor, which gives the abstract class's vtable a single home.
 */
#include "app/settings/EngineSettingsWindow.h"

EngineSettingsWindow::~EngineSettingsWindow() = default;
