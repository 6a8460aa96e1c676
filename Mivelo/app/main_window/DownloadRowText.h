#pragma once

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

class DownloadItem;

// What one row of the download list shows for an item, apart from the
// drawing: the status line (with its icon and tool tip), whether and how the
// progress bar shows, the thumbnail's sources and the buttons of the item's
// state. Pure functions of the item; the delegate paints the result and the
// list model caches it per row between repaints.
class DownloadRowText
{
    Q_DECLARE_TR_FUNCTIONS(DownloadRowText)

public:
    // A colour of the theme, by role.
    enum class Tint { secondary, green, orange, red, comment };

    // A button of the row, with what it does.
    enum class Action { pause, cancel, cancelConversion, resume, remove, showSpecs, reveal, showLog, retry };

    struct Button
    {
        Action action;
        QString title;  // also the tool tip and the accessible name
        QString symbol; // a name of the icon map

        bool operator==(const Button &) const = default;
    };

    struct Content
    {
        QString title;
        // The status line: an optional icon before its text.
        std::optional<QString> statusSymbol;
        Tint statusTint = Tint::secondary;
        QString status;
        bool monospacedDigits = false;
        QString tooltip;
        // The bar keeps its place; it is drawn only when visible.
        bool barVisible = false;
        // None: indeterminate.
        std::optional<double> barValue;
        // The sliding segment of a conversion without a fraction.
        bool slidingBar = false;
        Tint barTint = Tint::green;
        // The thumbnail: a remote picture, else the icon of the local file.
        std::optional<QUrl> thumbnailURL;
        std::optional<QUrl> thumbnailFile;
        bool thumbnailMissing = false;
        QList<Button> buttons;

        bool operator==(const Content &) const = default;
    };

    DownloadRowText() = delete;

    // Everything the row shows. `logExists` tells whether the item's log
    // file is there (the failed row's "Mostra registro").
    static Content content(const DownloadItem &item, bool logExists);
    // The same, looking the log file up.
    static Content content(const DownloadItem &item);

    static QString statusLine(const DownloadItem &item);
    static QString downloadText(const DownloadItem &item);
    static QString pauseText(const DownloadItem &item);
    static QString completionText(const DownloadItem &item);
    // The first line of a failure message, trimmed; a generic text when empty.
    static QString firstFailureLine(const QString &message);
    static QList<Button> buttons(const DownloadItem &item, bool logExists);
    static bool barVisible(const DownloadItem &item);

    // A byte count as the file manager writes it (decimal units).
    static QString byteText(qint64 bytes);
    // "1080p", "4K", "8K" from the two sides, when both are at least 1.
    static std::optional<QString> resolutionText(std::optional<int> width, std::optional<int> height);
    // The codec name shown to users: "av1" "AV1", "h264" "H.264", others in capitals.
    static QString codecDisplayName(const QString &codec);
};
