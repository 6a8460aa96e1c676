#pragma once

#include <QString>
#include <QUrl>

class DownloadItem;

// The names of finished files: a finished download takes the name the user
// chose for its item, and a rename of a completed item moves its file (with
// its subtitle files) within its folder. Never replaces another file.
class FinalFileNames final
{
public:
    FinalFileNames() = delete;

    // The file of a finished download under the item's own name, when it
    // has one and the file does not already carry it; the file unchanged
    // when renaming fails.
    static QUrl finalFileURL(const QUrl &file, const DownloadItem *item);
    // Renames the file within its folder to the safe form of the name,
    // keeping its extension and taking a free name; subtitle files named
    // "<base>.<ext>" or "<base>.<language>.<ext>" follow. Returns the new
    // location; throws GenericError when the file itself cannot be moved.
    static QUrl renameFile(const QUrl &file, const QString &name);
    // Whether a base name is the chosen name, possibly followed by groups
    // " (<number>)" or " (HEVC)".
    static bool hasCustomNameForm(const QString &baseName, const QString &customName);
    // A file name without its extension (the text after the last dot; a
    // name whose only dot leads it, or that ends in a dot, has none).
    static QString baseName(const QString &fileName);
};
