#pragma once

#include "base/CancellationToken.h"

#include <QCoro/QCoroTask>

class CookieExporter;
class DownloadItem;
class DownloadManager;
class EngineManager;
class UserDefaults;

// The download step of an item the scheduler set downloading: prepares the
// job (an HLS master nothing has read yet is read first, as the analysis
// reads one, so that its variants and their sound decide how it is
// fetched), fetches the media through the download engine, the direct
// downloader or a stream copy while relaying progress to the item, gives
// the file its final name, lets the conversion run, and completes or
// discards the item; every other way out ends it failed, paused or
// cancelled, or, while the application quits, leaves it as it was. Always
// deletes its cookie file, and the item's working folder unless the item
// ends paused or the application quits. A part of the download queue,
// which owns it and runs it as an item task.
//
// The list names a placed file before its conversion is asked about or
// begins (the conversion saves the list at once then; a download that
// nothing follows leaves it to the delayed save). An item that still names
// a file there when its step begins (the application ended while the
// question was open) is not fetched again: the step goes on from that file
// to the conversion decision and completes it.
class DownloadStep final
{
public:
    DownloadStep(DownloadManager &queue, EngineManager &engine, UserDefaults &defaults, CookieExporter &cookies);

    // The body of the item's task; reports every outcome in the item.
    QCoro::Task<void> run(DownloadItem *item, CancellationToken token);

private:
    DownloadManager &m_queue;
    EngineManager &m_engine;
    UserDefaults &m_defaults;
    CookieExporter &m_cookies;
};
