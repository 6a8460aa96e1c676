/*
 * Cancels the busy downloads in two passes, first collecting them and then cancelling each.
 */
#include "app/shell/ShellCommands.h"

#include "model/DownloadItem.h"
#include "queue/DownloadManager.h"

#include <QPointer>

int ShellCommands::cancelAll(DownloadManager &downloads)
{
    // Cancelling may change the list: the items are taken first.
    QList<QPointer<DownloadItem>> busy;
    for (DownloadItem *item : downloads.items()) {
        if (item->state().isBusy())
            busy.append(item);
    }
    int cancelled = 0;
    for (const QPointer<DownloadItem> &item : std::as_const(busy)) {
        // An earlier cancel may have deleted this item, which empties its QPointer, or ended it;
        // neither is counted.
        if (item && item->state().isBusy()) {
            downloads.cancel(item);
            ++cancelled;
        }
    }
    return cancelled;
}
