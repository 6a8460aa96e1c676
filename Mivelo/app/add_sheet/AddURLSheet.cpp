/*
 * Runs one presentation of the add sheet, from an address or a browser pick to queued downloads.
 * Either entry starts a coroutine that holds a cancellation token; when it ends uncancelled, it
 * stores the result, presets the choices and moves the phase to done, or to failed with a message.
 * From then on the setters change those choices, and batch() gathers them for startDownloads(),
 * which queues them and dismisses the sheet. The single-video and the list layout share this
 * state, and singleCandidate() decides which of the two applies. Changes of phase and the
 * dismissal are also reported to the address router, so it knows whether the sheet is free.
 */
#include "app/add_sheet/AddURLSheet.h"

#include "app/add_sheet/FolderChooser.h"
#include "app/add_sheet/Preselection.h"
#include "app/shell/AddSheetState.h"
#include "app/shell/AddressRouter.h"
#include "app/shell/WindowActions.h"
#include "base/AsyncTask.h"
#include "base/Errors.h"
#include "model/DownloadItem.h"
#include "model/Settings.h"
#include "platform/FileManager.h"
#include "platform/UserDefaults.h"
#include "platform/VideoAcceleration.h"
#include "queue/DownloadManager.h"

#include <QPointer>

namespace {

const QString audioFormatID = QStringLiteral("audio");

} // namespace

