#pragma once

#include "base/CancellationToken.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

// Whether a saved video kept the sound its stream offers. FFmpeg lists on
// its error output the streams of every file it reads ("Input #0, hls, from
// …") and writes ("Output #0, mp4, to …"); the stream copy reads the list
// of its own run, and a download by the engine has FFmpeg list the file the
// engine made. A stream whose sound is kept apart (an HLS variant and the
// audio rendition of its master) can end as a file of the picture alone,
// which is no copy of the video: such a file fails with lostSoundMessage().
namespace SoundCheck {

// What FFmpeg's error output lists.
struct Listing
{
    bool soundRead = false;    // a file read holds an audio stream
    bool written = false;      // a file was written
    bool soundWritten = false; // a file written holds an audio stream

    bool operator==(const Listing &other) const = default;
};

Listing read(const QString &errorOutput);

// Whether the file at `path` holds an audio stream, as FFmpeg (at `ffmpeg`)
// lists it. False for a file FFmpeg cannot read. Throws the tool runner's
// StartError, and CancellationError when `token` is cancelled.
QCoro::Task<bool> fileHasSound(QUrl ffmpeg, QString path, CancellationToken token = CancellationToken::none());

// "Il flusso offre l'audio, ma il file scaricato ne è rimasto privo: …"
QString lostSoundMessage();

} // namespace SoundCheck
