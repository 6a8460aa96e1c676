/*
 * Paints a video's picture, or a film symbol while there is none, and reports left clicks. The
 * widget holds just the address: the pictures live in the shared SheetThumbnails, which is asked
 * at each painting and whose loaded signal brings the repaint.
 */
#include "ui/add_sheet/CandidateThumbnail.h"

#include "ui/add_sheet/SheetThumbnails.h"
#include "ui/theme/DraculaTheme.h"
#include "ui/theme/IconMap.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

CandidateThumbnail::CandidateThumbnail(const std::optional<QUrl> &url, QSize size, QWidget *parent)
    : QWidget(parent)
    , m_url(url)
{
    setFixedSize(size);
    setCursor(Qt::PointingHandCursor);
    if (m_url) {
        // The signal tells of every picture loaded, so each thumbnail picks out its own address.
        // Without an address there is nothing to wait for and the placeholder stays.
        connect(&SheetThumbnails::shared(), &SheetThumbnails::loaded, this, [this](const QUrl &loaded) {
            if (m_url && loaded == *m_url)
                update();
        });
    }
}

bool CandidateThumbnail::hasPicture() const
{
    return m_url && SheetThumbnails::shared().image(*m_url).has_value();
}

void CandidateThumbnail::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    const qreal radius = std::min(width(), height()) * 0.12;
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    painter.setClipPath(shape);
    const std::optional<QImage> picture = m_url ? SheetThumbnails::shared().image(*m_url) : std::nullopt;
    if (picture) {
        // The picture fills the widget and the clip cuts what juts out. A 320 × 240 picture in 80
        // × 45 becomes 80 × 60 and is drawn from y = -7.
        const QSize scaled = picture->size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRect target(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
        painter.drawImage(target, *picture);
    } else {
        painter.fillRect(rect(), DraculaTheme::currentLine());
        // Two fifths of the shorter side, at least 12 pixels: 80 × 45 gives 18.
        const int side = std::max(12, std::min(width(), height()) * 2 / 5);
        const QPixmap symbol = IconMap::pixmap(QStringLiteral("film"), DraculaTheme::comment(), side, devicePixelRatioF());
        painter.drawPixmap(QPoint((width() - side) / 2, (height() - side) / 2), symbol);
    }
}

void CandidateThumbnail::mouseReleaseEvent(QMouseEvent *event)
{
    // A release outside the widget does not count as a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QWidget::mouseReleaseEvent(event);
}
