#pragma once

#include <QString>

// Hands a hand-off link ("mivelo://download?url=…") to the application by
// starting its program with the link as the one argument. A running instance
// gets it from that second start, which forwards it and ends; without one,
// the new process becomes the application and opens the page itself.
//
// Used by the small programs beside the application (the browser
// extension's host, the share program). Depends on Qt Core only.
namespace HandOffDelivery {

// The application's program: "mivelo" in the given folder (the folder of the
// calling program) when it is there and executable, else "mivelo" found on
// the search path; empty when there is none.
QString applicationProgram(const QString &besideFolder);

// Starts the program with the link, detached and in a session of its own, so
// that it outlives the caller and whatever ends the caller's process group.
// True when the program was started. Only a link of the application's own
// scheme is passed (never anything a program could take for an option).
bool deliver(const QString &program, const QString &link);

} // namespace HandOffDelivery
