#pragma once

#include "app/add_sheet/AV1Choice.h"
#include "model/DownloadOptions.h"
#include "model/ExtractionResult.h"
#include "model/MediaCandidate.h"
#include "model/SettingEnumerations.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

// What "Scarica" in the add sheet hands to the queue: the chosen videos in
// the order of the analysis, one set of options for all of them, and the
// formats, names and folders keyed by video. Also the conversion answers
// the user asked to remember. Built by a pure function of the sheet's
// choices, so every rule can be checked in a table.
struct AddSheetBatch
{
    // The sheet's choices as "Scarica" finds them.
    struct Choices
    {
        ExtractionResult result;
        // The single-video layout (one candidate outside a playlist).
        bool single = false;
        DownloadOptions options;
        QUrl destination;
        // The download folder of the settings.
        QUrl settingsFolder;
        // Several videos.
        QSet<QUuid> selected;
        bool multiSubtitles = false;
        QHash<QUuid, QString> formatChoice;
        QHash<QUuid, QString> names;
        QHash<QUuid, QUrl> rowDestinations;
        // One video.
        QString singleFormat;
        QSet<QString> selectedSubtitles;
        QString singleAudio;
        AV1Choice av1;
    };

    QList<MediaCandidate> candidates;
    DownloadOptions options;
    QHash<QUuid, QString> formats;
    QHash<QUuid, QString> names;
    QHash<QUuid, QUrl> folders;
    // Settings to store when the batch is queued.
    std::optional<AV1Conversion> rememberedConversion;
    std::optional<AV1KeepOriginal> rememberedKeep;

    static AddSheetBatch build(const Choices &choices);

    // A folder's path made standard, without percent-encoding and without a
    // trailing "/" (the root stays "/"). Two folders are the same when
    // their normalised paths are equal.
    static QString normalizedPath(const QUrl &folder);
    static bool sameFolder(const QUrl &a, const QUrl &b) { return normalizedPath(a) == normalizedPath(b); }

    // The typed names worth passing: trimmed, not empty and not the title.
    static QHash<QUuid, QString> chosenNames(const QList<MediaCandidate> &candidates,
                                             const QHash<QUuid, QString> &names);
};
