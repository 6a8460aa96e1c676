/*
 * Lays icon-only tool buttons in one row and paints the glass behind them itself. The constructor
 * makes the row, addButton() appends to it in the order of the calls, and paintEvent() draws the
 * capsule that shows through the buttons, whose backgrounds stay transparent until they are
 * hovered or pressed.
 */
#include "ui/theme/ToolbarCapsule.h"

#include "ui/theme/DraculaTheme.h"
#include "ui/theme/IconMap.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

ToolbarCapsule::ToolbarCapsule(QWidget *parent)
    : QWidget(parent)
{
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(3, 2, 3, 2);
    m_row->setSpacing(2);
    // A button's 30 plus the row's margins of 2 above and 2 below.
    setFixedHeight(34);
}

void ToolbarCapsule::setSymbol(QToolButton *button, const QString &symbol)
{
    QIcon icon = IconMap::icon(symbol, DraculaTheme::foreground(), 18);
    button->setIcon(icon);
}

QToolButton *ToolbarCapsule::addButton(const QString &symbol, const QString &title, const QString &help)
{
    auto *button = new QToolButton(this);
    button->setText(title);
    button->setToolTip(help);
    button->setAccessibleName(title);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setAutoRaise(true);
    button->setFixedSize(30, 30);
    button->setIconSize(QSize(18, 18));
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::TabFocus);
    setSymbol(button, symbol);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 15px; background: transparent; }"
                                         "QToolButton:hover { background: rgba(255, 255, 255, 0.08); }"
                                         "QToolButton:pressed { background: rgba(255, 255, 255, 0.16); }"));
    m_row->addWidget(button);
    return button;
}

void ToolbarCapsule::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QPainterPath capsule;
    // Half a pixel in on each side, so a 1 pixel line centred on the edge stays inside the widget:
    // 34 high gives a body of 33 and a radius of 16.5.
    const QRectF body = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    capsule.addRoundedRect(body, body.height() / 2, body.height() / 2);
    DraculaTheme::paintGlass(painter, capsule);
}
