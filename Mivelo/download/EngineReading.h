#pragma once

#include "base/CancellationToken.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

// The download engine's reading of a video (the JSON document it prints
// with "-J") where it misreads an HLS master. A master whose variants
// declare no CODECS is read as variants that hold their sound themselves,
// even when each names an audio group whose rendition holds the sound
// apart: the engine then takes such a variant alone, and the file has no
// sound. Nor does the reading tell which audio group a variant names, or
// that a group's default sound is the one inside the variant (a rendition
// without a URI, of which the engine makes no format). The analysis marks
// the formats whose sound may be apart; a download of them has the engine
// read the stream first, the master's own text tells which sound goes with
// the variant the engine chose, and the download goes from that reading
// corrected here.
namespace EngineReading {

// A sound-only rendition of the master of an HLS variant whose sound the
// engine does not know: the best such rendition the same master lists (the
// last of the reading's order, which is the engine's worst first). The
// reading does not tell whether it goes with this variant: only that the
// variant's sound may be apart. Nothing for any other format, and when the
// master lists no such rendition.
std::optional<QJsonObject> separateSound(const QJsonObject &format, const QJsonArray &formats);

// The sound of the variants of an HLS master as the master's text tells,
// for a listener of some audio languages: by the variant's address, the
// address of the rendition whose sound goes with its picture, or none where
// the variant's own sound plays (it names no audio group, or its group's
// sound for those languages is the one inside it). A variant the text does
// not place (its audio group is not listed) is not in it.
using VariantSounds = QHash<QUrl, std::optional<QUrl>>;

// Reads the master at `master` (fetched as the page `page` would fetch it)
// and gives its VariantSounds for `languages` (codes, most wanted first);
// none when it cannot be read or is no master.
using MasterReader = std::function<QCoro::Task<std::optional<VariantSounds>>(
    QUrl master, QUrl page, QStringList languages, CancellationToken token)>;

// The variant the reading chose for the job (the stream is read with the
// job's own format choice): the first format of that choice with a
// picture, when it is an HLS variant whose sound the engine does not know.
std::optional<QJsonObject> chosenVariant(const QJsonObject &reading);

// How the download takes the stream from a reading.
struct Choice
{
    // The format of the reading to take (its format_id): the chosen
    // variant, where the master's text tells its sound. None: the job's
    // own format choice.
    std::optional<QString> picture;
    // The rendition joined to that picture (its format_id).
    std::optional<QString> sound;
    // Whether the file must hold sound: the chosen variant's sound is
    // apart (joined to the best sound of the reading when `sound` is none),
    // or, without the master's word on it, the analysis found it apart.
    bool needsSound = false;
    // The page address the reading's requests named as their referrer,
    // taken out of it: the download sends it again. Empty: none.
    QString referer;

    bool operator==(const Choice &other) const = default;
};

// What a download takes from a reading.
struct Download
{
    // The reading to keep for the download: the variants whose sound is
    // apart marked as pictures without sound ("acodec": "none"), so that
    // the engine joins a rendition to them as it does for a stream whose
    // master declares its codecs; and without the page's address.
    QJsonObject reading;
    Choice choice;
};

// The reading as the download takes it. `sounds`: the master's text about
// the chosen variant; without it (the text could not be read, or does not
// place the variant) every variant of unknown sound beside a rendition
// counts as a picture whose sound is apart, and the job's own choice
// stands. `pageAddresses`: the page and the address the engine read; the
// reading keeps none of them, nor its address's parts: the engine would
// read that page again after a failed download and report how that went.
Download forDownload(QJsonObject reading, const std::optional<VariantSounds> &sounds,
                     const QList<QUrl> &pageAddresses);

} // namespace EngineReading
