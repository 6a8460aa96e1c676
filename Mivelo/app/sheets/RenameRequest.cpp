/*
 * Turns a download item into the starting values of the rename sheet along one of two paths: a
 * completed item with its file present is described by the file's name, any other by the item's
 * own names and a note.
 */
#include "app/sheets/RenameRequest.h"

#include "base/TextHelpers.h"
#include "model/DownloadItem.h"

#include <QCoreApplication>
#include <QFileInfo>

RenameRequest RenameRequest::forItem(const DownloadItem &item)
{
    RenameRequest request;
    request.title = QCoreApplication::translate("DownloadListView", "Rinomina");
    const bool completed = item.state().is(DownloadState::completed);
    if (completed && !item.fileMissing() && item.fileURL()) {
        request.file = *item.fileURL();
        const QFileInfo info(item.fileURL()->toLocalFile());
        // The last extension only: "clip.final.mp4" keeps "clip.final".
        const QString name = info.fileName();
        const qsizetype dot = name.lastIndexOf(u'.');
        // A dot at index 0 starts a hidden name, not an extension: ".clip" stays whole, while
        // "a.mp4" has its dot at 1 and splits into "a" and "mp4".
        if (dot > 0) {
            request.initialName = name.left(dot);
            request.fileExtension = name.mid(dot + 1);
        } else {
            request.initialName = name;
            // Empty but set, unlike on the path without a file.
            request.fileExtension = QString();
        }
        return request;
    }
    request.initialName = item.customName() ? *item.customName() : safeFileName(item.title(), QStringLiteral("video"));
    request.note = completed
                       ? QCoreApplication::translate("DownloadListView",
                                                     "Il file non si trova più: cambia solo il nome nell'elenco.")
                       : QCoreApplication::translate("DownloadListView",
                                                     "Il file avrà questo nome quando il download sarà finito.");
    return request;
}
