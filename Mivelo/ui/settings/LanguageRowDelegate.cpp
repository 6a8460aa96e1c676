/*
 * Paints a language row out of item data: the name from DisplayRole and the code from codeRole,
 * which the lists must set on their items. The number on the left and the code on the right take
 * their widths first, and the name is elided into what remains.
 */
#include "ui/settings/LanguageRowDelegate.h"

#include "ui/theme/DraculaTheme.h"

#include <QFontDatabase>
#include <QPainter>

LanguageRowDelegate::LanguageRowDelegate(bool numbered, QObject *parent)
    : QStyledItemDelegate(parent), m_numbered(numbered)
{
}

QSize LanguageRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Keeps at least 4 pixels above and below the text: a font 16 pixels high gives a row of 24 or
    // more.
    size.setHeight(std::max(size.height(), option.fontMetrics.height() + 8));
    return size;
}

void LanguageRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    const bool hovered = option.state & QStyle::State_MouseOver;
    if (selected)
        painter->fillRect(option.rect, DraculaTheme::currentLine());
    else if (hovered)
        painter->fillRect(option.rect, DraculaTheme::currentLineDimmed());

    QRect area = option.rect.adjusted(8, 0, -8, 0);
    const QFontMetrics metrics(option.font);
    painter->setFont(option.font);
    if (m_numbered) {
        const QString number = QStringLiteral("%1.").arg(index.row() + 1);
        // Room for two digits whatever the number is, so that the names of rows 1 to 99 start at
        // the same x.
        const int width = metrics.horizontalAdvance(QStringLiteral("00."));
        painter->setPen(DraculaTheme::secondaryText());
        painter->drawText(QRect(area.left(), area.top(), width, area.height()), Qt::AlignRight | Qt::AlignVCenter,
                          number);
        area.setLeft(area.left() + width + 8);
    }

    const QString code = index.data(codeRole).toString();
    QFont codeFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // pointSizeF() is -1 for a font sized in pixels, hence the fixed 8; otherwise 10 points become
    // 8.5.
    codeFont.setPointSizeF(option.font.pointSizeF() > 0 ? option.font.pointSizeF() * 0.85 : 8);
    const int codeWidth = QFontMetrics(codeFont).horizontalAdvance(code);
    painter->setFont(codeFont);
    painter->setPen(DraculaTheme::tertiaryText());
    painter->drawText(QRect(area.right() - codeWidth, area.top(), codeWidth, area.height()),
                      Qt::AlignRight | Qt::AlignVCenter, code);

    painter->setFont(option.font);
    painter->setPen(DraculaTheme::foreground());
    // With an area 200 wide and a code 16 wide the name gets 174, leaving a gap of 10 before the
    // code.
    const QRect nameArea(area.left(), area.top(), area.width() - codeWidth - 10, area.height());
    painter->drawText(nameArea, Qt::AlignLeft | Qt::AlignVCenter,
                      metrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, nameArea.width()));
    painter->restore();
}
