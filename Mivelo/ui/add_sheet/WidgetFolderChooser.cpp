/*
 * Hands the folder question to DestinationFooter, with m_parent as the parent widget.
 */
#include "ui/add_sheet/WidgetFolderChooser.h"

#include "ui/main_window/DestinationFooter.h"

std::optional<QUrl> WidgetFolderChooser::chooseDestinationFolder(const QUrl &start)
{
    return DestinationFooter::chooseDestinationFolder(start, m_parent);
}
