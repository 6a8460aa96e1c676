/*
 * Turns the start, activation and end of the application into calls on the model and on the
 * optional callbacks in m_seams. A launch goes through willFinishLaunching() and then
 * didFinishLaunching(), whose result tells the caller whether to show the main window. A quit, a
 * closed main window and a signal to end meet in finishQuit(), which sets m_terminating; their
 * entry points test that flag first. willTerminate() has a flag of its own, because it normally
 * runs when m_terminating is already set.
 */
#include "app/shell/ApplicationLifecycle.h"

#include "app/shell/AddressRouter.h"
#include "app/shell/AppModel.h"
#include "app/updates/UpdateGate.h"
#include "app/shell/WindowActions.h"
#include "app/shell/WindowManagement.h"
#include "base/AsyncTask.h"
#include "base/ChoiceDialog.h"
#include "base/ProcessRunner.h"
#include "download/DirectDownloader.h"
#include "model/Settings.h"
#include "platform/UserDefaults.h"
#include "queue/DownloadManager.h"

#include <QPointer>
#include <QTimer>

namespace {

// Calling an empty std::function throws, so the test is what makes an unset seam do nothing.
void call(const std::function<void()> &seam)
{
    if (seam)
        seam();
}

} // namespace

ApplicationLifecycle::ApplicationLifecycle(Collaborators collaborators, QObject *parent)
    : QObject(parent)
    , m_model(collaborators.model)
    , m_defaults(collaborators.defaults)
    , m_dialog(collaborators.dialog)
    , m_seams(std::move(collaborators.seams))
{
}

ApplicationLifecycle::~ApplicationLifecycle() = default;

QString ApplicationLifecycle::quitMessage(int activeCount)
{
    // %n is replaced by the count, and a loaded translation also chooses its plural form by it.
    // Without one the text stays as written: 1 gives "Ci sono 1 download in corso."
    return tr("Ci sono %n download in corso.", nullptr, activeCount);
}

QString ApplicationLifecycle::quitInformativeText(bool fromClose)
{
    if (fromClose)
        return tr("Chiudendo la finestra principale Mivelo esce: i download verranno sospesi e al prossimo avvio "
                  "riprenderanno da dove si sono fermati.");
    return tr("Se esci ora verranno sospesi e al prossimo avvio riprenderanno da dove si sono fermati.");
}

void ApplicationLifecycle::willFinishLaunching()
{
    m_model.downloads().registerNotificationCategories();
    WindowManagement::repairSavedWindowLayout(m_defaults);
}

bool ApplicationLifecycle::startsHidden(bool loginStart) const
{
    // The setting alone is not enough: with showMenuBarExtra on but no item shown, a login start
    // still opens the window, or nothing of the application would be visible.
    const bool statusItem = m_seams.statusItemShown && m_seams.statusItemShown();
    return loginStart && !m_defaults.boolean(SettingsKey::loginOpensWindow)
        && m_defaults.boolean(SettingsKey::showMenuBarExtra) && statusItem;
}

bool ApplicationLifecycle::didFinishLaunching(bool loginStart)
{
    // The dark appearance is the theme's, applied before any window.
    Async::detach(m_model.bootstrap(), "start-up work");
    // Comes before startsHidden(), which asks whether the item is shown; in the other order a
    // login start would find no item yet and open the window.
    call(m_seams.startStatusItem);
    m_hiddenStart = startsHidden(loginStart);

    if (!m_defaults.boolean(SettingsKey::aboutShownAtLaunch) && !m_hiddenStart) {
        QTimer::singleShot(m_aboutPaneDelay, this, &ApplicationLifecycle::showAboutPaneAtFirstLaunch);
    }
    QTimer::singleShot(m_softwareUpdateDelay, this, [this] { call(m_seams.startSoftwareUpdates); });
    call(m_seams.startUpdateGate);
    call(m_seams.registerBrowserExtension);
    call(m_seams.offerBrowserExtension);
    return !m_hiddenStart;
}

