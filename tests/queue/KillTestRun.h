#pragma once

// What the queue's kill tests share: the folder of one run, the queue a
// child process runs on it, and the completed download its list holds.

#include "QueueFixture.h"

#include <QDateTime>
#include <QUuid>

#include <memory>
#include <optional>

namespace QueueTest {

// The folder of one run: the support folder, the settings, the downloads
// and the tools.
struct KillTestFolder
{
    QString root;

    QString support() const { return root + QStringLiteral("/support"); }
    QString settings() const { return root + QStringLiteral("/settings.conf"); }
    QString downloads() const { return root + QStringLiteral("/downloads"); }
    QString tools() const { return root + QStringLiteral("/tools"); }
};

// The queue of a child process on the folder's settings and saved list: the
// engine ready, FFmpeg the one given (none: no FFmpeg), no other tool.
struct ChildQueue
{
    ChildQueue(const KillTestFolder &folder, const std::optional<QString> &ffmpeg)
    {
        defaults = std::make_unique<UserDefaults>(folder.settings());
        Settings::registerDefaults(*defaults);
        EngineManager::Configuration configuration = EngineManager::Configuration::standard();
        configuration.searchDirectories = {folder.root + QStringLiteral("/none")};
        engine = std::make_unique<EngineManager>(*defaults, configuration);
        if (ffmpeg)
            engine->setFfmpegURL(QUrl::fromLocalFile(*ffmpeg));
        engine->setYtdlpStatus(EngineManager::Status::readyWith(QStringLiteral("2025.01.01")));
        extraction = std::make_unique<ExtractionService>(*engine, ExtractionService::Stages::none(),
                                                         CookieExporter::standard());
        manager = std::make_unique<DownloadManager>(*engine, *extraction, *defaults, CookieExporter::standard(),
                                                    folder.support());
    }

    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<EngineManager> engine;
    std::unique_ptr<ExtractionService> extraction;
    std::unique_ptr<DownloadManager> manager;
};

// A completed VP9 download whose file is `file`.
inline DownloadItem::Record completedVp9Download(const QString &file)
{
    DownloadItem::Record record;
    record.id = QUuid::createUuid();
    record.createdAt = QDateTime::currentDateTimeUtc();
    record.sourceURL = WebAddress(QStringLiteral("https://video.example.test/watch/clip"));
    record.state = DownloadState::completed;
    record.title = QStringLiteral("clip");
    record.fileURL = QUrl::fromLocalFile(file);
    record.videoCodec = QStringLiteral("vp9");
    return record;
}

} // namespace QueueTest
