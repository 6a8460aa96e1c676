#pragma once

#include <QString>

#include <chrono>

// Hands a hand-off link ("mivelo://download?url=…") to the application by
// starting its program with the link as the one argument. A running instance
// gets it from that second start, which forwards it and ends with the
// instance's answer; without one, the new process becomes the application
// and opens the page itself.
//
// Used by the small programs beside the application (the browser
// extension's host, the share program). Depends on Qt Core only.
namespace HandOffDelivery {

// The application's program: "mivelo" in the given folder (the folder of the
// calling program) when it is there and executable, else "mivelo" found on
// the search path; empty when there is none.
QString applicationProgram(const QString &besideFolder);

// How a hand-off ended.
enum class Outcome {
    // The running Mivelo took the link, or Mivelo was started with it.
    handedOver,
    // The running Mivelo answered that it does not take the link (it said
    // why on the error output).
    refused,
    // The program could not be started, or the running Mivelo did not
    // answer.
    notDelivered,
};

// How long a start that hands the link to the running Mivelo is waited for
// (the start itself waits up to 10 s for the answer).
inline constexpr std::chrono::milliseconds answerWait{15'000};

// Where the running Mivelo listens for later starts (a local socket in the
// user's runtime folder); its instance lock is this path with ".lock".
QString instanceSocketPath();
// Whether a Mivelo runs for this user: its instance lock is held by a
// process that is alive.
bool applicationRuns(const QString &lockPath = instanceSocketPath() + QStringLiteral(".lock"));

// Starts the program with the link, in a session of its own, so that it
// outlives the caller and whatever ends the caller's process group. With a
// Mivelo running, that start hands the link over and ends with the running
// one's answer, which is waited for; otherwise the new start becomes the
// application and opens the page itself. Only a link of the application's
// own scheme is passed (never anything a program could take for an
// option).
Outcome deliver(const QString &program, const QString &link);

} // namespace HandOffDelivery
