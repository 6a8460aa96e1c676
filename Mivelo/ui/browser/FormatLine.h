#pragma once

#include "browser/VideoFormat.h"

#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class ClampedLabel;
class QHBoxLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;
class TabularLabel;

// One downloadable format of a video in the caught-videos panel: its title
// (with the "Consigliato" badge, or a spinner while it is being analysed),
// its details, its size (exact, or "~" an estimate), and the green download
// button, which shows a check mark for 2 s after a download began. The
// context menu downloads, renames the video or copies the address. In a
// narrow panel the badge moves under the title rather than shorten it.
class FormatLine : public QWidget
{
    Q_OBJECT

public:
    // How long the check mark stays after a download began.
    static std::chrono::milliseconds addedMarkDuration();
    static void setAddedMarkDuration(std::chrono::milliseconds duration);

    FormatLine(VideoFormat format, std::function<void()> rename, std::function<void()> download,
               QWidget *parent = nullptr);

    // "1080p", "1920×1080", with " 4K" from 2160 and " 8K" from 4320 lines;
    // none without a height.
    static std::optional<QString> resolutionText(std::optional<int> width, std::optional<int> height);
    static QString title(const VideoFormat &format);
    static QStringList detailParts(const VideoFormat &format);
    // The size shown: the exact one, else "~" and the estimate, else none.
    static std::optional<QString> sizeText(const VideoFormat &format);

    const VideoFormat &format() const { return m_format; }
    bool isAdded() const { return m_added; }
    QToolButton *downloadButton() const { return m_button; }
    QString detailText() const;
    // Whether the badge stands under the title (no room beside it).
    bool badgeBelowTitle() const { return m_badgeBelow; }
    // Downloads (the button's and the menu's "Scarica").
    void startDownload();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setAdded(bool added);
    void placeBadge();

    VideoFormat m_format;
    std::function<void()> m_rename;
    std::function<void()> m_download;
    bool m_added = false;
    ClampedLabel *m_detail = nullptr;
    TabularLabel *m_title = nullptr;
    QWidget *m_badge = nullptr;
    QWidget *m_spinner = nullptr;
    QVBoxLayout *m_texts = nullptr;
    QHBoxLayout *m_titleRow = nullptr;
    QHBoxLayout *m_badgeRow = nullptr;
    bool m_badgeBelow = false;
    QToolButton *m_button = nullptr;
};
