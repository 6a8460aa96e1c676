/*
 * Reduces the given addresses to local files that exist, in their order, and calls the previewer
 * only when at least one is left.
 */
#include "app/main_window/QuickLookCoordinator.h"

#include "platform/FilePreviewer.h"

#include <QFileInfo>

QuickLookCoordinator::QuickLookCoordinator(FilePreviewer &previewer)
    : m_previewer(previewer)
{
}

void QuickLookCoordinator::show(const QList<QUrl> &files)
{
    m_urls.clear();
    for (const QUrl &file : files) {
        if (file.isLocalFile() && QFileInfo::exists(file.toLocalFile()))
            m_urls.append(file);
    }
    if (!m_urls.isEmpty())
        m_previewer.preview(m_urls);
}
