#pragma once

#include <QString>
#include <QUrl>

// The application's support folder, "$XDG_DATA_HOME/Mivelo": the download
// list, the working folders, the logs and the installed tools live in it.
// Worked out on every call (tests move XDG_DATA_HOME) and created, with any
// missing parents, when missing; a failure to create it is ignored.
QString supportDirectory();

// The "Logs" folder of the per-download logs inside the support folder,
// created on every call (a failure is ignored).
QString logsDirectory();
