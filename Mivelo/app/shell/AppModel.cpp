/*
 * Builds the application's model with its services, finds web page addresses in links, texts and
 * pasteboards, and sends what the user picks to the download list or the add sheet. make() creates
 * the services, hands them to the model by reference and then gives it their ownership; the
 * windows, the dialog and the component check start as placeholders that setters replace.
 * bootstrap() readies the tools, schedules the downloads and leaves an update loop running until
 * the destructor cancels its token. What is meant for the add sheet goes to the router; the model
 * itself only reads the sheet's state and repeats its signals.
 */
#include "app/shell/AppModel.h"

#include "app/shell/AddSheetState.h"
#include "app/shell/AddressRouter.h"
#include "analysis/ExtractionService.h"
#include "analysis/DeepScan.h"
#include "analysis/FallbackStages.h"
#include "analysis/CookieExporter.h"
#include "base/AsyncTask.h"
#include "base/ChoiceDialog.h"
#include "model/DownloadItem.h"
#include "model/DownloadOptions.h"
#include "base/Errors.h"
#include "app/shell/LinkFinder.h"
#include "model/Settings.h"
#include "base/SupportFolders.h"
#include "app/settings/EngineSettingsWindow.h"
#include "app/updates/UpdateGate.h"
#include "app/shell/WindowActions.h"
#include "platform/ApplicationActivity.h"
#include "platform/FileManager.h"
#include "platform/LauncherBadge.h"
#include "platform/Notifications.h"
#include "platform/UserDefaults.h"
#include "queue/DownloadManager.h"
#include "tools/ComponentCheck.h"
#include "tools/EngineManager.h"
#include "tools/StartupComponentCheck.h"
#include "tools/ToolUpkeep.h"

#include <QDir>
#include <QMimeData>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <time.h>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

const QString miveloPrefix = QStringLiteral("mivelo:");
// The number of characters in miveloPrefix, which unwrap() cuts off a link; the two must change
// together.
constexpr qsizetype miveloPrefixLength = 7;
const QString urlItem = QStringLiteral("url");

// An address the platform's parser reads; relative addresses count.
bool isWellFormed(const QString &text)
{
    return !text.isEmpty() && QUrl(text, QUrl::TolerantMode).isValid();
}

// The query and the fragment of an address as written (still
// percent-encoded): the query runs from the first "?" before the first "#".
struct RawParts
{
    // No value means that the mark itself is absent; an address ending in "?" has an empty query
    // instead.
    std::optional<QString> query;
    std::optional<QString> fragment;
};

RawParts rawParts(const QString &address)
{
    RawParts parts;
    // The fragment is cut off first, because a "?" after the "#" belongs to it: "a#b?c" gives the
    // fragment "b?c" and no query.
    const qsizetype hash = address.indexOf(u'#');
    const QStringView beforeFragment = hash < 0 ? QStringView(address) : QStringView(address).left(hash);
    if (hash >= 0)
        parts.fragment = address.mid(hash + 1);
    if (const qsizetype question = beforeFragment.indexOf(u'?'); question >= 0)
        parts.query = beforeFragment.mid(question + 1).toString();
    return parts;
}

// One item of a query: its name and its value (none for a name without
// "="), both percent-decoded.
struct QueryItem
{
    QString name;
    std::optional<QString> value;
};

// Splits at each "&" and then at the first "=" of a piece, and decodes only after that, so an
// encoded "&" or "=" stays inside its name or value. "a=1&b&c=x=y" gives a with "1", b with no
// value and c with "x=y". Repeated names are all kept, in order.
QList<QueryItem> queryItems(const QString &query)
{
    QList<QueryItem> items;
    for (const QStringView piece : QStringView(query).tokenize(u'&')) {
        const qsizetype equals = piece.indexOf(u'=');
        if (equals < 0)
            items.append({percentDecoded(piece), std::nullopt});
        else
            items.append({percentDecoded(piece.left(equals)), percentDecoded(piece.mid(equals + 1))});
    }
    return items;
}

// Declared ahead because normalize() and unwrap() call each other. Both count down the same
// `steps`, which bounds links nested in links.
std::optional<QString> normalize(const QString &address, int &steps);

