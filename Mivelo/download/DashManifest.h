#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

// The pictures and sounds of a DASH manifest as FFmpeg opens them, read from
// the manifest's text. FFmpeg makes one stream of every representation it
// can fetch (a segment template, a segment list or an address of its own):
// first the pictures, then the sounds, each in the manifest's order, the
// kind taken from the representation's "mimeType" or "contentType", else
// from its adaptation set's content component, else from the adaptation
// set. The stream copy reads this to map the picture and the sound it keeps
// without having FFmpeg list the manifest first:
//
//   if (const std::optional<DashManifest> manifest = DashManifest::read(text))
//       ... stream N of FFmpeg's input is manifest->pictures[N], then the sounds ...
struct DashManifest
{
    struct Representation
    {
        std::optional<int> height; // its own "height", else its adaptation set's
        qint64 bandwidth = 0;      // bits per second; 0 when not stated
        bool operator==(const Representation &) const = default;
    };

    QList<Representation> pictures;
    QList<Representation> sounds;

    bool operator==(const DashManifest &) const = default;

    // Nothing for a text that is not such a manifest (not XML, no "MPD") or
    // that has several periods, of which FFmpeg picks one by their lengths.
    static std::optional<DashManifest> read(const QString &text);
};
