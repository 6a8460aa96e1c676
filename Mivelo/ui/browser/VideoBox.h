#pragma once

#include "browser/MediaGroup.h"
#include "ui/browser/InspectorBox.h"

#include <functional>

class FormatLine;

// One video of the caught-videos panel: its name (right click renames it),
// its duration and subtitle languages, then one line per format.
class VideoBox : public InspectorBox
{
    Q_OBJECT

public:
    VideoBox(MediaGroup group, QString name, std::function<void()> rename,
             std::function<void(const VideoFormat &)> download, QWidget *parent = nullptr);

    // The duration shown ("1:05", "1:02:03"); none when unknown or not finite.
    static std::optional<QString> durationText(std::optional<double> seconds);

    const MediaGroup &group() const { return m_group; }
    QString name() const { return m_name; }
    QList<FormatLine *> lines() const { return m_lines; }
    // The texts of the header, top to bottom (tests).
    QStringList headerTexts() const;

private:
    MediaGroup m_group;
    QString m_name;
    QWidget *m_header = nullptr;
    QList<FormatLine *> m_lines;
};