// The address a "mivelo" link carries, normalised; none when it carries none.
std::optional<QString> unwrap(const QString &link, int &steps)
{
    if (QUrl(link, QUrl::TolerantMode).isValid()) {
        const RawParts parts = rawParts(link);
        const QList<QueryItem> items = parts.query && !parts.query->isEmpty() ? queryItems(*parts.query)
                                                                              : QList<QueryItem>();
        // The first item with this name counts, wherever it stands in the query. A "url" without
        // "=" has no value and is passed over for the text after the scheme.
        const auto item = std::find_if(items.cbegin(), items.cend(),
                                       [](const QueryItem &item) { return item.name == urlItem; });
        if (item != items.cend() && item->value) {
            // A target put into the link without being encoded: its own "&"
            // split the link's query, or its own "#" became the link's fragment.
            if ((items.size() >= 2 || parts.fragment) && parts.query->startsWith(QLatin1String("url="))) {
                // Skips the four characters of "url=". For the query "url=A?v=1&t=2" and the
                // fragment "x", the items are url with "A?v=1" and t with "2", while the target
                // put together again here is "A?v=1&t=2#x".
                QString target = parts.query->mid(4);
                if (parts.fragment)
                    target += u'#' + *parts.fragment;
                if (isWellFormed(target)) {
                    // When the raw text gives no address (an encoded target
                    // followed by an item of the link's own), the item's
                    // decoded value is tried instead.
                    if (std::optional<QString> address = normalize(target, steps))
                        return address;
                }
            }
            if (isWellFormed(*item->value))
                return normalize(*item->value, steps);
            // A "url" item with a value settles the matter: when it gives no address, the text
            // after the scheme is not tried.
            return std::nullopt;
        }
    }

    // No usable "url" item: the link's text after the scheme.
    QStringView rest = QStringView(link).mid(miveloPrefixLength);
    while (rest.startsWith(u'/'))
        rest = rest.mid(1);
    const QString target = rest.toString();
    if (isWellFormed(target))
        return normalize(target, steps);
    return std::nullopt;
}

std::optional<QString> normalize(const QString &address, int &steps)
{
    // Each call costs one step, including a failed try at a raw target in unwrap(). A plain web
    // address takes one step and a link around it at least two; when the steps run out there is no
    // address.
    if (--steps < 0)
        return std::nullopt;
    if (address.startsWith(miveloPrefix))
        return unwrap(address, steps);
    const QUrl url(address, QUrl::TolerantMode);
    // A host is required, which rules out relative texts that the tolerant parser accepts. An
    // accepted address is returned as it was written, not as the parser would spell it.
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return address;
    return std::nullopt;
}

