#pragma once

#include <QUrl>
#include <QWidget>

#include <optional>

// The picture of a video in the add sheet, at a fixed size with rounded
// corners: the thumbnail once it has loaded, else a dark placeholder with
// the film symbol. The whole rectangle takes a click.
class CandidateThumbnail : public QWidget
{
    Q_OBJECT

public:
    CandidateThumbnail(const std::optional<QUrl> &url, QSize size, QWidget *parent = nullptr);

    // Whether the picture (not the placeholder) is shown.
    bool hasPicture() const;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::optional<QUrl> m_url;
};
