#pragma once

#include <QWidget>

#include <functional>

class DropShelf;
class QMimeData;
class QPropertyAnimation;

// The drop shelf's window: a frameless always-on-top card "Rilascia qui"
// placed by DropShelf, fading in and out, with a drop zone that lights up
// while something that can be dropped is over it. Drags and drops go to the
// tray controller's two tests through the functions given.
class DropShelfWindow : public QWidget
{
    Q_OBJECT

public:
    using DropTest = std::function<bool(const QMimeData *)>;

    DropShelfWindow(DropShelf &shelf, DropTest canAcceptDrop, DropTest handleDrop, QWidget *parent = nullptr);

    // Opens the shelf (from the tray menu).
    void open();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void phaseChanged();
    void place();
    void fadeTo(qreal opacity, int milliseconds);

    DropShelf &m_shelf;
    DropTest m_canAcceptDrop;
    DropTest m_handleDrop;
    QPropertyAnimation *m_fade;
};
