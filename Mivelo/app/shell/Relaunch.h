#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

// Reopening the application (after the interface language changed). No
// shell is involved: once quitting is certain, the program starts its own
// executable with "--relaunch-after <pid>"; the new process waits until this
// one has ended before it does anything else (so it never meets the old one
// as the running instance). A quit that the user cancels arms nothing, so it
// never leads to a later, unasked reopening.
//
// Main thread only.
class Relaunch final : public QObject
{
    Q_OBJECT

public:
    static constexpr auto relaunchAfterOption = "--relaunch-after";
    // The new process looks this often whether the old one has ended, at
    // most maximumPolls times (about 20 s); then it gives up and exits.
    static constexpr std::chrono::milliseconds pollInterval{200};
    static constexpr int maximumPolls = 100;

    struct Configuration
    {
        // The program to start; the running executable by default.
        QString executable;
        // The process the new one waits for; this one by default.
        qint64 pid = 0;
        // Asks the application to quit, through its normal quit handling (which
        // may ask the user); returns whether quitting is certain. By default it
        // sends the application its quit event, which every window may refuse.
        std::function<bool()> requestQuit;
    };

    explicit Relaunch(QObject *parent = nullptr);
    explicit Relaunch(Configuration configuration, QObject *parent = nullptr);

    // The application's instance.
    static Relaunch &shared();
    void setConfiguration(Configuration configuration);

    // Asks to quit; when quitting is certain, starts the new process. Returns
    // whether it was started.
    bool relaunchApp();

    // The arguments the new process is started with.
    QStringList relaunchArguments() const;

    // In a new process: when the arguments carry "--relaunch-after <pid>",
    // waits until that process has ended. False when it still runs after
    // maximumPolls looks (the caller then exits without starting).
    static bool waitForPredecessor(const QStringList &arguments, std::chrono::milliseconds interval = pollInterval,
                                   int polls = maximumPolls);
    // The arguments without "--relaunch-after <pid>".
    static QStringList withoutRelaunchArguments(const QStringList &arguments);
    // Whether a process with that identifier exists.
    static bool isRunning(qint64 pid);

signals:
    // The new process was started (its identifier).
    void started(qint64 pid);

private:
    Configuration m_configuration;
};
