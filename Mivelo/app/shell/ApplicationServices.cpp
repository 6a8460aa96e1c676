/*
 * Builds the tray item, the shortcut actions and, if wanted, the browser extension around the
 * model, and ties them and the updater to the dialog and the lifecycle. The constructor makes the
 * connections; the tray item, the update gate and the updater are started later through the
 * callbacks that seams() hands out. Results from the updater become dialogs on a later turn of the
 * event loop, so that no dialog runs inside the signal that caused it. Commands registered by
 * registerActions() run through ShortcutActions, and those meant for the add sheet are first
 * stored with the address router. Many callbacks capture this object, so it must outlive whoever
 * calls them.
 */
#include "app/shell/ApplicationServices.h"

#include "app/shell/AddressRouter.h"
#include "app/shell/AppModel.h"
#include "app/shell/BrowserExtension.h"
#include "app/shell/IncomingRequests.h"
#include "app/shell/OpenFailureNotice.h"
#include "app/shell/ShortcutActions.h"
#include "app/shell/StatusItemController.h"
#include "app/shell/WindowActions.h"
#include "app/shell/WindowManagement.h"
#include "base/AsyncTask.h"
#include "base/ChoiceDialog.h"
#include "platform/ApplicationActivity.h"
#include "platform/DetachedProgram.h"
#include "platform/FileManager.h"
#include "platform/Notifications.h"
#include "platform/StatusNotifierItem.h"
#include "queue/DownloadManager.h"

#include <QEventLoop>
#include <QMimeData>
#include <QPointer>
#include <QTimer>

namespace {

// Runs detached, so it takes its arguments by value: the caller's item may be gone while the
// installation is suspended. The QPointer turns null if the updater is destroyed meanwhile.
QCoro::Task<void> installQuietly(QPointer<Updater> updater, Updater::Item item)
{
    if (!updater)
        co_return;
    try {
        co_await updater->install(item);
    } catch (const Updater::UpdateError &error) {
        // Tested again because the updater may have gone during the wait. Nobody awaits this task,
        // so the error is passed on as installFailed, which the constructor connects to a dialog.
        if (updater)
            emit updater->installFailed(error.description());
    }
}

} // namespace

