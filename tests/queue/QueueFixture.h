#pragma once

// A download queue on folders of its own, with a scripted stand-in for the
// download engine, for the tests of the queue.

#include "analysis/ExtractionService.h"
#include "analysis/CookieExporter.h"
#include "base/AsyncTask.h"
#include "base/ProcessRunner.h"
#include "model/Settings.h"
#include "platform/UserDefaults.h"
#include "queue/DownloadListStore.h"
#include "queue/DownloadManager.h"
#include "support/FakeTool.h"
#include "support/Files.h"
#include "support/RecordingNotifications.h"
#include "tools/EngineManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Kept from moc, whose reader does not take raw string literals.
#ifndef Q_MOC_RUN

namespace QueueTest {

using namespace std::chrono_literals;

// Hands out a cookie file for every page, and records what it gave.
class RecordingCookies final : public CookieExporter
{
public:
    explicit RecordingCookies(QString folder) : m_folder(std::move(folder)) {}

    bool enabled = false;
    // How long an export takes.
    std::chrono::milliseconds delay{0};
    QStringList files;

    QCoro::Task<std::optional<QUrl>> exportCookies(QUrl) override
    {
        if (delay > 0ms)
            co_await Async::sleep(delay);
        if (!enabled)
            co_return std::nullopt;
        const QString path = m_folder + QStringLiteral("/cookies-%1.txt").arg(files.size());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write("# Netscape HTTP Cookie File\n");
        files << path;
        co_return QUrl::fromLocalFile(path);
    }

private:
    QString m_folder;
};

// The engine's stand-in. It answers the analysis ("-J") with the document
// in "<control>/page.json", after release-page when hold-page exists. A download of a media address whose last path
// component is NAME behaves by the files in the control folder:
//   hold-NAME or hold-all: the first run leaves a partial file in the parts
//     folder, then reports 100 of 1000 bytes, and waits for release-NAME or
//     release-all; a run that finds the partial file reports "resumed NAME"
//   fail-NAME: fails with "ERROR: boom"
//   forbid-NAME: a run with a cookie file fails with an HTTP 403 error
//   late-NAME: an interrupt writes one more file into the parts folder
// Every run appends "start NAME" to "<control>/runs". A finished run writes
// "<out>/NAME.mp4" (holding "data-NAME"), with NAME.srt beside it when
// subs-NAME exists, and names it.
inline QString engineScript(const QString &control)
{
    const QString c = TestSupport::FakeTool::quote(control);
    return QStringLiteral(R"(ctl=%1
for a in "$@"; do
  if [ "$a" = "-J" ]; then
    while [ -f "$ctl/hold-page" ] && [ ! -f "$ctl/release-page" ]; do sleep 0.02; done
    cat "$ctl/page.json"; exit 0
  fi
done
out=; parts=; prev=; url=
for a in "$@"; do
  if [ "$prev" = "-P" ]; then case "$a" in temp:*) parts="${a#temp:}" ;; *) out="$a" ;; esac; fi
  prev="$a"; url="$a"
done
name="${url##*/}"
echo "start $name" >> "$ctl/runs"
mkdir -p "$out" "$parts"
if [ -f "$ctl/late-$name" ]; then trap 'touch "$parts/late"; exit 130' INT; fi
if [ -f "$ctl/fail-$name" ]; then echo "ERROR: boom" >&2; exit 1; fi
if [ -f "$ctl/forbid-$name" ]; then
  for a in "$@"; do
    if [ "$a" = "--cookies" ]; then echo "ERROR: [generic] $name: HTTP Error 403: Forbidden" >&2; exit 1; fi
  done
fi
if [ -f "$parts/partial-$name" ]; then
  echo "resumed $name" >> "$ctl/runs"
elif [ -f "$ctl/hold-$name" ] || [ -f "$ctl/hold-all" ]; then
  touch "$parts/partial-$name"
  echo "MIVELO_DL downloading|100|1000|NA|NA|NA|NA|NA|NA"
  while [ ! -f "$ctl/release-$name" ] && [ ! -f "$ctl/release-all" ]; do sleep 0.02; done
fi
echo "MIVELO_DL finished|1000|1000|NA|NA|NA|NA|NA|NA"
printf 'data-%s' "$name" > "$out/$name.mp4"
if [ -f "$ctl/subs-$name" ]; then printf 'subs' > "$out/$name.en.srt"; fi
echo "MIVELO_FILE $out/$name.mp4")")
        .arg(c);
}

struct Queue
{
    std::unique_ptr<QTemporaryDir> dir = std::make_unique<QTemporaryDir>();
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<EngineManager> engine;
    std::unique_ptr<ExtractionService> extraction;
    std::unique_ptr<RecordingCookies> cookies;
    std::unique_ptr<DownloadManager> manager;
    QList<int> badges;
    TestSupport::RecordingNotifications notifications;

    Queue()
    {
        QDir().mkpath(control());
        defaults = std::make_unique<UserDefaults>(path(QStringLiteral("settings.conf")));
        Settings::registerDefaults(*defaults);
        defaults->setString(SettingsKey::destinationPath, downloads());
        EngineManager::Configuration configuration = EngineManager::Configuration::standard();
        configuration.searchDirectories = {path(QStringLiteral("no-tools"))};
        engine = std::make_unique<EngineManager>(*defaults, configuration);
        extraction = std::make_unique<ExtractionService>(*engine, ExtractionService::Stages::none(),
                                                         CookieExporter::standard());
        cookies = std::make_unique<RecordingCookies>(path(QStringLiteral("cookies")));
        QDir().mkpath(path(QStringLiteral("cookies")));
        ProcessRunner::setTerminateDelay(300ms);
    }

