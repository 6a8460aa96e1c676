/*
 * Turns the add sheet's answers into a batch: the chosen candidates, one shared set of options,
 * and names and folders kept by candidate id. The options start as a copy of the sheet's own and
 * are then overridden step by step. A list of media returns early with batch-wide choices, while a
 * lone medium goes on to its format, subtitle, audio and conversion answers.
 */
#include "app/add_sheet/AddSheetBatch.h"

#include <QDir>

#include <algorithm>

QString AddSheetBatch::normalizedPath(const QUrl &folder)
{
    QString path = folder.isLocalFile() ? folder.toLocalFile() : folder.path(QUrl::FullyDecoded);
    if (path.isEmpty())
        return path;
    path = QDir::cleanPath(path);
    // Stops at one character so that the root stays "/"; "/a/b/../c/" becomes "/a/c".
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

QHash<QUuid, QString> AddSheetBatch::chosenNames(const QList<MediaCandidate> &candidates,
                                                 const QHash<QUuid, QString> &names)
{
    QHash<QUuid, QString> chosen;
    for (const MediaCandidate &candidate : candidates) {
        const auto name = names.constFind(candidate.id);
        if (name == names.cend())
            continue;
        const QString trimmed = name->trimmed();
        // Blank names and names equal to the title get no entry, so an entry means the name was
        // really changed.
        if (!trimmed.isEmpty() && trimmed != candidate.title)
            chosen.insert(candidate.id, trimmed);
    }
    return chosen;
}

AddSheetBatch AddSheetBatch::build(const Choices &choices)
{
    AddSheetBatch batch;
    DownloadOptions &options = batch.options;
    options = choices.options;

    // The path stays unset when the choice is the settings folder; only a differing folder is
    // written out.
    if (sameFolder(choices.destination, choices.settingsFolder))
        options.destinationPath.reset();
    else
        options.destinationPath = choices.destination.isLocalFile() ? choices.destination.toLocalFile()
                                                                    : choices.destination.path(QUrl::FullyDecoded);

    // Both the flag and exactly one candidate are needed; otherwise the list branch runs, where
    // only selected rows count and an empty result gives an empty batch.
    const MediaCandidate *single = choices.single && choices.result.candidates.size() == 1
                                       ? &choices.result.candidates.constFirst()
                                       : nullptr;
    if (!single) {
        options.downloadSubtitles = choices.multiSubtitles;
        for (const MediaCandidate &candidate : choices.result.candidates) {
            if (!choices.selected.contains(candidate.id))
                continue;
            batch.candidates.append(candidate);
            const auto folder = choices.rowDestinations.constFind(candidate.id);
            // A row set to the settings folder still gets an entry, because the batch-wide
            // destination may be another folder.
            if (folder != choices.rowDestinations.cend())
                batch.folders.insert(candidate.id, sameFolder(*folder, choices.settingsFolder) ? choices.settingsFolder
                                                                                               : *folder);
        }
        batch.names = chosenNames(batch.candidates, choices.names);
        batch.formats = choices.formatChoice;
        return batch;
    }

    const MediaCandidate &candidate = *single;
    batch.candidates = {candidate};

    if (!choices.singleFormat.isEmpty()) {
        options.formatID = choices.singleFormat;
        // Quality must agree with the format: "audio" forces audio only, while "height:1080" turns
        // an audio-only quality into best and leaves other qualities alone.
        if (choices.singleFormat == QLatin1String("audio"))
            options.quality = QualityPreset::audioOnly;
        else if (options.quality == QualityPreset::audioOnly)
            options.quality = QualityPreset::best;
    } else {
        options.formatID.reset();
        // The form of a plain media file offers no audio switch and shows
        // the file's own format: an audio-only quality from the settings
        // does not turn it into sound alone.
        if (candidate.kind == MediaKind::direct && options.quality == QualityPreset::audioOnly)
            options.quality = QualityPreset::best;
    }

    QStringList codes;
    bool anyAutomatic = false;
    for (const SubtitleTrack &track : candidate.subtitles.value_or(QList<SubtitleTrack>())) {
        if (!choices.selectedSubtitles.contains(track.identity()))
            continue;
        // A language chosen as both manual and automatic is listed once: "it", automatic "it" and
        // "en" give "it,en", with the automatic flag set for the whole request.
        if (!codes.contains(track.code))
            codes.append(track.code);
        anyAutomatic = anyAutomatic || track.isAutomatic;
    }
    options.downloadSubtitles = !codes.isEmpty();
    options.subtitleLanguages = codes.join(u',');
    options.includeAutomaticSubtitlesValue = anyAutomatic;

    if (candidate.audioTracks && !candidate.audioTracks->isEmpty()) {
        const QList<AudioTrack> &tracks = *candidate.audioTracks;
        const auto track = std::find_if(tracks.cbegin(), tracks.cend(),
                                        [&](const AudioTrack &t) { return t.code == choices.singleAudio; });
        // The original track, or a code matching no track, clears the language. Without a track
        // list, the copied audio options stay as they were.
        if (track != tracks.cend() && track->kind != AudioTrack::Kind::original)
            options.audioLanguageValue = track->code;
        else
            options.audioLanguageValue.reset();
        options.audioLanguagesValue.reset();
    }

    if (choices.av1.applies) {
        options.convertAV1Value = choices.av1.convert;
        if (choices.av1.rememberConvert)
            batch.rememberedConversion = choices.av1.convert ? AV1Conversion::always : AV1Conversion::never;
        // The keep answer counts only when converting; otherwise the copied option stands and
        // nothing is remembered for it.
        if (choices.av1.convert) {
            options.keepOriginalValue = choices.av1.keepOriginal;
            if (choices.av1.rememberKeep)
                batch.rememberedKeep = choices.av1.keepOriginal ? AV1KeepOriginal::keep : AV1KeepOriginal::delete_;
        }
    }

    batch.names = chosenNames(batch.candidates, choices.names);
    return batch;
}
