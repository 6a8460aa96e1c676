#pragma once

#include <QString>

// Moving files without ever replacing one. On Linux a rename with
// RENAME_NOREPLACE; where the file system refuses that flag, a hard link
// followed by the removal of the old name; where it has no hard links
// either, a copy into a name created exclusively. Across file systems the
// file is copied to a hidden name in the target's folder, which is then
// renamed without replacing, and the source is removed.
namespace FileMoves {

enum class Outcome {
    moved,
    targetExists, // nothing was changed
    failed,       // see error
};

struct Result
{
    Outcome outcome = Outcome::failed;
    int error = 0; // errno of the failure
};

// Moves a file (or a link as it is) to a target path that must not exist.
Result moveNoReplace(const QString &source, const QString &target);

// Moves the regular file open at `fd`, found at `source`, to a target path
// that must not exist, and gives it `mode` through the descriptor. The file
// placed is checked to be the one open (device and inode): when the name
// held another file by the time of the move, that one is put back and the
// move fails (ESTALE). Across file systems, and where hard links are
// refused, the open file itself is copied.
Result moveOpenFile(int fd, const QString &source, const QString &target, unsigned mode);

// Renames within one file system without replacing; the errno on failure
// (EEXIST when the target exists, EXDEV across file systems), 0 on success.
int renameNoReplace(const QString &source, const QString &target);

// The system's text for an errno.
QString errorText(int error);

} // namespace FileMoves