AddURLSheet::AddURLSheet(AppModel &model, UserDefaults &defaults, Services services, QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_defaults(defaults)
    , m_services(std::move(services))
{
    // The fallback captures the model's service and not the sheet, so a call still under way when
    // the sheet is destroyed touches nothing of the sheet.
    if (!m_services.analyze) {
        ExtractionService *extraction = &model.extraction();
        m_services.analyze = [extraction](QUrl url, bool deep, ExtractionService::Progress progress,
                                          CancellationToken token) {
            return extraction->analyze(std::move(url), deep, std::move(progress), std::move(token));
        };
    }
    if (!m_services.resolve) {
        ExtractionService *extraction = &model.extraction();
        m_services.resolve = [extraction](MediaCandidate candidate, CancellationToken token) {
            return extraction->resolve(std::move(candidate), std::move(token));
        };
    }
    // An answer given in the services wins over the one from the system.
    m_hasHardwareAV1Decoder = m_services.hasHardwareAV1Decoder.value_or(VideoAcceleration::system().decodesAV1);

    // These are starting values. A finished analysis or pick reads the options again through
    // resetChoices(), while the folder and the subtitle switch keep what the user set.
    m_options = DownloadOptions::current(defaults);
    m_multiSubtitles = defaults.boolean(SettingsKey::downloadSubtitles);
    m_multiVideoQuality = Settings::effectiveVideoQuality(defaults);
    m_destination = DownloadOptions::downloadFolder(defaults);

    const AddSheetState &state = model.addSheet();
    connect(&state, &AddSheetState::browserPickChanged, this, [this] {
        // A change that only clears the pick also arrives here, and the second test lets it pass.
        // A dismissed sheet leaves the pick where it is.
        if (!m_dismissed && m_model.browserPick())
            takeBrowserPick();
    });
    connect(&state, &AddSheetState::addressChanged, this, &AddURLSheet::filled);
    connect(&state, &AddSheetState::textChanged, this, [this] {
        emit textChanged();
        emit choicesChanged();
    });
    connect(&model.addresses(), &AddressRouter::waitingAddressesChanged, this, &AddURLSheet::waitingChanged);
    connect(this, &AddURLSheet::phaseChanged, this, &AddURLSheet::reportWork);
    // The initial idle phase emits no signal, so the router is told of it by hand.
    reportWork();
}

AddURLSheet::~AddURLSheet()
{
    // Set before the task is cancelled, so that a reportWork() reached from here on says nothing
    // to the router.
    m_destroying = true;
    cancelTask();
}

const QString &AddURLSheet::text() const
{
    return m_model.addSheet().text();
}

void AddURLSheet::reportWork()
{
    // A dismissed sheet counts as at work even in the idle phase, so the router does not take it
    // for a blank one it can fill.
    if (!m_destroying)
        m_model.addresses().reportSheetAtWork(m_dismissed || !m_phase.is(Phase::Kind::idle));
}

QString AddURLSheet::waitingText() const
{
    const qsizetype waiting = m_model.addresses().waitingAddresses().size();
    if (waiting == 0)
        return QString();
    return tr("%n indirizzi in attesa: si aprono uno alla volta quando chiudi questa finestra.", nullptr, int(waiting));
}

// --- State ---------------------------------------------------------------------------

void AddURLSheet::setPhase(const Phase &phase)
{
    // The comparison covers the deep flag and the message too: going from a normal to a deep
    // analysis is a change and emits, while starting the same kind again is not.
    if (m_phase == phase)
        return;
    m_phase = phase;
    emit phaseChanged();
    emit choicesChanged();
}

void AddURLSheet::setStatusText(const QString &text)
{
    if (m_statusText == text)
        return;
    m_statusText = text;
    emit statusTextChanged();
}

// Like the setters that follow, it emits only on a real change, so a view that writes back the
// value it has just been shown causes no further round of signals.
void AddURLSheet::setOptions(const DownloadOptions &options)
{
    if (m_options == options)
        return;
    m_options = options;
    emit choicesChanged();
}

void AddURLSheet::setSingleFormat(const QString &format)
{
    if (m_singleFormat == format)
        return;
    m_singleFormat = format;
    emit choicesChanged();
}

void AddURLSheet::setSelectedSubtitles(const QSet<QString> &keys)
{
    if (m_selectedSubtitles == keys)
        return;
    m_selectedSubtitles = keys;
    emit choicesChanged();
}

void AddURLSheet::setSingleAudio(const QString &code)
{
    if (m_singleAudio == code)
        return;
    m_singleAudio = code;
    emit choicesChanged();
}

void AddURLSheet::setAV1(const AV1Choice &choice)
{
    if (m_av1 == choice)
        return;
    m_av1 = choice;
    emit choicesChanged();
}

void AddURLSheet::setMultiSubtitles(bool on)
{
    if (m_multiSubtitles == on)
        return;
    m_multiSubtitles = on;
    emit choicesChanged();
}

void AddURLSheet::setDestination(const QUrl &folder)
{
    if (m_destination == folder)
        return;
    m_destination = folder;
    emit choicesChanged();
}

// --- Derived values ------------------------------------------------------------------------

std::optional<QUrl> AddURLSheet::enteredURL() const
{
    const QList<QUrl> urls = AppModel::urlsInText(text());
    if (urls.isEmpty())
        return std::nullopt;
    return urls.constFirst();
}

std::optional<MediaCandidate> AddURLSheet::singleCandidate() const
{
    // A playlist with a single entry gives none here and stays in the list layout; so does a
    // result with no candidates.
    if (!m_phase.is(Phase::Kind::done) || !m_result || m_result->isPlaylist || m_result->candidates.size() != 1)
        return std::nullopt;
    return m_result->candidates.constFirst();
}

bool AddURLSheet::showsCommonOptions() const
{
    return m_phase.is(Phase::Kind::done) && !singleCandidate() && m_result && !m_result->candidates.isEmpty();
}

bool AddURLSheet::canDownload() const
{
    if (!m_phase.is(Phase::Kind::done))
        return false;
    // A single video needs no selection. One that was downloaded before is left out of m_selected
    // by runAnalysis(), yet can still be downloaded again from here.
    if (singleCandidate())
        return true;
    return !m_selected.isEmpty();
}

QString AddURLSheet::downloadTitle() const
{
    // The number appears from two videos on; with one row chosen the title stays plain.
    if (!singleCandidate() && m_selected.size() > 1)
        return tr("Scarica %1").arg(m_selected.size());
    return tr("Scarica");
}

bool AddURLSheet::canAnalyze() const
{
    return enteredURL().has_value() && !m_phase.is(Phase::Kind::analyzing);
}

QString AddURLSheet::listHeader() const
{
    if (!m_result)
        return QString();
    return listHeaderText(m_result->candidates.size(), m_selected.size(), m_result->isPlaylist);
}

QString AddURLSheet::listHeaderText(qsizetype count, qsizetype selected, bool isPlaylist)
{
    if (isPlaylist)
        return tr("Playlist · %n elementi", nullptr, int(count));
    // Qt picks the plural form from one %n in each string, so the two counts are translated apart
    // and then joined.
    return tr("%n video trovati", nullptr, int(count)) + QStringLiteral(" · ")
        + tr("%n selezionati", nullptr, int(selected));
}

QString AddURLSheet::selectAllTitle() const
{
    const qsizetype count = m_result ? m_result->candidates.size() : 0;
    // Compares the same sizes as toggleSelectAll(), so label and action agree: with two of three
    // chosen it offers to select all, with three of three to deselect them.
    return m_selected.size() != count ? tr("Seleziona tutti") : tr("Deseleziona tutti");
}

QString AddURLSheet::analyzingText() const
{
    // Progress text from the analysis comes first; the general wording fills the time until some
    // arrives.
    if (!m_statusText.isEmpty())
        return m_statusText;
    return m_phase.deep ? tr("Scansione approfondita in corso…") : tr("Ricerca dei video…");
}

DownloadItem *AddURLSheet::previousDownload(const MediaCandidate &candidate) const
{
    return m_model.downloads().completedItem(candidate.mediaURL);
}

bool AddURLSheet::offersSettingsFolder() const
{
    // The comparison is by normalised path, so a folder that differs only by a trailing "/" is not
    // offered as another one.
    return !AddSheetBatch::sameFolder(m_destination, DownloadOptions::downloadFolder(m_defaults));
}

bool AddURLSheet::isAudioFile(const MediaCandidate &candidate)
{
    static const QSet<QString> audioExtensions{QStringLiteral("m4a"), QStringLiteral("mp3"), QStringLiteral("aac"),
                                               QStringLiteral("ogg"), QStringLiteral("opus"), QStringLiteral("wav"),
                                               QStringLiteral("flac")};
    // Only direct files count. A candidate of another kind, or one without a known extension, is
    // treated as a video.
    return candidate.kind == MediaKind::direct && candidate.fileExtension
           && audioExtensions.contains(*candidate.fileExtension);
}

// --- Rows ----------------------------------------------------------------------------------

void AddURLSheet::setRowSelected(const QUuid &id, bool selected)
{
    if (m_selected.contains(id) == selected)
        return;
    if (selected)
        m_selected.insert(id);
    else
        m_selected.remove(id);
    emit choicesChanged();
}

void AddURLSheet::setRowFormat(const QUuid &id, const QString &format)
{
    // An empty format means no choice of its own: the entry is removed, and rowFormat() then
    // returns an empty string. Removing an entry that was not there emits nothing.
    if (format.isEmpty()) {
        if (!m_formatChoice.remove(id))
            return;
    } else {
        if (m_formatChoice.value(id) == format && m_formatChoice.contains(id))
            return;
        m_formatChoice.insert(id, format);
    }
    emit choicesChanged();
}

QString AddURLSheet::name(const MediaCandidate &candidate) const
{
    // A name typed and then emptied stays in m_names and is returned empty, so the field does not
    // jump back to the title while the user edits it.
    const auto found = m_names.constFind(candidate.id);
    return found == m_names.cend() ? candidate.title : *found;
}

void AddURLSheet::setName(const QUuid &id, const QString &name)
{
    const auto found = m_names.constFind(id);
    if (found != m_names.cend() && *found == name)
        return;
    m_names.insert(id, name);
    emit choicesChanged();
}

std::optional<QUrl> AddURLSheet::rowFolder(const QUuid &id) const
{
    const auto found = m_rowDestinations.constFind(id);
    if (found == m_rowDestinations.cend())
        return std::nullopt;
    return *found;
}

void AddURLSheet::setRowFolder(const QUuid &id, const std::optional<QUrl> &folder)
{
    // Two absent folders compare equal as well, so clearing a row that has no folder of its own
    // emits nothing.
    if (rowFolder(id) == folder)
        return;
    if (folder)
        m_rowDestinations.insert(id, *folder);
    else
        m_rowDestinations.remove(id);
    emit choicesChanged();
}

void AddURLSheet::chooseRowFolder(const QUuid &id)
{
    if (!m_services.folders)
        return;
    const QUrl start = rowFolder(id).value_or(m_destination);
    if (const std::optional<QUrl> chosen = m_services.folders->chooseDestinationFolder(start))
        setRowFolder(id, *chosen);
}

// --- Operations --------------------------------------------------------------------------------

void AddURLSheet::appear()
{
    // The pick goes before the address, and the return keeps the page from being analysed as well.
    if (m_model.browserPick()) {
        takeBrowserPick();
        return;
    }
    if (enteredURL())
        startAnalysis(false);
}

void AddURLSheet::filled()
{
    // Only a sheet that shows nothing yet is filled (AddressRouter); a
    // closing one, or one that took a pick meanwhile, goes on as it is.
    const std::optional<QString> &address = m_model.addSheetText();
    if (!address || address->isEmpty() || m_dismissed || !m_phase.is(Phase::Kind::idle) || m_model.browserPick())
        return;
    if (enteredURL())
        startAnalysis(false);
}

void AddURLSheet::cancelTask()
{
    // The coroutine holds a copy of this token and asks it after each wait, so dropping the
    // sheet's copy after cancel() loses nothing.
    if (m_task) {
        m_task->cancel();
        m_task.reset();
    }
}

CancellationToken AddURLSheet::startTask()
{
    // The earlier task is cancelled before its token is replaced; otherwise nothing could stop it,
    // and its late result would overwrite the newer one.
    cancelTask();
    CancellationToken token;
    m_task = token;
    return token;
}

void AddURLSheet::submitAddress()
{
    // After a failure the same address is analysed again, so Return also serves as a retry.
    if (m_phase.is(Phase::Kind::done) && downloadIsDefault()) {
        startDownloads();
        return;
    }
    startAnalysis(false);
}

void AddURLSheet::startAnalysis(bool deep)
{
    const std::optional<QUrl> url = enteredURL();
    if (!url)
        return;
    const CancellationToken token = startTask();
    // Kept as typed: downloadIsDefault() compares the field with it, and startDownloads() takes
    // the page's address from it.
    m_analyzedText = text();
    setStatusText(QString());
    setPhase(Phase::analyzing(deep));
    // setPhase() stays silent when the same kind of analysis is already running, but
    // m_analyzedText may have changed and with it the default button.
    emit choicesChanged();
    Async::detach(runAnalysis(*url, deep, token), "page analysis of the add sheet");
}

// The parameters are taken by value because the coroutine goes on after startAnalysis() has
// returned.
QCoro::Task<void> AddURLSheet::runAnalysis(QUrl url, bool deep, CancellationToken token)
{
    // The sheet can be destroyed while the analysis is awaited. The guarded pointer then becomes
    // null, and members are reached only through it after the wait; the analyser is copied for the
    // same reason.
    QPointer<AddURLSheet> self(this);
    const Analyzer analyze = m_services.analyze;
    const ExtractionService::Progress progress = [self, token](const QString &text) {
        // Progress of a cancelled run is dropped, so it cannot replace the status text of the run
        // that followed.
        if (self && !token.isCancelled())
            self->setStatusText(text);
    };
    ExtractionResult result;
    try {
        result = co_await analyze(url, deep, progress, token);
    } catch (const CancellationError &) {
        // This handler comes first so that a cancellation ends quietly instead of showing as a
        // failure; whoever cancelled has already set the phase.
        co_return;
    } catch (const MiveloError &error) {
        if (self && !token.isCancelled())
            self->setPhase(Phase::failed(error.description()));
        co_return;
    } catch (const std::exception &error) {
        if (self && !token.isCancelled())
            self->setPhase(Phase::failed(QString::fromLocal8Bit(error.what())));
        co_return;
    }
    // An analysis may also finish normally after it was cancelled, so the token is asked again
    // before anything is stored.
    if (!self || token.isCancelled())
        co_return;

    m_result = result;
    resetChoices();

    // Audio files beside videos are not preselected: of two videos and one mp3 only the videos
    // enter the pool. When a page offers nothing but audio, the whole list is used.
    QList<MediaCandidate> pool;
    for (const MediaCandidate &candidate : std::as_const(result.candidates)) {
        if (!isAudioFile(candidate))
            pool.append(candidate);
    }
    if (pool.isEmpty())
        pool = result.candidates;
    m_selected.clear();
    for (const MediaCandidate &candidate : std::as_const(pool)) {
        // Videos that are unavailable or already downloaded start unselected, though their rows
        // remain in the list.
        if (!candidate.unavailableReason && !previousDownload(candidate))
            m_selected.insert(candidate.id);
    }

    if (result.candidates.size() == 1) {
        const MediaCandidate &only = result.candidates.constFirst();
        m_selectedSubtitles =
            Preselection::preselectedSubtitles(only.subtitles.value_or(QList<SubtitleTrack>()), m_defaults);
        m_singleAudio = Preselection::preselectedAudioTrack(only.audioTracks.value_or(QList<AudioTrack>()), m_defaults);
    } else {
        m_selectedSubtitles.clear();
        m_singleAudio.clear();
    }
    m_multiVideoQuality = Settings::effectiveVideoQuality(m_defaults);
    // Comes last because it emits the signals on which the views rebuild, and by then the result
    // and its presets must be complete.
    setPhase(Phase::done());
}

// Emits nothing; the callers finish with setPhase(). The common folder, the conversion answer and
// the subtitle switch are kept from one result to the next, and the selection is left to the
// callers.
void AddURLSheet::resetChoices()
{
    m_formatChoice.clear();
    m_rowDestinations.clear();
    m_names.clear();
    m_singleFormat.clear();
    m_options = DownloadOptions::current(m_defaults);
}

void AddURLSheet::cancelAnalysis()
{
    // Cancelled before the phase changes, so a result that arrives late cannot bring the sheet
    // back to done.
    cancelTask();
    setPhase(Phase::idle());
}

void AddURLSheet::takeBrowserPick()
{
    // The router forgets the pick, and the field shows its page.
    const std::optional<AppModel::BrowserPick> taken = m_model.addresses().takeBrowserPick();
    if (!taken)
        return;
    const AppModel::BrowserPick pick = *taken;
    // This also cancels a page analysis under way, so the pick replaces it.
    const CancellationToken token = startTask();
    const QString page = AppModel::fullText(pick.candidate.pageURL);
    // Recorded as the analysed text, so that Return starts the download while the field shows this
    // page.
    m_analyzedText = page;
    setPhase(Phase::analyzing(false));
    setStatusText(tr("Lettura delle qualità e dei sottotitoli del video…"));
    emit choicesChanged();
    Async::detach(runResolution(pick, token), "details of a video picked in the browser");
}

QCoro::Task<void> AddURLSheet::runResolution(AppModel::BrowserPick pick, CancellationToken token)
{
    QPointer<AddURLSheet> self(this);
    const Resolver resolve = m_services.resolve;
    // Starts as the picked candidate, which is what remains when the resolver throws anything but
    // a cancellation.
    MediaCandidate resolved = pick.candidate;
    try {
        resolved = co_await resolve(pick.candidate, token);
    } catch (const CancellationError &) {
        co_return;
    } catch (const std::exception &) {
        // The resolution never fails: the video is shown as it came.
    }
    if (!self || token.isCancelled())
        co_return;

    // The pick is wrapped in a result with one candidate, so the views and batch() handle it like
    // an analysed page.
    ExtractionResult result;
    result.pageURL = resolved.pageURL;
    result.pageTitle = pick.pageTitle ? pick.pageTitle : std::optional<QString>(resolved.title);
    result.candidates = {resolved};
    m_result = result;
    resetChoices();
    // Must follow resetChoices(), which clears m_singleFormat.
    m_singleFormat = Preselection::preselectedFormat(pick.formatID, resolved.formats);
    // A pick is selected even when it was downloaded before, unlike the candidates of a page
    // analysis.
    m_selected = {resolved.id};
    m_selectedSubtitles =
        Preselection::preselectedSubtitles(resolved.subtitles.value_or(QList<SubtitleTrack>()), m_defaults);
    m_singleAudio = Preselection::preselectedAudioTrack(resolved.audioTracks.value_or(QList<AudioTrack>()), m_defaults);
    setPhase(Phase::done());
}

void AddURLSheet::openInBrowser()
{
    const std::optional<QUrl> url = enteredURL();
    if (!url)
        return;
    m_model.windows().openBrowser(*url, true);
    dismiss();
}

// Copies the state and changes nothing, so it can be asked at any time; before the first result
// the batch is built from an empty one.
AddSheetBatch AddURLSheet::batch() const
{
    AddSheetBatch::Choices choices;
    if (m_result)
        choices.result = *m_result;
    choices.single = singleCandidate().has_value();
    choices.options = m_options;
    choices.destination = m_destination;
    choices.settingsFolder = DownloadOptions::downloadFolder(m_defaults);
    choices.selected = m_selected;
    choices.multiSubtitles = m_multiSubtitles;
    choices.formatChoice = m_formatChoice;
    choices.names = m_names;
    choices.rowDestinations = m_rowDestinations;
    choices.singleFormat = m_singleFormat;
    choices.selectedSubtitles = m_selectedSubtitles;
    choices.singleAudio = m_singleAudio;
    choices.av1 = m_av1;
    return AddSheetBatch::build(choices);
}

void AddURLSheet::startDownloads()
{
    // submitAddress() calls this without asking canDownload(), so the test here is what makes
    // Return do nothing when no video is chosen.
    if (!m_result || !canDownload())
        return;
    const AddSheetBatch prepared = batch();
    if (prepared.rememberedConversion)
        Settings::setCurrent(*prepared.rememberedConversion, m_defaults);
    if (prepared.rememberedKeep)
        Settings::setCurrent(*prepared.rememberedKeep, m_defaults);
    DownloadManager &downloads = m_model.downloads();
    // The items keep the page's address as it was written.
    const QStringList written = AppModel::addressesInText(m_analyzedText);
    // Taken from the analysed text and not from the field, which may have been edited since. If
    // the text holds several addresses, the first is used, as in enteredURL().
    const std::optional<WebAddress> page =
        written.isEmpty() ? std::nullopt : std::optional(WebAddress(written.constFirst()));
    downloads.addCandidates(prepared.candidates, prepared.options, prepared.formats, prepared.names, prepared.folders,
                            page);
    if (const std::optional<QUuid> replaced = m_model.replacingItemID()) {
        // The matches are collected first, because removing an item while looping over the
        // manager's list would disturb the loop.
        QList<DownloadItem *> old;
        for (DownloadItem *item : downloads.items()) {
            if (item->id() == *replaced)
                old.append(item);
        }
        if (!old.isEmpty())
            downloads.remove(old);
        // Forgotten even when the old item is no longer in the queue, so a later batch does not
        // try to replace it.
        m_model.addresses().forgetReplacedItem();
    }
    dismiss();
}

void AddURLSheet::dismiss()
{
    cancelTask();
    if (m_dismissed)
        return;
    // Set before reportWork(), which reads it, and before the signal; a second call returns above,
    // so dismissed() is emitted once.
    m_dismissed = true;
    reportWork();
    emit dismissed();
}

void AddURLSheet::toggleSelectAll()
{
    if (!m_result)
        return;
    if (m_selected.size() == m_result->candidates.size()) {
        m_selected.clear();
    } else {
        for (const MediaCandidate &candidate : std::as_const(m_result->candidates))
            m_selected.insert(candidate.id);
    }
    emit choicesChanged();
}

void AddURLSheet::setAudioOnly(bool on)
{
    DownloadOptions options = m_options;
    if (on) {
        // The video quality is saved only when leaving one. Switching on twice therefore does not
        // store audioOnly as the quality to return to: from best, on, on and off gives best again.
        if (options.quality != QualityPreset::audioOnly)
            m_multiVideoQuality = options.quality;
        options.quality = QualityPreset::audioOnly;
    } else {
        options.quality = m_multiVideoQuality;
    }
    setOptions(options);
}

void AddURLSheet::chooseDestination()
{
    if (!m_services.folders)
        return;
    if (const std::optional<QUrl> chosen = m_services.folders->chooseDestinationFolder(m_destination))
        setDestination(*chosen);
}

void AddURLSheet::useSettingsFolder()
{
    // The folder is read from the settings now, so a change made while the sheet is open counts.
    setDestination(DownloadOptions::downloadFolder(m_defaults));
}

void AddURLSheet::openDestination()
{
    if (m_services.files)
        m_services.files->open(m_destination);
}

void AddURLSheet::reveal(DownloadItem *item)
{
    if (item)
        m_model.downloads().revealInFinder({item});
}