ApplicationServices::ApplicationServices(Collaborators collaborators, QObject *parent)
    : QObject(parent)
    , m_model(collaborators.model)
    , m_defaults(collaborators.defaults)
    , m_dialog(collaborators.dialog)
    , m_gate(collaborators.gate)
    , m_updater(collaborators.updater)
    , m_openURL(collaborators.openURL)
    , m_shortcuts(std::make_unique<ShortcutActions>(collaborators.model))
{
    // The updater reminds through the desktop's notifications and opens
    // release pages in the user's browser.
    Updater::Configuration configuration = m_updater.configuration();
    // The configuration was read as a copy: fields not set here keep their values, and the changes
    // count only once configure() is called.
    configuration.notifications = collaborators.notifications;
    configuration.openURL = m_openURL;
    ApplicationActivity &activity = collaborators.activity;
    // The updater keeps this callback, so the activity object must live as long as the updater can
    // call it.
    configuration.isActive = [&activity] { return activity.isActive(); };
    m_updater.configure(configuration);
    connect(&m_updater, &Updater::updateFound, this, [this](const Updater::Item &item, bool userInitiated) {
        // An update installs without a question only if nobody asked for the check, automatic
        // downloads are on and there is an installed file to replace. With an empty installedFile
        // the question is asked even when automatic downloads are on.
        const bool installsByItself = !userInitiated && m_updater.controller()
                                   && m_updater.controller()->automaticallyDownloadsUpdates()
                                   && !m_updater.configuration().installedFile.isEmpty();
        // A check the user started counts as in front, and so does a configuration that cannot
        // tell. A background check that finds an update while another application is active
        // therefore asks nothing here.
        const bool inFront = userInitiated || !m_updater.configuration().isActive || m_updater.configuration().isActive();
        // In the background the reminder stands for the question until
        // the application comes forward.
        if (installsByItself || !inFront)
            return;
        // The item is captured by value, because the signal's reference need not be valid on the
        // next turn.
        QTimer::singleShot(0, this, [this, item] { askToInstall(item); });
    });
    // Every end of a question the user sees removes the reminder.
    connect(&m_updater, &Updater::upToDate, this, [this] {
        QTimer::singleShot(0, this, [this] {
            m_updater.updateQuestionEnded();
            tell(tr("Mivelo è aggiornato"), tr("Hai già la versione più recente (%1).").arg(WindowManagement::appVersionString()));
        });
    });
    connect(&m_updater, &Updater::checkFailed, this, [this](const QString &message, bool userInitiated) {
        // A background check that fails stays silent; only a user who asked for it gets an answer.
        if (!userInitiated)
            return;
        QTimer::singleShot(0, this, [this, message] {
            m_updater.updateQuestionEnded();
            tell(tr("Impossibile controllare gli aggiornamenti"), message);
        });
    });
    connect(&m_updater, &Updater::installed, this, [this](const Updater::Item &item) {
        if (m_updater.configuration().installedFile.isEmpty())
            return; // a release page was opened
        QTimer::singleShot(0, this, [this, item] {
            tell(tr("Mivelo %1 è pronto").arg(item.versionText()), tr("La nuova versione si avvia alla prossima apertura di Mivelo."));
        });
    });
    // Also receives the failures that installQuietly() reports in the updater's name.
    connect(&m_updater, &Updater::installFailed, this, [this](const QString &message) {
        QTimer::singleShot(0, this, [this, message] { tell(tr("Aggiornamento non riuscito"), message); });
    });

    // A click on the reminder of an update found in the background: the
    // main window comes forward, and the update's question with it.
    if (Notifications *notifications = collaborators.notifications) {
        connect(notifications, &Notifications::activated, this, [this](const QString &identifier) {
            // The signal carries the identifier of the notification that was clicked, so clicks on
            // others have to be left alone.
            if (identifier != QLatin1String(Updater::reminderIdentifier))
                return;
            WindowActions &windows = m_model.windows();
            windows.setMainWindowRequested(true);
            windows.showMainWindow();
            // The same call that the lifecycle's activation makes through
            // showPendingUpdateReminder, made here directly so that the click does not depend on
            // an activation being reported.
            m_updater.applicationBecameActive();
        });
    }

    // A required update takes the place of the main window's content; the
    // address router closes the add sheet then (what it showed waits).

    m_trayItem = std::make_unique<StatusNotifierItem>(QStringLiteral("mivelo"), QStringLiteral("Mivelo"), collaborators.bus);
    m_trayItem->setIcon(QStringLiteral("mivelo"));
    // The controller receives the tray item by reference, so the item has to be made first. The
    // last argument is a function because the updater's controller is looked up at each call, not
    // once at construction.
    m_statusItem = std::make_unique<StatusItemController>(*m_trayItem, m_defaults, m_model.downloads(), m_gate,
                                                          [this] { return m_updater.controller() != nullptr; });

    // Without the extension m_extension stays null, and seams() then leaves its two callbacks
    // unset.
    if (collaborators.withBrowserExtension) {
        m_extension = std::make_unique<BrowserExtension>(
            BrowserExtension::Collaborators{.defaults = m_defaults,
                                            .updateGate = m_gate,
                                            .activity = activity,
                                            .isAddSheetRequested = [this] { return m_model.addSheetText().has_value(); },
                                            .isMainWindowInFront = collaborators.isMainWindowInFront,
                                            .startProgram = &DetachedProgram::start},
            BrowserExtension::currentLocation());
        m_extension->setChoiceDialog(m_dialog);
    }
}

ApplicationServices::~ApplicationServices() = default;

// Uses nothing of an ApplicationServices object, so the gate's configuration does not depend on
// one.
UpdateGate::Configuration ApplicationServices::gateConfiguration(const QString &feedAddress, qint64 build, bool italian,
                                                                 Updater &updater)
{
    UpdateGate::Configuration configuration;
    configuration.statusURL = UpdateGate::statusURLForFeed(feedAddress);
    configuration.build = build;
    configuration.language = italian ? QStringLiteral("it") : QStringLiteral("en");
    // The gate may keep the callback longer than the updater lives; the QPointer then makes a
    // background check do nothing instead of reaching a destroyed object.
    QPointer<Updater> target(&updater);
    configuration.checkInBackground = [target] {
        if (target)
            target->checkInBackground();
    };
    return configuration;
}

