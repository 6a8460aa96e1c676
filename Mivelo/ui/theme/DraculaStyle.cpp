/*
 * Wraps Fusion and enlarges push buttons that it would size too tightly for their label; other
 * contents keep Fusion's size.
 */
#include "ui/theme/DraculaStyle.h"

#include "ui/theme/DraculaButtonStyle.h"

#include <QStyleFactory>

DraculaStyle::DraculaStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

QSize DraculaStyle::sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &contents,
                                     const QWidget *widget) const
{
    QSize size = QProxyStyle::sizeFromContents(type, option, contents, widget);
    if (type != CT_PushButton)
        return size;
    const QMargins padding = DraculaButtonStyle::padding(DraculaButtonStyle::ControlSize::regular);
    const int frame = pixelMetric(PM_DefaultFrameWidth, option, widget);
    // Grows but never shrinks Fusion's size: with a 1-pixel frame, a 100 by 16 label gets at least
    // 130 by 28.
    return size.expandedTo(contents + QSize(padding.left() + padding.right() + 2 * frame,
                                            padding.top() + padding.bottom() + 2 * frame));
}
