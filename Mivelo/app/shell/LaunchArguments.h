#pragma once

#include "platform/InstanceRequest.h"

#include <QString>
#include <QStringList>

#include <optional>

// What a start of the program was asked on its command line, as the request
// it hands to the running instance (or, as the first start, to itself):
//
//   mivelo                              bring Mivelo forward
//   mivelo ADDRESS|FILE …               open web addresses, "mivelo:" links
//                                       and local media files
//   mivelo --text "TEXT"                hand over text (its web addresses are
//                                       downloaded; else the add sheet opens)
//   mivelo --action NAME [PARAMETER …]  run an action of the running instance
//                                       (names: see ApplicationBusService)
//   mivelo --autostart …                the session started Mivelo at login
//   mivelo download|choose|browse ADDRESS
//   mivelo pause-all|resume-all         the actions of scripts and of the
//                                       desktop entry, run by the running
//                                       instance (the verb comes first)
//
// Arguments after "--" are addresses or files even when they begin with
// "-". An argument without a scheme that names an existing file becomes
// that file's absolute address (a second start runs in another folder);
// every other argument is passed on exactly as written, and the running
// instance decides what it accepts.
struct LaunchArguments
{
    InstanceRequest request;
    bool showHelp = false;
    // An Italian message when the command line cannot be understood.
    std::optional<QString> error;

    // `arguments` without the program's name.
    static LaunchArguments parse(const QStringList &arguments, const QString &workingDirectory);
    // What a start prints of the running instance's answer to its request:
    // the answer's own text, or, where the way it travelled carries none
    // (D-Bus answers success without a text), the verb's own answer
    // ("Download aggiunto a Mivelo." for a download that worked, "Download
    // messi in pausa." and "Download ripresi." for pause-all and resume-all).
    static QString answerText(const InstanceRequest &request, const InstanceReply &reply);
    // The help text that --help prints.
    static QString usage();
};
