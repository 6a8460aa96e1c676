#pragma once

#include <QString>

#include <chrono>

// Hands a hand-off link ("mivelo://download?url=…") to the application by
// starting its program with the link as the one argument: that later start
// forwards it to the running instance and ends with the instance's answer,
// which comes once the link is kept on disk. With no Mivelo running, the
// program is first started plainly and the link handed over the same way
// once the new Mivelo listens, so the answer is always the running one's.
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
    // The running Mivelo took the link (it keeps it on disk from then on).
    handedOver,
    // The running Mivelo answered that it does not take the link.
    refused,
    // The program could not be started, the Mivelo started for the link
    // ended or did not come to listen in time, or the running Mivelo did not
    // answer.
    notDelivered,
};

struct Result
{
    Outcome outcome = Outcome::notDelivered;
    // Why the link was not handed over, for the user: the running Mivelo's
    // answer (a store with no room, a required update), what the Mivelo
    // started for the link said as it ended (no display it can open its
    // window on), or why Mivelo could not be reached, in the interface's
    // language. Empty when it was handed over.
    QString reason;

    bool operator==(const Result &) const = default;
};

// How long a start that hands the link to the running Mivelo is waited for
// (the start itself waits up to 10 s for the answer, and before that for a
// running Mivelo that is still starting, as long as that one lives).
inline constexpr std::chrono::milliseconds answerWait{15'000};
// How long a Mivelo started because none ran is waited for until it listens
// for later starts.
inline constexpr std::chrono::milliseconds startWait{30'000};
// How far the file system's clock, which dates the socket of a Mivelo that
// starts to listen, may lag behind the system's (coarse or whole-second
// file times).
inline constexpr std::chrono::milliseconds fileClockSlack{2'000};

// Where the running Mivelo listens for later starts (a local socket in the
// user's runtime folder); its instance lock is this path with ".lock".
QString instanceSocketPath();
// Whether a Mivelo runs for this user: its instance lock is held by a
// process that is alive.
bool applicationRuns(const QString &lockPath = instanceSocketPath() + QStringLiteral(".lock"));

// Hands the link to the running Mivelo and waits for its answer. With none
// running, the program is started without arguments first, and waited for
// (up to startWait) until a Mivelo holds the instance lock and has made its
// socket since; when the started process ends while no Mivelo holds the
// lock (it cannot open its window, say), nothing more is tried, and the
// last line it wrote on its error output is the reason. The link then goes
// to a start of the program with the link (up to answerWait), which hands
// it over and ends with the running one's answer, whose reason is the last
// line it wrote on its error output. Each start runs in a session of its
// own, so that it outlives the caller and whatever ends the caller's
// process group. Only a link of the application's own scheme is passed
// (never anything a program could take for an option).
Result deliver(const QString &program, const QString &link);

} // namespace HandOffDelivery
