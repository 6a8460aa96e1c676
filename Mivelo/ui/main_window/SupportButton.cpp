/*
 * Draws a two-line invitation whose height depends on its width, because both texts may wrap.
 * heightForWidth measures the texts for the layout, and paintEvent measures them again with the
 * same fonts and gaps to place them. The two calculations must stay in step, or the text would no
 * longer fit the height the layout granted.
 */
#include "ui/main_window/SupportButton.h"

#include "ui/theme/DraculaTheme.h"
#include "ui/theme/TintedPlate.h"
#include "ui/theme/IconMap.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int iconSide = 18;
constexpr int horizontalPadding = 10;
constexpr int verticalPadding = 8;
} // namespace

SupportButton::SupportButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setText(tr("Offrimi un caffè"));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Lets the layout ask for a new height when the width changes; with the fixed vertical policy,
    // the button gets that height and no more.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QString SupportButton::subtitle() const
{
    return tr("Mivelo è gratuita e anonima");
}

QFont SupportButton::titleFont() const
{
    QFont f = font();
    f.setWeight(QFont::DemiBold);
    return f;
}

QFont SupportButton::captionFont() const
{
    QFont f = font();
    f.setPointSizeF(f.pointSizeF() * 0.86);
    return f;
}

int SupportButton::heightForWidth(int width) const
{
    // Subtracts both side paddings, the icon and the 10 pixel gap: a width of 200 leaves 152 for
    // text. The floor of 40 keeps the measurement usable for very small or zero widths.
    const int textWidth = std::max(40, width - 2 * horizontalPadding - iconSide - 10);
    // The 1000 is just a generous height limit, so that only the width decides where lines break.
    const QRect title = QFontMetrics(titleFont()).boundingRect(QRect(0, 0, textWidth, 1000), Qt::TextWordWrap, text());
    const QRect caption =
        QFontMetrics(captionFont()).boundingRect(QRect(0, 0, textWidth, 1000), Qt::TextWordWrap, subtitle());
    return title.height() + 1 + caption.height() + 2 * verticalPadding;
}

QSize SupportButton::sizeHint() const
{
    return QSize(200, heightForWidth(200));
}

void SupportButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool hovering = underMouse();
    TintedPlate::paint(painter, QRectF(rect()),
                       {.fill = TintedPlate::tint(DraculaTheme::currentLine(), hovering ? 0.8 : 0.45),
                        .radius = 10,
                        .outline = TintedPlate::tint(DraculaTheme::orange(), hovering ? 0.9 : 0.6)});

    // The same sum as in heightForWidth: at a width of 200 the text starts at 38 and is again 152
    // wide, so the lines break at the same places.
    const int textLeft = horizontalPadding + iconSide + 10;
    const int textWidth = width() - textLeft - horizontalPadding;
    const QRect title = QFontMetrics(titleFont()).boundingRect(QRect(0, 0, textWidth, 1000), Qt::TextWordWrap, text());
    const QRect caption =
        QFontMetrics(captionFont()).boundingRect(QRect(0, 0, textWidth, 1000), Qt::TextWordWrap, subtitle());
    const int block = title.height() + 1 + caption.height();
    // Centres the text block; at exactly the height from heightForWidth this gives y = 8, the
    // vertical padding.
    int y = (height() - block) / 2;
    painter.drawPixmap(QRect(horizontalPadding, (height() - iconSide) / 2, iconSide, iconSide),
                       IconMap::pixmap(QStringLiteral("cup.and.heat.waves.fill"), DraculaTheme::orange(), iconSide,
                                       devicePixelRatioF()));
    painter.setFont(titleFont());
    painter.setPen(DraculaTheme::foreground());
    painter.drawText(QRect(textLeft, y, textWidth, title.height()), Qt::TextWordWrap | Qt::AlignLeft, text());
    // Moves below the title, however many lines it took, plus the 1 pixel gap counted in block.
    y += title.height() + 1;
    painter.setFont(captionFont());
    painter.setPen(DraculaTheme::secondaryText());
    painter.drawText(QRect(textLeft, y, textWidth, caption.height()), Qt::TextWordWrap | Qt::AlignLeft, subtitle());
}
