#pragma once

class DownloadManager;

// The "Download" menu's commands that are more than one call of the queue.
class ShellCommands
{
public:
    ShellCommands() = delete;

    // Cancels every item, in list order, that is analysing, queued,
    // downloading, post-processing, converting or paused; completed, failed
    // and cancelled items stay as they are. Returns how many were cancelled.
    static int cancelAll(DownloadManager &downloads);
};
