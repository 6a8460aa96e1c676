#pragma once

#include "tools/ComponentCheck.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <chrono>
#include <functional>

class ChoiceDialog;
class EngineManager;
class UserDefaults;

// The application's start-up component check (see ComponentCheck). One
// check, once per user: it waits until no installation runs, looks up the
// newest versions, lists what is missing, outdated or a copy of the
// system's, stores "componentCheckDone", and with issues asks through the
// choice dialog whether to update them. The answer "update" opens the engine
// settings (which show the progress) and installs each listed part, one after
// the other, through the tool manager's installation entries.
//
// Lives on the main thread; the tool manager and the store must outlive it.
class StartupComponentCheck final : public QObject, public ComponentCheck
{
    Q_OBJECT

public:
    struct Collaborators
    {
        EngineManager &engine;
        UserDefaults &defaults;
        // The dialog to ask with, looked up when asking.
        std::function<ChoiceDialog &()> dialog;
        // Whether a required update of the application is pending (then no
        // check runs and nothing is stored).
        std::function<bool()> updateRequired;
    };

    // The pause between the probe and the dialog.
    static constexpr std::chrono::milliseconds defaultDialogDelay{1000};

    explicit StartupComponentCheck(Collaborators collaborators, QObject *parent = nullptr);
    ~StartupComponentCheck() override;

    void runIfNeeded() override;

    // A check has started and not ended yet.
    bool running() const { return m_running; }

    // The body of one check.
    QCoro::Task<void> run();
    // Asks about the issues (not empty) and acts on the answer.
    void presentDialog(const QList<Issue> &issues);
    // Installs the parts of the issues, in their order.
    QCoro::Task<void> update(QList<Issue> issues);

    // Brings forward where the progress of the updates is shown (the
    // settings' engine pane), when the user chooses to update; none until
    // the windows exist. What it reaches must outlive the check or be reset.
    void setShowProgress(std::function<void()> show) { m_showProgress = std::move(show); }
    void setDialogDelay(std::chrono::milliseconds delay) { m_dialogDelay = delay; }

signals:
    // A check has ended (after its dialog, before the updates it started).
    void finished();

private:
    EngineManager &m_engine;
    UserDefaults &m_defaults;
    std::function<ChoiceDialog &()> m_dialog;
    std::function<bool()> m_updateRequired;
    std::function<void()> m_showProgress;
    std::chrono::milliseconds m_dialogDelay = defaultDialogDelay;
    bool m_running = false;
};
