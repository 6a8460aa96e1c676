#include "app/BrowserCommandTarget.h"

BrowserCommandTarget::~BrowserCommandTarget() = default;