void ApplicationLifecycle::showAboutPaneAtFirstLaunch()
{
    // While an update is required the next start tries again.
    if (m_model.updateGate().isClosed())
        return;
    // The setting is written only after the pane was really shown, so a failed attempt is repeated
    // at the next launch.
    if (m_model.windows().showSettings(QStringLiteral("about")))
        m_defaults.setBoolean(SettingsKey::aboutShownAtLaunch, true);
}

void ApplicationLifecycle::didBecomeActive()
{
    m_model.downloads().refreshMissingFiles();
    call(m_seams.offerBrowserExtension);
    call(m_seams.showPendingUpdateReminder);
}

bool ApplicationLifecycle::requestQuit()
{
    // A quit already decided is confirmed without a second question or a second call of the quit
    // seam.
    if (m_terminating)
        return true;
    const int active = m_model.downloads().activeCount();
    if (active > 0) {
        const bool fromClose = m_quittingFromClose;
        // The answer is the index of the button: 0 is "Esci", and any other value keeps the
        // application running.
        const int answer =
            m_dialog.run(quitMessage(active), quitInformativeText(fromClose),
                         {{tr("Esci"), ChoiceDialog::Choice::Style::prominent},
                          {fromClose ? tr("Riapri la finestra") : tr("Annulla"), ChoiceDialog::Choice::Style::secondary}});
        if (answer != 0) {
            // The window is already closed here, so a refusal has to bring it back; otherwise the
            // application would go on with neither window nor tray item.
            if (fromClose) {
                WindowActions &windows = m_model.windows();
                windows.setMainWindowRequested(true);
                windows.showMainWindow();
            }
            return false;
        }
    }
    finishQuit();
    return true;
}

void ApplicationLifecycle::mainWindowClosed()
{
    // Windows closed by the quit itself can arrive here too and must not begin another one.
    if (m_terminating)
        return;
    const bool statusItem = m_seams.statusItemShown && m_seams.statusItemShown();
    if (m_defaults.boolean(SettingsKey::showMenuBarExtra) && statusItem)
        return;
    // Waits for the next turn so that the question does not run inside the window's close
    // handling. The end may be decided in between, hence the second test of m_terminating.
    QTimer::singleShot(0, this, [this] {
        if (m_terminating)
            return;
        // Set just around the call: requestQuit() reads it to choose the text and the second
        // button, and a later quit from the menu must find it false.
        m_quittingFromClose = true;
        requestQuit();
        m_quittingFromClose = false;
    });
}

void ApplicationLifecycle::terminateNow()
{
    if (m_terminating)
        return;
    finishQuit();
}

void ApplicationLifecycle::finishQuit()
{
    // Set before the signal and the quit seam, since the windows they close lead back to
    // mainWindowClosed().
    m_terminating = true;
    // The windows close from here on: what was handed over and not dealt
    // with stays for the next start.
    m_model.addresses().keepForNextStart();
    emit terminationDecided();
    call(m_seams.quit);
}

void ApplicationLifecycle::willTerminate()
{
    if (m_endStepsDone)
        return;
    m_endStepsDone = true;
    // Repeats what finishQuit() does, for an end that reaches this point without passing through
    // it.
    m_terminating = true;
    m_model.addresses().keepForNextStart();
    DownloadManager &downloads = m_model.downloads();
    // Downloads that end from now on keep their item and working folder.
    downloads.setTerminating();
    // Saved before the transfers and tools are stopped, so the list is on disk even if stopping
    // them takes the whole grace time.
    downloads.save();
    // Direct transfers keep their place as a pause keeps it, written before
    // the process ends: the next start continues them where they stopped.
    DirectDownloader::stopAll(std::chrono::milliseconds(qint64(toolGraceSeconds * 1000)));
    ProcessRunner::terminateAll(toolGraceSeconds);
}