ApplicationLifecycle::Seams ApplicationServices::seams(std::function<void()> quit)
{
    ApplicationLifecycle::Seams seams;
    seams.statusItemShown = [this] { return m_statusItem->isItemShown(); };
    seams.startStatusItem = [this] { m_statusItem->start(); };
    seams.startUpdateGate = [this] { m_gate.start(); };
    seams.startSoftwareUpdates = [this] {
        // Without a feed there is nothing to start.
        if (m_updater.controller())
            m_updater.start();
    };
    // Tested when the seams are made, not when they are called: the lifecycle skips callbacks left
    // empty, so these two need no test of their own.
    if (m_extension) {
        seams.registerBrowserExtension = [this] { m_extension->registerWithDesktop(); };
        seams.offerBrowserExtension = [this] { m_extension->offerIfNeeded(); };
    }
    seams.showPendingUpdateReminder = [this] { m_updater.applicationBecameActive(); };
    seams.quit = std::move(quit);
    return seams;
}

void ApplicationServices::registerActions(IncomingRequests &requests)
{
    using Perform = ShortcutActions::Result (ShortcutActions::*)(const QString &);
    // Where the page of each of the three that take one page address goes.
    enum class Road {
        // Queued now: the answer is downloading's own text.
        queue,
        // Shown on the next turn, kept in the address router's store
        // meanwhile: it may wait for the add sheet.
        sheet,
        // Shown on the next turn in the built-in browser: nothing of it
        // waits for the sheet, so nothing is kept for it.
        browser,
    };
    // Makes the handler of one command from the action to perform and the road its page takes. The
    // road decides whether the reply carries the action's result or is sent before the action
    // runs.
    const auto addressAction = [this](Perform perform, Road road) {
        return [this, perform, road](const QStringList &parameters) {
            // The count must be exactly 1: no parameter and two parameters are both refused before
            // anything is done.
            if (parameters.size() != 1)
                return InstanceReply::failure(tr("Serve l'indirizzo di una pagina web, uno solo."));
            const QString address = parameters.constFirst();
            // Queueing is done within the request, so its real outcome, success or refusal with
            // its message, can be the reply.
            if (road == Road::queue) {
                const ShortcutActions::Result result = (m_shortcuts.get()->*perform)(address);
                return result.ok ? InstanceReply::success(result.message) : InstanceReply::failure(result.message);
            }
            // On the other two roads the action runs after the reply and its result is dropped, so
            // a bad address has to be found now for the sender to hear of it.
            const ShortcutActions::Validated validated = m_shortcuts->validatedIntentURL(address);
            if (!validated.address)
                return InstanceReply::failure(validated.error);
            // For the sheet: kept on disk before the answer, until the work
            // has taken it.
            AddressRouter::Receipt receipt;
            // Only the sheet's road fills the receipt; for the browser it stays as constructed and
            // reaches settle() like that.
            if (road == Road::sheet) {
                receipt = m_model.addresses().receiveAddresses({*validated.address});
                if (!receipt.ok)
                    return InstanceReply::failure(receipt.refusal);
            }
            // Deferred so that the sender has its reply before a window or a question opens. The
            // action gets the parameter as it was sent, while the router was given the validated
            // address. If this object goes before the next turn, the timer's work is dropped and
            // the receipt is not settled.
            QTimer::singleShot(0, this, [this, perform, address, receipt] {
                (m_shortcuts.get()->*perform)(address);
                m_model.addresses().settle(receipt);
            });
            return InstanceReply::success();
        };
    };
    requests.setAction(QStringLiteral("download"), addressAction(&ShortcutActions::downloadVideo, Road::queue));
    requests.setAction(QStringLiteral("choose"), addressAction(&ShortcutActions::chooseDownload, Road::sheet));
    requests.setAction(QStringLiteral("browse"), addressAction(&ShortcutActions::openInBrowser, Road::browser));

    using PerformAll = ShortcutActions::Result (ShortcutActions::*)();
    // The counterpart for commands without an address: any parameter is refused, and the action
    // runs within the request, so its message is the reply.
    const auto allAction = [this](PerformAll perform) {
        return [this, perform](const QStringList &parameters) {
            if (!parameters.isEmpty())
                return InstanceReply::failure(tr("Questo comando non vuole altri argomenti."));
            return InstanceReply::success((m_shortcuts.get()->*perform)().message);
        };
    };
    requests.setAction(QStringLiteral("pause-all"), allAction(&ShortcutActions::pauseAll));
    requests.setAction(QStringLiteral("resume-all"), allAction(&ShortcutActions::resumeAll));
}

