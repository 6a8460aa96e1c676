/*
 * Builds one finished download from an index, filling the candidate first and then copying it into
 * the record. The index varies the addresses, title, duration, channel and file name; sizes,
 * formats and state stay the same.
 */
#pragma once

// The records of the benchmarks' download lists.

#include "model/DownloadItem.h"

// A completed download of an ordinary video with four formats and a subtitle track.
inline DownloadItem::Record sampleRecord(int i)
{
    DownloadItem::Record record;
    // Random, so two calls with the same index still give records with different ids.
    record.id = QUuid::createUuid();
    record.createdAt = QDateTime::currentDateTimeUtc();
    record.sourceURL = WebAddress(QStringLiteral("https://www.example.com/watch?v=%1").arg(i));
    MediaCandidate candidate;
    candidate.title = QStringLiteral("Video number %1 – a title of ordinary length").arg(i);
    candidate.pageURL = record.sourceURL;
    candidate.mediaURL = record.sourceURL;
    candidate.thumbnailURL = QUrl(QStringLiteral("https://i.example.com/vi/%1/hq.jpg").arg(i));
    candidate.duration = 120.5 + i;
    // Names repeat every 50 records: 3 and 53 both get "Channel 3".
    candidate.uploader = QStringLiteral("Channel %1").arg(i % 50);
    candidate.height = 1080;
    // Gives ids 137 to 140 with heights 360, 720, 1080 and 1440; only the 360p one has audio.
    for (int f = 0; f < 4; ++f) {
        MediaFormat format;
        format.id = QString::number(137 + f);
        format.label = QStringLiteral("%1p").arg(360 * (f + 1));
        format.height = 360 * (f + 1);
        format.ext = QStringLiteral("mp4");
        format.hasVideo = true;
        format.hasAudio = f == 0;
        format.filesize = 1000000LL * (f + 1);
        candidate.formats.append(format);
    }
    candidate.subtitles = QList<SubtitleTrack>{{QStringLiteral("en"), QStringLiteral("English"), false}};
    // Copied once formats and subtitles are in; later changes to the local candidate would not
    // reach the record.
    record.candidate = candidate;
    record.state = DownloadState::completed;
    record.title = candidate.title;
    record.thumbnailURL = candidate.thumbnailURL;
    record.fileURL = QUrl::fromLocalFile(QStringLiteral("/home/user/Downloads/Video %1.mp4").arg(i));
    record.completedAt = QDateTime::currentDateTimeUtc();
    record.totalBytes = 123456789;
    record.fraction = 1.0;
    // Equal to the total, in keeping with the fraction of 1.0.
    record.downloadedBytes = 123456789;
    record.videoCodec = QStringLiteral("h264");
    record.videoWidth = 1920;
    record.videoHeight = 1080;
    return record;
}
