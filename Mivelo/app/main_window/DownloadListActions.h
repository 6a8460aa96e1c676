#pragma once

#include "app/main_window/DownloadContextMenu.h"

#include <QList>
#include <QPointer>
#include <QUrl>

#include <functional>

class AppModel;
class DownloadItem;
class DownloadManager;
class FileManager;
class QuickLookCoordinator;

// What the download list does with the items of its selection or of a
// context menu: the menu's entries, the primary action (double click or
// Return), the delete key, the space key and copying the page addresses.
// The queue, the application model, the desktop's file manager and the
// previewer carry them out; the list's own steps (opening the
// media-information window, the rename sheet, a conversion) are hooks.
//
// Items are held weakly: an item that left the queue while a menu was open
// is skipped. Main thread only.
class DownloadListActions
{
public:
    struct Hooks
    {
        // Opens the media-information window of a local file.
        std::function<void(const QUrl &file)> openMediaInfo;
        // Opens the rename sheet for the item.
        std::function<void(DownloadItem *item)> rename;
        // Starts the conversion of a finished file (none: not offered).
        std::function<void(DownloadItem *item)> startConversion;
        // Whether this computer decodes AV1 in hardware.
        bool hasHardwareAV1Decoder = false;
    };

    // The collaborators must outlive the actions.
    DownloadListActions(AppModel &model, DownloadManager &downloads, FileManager &files,
                        QuickLookCoordinator &quickLook, Hooks hooks);

    // The menu for the items, and what its entries do.
    QList<DownloadContextMenu::Entry> menu(const QList<DownloadItem *> &items) const;
    DownloadContextMenu::Context menuContext() const;
    void perform(DownloadContextMenu::Kind kind, const QList<QPointer<DownloadItem>> &items);

    // Double click or Return: opens the files of the items when every one of
    // them is completed; a file that has gone marks its item and is skipped.
    void openFiles(const QList<DownloadItem *> &items);
    // The space key: previews the files of the items that have one; false
    // (the key is not used) when none has.
    bool preview(const QList<DownloadItem *> &items);
    // The page addresses, one a line, as plain text (and as a URL when
    // there is one); the clipboard is left alone without items.
    static void copyAddresses(const QList<DownloadItem *> &items);
    void remove(const QList<DownloadItem *> &items);

    Hooks &hooks() { return m_hooks; }

private:
    void openEach(const QList<DownloadItem *> &items);

    AppModel &m_model;
    DownloadManager &m_downloads;
    FileManager &m_files;
    QuickLookCoordinator &m_quickLook;
    Hooks m_hooks;
};