    ~Queue()
    {
        // Let every held run end, so that no stand-in outlives the test.
        release(QStringLiteral("all"));
        if (manager) {
            QTRY_VERIFY(std::none_of(manager->items().cbegin(), manager->items().cend(),
                                     [this](DownloadItem *item) { return manager->hasTask(item); }));
        }
        manager.reset();
    }

    // The titles of the items whose completion or failure was announced.
    QStringList completedNotices() const { return notifications.bodies(QStringLiteral("Download completato")); }
    QStringList failedNotices() const { return notifications.bodies(QStringLiteral("Download non riuscito")); }

    QString path(const QString &name) const { return dir->filePath(name); }
    QString support() const { return path(QStringLiteral("support")); }
    QString downloads() const { return path(QStringLiteral("downloads")); }
    QString control() const { return path(QStringLiteral("control")); }

    void touch(const QString &name) const
    {
        QFile file(control() + u'/' + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    void hold(const QString &name) const { touch(QStringLiteral("hold-") + name); }
    void release(const QString &name) const { touch(QStringLiteral("release-") + name); }

    // The lines the stand-in wrote, in order.
    QStringList runs() const
    {
        QFile file(control() + QStringLiteral("/runs"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    // A ready engine (the stand-in) and an FFmpeg, so every kind can be
    // fetched. No ffprobe stands beside that FFmpeg: the stand-in's files are
    // not probed for conversion.
    void useFakeEngine()
    {
        const QString program =
            TestSupport::FakeTool(path(QStringLiteral("tools/yt-dlp"))).shell(engineScript(control())).write();
        engine->setYtdlpURL(QUrl::fromLocalFile(program));
        engine->setYtdlpStatus(EngineManager::Status::readyWith(QStringLiteral("2025.01.01")));
        engine->setFfmpegURL(QUrl::fromLocalFile(TestSupport::FakeTool(path(QStringLiteral("tools/ffmpeg"))).write()));
    }

    void setPage(const QJsonObject &document) const
    {
        QFile file(control() + QStringLiteral("/page.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(document).toJson(QJsonDocument::Compact));
    }

    // The queue, with the hooks given; a badge and notifications that record
    // stand in for those not given.
    DownloadManager &make(DownloadManager::Hooks hooks = {})
    {
        if (!hooks.showActiveCount)
            hooks.showActiveCount = [this](int count) { badges << count; };
        if (!hooks.notifications)
            hooks.notifications = &notifications;
        manager = std::make_unique<DownloadManager>(*engine, *extraction, *defaults, *cookies, support(), hooks);
        manager->store().setSaveDelay(20ms);
        return *manager;
    }

    // A video of a site the engine knows, fetched by the stand-in as NAME.
    static MediaCandidate candidate(const QString &name, MediaKind kind = MediaKind::extractor)
    {
        MediaCandidate candidate;
        candidate.title = name;
        candidate.pageURL = QUrl(QStringLiteral("https://video.example.test/watch/") + name);
        candidate.mediaURL = QUrl(QStringLiteral("https://video.example.test/media/") + name);
        candidate.kind = kind;
        candidate.origin = MediaOrigin::ytdlp;
        return candidate;
    }

    DownloadOptions options() const { return DownloadOptions::current(*defaults); }

    // Queues one video; returns its item.
    DownloadItem *add(const QString &name, MediaKind kind = MediaKind::extractor)
    {
        manager->addCandidates({candidate(name, kind)}, options());
        return manager->items().constFirst();
    }

    // Starts the download of NAME (on a queue made first when there is none)
    // and returns its item once the stand-in holds it after its first report;
    // null when that does not happen.
    DownloadItem *startHeld(const QString &name)
    {
        useFakeEngine();
        hold(name);
        if (!manager)
            make();
        DownloadItem *item = add(name);
        return QTest::qWaitFor([item] { return item->downloadedBytes() == 100; }) ? item : nullptr;
    }

    // Pauses or cancels the item and waits until its task has ended.
    void stop(DownloadItem *item, bool pause)
    {
        if (pause)
            manager->pause(item);
        else
            manager->cancel(item);
        QTRY_VERIFY(!manager->hasTask(item));
    }

    DownloadItem *find(const QString &title) const
    {
        for (DownloadItem *item : manager->items()) {
            if (item->title() == title)
                return item;
        }
        return nullptr;
    }

    QStringList titles() const
    {
        QStringList list;
        for (const DownloadItem *item : manager->items())
            list << item->title();
        return list;
    }

    QString tempFolder(const DownloadItem *item) const { return manager->tempDirectory(item).toLocalFile(); }

    // The files the saved list names, in list order, as it is on disk now.
    QStringList savedFiles() const
    {
        QStringList files;
        for (const DownloadItem::Record &record : DownloadListStore({}, support()).load())
            files << (record.fileURL ? record.fileURL->toLocalFile() : QString());
        return files;
    }
};

// The whole content of a file.
inline QByteArray readAll(const QString &path)
{
    return TestSupport::readFile(path);
}

} // namespace QueueTest

#endif // Q_MOC_RUN
