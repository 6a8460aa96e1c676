#include "ui/theme/WrappingCheckBox.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>
#include <climits>

namespace {

constexpr int textFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

} // namespace

WrappingCheckBox::WrappingCheckBox(const QString &text, QWidget *parent)
    : QCheckBox(text, parent)
{
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int WrappingCheckBox::lineHeight() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    const int indicator = style()->pixelMetric(QStyle::PM_IndicatorHeight, &option, this);
    return std::max(indicator, fontMetrics().height());
}

int WrappingCheckBox::textLeft() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    option.rect = QRect(0, 0, 1000, lineHeight());
    return style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this).left();
}

QRect WrappingCheckBox::textRect(int width) const
{
    const int left = textLeft();
    const QRect lines = fontMetrics().boundingRect(QRect(0, 0, std::max(1, width - left), INT_MAX / 4), textFlags, text());
    // The first line centred on the box, the others below it.
    const int top = (lineHeight() - fontMetrics().height()) / 2;
    return QRect(left, top, std::max(1, width - left), lines.height());
}

int WrappingCheckBox::heightForWidth(int width) const
{
    const QRect text = textRect(width);
    return std::max(lineHeight(), text.bottom() + 1);
}

QSize WrappingCheckBox::sizeHint() const
{
    // As wide as the text on one line, or the widest the box may be, with
    // the lines that width needs (a layout that knows the width asks
    // heightForWidth()).
    const int width = std::min(QCheckBox::sizeHint().width(), maximumWidth());
    return QSize(width, heightForWidth(width));
}

QSize WrappingCheckBox::minimumSizeHint() const
{
    const int width = textLeft() + fontMetrics().horizontalAdvance(QStringLiteral("MMMM"));
    return QSize(width, lineHeight());
}

void WrappingCheckBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The box beside the first line; the text drawn below, wrapped.
    option.text.clear();
    option.rect = QRect(0, 0, width(), lineHeight());
    style()->drawControl(QStyle::CE_CheckBox, &option, &painter, this);
    style()->drawItemText(&painter, textRect(width()), textFlags, palette(), isEnabled(), text(),
                          QPalette::WindowText);
}

bool WrappingCheckBox::hitButton(const QPoint &position) const
{
    return rect().contains(position);
}
