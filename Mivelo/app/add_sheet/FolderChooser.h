#pragma once

#include <QUrl>

#include <optional>

// The system's folder panel as the add sheet asks it: a download folder,
// starting at `start`; the chosen folder, or none when the user cancelled.
// The views implement it with the desktop's panel; tests script it.
class FolderChooser
{
public:
    FolderChooser() = default;
    virtual ~FolderChooser();
    FolderChooser(const FolderChooser &) = delete;
    FolderChooser &operator=(const FolderChooser &) = delete;

    virtual std::optional<QUrl> chooseDestinationFolder(const QUrl &start) = 0;
};
