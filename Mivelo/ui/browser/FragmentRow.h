#pragma once

#include "analysis/SniffedMedia.h"
#include "analysis/StreamDetails.h"

#include <QWidget>

#include <functional>
#include <optional>

// One small file or stream fragment of the caught-videos panel: an icon,
// its title over its kind, size and host, and a download button. The
// context menu downloads it or copies its address.
class FragmentRow : public QWidget
{
    Q_OBJECT

public:
    FragmentRow(SniffedMedia item, std::optional<StreamDetails> details, std::function<void()> download,
                QWidget *parent = nullptr);

    // "Video <container>" when the container is known, else the file name,
    // else the host.
    static QString title(const SniffedMedia &item, const std::optional<StreamDetails> &details);
    // The container (else the kind) and the size when known, joined by " · ".
    static QString summary(const SniffedMedia &item, const std::optional<StreamDetails> &details);

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    SniffedMedia m_item;
    std::function<void()> m_download;
};
