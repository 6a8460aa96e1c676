#pragma once

class QNetworkAccessManager;

// The one network session of page analysis (page fetches, probes, capped
// downloads) and of the browser library's icon fetches. It keeps nothing:
// no cookies (its cookie jar takes none), no cache and no credentials on
// disk. Created on first use and kept until the process ends; it lives on
// the main thread and is used only there.
QNetworkAccessManager *ephemeralSession();
