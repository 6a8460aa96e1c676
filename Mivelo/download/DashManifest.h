#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <optional>

// A DASH manifest as read from its text: whether it is live, its length,
// and its representations with what each states of itself and inherits from
// its adaptation set. The one reader of DASH manifests: the analysis
// describes a stream with it (StreamProbe::dashDetails), the stream copy
// learns from it which of FFmpeg's streams to keep without having FFmpeg
// list the manifest first:
//
//   if (const std::optional<DashManifest> manifest = DashManifest::read(text))
//       if (const auto streams = manifest->streams())
//           ... stream N of FFmpeg's input is (*streams)[N], from
//               manifest->representations[(*streams)[N].representation] ...
struct DashManifest
{
    // What a representation carries, by its "mimeType" or "contentType",
    // else its adaptation set's content component, else its adaptation set.
    enum class Kind { unknown, picture, sound, text };

    struct Representation
    {
        Kind kind = Kind::unknown;
        std::optional<int> height; // its own "height", else its adaptation set's
        std::optional<int> width;  // its own "width", else its adaptation set's
        qint64 bandwidth = 0;      // bits per second; 0 when not stated
        QString codecs;            // its own "codecs", else its adaptation set's
        std::optional<QString> language; // its own "lang", else its adaptation set's
        bool main = false;               // its adaptation set has the role "main"
        // FFmpeg opens it: it sits in an adaptation set of a period and has
        // segments to fetch (a segment template of its own, its set's or its
        // period's, a segment list, or an address of its own).
        bool fetched = false;

        // A picture whose codecs also name a sound ("avc1.64001f,mp4a.40.2"):
        // FFmpeg makes two streams of it, in the order of the codecs.
        bool holdsPictureAndSound() const;

        bool operator==(const Representation &) const = default;
    };

    // One of FFmpeg's streams of the manifest.
    struct Stream
    {
        bool picture = false;         // else a sound
        qsizetype representation = 0; // the index of its representation
        bool operator==(const Stream &) const = default;
    };

    bool live = false;               // type="dynamic": it has no end
    std::optional<double> duration;  // seconds of "mediaPresentationDuration"
    int periods = 0;
    QList<Representation> representations; // every one, in the manifest's order

    bool operator==(const DashManifest &) const = default;

    // The streams FFmpeg makes of the manifest, by FFmpeg's index: one for
    // every picture and sound representation it opens (two for one that
    // holds both), first those of the pictures, then those of the sounds,
    // each in the manifest's order. Nothing for a manifest of several
    // periods (FFmpeg picks one by their lengths) or of none.
    std::optional<QList<Stream>> streams() const;

    // Nothing for a text that is not such a manifest (not XML, no "MPD").
    static std::optional<DashManifest> read(const QString &text);

    // The seconds of an ISO 8601 duration ("PT1H2M3.5S"): the hours,
    // minutes and seconds after the "T" (days and what comes before are
    // left out, digits after the last unit too); nothing without a "T", for
    // another unit letter, or for a total that is not above 0.
    static std::optional<double> isoDuration(QStringView text);

    // Whether one entry of a codec list names a picture ("avc1…", "hvc1…",
    // "vp09…", "av01…", …) or a sound ("mp4a…", "opus", "ec-3", …).
    static bool isPictureCodec(QStringView entry);
    static bool isSoundCodec(QStringView entry);
    // The prefixes by which isPictureCodec() knows a picture codec.
    static const QStringList &pictureCodecPrefixes();
};
