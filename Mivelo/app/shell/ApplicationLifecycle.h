#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

class AppModel;
class ChoiceDialog;
class UserDefaults;

// The application's start and end: the launch sequence, the question before
// quitting while downloads run, the rule that closing the main window quits,
// and the end steps that keep every download for the next start. The shell
// calls it at the moments the desktop gives (start, window closed, quit
// asked, SIGTERM, end of the session); the pieces that come with other
// windows (the tray item, the required-update checker, the software
// updater, the browser extension) are reached through Seams, which do
// nothing until they are filled in.
//
// Quitting: requestQuit() asks when items are analysing, queued,
// downloading, post-processing or converting ("Ci sono %n download in
// corso."), then, once allowed, marks the end as decided and calls the
// quit seam, which closes the windows and leaves the event loop; the end
// steps (willTerminate()) then mark the queue as terminating, save the list
// at once and stop every tool (interrupt, terminate after 2 s). A signal
// to end (SIGTERM, the session's end) takes the same road without asking.
//
// Main thread only.
class ApplicationLifecycle : public QObject
{
    Q_OBJECT

public:
    // What this object starts or asks but other parts of the application
    // provide. Unset members do nothing (booleans read false).
    struct Seams
    {
        // The tray item is installed and shown.
        std::function<bool()> statusItemShown;
        // Installs the tray item and follows its setting.
        std::function<void()> startStatusItem;
        // Starts polling the publisher's status document.
        std::function<void()> startUpdateGate;
        // Starts the application's own updater (1.5 s after launch).
        std::function<void()> startSoftwareUpdates;
        // Registers the browser extension's host and offers it once.
        std::function<void()> registerBrowserExtension;
        std::function<void()> offerBrowserExtension;
        // A reminder of an update found in the background, when the
        // application becomes active.
        std::function<void()> showPendingUpdateReminder;
        // Leaves the event loop (after the windows were closed).
        std::function<void()> quit;
    };

    struct Collaborators
    {
        AppModel &model;
        UserDefaults &defaults;
        ChoiceDialog &dialog;
        Seams seams;
    };

    static constexpr std::chrono::milliseconds aboutPaneDelay{1000};
    static constexpr std::chrono::milliseconds softwareUpdateDelay{1500};
    // Grace time of the tools at the end.
    static constexpr double toolGraceSeconds = 2.0;

    explicit ApplicationLifecycle(Collaborators collaborators, QObject *parent = nullptr);
    ~ApplicationLifecycle() override;

    // Before the windows: the notification categories and the repair of a
    // saved window layout that does not fit.
    void willFinishLaunching();
    // The launch sequence. Nothing in it waits. Returns whether the main
    // window is to be shown (false for a hidden start at login).
    bool didFinishLaunching(bool loginStart);
    // A start at login that keeps the main window closed: "loginOpensWindow"
    // off and the tray item shown.
    bool startsHidden(bool loginStart) const;

    // The application came to the front.
    void didBecomeActive();

    // Quit from the menu, the tray or a later start: asks when downloads
    // run. Returns whether the quit goes ahead.
    bool requestQuit();
    // The main window was closed by the user: quits on the next turn unless
    // the tray item keeps the application running.
    void mainWindowClosed();
    // A signal to end (SIGTERM, the session's end): quits without asking.
    void terminateNow();
    // The end steps; runs once: the queue is marked as quitting and saved,
    // direct transfers stop keeping their place, and the tools are stopped.
    void willTerminate();

    bool isTerminating() const { return m_terminating; }
    bool isQuittingFromClose() const { return m_quittingFromClose; }

    void setAboutPaneDelay(std::chrono::milliseconds delay) { m_aboutPaneDelay = delay; }
    void setSoftwareUpdateDelay(std::chrono::milliseconds delay) { m_softwareUpdateDelay = delay; }

    // The texts of the quit question (n active downloads; from a closed
    // main window or not).
    static QString quitMessage(int activeCount);
    static QString quitInformativeText(bool fromClose);

signals:
    // The end was decided (before the quit seam runs).
    void terminationDecided();

private:
    void finishQuit();
    void showAboutPaneAtFirstLaunch();

    AppModel &m_model;
    UserDefaults &m_defaults;
    ChoiceDialog &m_dialog;
    Seams m_seams;
    bool m_quittingFromClose = false;
    bool m_terminating = false;
    bool m_endStepsDone = false;
    bool m_hiddenStart = false;
    std::chrono::milliseconds m_aboutPaneDelay = aboutPaneDelay;
    std::chrono::milliseconds m_softwareUpdateDelay = softwareUpdateDelay;
};