// A clock that goes on counting while the computer sleeps.
std::chrono::nanoseconds bootClock()
{
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Timers stop while the computer sleeps; a long wait looks at the clock at
// least this often, so it ends soon after waking when its time has passed.
constexpr std::chrono::milliseconds sleepCheckInterval{60'000};

// Waits `duration` as the boot clock counts it. Throws CancellationError
// when the token is cancelled.
QCoro::Task<void> sleepCountingSuspend(std::chrono::milliseconds duration, CancellationToken token)
{
    // The end is fixed once, so sleeps that run late do not add up over the rounds. A wait of 150
    // s sleeps 60 s, 60 s and about 30 s.
    const std::chrono::nanoseconds deadline = bootClock() + duration;
    for (;;) {
        const std::chrono::nanoseconds left = deadline - bootClock();
        if (left <= 0ns)
            co_return;
        // Rounded up, because a rest below one millisecond would otherwise become a sleep of zero
        // and the loop would spin until the deadline.
        co_await Async::sleep(std::min(std::chrono::ceil<std::chrono::milliseconds>(left), sleepCheckInterval), token);
    }
}

// The hourly engine update. It holds the tools, not the model.
QCoro::Task<void> updateLoop(ToolUpkeep &tools, std::chrono::milliseconds interval, CancellationToken token)
{
    while (!token.isCancelled()) {
        try {
            co_await sleepCountingSuspend(interval, token);
        } catch (const CancellationError &) {
        }
        // A cancelled wait arrives here after its exception was swallowed, so the loop ends
        // quietly and without a last update. A cancellation during the update itself is seen by
        // the loop's condition.
        if (token.isCancelled())
            co_return;
        co_await tools.autoUpdateIfDue();
    }
}

} // namespace

// --- Creation ------------------------------------------------------------------

struct AppModel::Owned
{
    // The order matters: members are destroyed from last to first, and the later services are
    // built on references to the earlier ones. The engine therefore comes first and goes last.
    std::unique_ptr<EngineManager> engine;
    std::unique_ptr<ExtractionService> extraction;
    std::unique_ptr<DownloadManager> downloads;
    std::unique_ptr<ToolUpkeep> tools;
    std::unique_ptr<StartupComponentCheck> componentCheck;
};

// The services must outlive the model unless it owns them itself through m_owned. The windows, the
// dialog and the component check are held as pointers because the setters exchange them later.
AppModel::AppModel(Collaborators collaborators, QObject *parent)
    : QObject(parent)
    , m_defaults(collaborators.defaults)
    , m_engine(collaborators.engine)
    , m_extraction(collaborators.extraction)
    , m_downloads(collaborators.downloads)
    , m_tools(collaborators.tools)
    , m_updateGate(collaborators.updateGate)
    , m_componentCheck(&collaborators.componentCheck)
    , m_windows(&collaborators.windows)
    , m_choiceDialog(&collaborators.choiceDialog)
    , m_addresses(std::make_unique<AddressRouter>(*this, collaborators.waitingStore))
{
    m_downloads.setChoiceDialog(collaborators.choiceDialog);
    // The sheet's state is the router's; the model tells of its changes.
    const AddSheetState &sheet = m_addresses->sheet();
    connect(&sheet, &AddSheetState::addressChanged, this, &AppModel::addSheetTextChanged);
    connect(&sheet, &AddSheetState::browserPickChanged, this, &AppModel::browserPickChanged);
}

AppModel::~AppModel()
{
    // Ends the detached update loop, which would otherwise go on using the tools after a model
    // that owns them is gone.
    m_updateLoopToken.cancel();
    // The router goes before the state it follows.
    m_addresses.reset();
}

AppModel::Setup AppModel::Setup::standard()
{
    return {.defaults = UserDefaults::standard(),
            .updateGate = UpdateGate::shared(),
            .desktop = DesktopServices::standard(),
            .tools = EngineManager::Configuration::standard(),
            .supportFolder = supportDirectory()};
}

namespace {

// Null until the first call of shared(), which fills it for the rest of the run.
AppModel *applicationModel = nullptr;

} // namespace

AppModel &AppModel::shared()
{
    // The first call without a setup creates the model with the standard one, so a caller that
    // wants its own setup must call shared(setup) before anything else asks for the model.
    return applicationModel ? *applicationModel : shared(Setup::standard());
}

AppModel &AppModel::shared(const Setup &setup)
{
    // A second setup stops a build with assertions; in a build without them it is ignored and the
    // existing model is returned.
    Q_ASSERT_X(!applicationModel, "AppModel::shared", "the application's model is made once");
    if (!applicationModel)
        applicationModel = make(setup);
    return *applicationModel;
}

AppModel *AppModel::make(const Setup &setup)
{
    UserDefaults &defaults = setup.defaults;
    Settings::registerDefaults(defaults);
    if (setup.downloadFolder)
        defaults.registerDefaults({{SettingsKey::destinationPath, *setup.downloadFolder}});

    // Each service sits behind its own pointer, so the references handed out below stay valid when
    // `owned` moves into the model at the end.
    auto owned = std::make_unique<Owned>();
    owned->engine = std::make_unique<EngineManager>(defaults, setup.tools);
    owned->extraction = std::make_unique<ExtractionService>(*owned->engine,
                                                            FallbackStages::standard(*owned->engine, DeepScan::step()),
                                                            CookieExporter::standard());

    DownloadManager::Hooks hooks;
    // The hooks keep pointers to the desktop services, not copies, so those services must outlive
    // the download manager.
    hooks.showActiveCount = [badge = &setup.desktop.badge](int count) { badge->setCount(count); };
    hooks.notifications = &setup.desktop.notifications;
    hooks.fileManager = &setup.desktop.files;
    hooks.activity = &setup.desktop.activity;
    owned->downloads = std::make_unique<DownloadManager>(*owned->engine, *owned->extraction, defaults,
                                                         CookieExporter::standard(), setup.supportFolder, hooks);
    owned->tools = ToolUpkeep::standard(*owned->engine);

    // Stands in until setWindowActions() is called. It is static because the model keeps its
    // address after this function returns.
    static WindowActions noWindows;
    UpdateGate &gate = setup.updateGate;
    auto *created = new AppModel({.defaults = defaults,
                                  .engine = *owned->engine,
                                  .extraction = *owned->extraction,
                                  .downloads = *owned->downloads,
                                  .tools = *owned->tools,
                                  .updateGate = gate,
                                  .componentCheck = ComponentCheck::none(),
                                  .windows = noWindows,
                                  .choiceDialog = ChoiceDialog::none(),
                                  .waitingStore = QDir(setup.supportFolder).filePath(
                                      QString::fromLatin1(AddressRouter::storeName))});
    // Made after the model because its dialog comes from there. The dialog is looked up at each
    // call: captured now, it would remain ChoiceDialog::none() even after setChoiceDialog(). The
    // gate is likewise asked at the moment of need.
    owned->componentCheck = std::make_unique<StartupComponentCheck>(StartupComponentCheck::Collaborators{
        .engine = *owned->engine,
        .defaults = defaults,
        .dialog = [created]() -> ChoiceDialog & { return *created->m_choiceDialog; },
        .updateRequired = [gate = &gate] { return gate->isClosed(); }});
    // Must come before the move below, which leaves `owned` empty. It replaces the placeholder
    // ComponentCheck::none() given to the constructor.
    created->m_componentCheck = owned->componentCheck.get();
    created->m_owned = std::move(owned);
    return created;
}

void AppModel::setWindowActions(WindowActions &windows)
{
    m_windows = &windows;
}

void AppModel::setChoiceDialog(ChoiceDialog &dialog)
{
    // The dialog has two holders, the model and the download manager, and both must be told. The
    // start-up check needs no call, as it reads m_choiceDialog when it asks.
    m_choiceDialog = &dialog;
    m_downloads.setChoiceDialog(dialog);
}

void AppModel::setComponentCheck(ComponentCheck &check)
{
    // Changes only which check the model uses; one made by make() stays alive in m_owned, and
    // setEngineSettingsWindow() still reaches that one.
    m_componentCheck = &check;
}

void AppModel::setEngineSettingsWindow(EngineSettingsWindow &window)
{
    // Only a model from make() owns a check; for one built directly from collaborators this does
    // nothing. The window is captured by reference and must outlive its use by the check.
    if (m_owned && m_owned->componentCheck)
        m_owned->componentCheck->setShowProgress([&window] { window.showEngineSettings(); });
}

// --- Shared state ----------------------------------------------------------------

template<typename T>
void AppModel::store(T &field, const T &value, void (AppModel::*changed)())
{
    // Compared before the assignment, since afterwards the two would be equal. The signal goes out
    // last, so its receivers already read the new value, and setting the same value again tells
    // nobody.
    const bool differs = !(field == value);
    field = value;
    if (differs)
        emit (this->*changed)();
}

void AppModel::setSidebarSelection(SidebarFilter filter)
{
    store(m_sidebarSelection, filter, &AppModel::sidebarSelectionChanged);
}

const AddSheetState &AppModel::addSheet() const
{
    return m_addresses->sheet();
}

const std::optional<QString> &AppModel::addSheetText() const
{
    return addSheet().address();
}

bool AppModel::isAddSheetBlank() const
{
    return addSheet().isBlank();
}

const std::optional<QUuid> &AppModel::replacingItemID() const
{
    return addSheet().replacingItemID();
}

const std::optional<AppModel::BrowserPick> &AppModel::browserPick() const
{
    return addSheet().browserPick();
}

void AppModel::setMediaInfoRequests(const QList<QUrl> &files)
{
    store(m_mediaInfoRequests, files, &AppModel::mediaInfoRequestsChanged);
}

void AppModel::setDropTargeted(bool targeted)
{
    store(m_isDropTargeted, targeted, &AppModel::isDropTargetedChanged);
}

void AppModel::setRevealedDownload(const std::optional<QUuid> &id)
{
    store(m_revealedDownload, id, &AppModel::revealedDownloadChanged);
}

// --- Start-up ----------------------------------------------------------------------

QCoro::Task<void> AppModel::bootstrap()
{
    if (m_bootstrapped)
        co_return;
    // Set before the first wait, so a second call made while the tools are still being refreshed
    // returns at once. That call does not wait for the first to finish.
    m_bootstrapped = true;
    emit bootstrappedChanged();

    // The model may be destroyed during any of the waits below, so each is followed by a look at
    // this pointer before a member or the tools are touched again.
    QPointer<AppModel> self(this);
    ToolUpkeep &tools = m_tools;
    co_await tools.refresh();
    if (!self)
        co_return;
    m_downloads.schedule();
    co_await tools.prepareAtLaunch();
    if (!self)
        co_return;
    co_await tools.autoUpdateIfDue();
    if (!self)
        co_return;
    // The loop starts with a full interval of waiting, which suits it here because an update check
    // has just been made. It is detached, so bootstrap() finishes while it goes on.
    Async::detach(updateLoop(tools, m_updateCheckInterval, m_updateLoopToken), "hourly engine update check");
}

// --- Addresses ---------------------------------------------------------------------

std::optional<QString> AppModel::normalizedAddress(const QString &address)
{
    // A fresh budget for each address; everything nested inside that address shares it.
    int steps = maximumUnwrappingSteps;
    return normalize(address, steps);
}

std::optional<QUrl> AppModel::normalizedURL(const QString &address)
{
    const std::optional<QString> text = normalizedAddress(address);
    if (!text)
        return std::nullopt;
    return QUrl(*text, QUrl::TolerantMode);
}

QStringList AppModel::addressesInText(const QString &text)
{
    QStringList addresses;
    QSet<QString> seen;
    const QStringList links = findLinks(text);
    for (const QString &link : links) {
        const std::optional<QString> address = normalizedAddress(link);
        if (!address)
            continue;
        // Duplicates are found by the encoded spelling, after links have been unwrapped: a path
        // with "é" and one with "%C3%A9" count as one address. The first spelling met is the one
        // returned, in the order of the text.
        const QString full = fullText(QUrl(*address, QUrl::TolerantMode));
        if (seen.contains(full))
            continue;
        seen.insert(full);
        addresses.append(*address);
    }
    return addresses;
}

QList<QUrl> AppModel::urlsInText(const QString &text)
{
    QList<QUrl> urls;
    const QStringList addresses = addressesInText(text);
    for (const QString &address : addresses)
        urls.append(QUrl(address, QUrl::TolerantMode));
    return urls;
}

QList<QUrl> AppModel::urlsFromPasteboard(const QMimeData *pasteboard)
{
    if (!pasteboard)
        return {};
    QList<QUrl> files;
    QList<QUrl> webs;
    const QStringList texts = pasteboardURIs(pasteboard);
    for (const QString &text : texts) {
        const QUrl url(text, QUrl::TolerantMode);
        if (url.isLocalFile())
            files.append(url);
        else if (const std::optional<QUrl> web = normalizedURL(text))
            webs.append(*web);
    }
    // Files come before web addresses whatever their order in the list: web, file gives file, web.
    // The plain text is read only when the list gave neither, and only that road removes
    // duplicates.
    if (!files.isEmpty() || !webs.isEmpty())
        return files + webs;
    const std::optional<QString> text = pasteboardText(pasteboard);
    return text ? urlsInText(*text) : QList<QUrl>();
}

QString AppModel::fullText(const QUrl &url)
{
    // Gives one encoded spelling for comparing and handing on. Unlike QUrl::toDisplayString(), it
    // keeps a password in the address, so the result is not meant for showing.
    return url.toString(QUrl::FullyEncoded);
}

QStringList AppModel::pasteboardURIs(const QMimeData *pasteboard)
{
    QStringList texts;
    if (!pasteboard)
        return texts;
    const QString list = QString::fromUtf8(pasteboard->data(QStringLiteral("text/uri-list")));
    // Lines of this format end in CR LF; the split takes the LF and trimming the CR. Lines that
    // start with "#" are comments in it.
    for (const QStringView line : QStringView(list).tokenize(u'\n', Qt::SkipEmptyParts)) {
        const QStringView trimmed = line.trimmed();
        if (!trimmed.isEmpty() && !trimmed.startsWith(u'#'))
            texts.append(trimmed.toString());
    }
    return texts;
}

std::optional<QString> AppModel::pasteboardText(const QMimeData *pasteboard)
{
    // None means that there is no text to read; a text that is present but empty is returned as an
    // empty string.
    if (!pasteboard || !pasteboard->hasText())
        return std::nullopt;
    return pasteboard->text();
}

bool AppModel::isGateClosed() const
{
    return m_updateGate.isClosed();
}

// --- Built-in browser and list ---------------------------------------------------------

void AppModel::showMainWindowRequested()
{
    m_windows->setMainWindowRequested(true);
    m_windows->showMainWindow();
}

void AppModel::downloadFromBrowser(const MediaCandidate &candidate, const std::optional<QString> &formatID,
                                   const std::optional<QString> &pageTitle)
{
    // With this setting on, the pick goes to the add sheet and nothing is queued yet; otherwise it
    // joins the list at once with the format chosen.
    if (m_defaults.boolean(SettingsKey::analyzeBeforeDownload)) {
        setSidebarSelection(SidebarFilter::all);
        // The sheet takes the pick; a page it showed waits its turn.
        m_addresses->openPick(BrowserPick{candidate, formatID, pageTitle});
        showMainWindowRequested();
        return;
    }
    // Stays empty when no format was chosen, so the download manager gets no entry for this
    // candidate.
    QHash<QUuid, QString> formats;
    if (formatID)
        formats.insert(candidate.id, *formatID);
    m_downloads.addCandidates({candidate}, DownloadOptions::current(m_defaults), formats, {}, {});
    // constFirst() needs an item, so an empty list is left alone and the main window is not
    // brought up.
    if (!m_downloads.items().isEmpty())
        reveal(m_downloads.items().constFirst()->id());
}

void AppModel::openAddSheet(const QUrl &address)
{
    if (isGateClosed())
        return;
    setSidebarSelection(SidebarFilter::all);
    // The browser is one more door: a sheet in use keeps what it shows and
    // the page waits its turn, as an address from outside would.
    m_addresses->openSheet(fullText(address));
    showMainWindowRequested();
}

void AppModel::downloadAgain(const QList<DownloadItem *> &items)
{
    if (isGateClosed())
        return;
    // One item goes through the add sheet, where the user can still cancel; several are downloaded
    // again directly, without the sheet. The single item is used unchecked and must not be null.
    if (items.size() == 1) {
        // The sheet on the page, replacing the item when the user queues
        // from it; a sheet in use keeps what it shows, and this one waits.
        const DownloadItem *item = items.constFirst();
        m_addresses->openSheet(item->sourceURL().text(), item->id());
        return;
    }
    // Guarded copies, because downloading one item again may delete others in the list; those read
    // as null and are skipped.
    const QList<QPointer<DownloadItem>> held(items.cbegin(), items.cend());
    for (const QPointer<DownloadItem> &item : held) {
        if (item)
            m_downloads.redownload(item);
    }
}

void AppModel::reveal(const QUuid &id)
{
    // The filter is widened first, so that the item is not hidden by the selection in force. Since
    // setRevealedDownload() goes through store(), revealing the same item again sends no new
    // signal unless the value was changed in between.
    setSidebarSelection(SidebarFilter::all);
    setRevealedDownload(id);
    showMainWindowRequested();
}
