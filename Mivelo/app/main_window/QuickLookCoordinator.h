#pragma once

#include <QList>
#include <QUrl>

class FilePreviewer;

// The preview of downloaded files from the download list (the space key and
// "Anteprima"): keeps, in order, the files that are still there and hands
// them to the desktop's previewer; with none left nothing is shown.
// Main thread only.
class QuickLookCoordinator
{
public:
    // The previewer must outlive the coordinator.
    explicit QuickLookCoordinator(FilePreviewer &previewer);

    void show(const QList<QUrl> &files);
    // The files of the last show(), also when none was left.
    const QList<QUrl> &urls() const { return m_urls; }

private:
    FilePreviewer &m_previewer;
    QList<QUrl> m_urls;
};
