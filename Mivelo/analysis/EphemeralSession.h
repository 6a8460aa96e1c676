#pragma once

#include "base/NetworkAccess.h"

// The one network session of page analysis (page fetches, probes, capped
// downloads) and of the browser library's icon fetches. It keeps nothing:
// no cookies (its cookie jar takes none), no cache and no credentials on
// disk. Its requests follow the proxy setting of the standard store as it
// is when each is made. Created on first use and kept until the process
// ends; it lives on the main thread and is used only there.
NetworkAccess *ephemeralSession();
