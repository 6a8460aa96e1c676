#pragma once

#include "analysis/ExtractionService.h"
#include "app/add_sheet/AV1Choice.h"
#include "app/add_sheet/AddSheetBatch.h"
#include "app/shell/AppModel.h"
#include "base/CancellationToken.h"
#include "model/DownloadOptions.h"
#include "model/ExtractionResult.h"
#include "model/SettingEnumerations.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

class DownloadItem;
class FileManager;
class FolderChooser;
class UserDefaults;

// What the add sheet reaches besides the application model. Missing ones
// take the application's: the model's analysis service, no folder panel
// (folder choices do nothing) and no file manager.
struct AddURLSheetServices
{
    using Analyzer = std::function<QCoro::Task<ExtractionResult>(QUrl url, bool deep, ExtractionService::Progress progress,
                                                                 CancellationToken token)>;
    using Resolver = std::function<QCoro::Task<MediaCandidate>(MediaCandidate candidate, CancellationToken token)>;

    Analyzer analyze;
    Resolver resolve;
    FolderChooser *folders = nullptr;
    FileManager *files = nullptr;
    // Whether this computer decodes AV1 in hardware (none: asked of the
    // graphics hardware, once).
    std::optional<bool> hasHardwareAV1Decoder;
};

// The state and the operations of the add-download sheet for one
// presentation: the address typed or pasted, the analysis of that page (or
// the details of a video picked in the built-in browser), and everything the
// user chooses before queueing: which videos, their formats, names and
// folders, and for a single video its format, audio track, subtitles and the
// conversion answer. "Scarica" (startDownloads()) hands it all to the queue
// in one call. The views of the sheet only show this state and call these
// operations.
//
// The address, the text of the field and the video picked in the browser
// are the application's (AddSheetState), which only the address router
// changes: the sheet shows what the router opened it on, the user's typing
// goes through the router (AddressRouter::editSheet()), and an address the
// router fills a blank sheet with is analysed at once.
//
// Lives on the main thread. At most one analysis runs: each new one cancels
// the one before, and a cancelled analysis changes nothing. A sheet state
// is made anew for every presentation, so the settings are read then.
class AddURLSheet final : public QObject
{
    Q_OBJECT

public:
    // What the middle of the sheet shows.
    struct Phase
    {
        enum class Kind { idle, analyzing, failed, done };
        Kind kind = Kind::idle;
        // analyzing: whether the deep scan was asked for.
        bool deep = false;
        // failed: the message.
        QString message;

        static Phase idle() { return {}; }
        static Phase analyzing(bool deep) { return {Kind::analyzing, deep, {}}; }
        static Phase failed(QString message) { return {Kind::failed, false, std::move(message)}; }
        static Phase done() { return {Kind::done, false, {}}; }
        bool is(Kind k) const { return kind == k; }
        bool operator==(const Phase &other) const = default;
    };

    using Analyzer = AddURLSheetServices::Analyzer;
    using Resolver = AddURLSheetServices::Resolver;
    using Services = AddURLSheetServices;

    // The model and the settings store must outlive the sheet.
    AddURLSheet(AppModel &model, UserDefaults &defaults, Services services = {}, QObject *parent = nullptr);
    ~AddURLSheet() override;

    AppModel &model() const { return m_model; }
    UserDefaults &defaults() const { return m_defaults; }
    bool hasHardwareAV1Decoder() const { return m_hasHardwareAV1Decoder; }

    // --- State -----------------------------------------------------------

    // The text of the address field (AddSheetState::text()).
    const QString &text() const;
    const Phase &phase() const { return m_phase; }
    const std::optional<ExtractionResult> &result() const { return m_result; }
    const QString &statusText() const { return m_statusText; }
    const QString &analyzedText() const { return m_analyzedText; }
    const QSet<QUuid> &selected() const { return m_selected; }
    const QHash<QUuid, QString> &formatChoice() const { return m_formatChoice; }
    const QHash<QUuid, QString> &names() const { return m_names; }
    const DownloadOptions &options() const { return m_options; }
    void setOptions(const DownloadOptions &options);
    const QString &singleFormat() const { return m_singleFormat; }
    void setSingleFormat(const QString &format);
    const QSet<QString> &selectedSubtitles() const { return m_selectedSubtitles; }
    void setSelectedSubtitles(const QSet<QString> &keys);
    const QString &singleAudio() const { return m_singleAudio; }
    void setSingleAudio(const QString &code);
    const AV1Choice &av1() const { return m_av1; }
    void setAV1(const AV1Choice &choice);
    bool multiSubtitles() const { return m_multiSubtitles; }
    void setMultiSubtitles(bool on);
    QualityPreset multiVideoQuality() const { return m_multiVideoQuality; }
    const QUrl &destination() const { return m_destination; }
    void setDestination(const QUrl &folder);
    const QHash<QUuid, QUrl> &rowDestinations() const { return m_rowDestinations; }

    // --- Derived values --------------------------------------------------