// Gives the first web page on the clipboard, looking at its address list before its text. Null, an
// empty clipboard and one without a page all give none.
std::optional<QUrl> ApplicationServices::clipboardURL(const QMimeData *clipboard)
{
    if (!clipboard)
        return std::nullopt;
    // Each entry goes through normalizedURL(), which unwraps "mivelo" links and rejects what is
    // not a page. A list with a local file followed by an https page thus gives the page.
    for (const QUrl &url : clipboard->urls()) {
        if (const std::optional<QUrl> page = AppModel::normalizedURL(AppModel::fullText(url)))
            return page;
    }
    // Also reached when the list held addresses but no page among them, so a link in the text is
    // still found.
    if (clipboard->hasText()) {
        const QList<QUrl> found = AppModel::urlsInText(clipboard->text());
        if (!found.isEmpty())
            return found.constFirst();
    }
    return std::nullopt;
}

void ApplicationServices::newDownloadFromClipboard(const QMimeData *clipboard)
{
    WindowActions &windows = m_model.windows();
    const std::optional<QUrl> address = clipboardURL(clipboard);
    if (!address) {
        // With no page to offer there is nothing to confirm, so the user goes straight to typing
        // one.
        windows.showQuickAdd();
        return;
    }
    const QString text = AppModel::fullText(*address);
    // The buttons answer by position: 0 downloads the text shown, 1 opens the entry for another
    // link, and any other value does nothing.
    const int answer = m_dialog.run(tr("Scaricare il link negli appunti?"), text,
                                    {{tr("Scarica"), ChoiceDialog::Choice::Style::prominent},
                                     {tr("Inserisci un altro link…"), ChoiceDialog::Choice::Style::secondary},
                                     {tr("Annulla"), ChoiceDialog::Choice::Style::secondary}});
    if (answer == 0)
        WindowManagement::routeIncomingURLs(m_model, {text});
    else if (answer == 1)
        windows.showQuickAdd();
}

// Blocks the caller in a local event loop until the tray item is shown or the time is up, and
// returns which of the two it was.
bool ApplicationServices::waitForStatusItem(std::chrono::milliseconds timeout)
{
    // The loop below ends on a change of state, so an item already shown would otherwise be waited
    // for until the timeout.
    if (m_statusItem->isItemShown())
        return true;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The local loop is the context of the connection, which therefore ends with it; the captured
    // reference cannot be used after the function returns. A change to hidden is ignored and the
    // wait goes on.
    connect(m_statusItem.get(), &StatusItemController::itemShownChanged, &loop, [this, &loop] {
        if (m_statusItem->isItemShown())
            loop.quit();
    });
    limit.start(timeout);
    // Timers and other events are still handled, as the item's arrival needs them, but the user's
    // clicks and keys are held back until the wait is over.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Asked anew, because the loop ends in the same way for the timeout and for the item.
    return m_statusItem->isItemShown();
}

void ApplicationServices::askToInstall(const Updater::Item &item)
{
    QString message = tr("La versione installata è %1.").arg(WindowManagement::appVersionString());
    // Notes of nothing but white space add no text, so the message does not end in an empty
    // paragraph.
    if (!item.notes.trimmed().isEmpty())
        message += QStringLiteral("\n\n") + item.notes.trimmed();
    const int answer = m_dialog.run(tr("È disponibile Mivelo %1").arg(item.versionText()), message,
                                    {{tr("Installa"), ChoiceDialog::Choice::Style::prominent},
                                     {tr("Più tardi"), ChoiceDialog::Choice::Style::secondary}});
    // Called for either answer and before the installation begins: "Più tardi" also ends the
    // question and removes its reminder.
    m_updater.updateQuestionEnded();
    // Detached so that the dialog's turn is not held up by the installation; its outcome comes
    // back through the signals connected in the constructor.
    if (answer == 0)
        Async::detach(installQuietly(&m_updater, item), "update installation");
}

void ApplicationServices::reportOpenFailures(FileManager &files)
{
    // The queued connection lets the call that failed return before the dialog opens, and the
    // address is copied for the later turn. Each call adds a connection, so a second one with the
    // same object would show every notice twice.
    connect(
        &files, &FileManager::openFailed, this,
        [this](const QUrl &url) {
            const OpenFailureNotice notice = OpenFailureNotice::about(url);
            tell(notice.title, notice.message);
        },
        Qt::QueuedConnection);
}

// Returns only when the dialog has ended, which is why the handlers of signals call it on a later
// turn. With a single button the answer says nothing and is dropped.
void ApplicationServices::tell(const QString &title, const QString &message)
{
    m_dialog.run(title, message, {{tr("OK"), ChoiceDialog::Choice::Style::prominent}});
}
