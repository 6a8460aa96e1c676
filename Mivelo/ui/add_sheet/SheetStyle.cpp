#include "ui/add_sheet/SheetStyle.h"

#include <QLabel>
#include <QWidget>

void SheetStyle::setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

QFont SheetStyle::scaled(const QFont &base, qreal factor, int weight)
{
    QFont font = base;
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    else
        font.setPixelSize(std::max(8, qRound(font.pixelSize() * factor)));
    if (weight >= 0)
        font.setWeight(QFont::Weight(weight));
    return font;
}

QLabel *SheetStyle::plainLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel *SheetStyle::badge(const QString &text, const QColor &color, QWidget *parent)
{
    QLabel *label = plainLabel(text, parent);
    label->setFont(scaled(label->font(), 0.78, QFont::DemiBold));
    QColor fill = color;
    fill.setAlphaF(0.18);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: rgba(%2, %3, %4, %5); border-radius: 8px;"
                                        " padding: 2px 6px; }")
                             .arg(color.name())
                             .arg(fill.red())
                             .arg(fill.green())
                             .arg(fill.blue())
                             .arg(fill.alphaF()));
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return label;
}

QString SheetStyle::linkButtonStyle(const QColor &color)
{
    return QStringLiteral("QPushButton, QToolButton { color: %1; background: transparent; border: none; padding: 0; }"
                          "QPushButton:hover, QToolButton:hover { text-decoration: underline; }"
                          "QPushButton:disabled, QToolButton:disabled { color: rgba(248, 248, 242, 90); }")
        .arg(color.name());
}