    // The first web address in the text.
    std::optional<QUrl> enteredURL() const;
    // The one video of a done result that is not a playlist.
    std::optional<MediaCandidate> singleCandidate() const;
    // The row of options common to several videos is shown.
    bool showsCommonOptions() const;
    bool canDownload() const;
    // "Scarica", or "Scarica 3" with three of several videos chosen.
    QString downloadTitle() const;
    // The "Analizza" button can be used.
    bool canAnalyze() const;
    // The audio-only switch of several videos.
    bool isAudioOnly() const { return m_options.quality == QualityPreset::audioOnly; }
    // "2 video trovati · 1 selezionati", or "Playlist · 2 elementi".
    QString listHeader() const;
    // The header for `count` videos with `selected` of them chosen (a
    // playlist shows only its size).
    static QString listHeaderText(qsizetype count, qsizetype selected, bool isPlaylist);
    // "Seleziona tutti" or "Deseleziona tutti".
    QString selectAllTitle() const;
    // The download button holds the default action: the address is unchanged
    // since the last analysis.
    bool downloadIsDefault() const { return text() == m_analyzedText; }
    // The text under the progress indicator.
    QString analyzingText() const;
    // The completed download of the same video whose file is still there.
    DownloadItem *previousDownload(const MediaCandidate &candidate) const;
    // The menu entry that returns to the settings' folder is offered.
    bool offersSettingsFolder() const;
    // What the sheet tells of the addresses handed over while it is open,
    // which wait for it to close; empty when none waits.
    QString waitingText() const;

    // --- Rows of several videos ----------------------------------------------

    bool isRowSelected(const QUuid &id) const { return m_selected.contains(id); }
    void setRowSelected(const QUuid &id, bool selected);
    QString rowFormat(const QUuid &id) const { return m_formatChoice.value(id); }
    void setRowFormat(const QUuid &id, const QString &format);
    // The typed name, or the title while none was typed.
    QString name(const MediaCandidate &candidate) const;
    void setName(const QUuid &id, const QString &name);
    std::optional<QUrl> rowFolder(const QUuid &id) const;
    void setRowFolder(const QUuid &id, const std::optional<QUrl> &folder);
    // The folder panel for one row, starting at its folder or the common one.
    void chooseRowFolder(const QUuid &id);

    // --- Operations ----------------------------------------------------------

    // When the sheet is shown: takes the browser pick, or analyses the
    // address it was opened on.
    void appear();
    void startAnalysis(bool deep);
    // Return in the address field: while results are shown for the address
    // as it stands, the downloads start with the choices made (nothing
    // happens when there is nothing to download); an edited address, or a
    // sheet without results, is analysed.
    void submitAddress();
    void cancelAnalysis();
    // Opens the address in the built-in browser and closes the sheet.
    void openInBrowser();
    // Queues what was chosen and closes the sheet.
    void startDownloads();
    // The batch "Scarica" would queue now.
    AddSheetBatch batch() const;
    // Closes the sheet ("Annulla", Escape): the running task is cancelled.
    void dismiss();
    bool isDismissed() const { return m_dismissed; }

    void toggleSelectAll();
    void setAudioOnly(bool on);
    // The folder panel for the common folder.
    void chooseDestination();
    // Back to the folder of the settings.
    void useSettingsFolder();
    // Opens the common folder in the file manager.
    void openDestination();
    // Shows the file of an earlier download in its folder.
    void reveal(DownloadItem *item);

    // The audio file extensions a page may offer beside its videos.
    static bool isAudioFile(const MediaCandidate &candidate);

signals:
    // The phase or the result changed: the middle of the sheet is built anew.
    void phaseChanged();
    void statusTextChanged();
    void textChanged();
    // Any other choice changed: the views refresh what they show.
    void choicesChanged();
    // The sheet is to close.
    void dismissed();
    // The addresses waiting for the sheet changed (waitingText()).
    void waitingChanged();

private:
    QCoro::Task<void> runAnalysis(QUrl url, bool deep, CancellationToken token);
    QCoro::Task<void> runResolution(AppModel::BrowserPick pick, CancellationToken token);
    CancellationToken startTask();
    void cancelTask();
    void setPhase(const Phase &phase);
    void setStatusText(const QString &text);
    void resetChoices();
    // Tells the router whether the sheet is at work (or closing).
    void reportWork();
    // The router filled the blank sheet with an address: it is analysed.
    void filled();
    // Takes the video picked in the browser and reads its details.
    void takeBrowserPick();

    AppModel &m_model;
    UserDefaults &m_defaults;
    Services m_services;
    bool m_hasHardwareAV1Decoder = false;

    Phase m_phase;
    std::optional<ExtractionResult> m_result;
    std::optional<CancellationToken> m_task;
    QString m_statusText;
    QString m_analyzedText;
    QSet<QUuid> m_selected;
    QHash<QUuid, QString> m_formatChoice;
    QHash<QUuid, QString> m_names;
    DownloadOptions m_options;
    QString m_singleFormat;
    QSet<QString> m_selectedSubtitles;
    QString m_singleAudio;
    AV1Choice m_av1;
    bool m_multiSubtitles = false;
    QualityPreset m_multiVideoQuality = QualityPreset::best;
    QUrl m_destination;
    QHash<QUuid, QUrl> m_rowDestinations;
    bool m_dismissed = false;
    // The state is being destroyed: it tells the model nothing more.
    bool m_destroying = false;
};
