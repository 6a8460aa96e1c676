/*
 * Draws one sidebar filter as a checkable button with a plate, a tinted icon, a title and a count
 * badge. paintEvent reads the checked state, the pointer and the count afresh each time, and
 * setCount requests the repaint a new count needs. The badge is laid out before the title, so the
 * title is elided to the room left over.
 */
#include "ui/main_window/SidebarFilterButton.h"

#include "ui/theme/DraculaTheme.h"
#include "ui/theme/IconMap.h"

#include <QPainter>
#include <QPainterPath>

SidebarFilterButton::SidebarFilterButton(SidebarFilter filter, const QString &symbol, QWidget *parent)
    : QAbstractButton(parent)
    , m_filter(filter)
    , m_symbol(symbol)
{
    setText(label(filter));
    setCheckable(true);
    // Makes Qt repaint on enter and leave, which the underMouse() plate depends on.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(text());
}

void SidebarFilterButton::setCount(int count)
{
    if (m_count == count)
        return;
    m_count = count;
    setAccessibleDescription(count > 0 ? QString::number(count) : QString());
    update();
}

QSize SidebarFilterButton::sizeHint() const
{
    return QSize(180, 32);
}

void SidebarFilterButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF plate = QRectF(rect()).adjusted(0, 1, 0, -1);
    if (isChecked()) {
        QPainterPath path;
        path.addRoundedRect(plate, 7, 7);
        painter.fillPath(path, DraculaTheme::currentLine());
    } else if (underMouse()) {
        QPainterPath path;
        path.addRoundedRect(plate, 7, 7);
        painter.fillPath(path, QColor(255, 255, 255, 12));
    }
    const int iconSide = 17;
    const QRect icon(10, (height() - iconSide) / 2, iconSide, iconSide);
    painter.drawPixmap(icon, IconMap::pixmap(m_symbol, isChecked() ? DraculaTheme::green() : DraculaTheme::purple(),
                                             iconSide, devicePixelRatioF()));

    // QRect::right() is left + width - 1, so the icon ends at 26 and the title starts at 36.
    QRect textRect = rect().adjusted(icon.right() + 10, 0, -10, 0);
    if (m_count > 0) {
        QFont small = font();
        small.setPointSizeF(small.pointSizeF() * 0.86);
        small.setWeight(QFont::DemiBold);
        const QFontMetrics metrics(small);
        const QString number = QString::number(m_count);
        // At least 20 wide, so that a single digit still fits the rounded ends.
        const int width = std::max(20, metrics.horizontalAdvance(number) + 12);
        // The + 1 makes up for the inclusive right(): in a 180 wide row the title area ends at
        // 169, a 20 wide badge starts at 150 and the title then stops at 144.
        const QRectF badge(textRect.right() - width + 1, (height() - 18) / 2.0, width, 18);
        QPainterPath path;
        path.addRoundedRect(badge, 9, 9);
        painter.fillPath(path, isChecked() ? DraculaTheme::background() : DraculaTheme::currentLine());
        painter.setFont(small);
        painter.setPen(DraculaTheme::secondaryText());
        painter.drawText(badge, Qt::AlignCenter, number);
        textRect.setRight(int(badge.left()) - 6);
    }
    painter.setFont(font());
    painter.setPen(DraculaTheme::foreground());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
}
