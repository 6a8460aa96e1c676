#pragma once

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// Placing finished files into the download folder. Nothing here ever
// replaces an existing file: a taken name becomes "name (n).ext". Only a
// regular file with a single name is placed, opened without following a
// link; the file moved is checked to be the one opened, and its mode (0644)
// is set through the open file, never through a path that may have been
// swapped. Synchronous file-system work: callers that may move large files
// across file systems run it off the main thread.

// A file placed in the download folder, and the name it was placed for:
// the placement's own number (" (2)" before the extension of a name
// already taken) is not part of it.
struct PlacedFile
{
    QUrl url;
    QString name;

    bool operator==(const PlacedFile &other) const = default;
};

// The extensions of subtitle files ("vtt", "srt", "ass", …), lower case.
const QSet<QString> &subtitleExtensions();

// Moves the file to the target or, when that name is taken, next to it under
// a free name; a name taken meanwhile is tried again with a fresh free name,
// 6 attempts in all. Returns where the file now is; throws GenericError with
// the file system's reason, and when the source is a link, not a regular
// file, has other names (hard links), or, with `insideFolder`, does not lie
// within that folder.
QUrl moveAvoidingClash(const QUrl &source, const QUrl &target, const QString &insideFolder = {});

// Called with each free name moveAvoidingClash() found, just before the move
// to it (on the thread that places), so that a test can take the name in
// between; an empty function (the default) does nothing.
void setBeforePlacementMove(std::function<void(const QString &target)> hook);

// Moves a finished file from the working folder into the download folder
// (created when missing) under a free name. With moveSubtitles, the subtitle
// files beside it named "<base>.<language>.<subtitle ext>" follow it under the
// placed file's base name; those that cannot be moved stay behind. Returns
// the placed file; throws GenericError when the folder cannot be created or
// the file cannot be moved. `insideFolder` as for moveAvoidingClash();
// `placedName`, when given, replaces the file's own name.
QUrl moveToDestination(const QUrl &file, const QUrl &destination, bool moveSubtitles,
                       const QString &insideFolder = {}, const QString &placedName = {});

// The canonical path of `path` (links resolved) when it names a regular file
// with a single name inside `folder` (itself resolved); nothing otherwise.
std::optional<QString> regularFileInside(const QString &path, const QString &folder);

// Runs file-system work (a placement) on a worker thread and hands its
// result, or what it threw, back to the calling coroutine.
QCoro::Task<QUrl> placeFile(std::function<QUrl()> work);
