#pragma once

#include <QString>

// What the graphics hardware does for video, as VA-API reports it for a
// render node: decoding AV1, and encoding HEVC (8 and 10 bits). Without a
// render node, a VA-API driver or on any failure of the query, it does none
// of these.
class VideoAcceleration
{
public:
    VideoAcceleration() = delete;

    struct Capabilities
    {
        bool decodesAV1 = false;
        bool encodesHEVC = false;
        bool encodesHEVC10 = false;
        // The render node the answers are about.
        QString renderNode;

        bool operator==(const Capabilities &) const = default;
    };

    // The desktop's default render node.
    static constexpr auto defaultRenderNode = "/dev/dri/renderD128";

    // Asks VA-API about the render node at `path`. Never fails; takes a few
    // milliseconds when a driver is loaded.
    static Capabilities query(const QString &path);
    // The answers for the default render node, asked once per process on
    // first use (from any thread).
    static const Capabilities &system();
};
