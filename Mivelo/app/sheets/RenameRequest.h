#pragma once

#include <QString>
#include <QUrl>

#include <optional>

class DownloadItem;

// What the rename sheet is opened with for one download: the current name,
// the finished file's extension shown beside the field, and a note when
// the rename does not touch a file (yet). Also the rename of the item
// itself, which stays inside the file's folder and never replaces another
// file (the queue picks a free name).
struct RenameRequest
{
    QString title;
    QString initialName;
    std::optional<QString> fileExtension;
    std::optional<QString> note;
    // The finished file the rename moves, when there is one.
    std::optional<QUrl> file;

    // The request for the item: with its finished file (completed, not
    // missing) the file's base name and extension and no note; otherwise
    // its custom name, else its title as a safe file name ("video" when
    // nothing is left), and a note that says what the new name changes.
    static RenameRequest forItem(const DownloadItem &item);
};
