#pragma once

#include <QListView>
#include <QTimer>

class DownloadListModel;
class DownloadRowDelegate;

// The list of download rows: several rows can be selected, rows are dragged
// out as files or page addresses, and the keys act on the selection (Return
// opens the files, Delete removes the rows, the space bar previews). The
// buttons inside a row are the delegate's. While a row shows a sliding or
// indeterminate bar the list redraws those rows a few times a second.
class DownloadListWidget : public QListView
{
    Q_OBJECT

public:
    static constexpr int animationInterval = 50;

    DownloadListWidget(DownloadListModel &model, DownloadRowDelegate &delegate, QWidget *parent = nullptr);

signals:
    void openRequested();
    void deleteRequested();
    // The space bar; `handled` is set when it was used.
    void previewRequested(bool *handled);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void updateAnimation();
    void animate();

    DownloadListModel &m_model;
    DownloadRowDelegate &m_delegate;
    QTimer m_animation;
    qreal m_phase = 0;
};
