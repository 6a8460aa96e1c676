#pragma once

#include <QJsonArray>
#include <QJsonObject>

#include <optional>

// The download engine's reading of a video (the JSON document it prints
// with "-J") where it misreads an HLS master. A master whose variants
// declare no CODECS is read as variants that hold their sound themselves,
// even when each names an audio group whose rendition holds the sound
// apart: the engine then takes such a variant alone, and the file has no
// sound. The analysis marks such formats (the sound they go with), and a
// download of them has the engine read the stream first and download from
// that reading corrected here.
namespace EngineReading {

// The sound that goes with a format of the reading: for an HLS variant
// with a picture whose sound the engine does not know, the best sound-only
// rendition the same master lists (the last of the reading's order, which
// is the engine's worst first). Nothing for any other format, and when the
// master lists no such rendition.
std::optional<QJsonObject> separateSound(const QJsonObject &format, const QJsonArray &formats);

// The reading as the download takes it: each variant that has a separate
// sound is marked as a picture without sound ("acodec": "none"), so that
// the engine joins it to a rendition's sound as it does for a stream whose
// master declares its codecs. Without the page's address: the engine would
// read that page again after a failed download and report how that went.
QJsonObject forDownload(QJsonObject reading);

} // namespace EngineReading
