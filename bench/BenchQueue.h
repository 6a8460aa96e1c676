#pragma once

// The download queue of the benchmarks, on a folder of its own.

#include "analysis/CookieExporter.h"
#include "analysis/ExtractionService.h"
#include "model/Settings.h"
#include "platform/UserDefaults.h"
#include "queue/DownloadListStore.h"
#include "queue/DownloadManager.h"
#include "tools/EngineManager.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>

// A queue whose saved list holds `records` when it starts, on settings that
// `configure` has set first. It finds no tools: nothing is analysed, and
// only the direct downloader fetches, into downloads().
struct BenchQueue
{
    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<EngineManager> engine;
    std::unique_ptr<ExtractionService> extraction;
    std::unique_ptr<DownloadManager> manager;

    explicit BenchQueue(const QList<DownloadItem::Record> &records,
                        const std::function<void(UserDefaults &)> &configure = {})
    {
        defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("settings.conf")));
        Settings::registerDefaults(*defaults);
        defaults->setString(SettingsKey::destinationPath, downloads());
        if (configure)
            configure(*defaults);
        EngineManager::Configuration configuration = EngineManager::Configuration::standard();
        configuration.searchDirectories = {dir.filePath(QStringLiteral("no-tools"))};
        engine = std::make_unique<EngineManager>(*defaults, configuration);
        extraction = std::make_unique<ExtractionService>(*engine, ExtractionService::Stages::none(),
                                                         CookieExporter::standard());
        DownloadListStore writer([&] { return records; }, support());
        writer.save();
        manager = std::make_unique<DownloadManager>(*engine, *extraction, *defaults, CookieExporter::standard(),
                                                    support());
    }

    QString support() const { return dir.filePath(QStringLiteral("support")); }
    QString downloads() const { return dir.filePath(QStringLiteral("downloads")); }
};
