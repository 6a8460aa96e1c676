#pragma once

#include <QCoro/QCoroTask>

class DownloadManager;
class EngineManager;

// Fills in the codec and frame size of completed items that lack them
// (restored from an older list), once per launch: probes their files with
// ffprobe, one after another, and saves the list once when any changed.
// A part of the download queue, which owns it.
class CodecBackfill final
{
public:
    CodecBackfill(DownloadManager &queue, EngineManager &engine);

    // Waits until the tools are known, then probes; never fails.
    QCoro::Task<void> run();

private:
    DownloadManager &m_queue;
    EngineManager &m_engine;
};
