#pragma once

#include "download/EngineReading.h"
#include "model/DownloadOptions.h"
#include "model/MediaCandidate.h"
#include "model/SettingEnumerations.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// One run of an engine for one download item: what to fetch, with which
// choices, where the finished file goes, where the engine may work, and the
// cookie and log files of the run. Built by the download step for each run;
// never stored.
struct DownloadJob
{
    MediaCandidate candidate;
    DownloadOptions options;
    QUrl destination;   // the folder that receives the finished file
    QUrl tempDirectory; // the item's own working folder ("Temp/<item id>")
    std::optional<QUrl> cookiesFile; // a Netscape cookie file for the engine
    std::optional<QUrl> logFile;     // the item's log; absent: the run is not logged
    FileNameStyle fileNameStyle = FileNameStyle::title;

    bool operator==(const DownloadJob &other) const = default;

    // The download engine's own arguments for this job (they follow the
    // common arguments of every engine run). canMerge: FFmpeg is available
    // to the engine; without it nothing is asked that needs merging,
    // extracting, converting or embedding. With `reading`, the path of the
    // engine's reading of the stream (readsTheStreamFirst()), the engine
    // downloads from that file instead of the media address, as `choice`
    // says. Pure: touches no file.
    QStringList ytdlpArguments(bool canMerge, const QString &reading = {},
                               const EngineReading::Choice &choice = {}) const;

    // The candidate's format whose picture the job fetches: the one the
    // format choice names, else the variant whose address the job fetches,
    // else the one the height chosen or the quality allows (the tallest
    // within it, the shortest when none is), a picture with sound before
    // one without any. Null for audio only and when the candidate has no
    // format with a picture. The stream copy records it too.
    const MediaFormat *pictureFormat() const;

    // Whether the engine reads the stream first and downloads from its
    // reading corrected (EngineReading): for a picture that names the
    // sound kept apart from it (its audioURL), and for a variant of a
    // master the application read (the reading then names it by its
    // address, whatever the engine would choose).
    bool readsTheStreamFirst() const;
    // Whether the picture the job fetches may keep its sound apart (it
    // names an audioURL): its download joins a sound to it, with FFmpeg,
    // and a file without sound is no download of it.
    bool keepsTheSoundApart() const;
    // The engine's arguments for that reading (after the common arguments):
    // the document of the video on standard output, fetched as the download
    // would fetch it, with the job's own format choice (the reading tells
    // the variant the engine chose).
    QStringList ytdlpReadingArguments(bool canMerge) const;
    // Where the reading is kept for the download: in the working folder.
    QString readingPath() const;

    // The picture height a quality preset asks for at most; none for the
    // best and for audio only.
    static std::optional<int> presetHeight(QualityPreset quality);
    // The height a "height:N" format choice asks for; none for any other
    // choice (and for a height that is no positive number).
    std::optional<int> chosenHeight() const;

    // The candidate's format the options choose (by its id), or null.
    const MediaFormat *chosenFormat() const;
    // The sound to join to the chosen format's picture: its audioURL, for a
    // stream that keeps the sound of its variants apart.
    std::optional<QUrl> separateAudio() const;

    // Whether the engine makes the file name itself from the site's texts
    // (an extractor candidate not caught by the browser); otherwise the
    // job gives it the name.
    bool enginePicksTheName() const;

    // The folder where the engine writes the finished file ("out") and the
    // one where it keeps partial files ("parts"), inside tempDirectory.
    QString outputDirectoryPath() const;
    QString partsDirectoryPath() const;

    // The engine's output templates of the names of engine-known pages,
    // without ".%(ext)s".
    static QString outputTemplate(FileNameStyle style);
};

// The file-system path of a folder URL with one more component appended.
QString pathAppending(const QUrl &folder, const QString &component);

