#pragma once

// An application model on a queue of its own (the queue tests' fixture),
// with a scripted analysis for the add sheet: each call records what it was
// asked and, after a delay that ignores cancellation, returns the scripted
// result or throws the scripted error. Also a scripted folder panel and a
// file manager that records what it was asked to open.

#include "app/add_sheet/AddURLSheet.h"
#include "app/shell/AddressRouter.h"
#include "app/shell/AppModel.h"
#include "app/shell/AppModelFixture.h"
#include "app/add_sheet/FolderChooser.h"
#include "app/updates/UpdateGate.h"
#include "app/shell/WindowActions.h"
#include "base/AsyncTask.h"
#include "base/ChoiceDialog.h"
#include "platform/FileManager.h"
#include "queue/QueueFixture.h"
#include "support/QuietUpkeep.h"
#include "support/RecordingFiles.h"
#include "support/RecordingWindows.h"
#include "tools/ComponentCheck.h"
#include "tools/ToolUpkeep.h"

#include <QHash>
#include <QList>
#include <QTimeZone>
#include <QUrl>
#include <QUuid>

#include <memory>
#include <variant>

#ifndef Q_MOC_RUN

namespace AddSheetTest {

using namespace std::chrono_literals;

using TestSupport::RecordingWindows;

class ScriptedFolders final : public FolderChooser
{
public:
    QList<std::optional<QUrl>> answers;
    QList<QUrl> starts;
    std::optional<QUrl> chooseDestinationFolder(const QUrl &start) override
    {
        starts.append(start);
        return answers.isEmpty() ? std::nullopt : answers.takeFirst();
    }
};

// The analysis the sheet runs: scripted answers in order (the last one
// repeats), each after `delay`.
struct ScriptedAnalysis
{
    struct Call
    {
        QUrl url;
        bool deep = false;
    };
    using Answer = std::variant<ExtractionResult, QStringList /* noMedia notes */>;

    QList<Answer> answers;
    QList<QStringList> progress; // texts reported before each answer
    std::chrono::milliseconds delay{30};
    // While set, an analysis does not answer: it waits until it is unset.
    bool hold = false;
    QList<Call> calls;
    int finished = 0;
    // The resolution of a browser pick: the candidate given back.
    std::optional<MediaCandidate> resolved;
    int resolutions = 0;

    AddURLSheet::Services services(FolderChooser *folders = nullptr, FileManager *files = nullptr)
    {
        AddURLSheet::Services s;
        s.analyze = [this](QUrl url, bool deep, ExtractionService::Progress report, CancellationToken) {
            return run(url, deep, std::move(report));
        };
        s.resolve = [this](MediaCandidate candidate, CancellationToken) { return resolve(std::move(candidate)); };
        s.folders = folders;
        s.files = files;
        s.hasHardwareAV1Decoder = false;
        return s;
    }

private:
    QCoro::Task<ExtractionResult> run(QUrl url, bool deep, ExtractionService::Progress report)
    {
        const int index = int(calls.size());
        calls.append({url, deep});
        const QStringList texts = index < progress.size() ? progress.at(index) : QStringList();
        for (const QString &text : texts) {
            co_await Async::sleep(delay / 2);
            if (report)
                report(text);
        }
        co_await Async::sleep(delay);
        while (hold)
            co_await Async::sleep(std::chrono::milliseconds(10));
        ++finished;
        const Answer answer = answers.isEmpty() ? Answer(QStringList()) : answers.at(std::min(index, int(answers.size()) - 1));
        if (const auto *notes = std::get_if<QStringList>(&answer))
            throw ExtractionService::ExtractionError::noMedia(*notes);
        co_return std::get<ExtractionResult>(answer);
    }

    QCoro::Task<MediaCandidate> resolve(MediaCandidate candidate)
    {
        ++resolutions;
        co_await Async::sleep(delay);
        co_return resolved.value_or(candidate);
    }
};

// A page video with formats of the given heights and codecs.
inline MediaFormat videoFormat(const QString &id, int height, const QStringList &codecs, std::optional<qint64> size = {})
{
    MediaFormat format;
    format.id = id;
    format.label = QStringLiteral("%1p").arg(height);
    format.height = height;
    format.ext = QStringLiteral("mp4");
    format.hasVideo = true;
    format.hasAudio = true;
    format.filesize = size;
    format.codecs = codecs;
    return format;
}

inline MediaFormat audioOnlyFormat(std::optional<qint64> size = {})
{
    MediaFormat format;
    format.id = QStringLiteral("audio");
    format.label = QStringLiteral("Solo audio");
    format.ext = QStringLiteral("m4a");
    format.hasAudio = true;
    format.filesize = size;
    return format;
}

inline MediaCandidate pageVideo(const QString &name, QList<MediaFormat> formats = {})
{
    MediaCandidate candidate = QueueTest::Queue::candidate(name);
    candidate.formats = std::move(formats);
    return candidate;
}

inline ExtractionResult resultOf(QList<MediaCandidate> candidates, bool playlist = false, QStringList notes = {})
{
    ExtractionResult result;
    result.pageURL = QUrl(QStringLiteral("https://video.example.test/page"));
    result.pageTitle = QStringLiteral("Una pagina di prova");
    result.candidates = std::move(candidates);
    result.isPlaylist = playlist;
    result.notes = std::move(notes);
    return result;
}

// A model on the fixture's queue (made when it is not).
struct Model
{
    QueueTest::Queue q;
    TestSupport::QuietUpkeep upkeep;
    UpdateGate gate;
    RecordingWindows windows;
    ScriptedFolders folders;
    TestSupport::RecordingFiles files;
    ScriptedAnalysis analysis;
    std::unique_ptr<AppModel> model;

    Model()
    {
        DownloadManager::Hooks hooks;
        hooks.fileManager = &files;
        q.make(hooks);
        model = std::make_unique<AppModel>(AppTest::collaborators(q, upkeep, gate, windows));
    }

    // The sheet of a presentation on `text`: the router opens the sheet on
    // it (another one open is closed first), as a door does.
    std::unique_ptr<AddURLSheet> sheet(const QString &text = QString())
    {
        open(*model, text);
        return std::make_unique<AddURLSheet>(*model, *q.defaults, analysis.services(&folders, &files));
    }

    static void open(AppModel &model, const QString &text)
    {
        if (model.addSheetText() == std::optional<QString>(text))
            return;
        model.addresses().closeSheet();
        model.addresses().openSheet(text);
    }

    // The user types in the open sheet's field.
    void type(const QString &text) { model->addresses().editSheet(text); }

    DownloadManager &downloads() { return *q.manager; }

    // A completed download of the candidate whose file exists.
    DownloadItem *completed(const MediaCandidate &candidate)
    {
        q.manager->addCandidates({candidate}, q.options());
        DownloadItem *item = q.manager->items().constFirst();
        q.manager->cancel(item);
        if (!QTest::qWaitFor([&] { return !q.manager->hasTask(item); }))
            return nullptr;
        QDir().mkpath(q.downloads());
        const QString path = q.downloads() + u'/' + candidate.title + QStringLiteral(".mp4");
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("video");
        file.close();
        item->setFileURL(QUrl::fromLocalFile(path));
        item->setState(DownloadState::completed);
        item->setCompletedAt(QDateTime(QDate(2026, 3, 14), QTime(10, 0), Qt::UTC));
        return item;
    }
};

} // namespace AddSheetTest

#endif // Q_MOC_RUN
