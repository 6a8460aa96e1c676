#pragma once

#include "app/updates/UpdateGate.h"

#include <QCoreApplication>
#include <QImage>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

class DownloadItem;

// The content of the tray item's menu, built anew each time it opens from
// the download list, the required-update gate and whether updates are
// configured. The tray's menus hold a label and a picture per entry, so each
// active download (analysing, queued, downloading, post-processing,
// converting, paused) is one row: "title — status line" beside a picture of
// its thumbnail with its progress bar along the bottom (rowPicture); up to
// six rows, then "e altri N…".
//
// While a required update is pending the menu offers only the update and
// quitting. Since the tray takes no drops here, a command opens the drop
// shelf instead; pausing and resuming every download are offered while
// there is something to pause or to resume. Pure functions; the controller
// turns commands into actions.
class StatusMenu
{
    Q_DECLARE_TR_FUNCTIONS(StatusMenu)

public:
    static constexpr int maximumRows = 6;

    enum class Command {
        none,             // headers and separators
        showDownload,     // a row: the main window with the active downloads
        showActive,       // "e altri N…"
        newDownload,      // "Nuovo download…"
        dropShelf,        // "Trascina un link o un video…"
        pauseAll,         // "Metti in pausa tutti i download"
        resumeAll,        // "Riprendi tutti i download"
        openMivelo,       // "Apri Mivelo"
        checkForUpdates,  // "Controlla aggiornamenti…"
        about,            // "Informazioni su Mivelo"
        settings,         // "Impostazioni…"
        quit,             // "Esci da Mivelo"
        requiredUpdate,   // "Aggiorna a Mivelo …"
    };

    struct Entry
    {
        enum class Kind { header, row, command, separator };

        Kind kind = Kind::command;
        Command command = Command::none;
        QString title;
        // With Ctrl; empty for none.
        QString shortcut;
        // A theme icon's name; empty for none.
        QString icon;
        // The download a row shows.
        QUuid item;

        bool operator==(const Entry &) const = default;
    };

    StatusMenu() = delete;

    // The whole menu.
    static QList<Entry> build(const QList<DownloadItem *> &items, const std::optional<UpdateGate::Required> &required,
                              bool hasUpdateController);
    // Whether a download is listed: every state but completed, failed and
    // cancelled.
    static bool isListed(const DownloadItem &item);
    // The one-line status of a row ("42 % · 1,2 MB/s · mancano 5 s", "In coda", ...).
    static QString statusLine(const DownloadItem &item);
    // "title — status line" (the title alone when the status is empty).
    static QString rowTitle(const DownloadItem &item);
    // "e altri 3…": the active downloads beyond the rows.
    static QString moreText(int count);
    // The picture of a row: the thumbnail (or a plain placeholder while
    // there is none) cropped to 16:9, with the progress bar along its
    // bottom edge while the download has a fraction, tinted as in the
    // download list (green, orange while converting, grey while paused).
    static constexpr QSize rowPictureSize{80, 45};
    static constexpr int progressBarHeight = 6;
    static QImage rowPicture(const DownloadItem &item, const QImage &thumbnail);
};
