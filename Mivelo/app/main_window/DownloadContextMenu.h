#pragma once

#include <QCoreApplication>
#include <QList>
#include <QString>

#include <functional>

class DownloadItem;

// The entries of the download list's context menu for the items it is opened
// on (the selection, the clicked row alone, or nothing on the list's empty
// area), top to bottom; an entry that does not apply is left out, not
// disabled. Built anew each time the menu opens, from the items' states and
// whether their files are there at that moment. DownloadListActions carries
// the entries out.
class DownloadContextMenu
{
    Q_DECLARE_TR_FUNCTIONS(DownloadContextMenu)

public:
    enum class Kind {
        open,
        reveal,
        preview,
        showSpecs,
        convert,
        divider,
        rename,
        retry,
        downloadAgain,
        pause,
        resume,
        cancel,
        cancelConversion,
        copyAddresses,
        openPage,
        showLog,
        remove,
    };

    struct Entry
    {
        Kind kind;
        QString text;
        bool destructive = false;

        bool operator==(const Entry &) const = default;
    };

    // What the menu needs to know beyond the items.
    struct Context
    {
        // Whether a task works on the item (no conversion is offered then).
        std::function<bool(const DownloadItem *)> hasTask;
        // Whether this computer decodes AV1 in hardware (AV1 videos then need no conversion).
        bool hasHardwareAV1Decoder = false;
        // Whether conversions can be started at all here.
        bool conversionAvailable = false;
    };

    DownloadContextMenu() = delete;

    // Completed items whose file is there (looked up now; fileMissing is not changed).
    static QList<DownloadItem *> present(const QList<DownloadItem *> &items);
    // Completed items without a file.
    static QList<DownloadItem *> missing(const QList<DownloadItem *> &items);
    // Present items, without a task and not marked missing, whose codec
    // common players cannot play (VP9, VP8, Theora; AV1 without hardware decoding).
    static QList<DownloadItem *> convertible(const QList<DownloadItem *> &items, const Context &context);

    static QList<Entry> entries(const QList<DownloadItem *> &items, const Context &context);
};
