#pragma once

#include <QString>
#include <QUrl>

// The application's support folder, "$XDG_DATA_HOME/Mivelo": the download
// list, the working folders, the logs and the installed tools live in it.
// Worked out on every call (tests move XDG_DATA_HOME) and created, with any
// missing parents, when missing; a failure to create it is ignored. It is
// readable by the user only (mode 0700), also when an earlier version made
// it otherwise.
QString supportDirectory();

// The "Logs" folder of the per-download logs inside the support folder,
// created on every call (a failure is ignored).
QString logsDirectory();

// Creates the folder with any missing parents and makes it the user's only
// (mode 0700). False when it does not exist afterwards.
bool makePrivateFolder(const QString &path);

// Makes an existing file the user's only (mode 0600); a link is never
// followed. Does nothing when there is no such file.
void makePrivateFile(const QString &path);

// A descriptor of the file for reading (close-on-exec), or -1 when it is
// missing, a symbolic link or anything but a regular file.
int openRegularFile(const QString &path);

// Creates the file with the bytes, the user's only (mode 0600) from the
// start: never through a link, never over an existing file. On a failure
// nothing is left and `error`, when given, holds the errno.
bool writeNewPrivateFile(const QString &path, const QByteArray &bytes, int *error = nullptr);
