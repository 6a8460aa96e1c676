#pragma once

// The surroundings of a media-information model: a folder of the test's own
// whose "bin" is the tool manager's only search folder (a stand-in ffprobe
// goes there), a tool manager that knows the engine is missing (no
// detection pass runs), and a file manager that records what it is asked.

#include "app/media_info/MediaInfoModel.h"
#include "platform/FileManager.h"
#include "platform/UserDefaults.h"
#include "tools/EngineManager.h"

#include <QDir>
#include <QList>
#include <QTemporaryDir>
#include <QUrl>

#include <chrono>
#include <memory>

namespace TestSupport {

// Records what it is asked to reveal and to open.
class RecordingFileManager final : public FileManager
{
public:
    QList<QList<QUrl>> revealed;
    QList<QUrl> opened;
    void reveal(const QList<QUrl> &files) override { revealed << files; }
    void open(const QUrl &url) override { opened << url; }
};

struct MediaInfoFixture
{
    QTemporaryDir dir;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<EngineManager> engine;
    RecordingFileManager files;

    MediaInfoFixture()
    {
        using namespace std::chrono_literals;
        QDir().mkpath(tools());
        defaults = std::make_unique<UserDefaults>(dir.filePath(QStringLiteral("settings.conf")));
        EngineManager::Configuration configuration = EngineManager::Configuration::standard();
        configuration.searchDirectories = {tools()};
        configuration.idlePollInterval = 20ms;
        configuration.idleGiveUp = 5s;
        engine = std::make_unique<EngineManager>(*defaults, configuration);
        engine->setYtdlpStatus(EngineManager::Status::missing);
    }

    QString tools() const { return dir.filePath(QStringLiteral("bin")); }
    QString ffprobePath() const { return tools() + QStringLiteral("/ffprobe"); }

    // A model of the file; without `install`, an installation that does
    // nothing. The caller owns it.
    MediaInfoModel *newModel(const QString &file, MediaInfoModel::ComponentInstall install = {})
    {
        if (!install)
            install = [](ManagedComponent) -> QCoro::Task<void> { co_return; };
        return new MediaInfoModel(QUrl::fromLocalFile(file), *engine, files, std::move(install));
    }
};

} // namespace TestSupport
