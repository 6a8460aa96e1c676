#pragma once

#include "analysis/CookieExporter.h"
#include "analysis/ExtractionService.h"
#include "analysis/FallbackStages.h"
#include "model/Settings.h"
#include "platform/UserDefaults.h"
#include "queue/DownloadManager.h"
#include "support/Await.h"
#include "tools/EngineManager.h"

#include <QTemporaryDir>

#include <memory>

namespace TestSupport {

// The real tools, a queue and the application's analysis (the engine, then
// the page's code), on folders of a temporary folder:
//
//   RealQueue real(dir);
//   QVERIFY(real.withoutEngine()); // FFmpeg copies streams
//   real.manager->addURL(server.url("/d/manifest.mpd"));
struct RealQueue
{
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<EngineManager> engine;
    std::unique_ptr<ExtractionService> extraction;
    std::unique_ptr<DownloadManager> manager;

    // `cookies`: the browser's cookies as they reach the engine.
    explicit RealQueue(const QTemporaryDir &dir, CookieExporter &cookies = CookieExporter::standard())
    {
        defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("settings.conf")));
        Settings::registerDefaults(*defaults);
        defaults->setString(SettingsKey::destinationPath, downloadFolder(dir));
        engine = std::make_unique<EngineManager>(*defaults, EngineManager::Configuration::standard());
        extraction = std::make_unique<ExtractionService>(*engine, FallbackStages::standard(*engine), cookies);
        manager = std::make_unique<DownloadManager>(*engine, *extraction, *defaults, cookies,
                                                    dir.filePath(QStringLiteral("support")));
    }

    // The folder the downloads of a queue on `dir` go to.
    static QString downloadFolder(const QTemporaryDir &dir) { return dir.filePath(QStringLiteral("downloads")); }

    // The tools as they are found, but no engine: the analysis reads the
    // page's code and FFmpeg copies streams. False without FFmpeg.
    bool withoutEngine()
    {
        await(engine->refresh());
        engine->setYtdlpStatus(EngineManager::Status::missing);
        engine->setYtdlpURL(std::nullopt);
        return engine->ffmpegURL().has_value();
    }

    // The audio languages the user prefers in the settings ("de,en").
    void preferLanguages(const QString &languages)
    {
        defaults->setString(SettingsKey::audioLanguageMode, QStringLiteral("preferred"));
        defaults->setString(SettingsKey::audioLanguages, languages);
    }

    // The tools as they are found. False without the engine or FFmpeg.
    bool withEngine()
    {
        await(engine->refresh());
        return engine->ytdlpURL().has_value() && engine->ffmpegURL().has_value();
    }
};

} // namespace TestSupport
