/*
 * Paints a small note and animates its opacity effect. present and withdraw both restart the one
 * animation from the opacity reached so far, towards 1 or 0; the widget is hidden when a fade ends
 * at 0. Placing the note in its parent is left to the caller, as only the size is set here.
 */
#include "ui/browser/ConfirmationNote.h"

#include "ui/theme/DraculaTheme.h"
#include "ui/theme/TintedPlate.h"
#include "ui/theme/IconMap.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int symbolSize = 14;
constexpr int symbolGap = 6;
constexpr int horizontalInset = 12;
constexpr int verticalInset = 6;

} // namespace

ConfirmationNote::ConfirmationNote(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("confirmationNote"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont callout = font();
    callout.setPointSizeF(callout.pointSizeF() * 0.95);
    setFont(callout);
    m_opacity = new QGraphicsOpacityEffect(this);
    m_opacity->setOpacity(0);
    setGraphicsEffect(m_opacity);
    m_fade.setTargetObject(m_opacity);
    m_fade.setPropertyName("opacity");
    m_fade.setDuration(fadeMilliseconds);
    m_fade.setEasingCurve(QEasingCurve::InOutQuad);
    // The signal comes after fades in both directions, so the opacity tells them apart. Stopping a
    // fade early does not emit it, which is why a note presented again while fading out is not
    // hidden.
    connect(&m_fade, &QPropertyAnimation::finished, this, [this] {
        if (m_opacity->opacity() <= 0)
            hide();
    });
    hide();
}

void ConfirmationNote::present(const QString &text)
{
    // The text is set before the resize because sizeHint measures it.
    m_text = text;
    resize(sizeHint());
    update();
    show();
    raise();
    m_fade.stop();
    // Starting from the present opacity avoids a jump: a note caught at 0.4 while fading out rises
    // from 0.4 to 1.
    m_fade.setStartValue(m_opacity->opacity());
    m_fade.setEndValue(1.0);
    m_fade.start();
}

void ConfirmationNote::withdraw()
{
    m_fade.stop();
    m_fade.setStartValue(m_opacity->opacity());
    m_fade.setEndValue(0.0);
    m_fade.start();
}

qreal ConfirmationNote::opacity() const
{
    return isVisible() ? m_opacity->opacity() : 0.0;
}

QSize ConfirmationNote::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    // A text 100 pixels wide gives 24 + 14 + 6 + 100 + 1 = 145. When painted, the text area is 145
    // - 32 - 12 = 101, one pixel more than the text, so it is not elided at this size.
    return {horizontalInset * 2 + symbolSize + symbolGap + metrics.horizontalAdvance(m_text) + 1,
            verticalInset * 2 + std::max(metrics.height(), symbolSize)};
}

void ConfirmationNote::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect());
    TintedPlate::paint(painter, area, {.fill = DraculaTheme::currentLine(), .capsule = true});
    const qreal symbolTop = (area.height() - symbolSize) / 2;
    painter.drawPixmap(QPointF(horizontalInset, symbolTop),
                       IconMap::pixmap(QStringLiteral("checkmark.circle.fill"), DraculaTheme::green(), symbolSize,
                                       devicePixelRatioF()));
    painter.setPen(DraculaTheme::green());
    const int textLeft = horizontalInset + symbolSize + symbolGap;
    // Must mirror the sums in sizeHint; if the two drift apart, the text is cut although the note
    // has its preferred size.
    const QRect textArea(textLeft, 0, width() - textLeft - horizontalInset, height());
    painter.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft,
                     fontMetrics().elidedText(m_text, Qt::ElideRight, textArea.width()));
}
