/*
 * Draws a small floating card that takes drags and turns what happens to it into calls on a
 * DropShelf, which keeps the phase and the targeted state. The window changes no phase itself: it
 * reports drags, drops, Escape and the end of a fade, and the shelf's signals come back to show,
 * fade, hide or repaint it. The two functions given at construction decide what may be dropped and
 * what is done with it.
 */
#include "ui/shell/DropShelfWindow.h"

#include "app/shell/DropShelf.h"
#include "ui/theme/DraculaTheme.h"
#include "ui/theme/IconMap.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScreen>

// The shelf is held by reference, so it must outlive the window. Either function may be empty, and
// an empty one counts as a refusal.
DropShelfWindow::DropShelfWindow(DropShelf &shelf, DropTest canAcceptDrop, DropTest handleDrop, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_shelf(shelf)
    , m_canAcceptDrop(std::move(canAcceptDrop))
    , m_handleDrop(std::move(handleDrop))
    , m_fade(new QPropertyAnimation(this, "windowOpacity", this))
{
    // Lets the desktop show through outside the card's rounded corners and through its slightly
    // transparent fill.
    setAttribute(Qt::WA_TranslucentBackground);
    setAcceptDrops(true);
    setWindowTitle(tr("Rilascia qui"));
    setFixedSize(DropShelf::panelSize);
    connect(&m_shelf, &DropShelf::phaseChanged, this, &DropShelfWindow::phaseChanged);
    connect(&m_shelf, &DropShelf::targetedChanged, this, qOverload<>(&QWidget::update));
    // One animation serves both directions, so its end alone does not say which fade is over.
    // After a fade-in the phase is still shown and nothing is reported; only an end during
    // fadingOut goes to the shelf.
    connect(m_fade, &QPropertyAnimation::finished, this, [this] {
        if (m_shelf.phase() == DropShelf::Phase::fadingOut)
            m_shelf.fadeOutFinished();
    });
}

QSize DropShelfWindow::sizeHint() const
{
    return DropShelf::panelSize;
}

// A false answer from the shelf leaves the window where it is.
void DropShelfWindow::open()
{
    if (m_shelf.show())
        place();
}

void DropShelfWindow::place()
{
    QList<DropShelf::Screen> screens;
    int primary = 0;
    const QList<QScreen *> all = QGuiApplication::screens();
    for (int i = 0; i < all.size(); ++i) {
        screens << DropShelf::Screen{all[i]->geometry(), all[i]->availableGeometry()};
        if (all[i] == QGuiApplication::primaryScreen())
            primary = i;
    }
    // Where the desktop lets a window place itself; elsewhere it decides.
    if (const std::optional<QPoint> corner = DropShelf::placement(screens, primary, std::nullopt))
        move(*corner);
    setWindowOpacity(0);
}

void DropShelfWindow::fadeTo(qreal opacity, int milliseconds)
{
    // Starting from the current opacity lets a fade take over from another without a jump: a
    // fade-in cut off at 0.4 fades out from 0.4. An animation stopped before its end does not emit
    // finished, so the cut-off fade reports nothing.
    m_fade->stop();
    m_fade->setDuration(milliseconds);
    m_fade->setStartValue(windowOpacity());
    m_fade->setEndValue(opacity);
    m_fade->start();
}

void DropShelfWindow::phaseChanged()
{
    switch (m_shelf.phase()) {
    case DropShelf::Phase::shown:
        show();
        raise();
        activateWindow();
        fadeTo(1.0, int(DropShelf::fadeInDuration.count()));
        break;
    // The window stays visible while it fades; it is hidden only when the phase becomes hidden.
    case DropShelf::Phase::fadingOut:
        fadeTo(0.0, int(DropShelf::fadeOutDuration.count()));
        break;
    case DropShelf::Phase::hidden:
        hide();
        break;
    case DropShelf::Phase::neverShown:
        break;
    }
}

void DropShelfWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // The card.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor background = DraculaTheme::background();
    background.setAlphaF(0.97);
    painter.setPen(QPen(QColor(255, 255, 255, 20), 1));
    painter.setBrush(background);
    painter.drawRoundedRect(card, 12, 12);

    // The drop zone.
    const bool targeted = m_shelf.isTargeted();
    const QRectF zone = QRectF(rect()).adjusted(6, 6, -6, -6);
    QColor orange = DraculaTheme::orange();
    QColor fill = orange;
    fill.setAlphaF(targeted ? 0.12 : 0.0);
    QColor border = orange;
    border.setAlphaF(targeted ? 1.0 : 0.55);
    QPen pen(border, targeted ? 2.0 : 1.5);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(10);
    // Dash lengths count in pen widths, so dividing by the idle width of 1.5 gives dashes of 6 and
    // gaps of 4 pixels.
    if (!targeted)
        pen.setDashPattern({6 / 1.5, 4 / 1.5});
    painter.setPen(pen);
    painter.setBrush(fill);
    // A stroke is centred on its path. Moving the path in by half the pen, 1 when targeted and
    // 0.75 when idle, keeps the border's outer edge in place as the width changes.
    const qreal inset = pen.widthF() / 2;
    painter.drawRoundedRect(zone.adjusted(inset, inset, -inset, -inset), 8, 8);

    // Icon and texts.
    const QRectF content = zone.adjusted(12, 0, -12, 0);
    const QIcon appIcon = QApplication::windowIcon();
    const QPixmap icon = appIcon.isNull()
                           ? IconMap::pixmap(QStringLiteral("arrow.down.circle"), DraculaTheme::green(), 42, devicePixelRatioF())
                           : appIcon.pixmap(42, 42);
    const QRectF iconRect(content.left(), content.center().y() - 21, 42, 42);
    painter.drawPixmap(iconRect.toRect(), icon);

    const qreal textLeft = iconRect.right() + 12;
    const QRectF textArea(textLeft, content.top(), content.right() - textLeft, content.height());
    QFont titleFont = font();
    titleFont.setPixelSize(13);
    titleFont.setWeight(QFont::DemiBold);
    QFont noteFont = font();
    noteFont.setPixelSize(11);
    const QString title = tr("Rilascia qui");
    const QString note = tr("Un link avvia il download, un video mostra le specifiche");
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF noteMetrics(noteFont);
    // The note is measured with the same font, width and wrapping it is drawn with, so the block
    // can be centred: heights of 16 and 28 give a total of 46, and the title starts 23 above the
    // middle.
    const QRectF noteBounds = noteMetrics.boundingRect(textArea, Qt::TextWordWrap, note);
    const qreal total = titleMetrics.height() + 2 + noteBounds.height();
    qreal y = textArea.center().y() - total / 2;
    painter.setFont(titleFont);
    painter.setPen(DraculaTheme::foreground());
    painter.drawText(QRectF(textArea.left(), y, textArea.width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
    y += titleMetrics.height() + 2;
    painter.setFont(noteFont);
    painter.setPen(DraculaTheme::secondaryText());
    painter.drawText(QRectF(textArea.left(), y, textArea.width(), noteBounds.height()), Qt::TextWordWrap, note);
}

void DropShelfWindow::dragEnterEvent(QDragEnterEvent *event)
{
    const bool accepted = m_canAcceptDrop && m_canAcceptDrop(event->mimeData());
    // The shelf hears of refused drags too, with false.
    m_shelf.dragEntered(accepted);
    if (accepted)
        event->acceptProposedAction();
    else
        event->ignore();
}

// Tests the data again on each move but leaves the shelf alone, which is told on entering, leaving
// and dropping.
void DropShelfWindow::dragMoveEvent(QDragMoveEvent *event)
{
    if (m_canAcceptDrop && m_canAcceptDrop(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void DropShelfWindow::dragLeaveEvent(QDragLeaveEvent *)
{
    m_shelf.dragExited();
}

void DropShelfWindow::dropEvent(QDropEvent *event)
{
    // Hidden first, then handed on, even when nothing is found in it.
    m_shelf.dropped();
    // A missing handler or a false answer refuses the drop towards the drag's source, though the
    // shelf has already been told of it.
    if (m_handleDrop && m_handleDrop(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void DropShelfWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // Returning here keeps Escape from the base class; other keys get the usual handling.
        m_shelf.escapePressed();
        return;
    }
    QWidget::keyPressEvent(event);
}
