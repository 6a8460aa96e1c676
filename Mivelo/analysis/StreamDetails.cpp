/*
 * Completes stream details from an HLS variant and hashes them. filled() works on a copy and
 * writes a size, bandwidth or codec only where the copy has none, so values already known win over
 * the variant's.
 */
#include "analysis/StreamDetails.h"

#include "analysis/StreamProbe.h"

StreamDetails StreamDetails::filled(const HLSPlaylist::Variant &variant) const
{
    StreamDetails details = *this;
    if (!details.width && variant.width)
        details.width = int(*variant.width);
    if (!details.height && variant.height)
        details.height = int(*variant.height);
    if (!details.bandwidth)
        details.bandwidth = variant.bandwidth;
    if (!details.averageBandwidth)
        details.averageBandwidth = variant.averageBandwidth;
    if (!details.videoCodec && variant.codecs)
        details.videoCodec = StreamProbe::codecName(*variant.codecs);
    // The flag is only ever raised here. A variant without a codec list proves nothing and leaves
    // it as it was, and one entry that names video is enough to keep it from being raised.
    if (variant.codecs) {
        bool namesVideo = false;
        for (const QString &entry : variant.codecs->split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            if (StreamProbe::isVideoCodec(entry)) {
                namesVideo = true;
                break;
            }
        }
        if (!namesVideo)
            details.audioOnly = true;
    }
    return details;
}

size_t qHash(const StreamDetails &details, size_t seed)
{
    // Absent numbers hash as -1 and absent texts as empty.
    return qHashMulti(seed, details.qualities.value_or(-1), details.width.value_or(-1), details.height.value_or(-1),
                      details.bandwidth.value_or(-1), details.averageBandwidth.value_or(-1),
                      details.videoCodec.value_or(QString()), details.audioOnly, details.isLive,
                      details.duration.value_or(-1.0), details.size.value_or(-1),
                      details.container.value_or(QString()), details.subtitles.value_or(QStringList()));
}
