/*
 * Gives the abstract target's destructor its one definition, out of line.
 */
#include "app/browser/BrowserCommandTarget.h"

BrowserCommandTarget::~BrowserCommandTarget() = default;
