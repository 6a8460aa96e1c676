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
// with "-J") where it does not know which sound goes with a variant of an
// HLS master. The engine takes a variant whose master declares no CODECS as
// one that holds its sound itself, even when the variant names an audio
// group whose rendition holds the sound apart; where CODECS are declared it
// marks the variant's sound as apart only when the group's first rendition
// has a playlist of its own, and left to itself it joins the last-listed
// rendition of the whole master, whatever the variant's group and the
// listener's languages. The application knows better from the master's own
// text (HLSPlaylist::groupSound): a download of such a stream has the engine
// read the stream first, the variant and its sound are found in that
// reading by their addresses, and the download goes from the reading
// corrected here, with exactly that variant and that rendition.
namespace EngineReading {

// The master of an HLS variant with a picture in the engine's reading,
// when that master lists sound renditions beside it (sound-only formats of
// the same master): the master's text tells which of them, if any, goes
// with the variant. None for any other format.
std::optional<QUrl> masterWithSeparateSound(const QJsonObject &format, const QJsonArray &formats);

// The sound of the variants of an HLS master as the master's text tells,
// for a listener of some audio languages: by the variant's address, the
// address of the rendition whose sound goes with its picture, or none where
// the variant's own sound plays (it names no audio group, or its group's
// sound for those languages is the one inside it). A variant the text does
// not place (its audio group is not listed) is not in it.
using VariantSounds = QHash<QUrl, std::optional<QUrl>>;

// Reads the master at `master` as the engine's requests read it (with the
// page `page` as referrer and the cookies of the file `cookies` given to
// the engine) and gives its VariantSounds for `languages` (codes, most
// wanted first); none when it cannot be read or is no master.
using MasterReader = std::function<QCoro::Task<std::optional<VariantSounds>>(
    QUrl master, QUrl page, QStringList languages, std::optional<QUrl> cookies, CancellationToken token)>;

// The variant the reading chose for the job (the stream is read with the
// job's own format choice): the first format of that choice with a
// picture, when it is a variant of an HLS master.
std::optional<QJsonObject> chosenVariant(const QJsonObject &reading);

// The variant the download takes, by its address, with what the master's
// text tells of its sound: the rendition with that address joined to its
// picture (none: the variant's own sound plays). Where the master could not
// tell (`soundKnown` false), the variant is taken alone, no rendition is
// joined in its place, and its file must hold sound.
struct Target
{
    QUrl picture;
    std::optional<QUrl> sound;
    bool soundKnown = true;

    bool operator==(const Target &other) const = default;
};

// How the download takes the stream from a reading.
struct Choice
{
    // The format of the reading to take (its format_id): the target's
    // variant, where the reading lists it. None: the job's own format
    // choice.
    std::optional<QString> picture;
    // The rendition joined to that picture (its format_id), where the
    // reading lists the target's.
    std::optional<QString> sound;
    // Whether the file must hold sound: the target's sound is apart or
    // could not be told, or there is no target at all (the stream lists
    // sound renditions whose one for the picture nobody could tell).
    bool needsSound = false;
    // The page address the reading's requests named as their referrer,
    // taken out of it: the download sends it again. Empty: none.
    QString referer;

    bool operator==(const Choice &other) const = default;
};

// What a download takes from a reading.
struct Download
{
    // The reading to keep for the download: the target's variant, where its
    // sound is apart, marked as a picture without sound ("acodec": "none"),
    // so that the engine joins the rendition to it as it does for a stream
    // whose master declares its codecs; and without the page's address.
    QJsonObject reading;
    Choice choice;
};

// The reading as the download takes it. `target`: the master's word on the
// variant to take; without it the job's own choice stands, and no
// rendition is joined by its place in the master. `pageAddresses`: the
// page and the address the engine read; the reading keeps none of them,
// nor its address's parts: the engine would read that page again after a
// failed download and report how that went.
Download forDownload(QJsonObject reading, const std::optional<Target> &target, const QList<QUrl> &pageAddresses);

} // namespace EngineReading
