/*
 * Lays out and paints one line of text in which each ASCII digit fills a cell as wide as the
 * font's widest digit. One list of character starts, from positions(), serves both the size hint
 * and the painting, so the room asked for matches what is drawn. Painting cuts the text if the
 * area is too narrow, then alternates runs of other characters with single centred digits.
 */
#include "ui/browser/TabularLabel.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

qreal digitCell(const QFontMetricsF &metrics)
{
    qreal widest = 0;
    for (char16_t digit = u'0'; digit <= u'9'; ++digit)
        widest = std::max(widest, metrics.horizontalAdvance(QChar(digit)));
    return widest;
}

} // namespace

TabularLabel::TabularLabel(const QString &text, QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setText(text);
}

// The list has one entry more than the text. With a cell of 8 and a colon of 3, "1:05" gives 0, 8,
// 11, 19, 27; empty text gives a single 0, so last() still has an entry to return.
QList<qreal> TabularLabel::positions(const QString &text, const QFont &font)
{
    const QFontMetricsF metrics(font);
    const qreal cell = digitCell(metrics);
    QList<qreal> starts;
    starts.reserve(text.size() + 1);
    qreal x = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        starts.append(x);
        const QChar character = text.at(i);
        // isDigit() also accepts the digits of other scripts, which keep their own width here.
        // paintEvent makes the same test; if the two differed, digits would be drawn off their
        // cells.
        x += character.isDigit() && character.unicode() < 0x80 ? cell : metrics.horizontalAdvance(character);
    }
    starts.append(x);
    return starts;
}

int TabularLabel::textWidth(const QString &text, const QFont &font)
{
    return int(std::ceil(positions(text, font).last()));
}

QSize TabularLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    return {textWidth(text(), font()) + margins.left() + margins.right() + 1,
            fontMetrics().height() + margins.top() + margins.bottom()};
}

QSize TabularLabel::minimumSizeHint() const
{
    const QSize whole = sizeHint();
    const QMargins margins = contentsMargins();
    const int shortened = fontMetrics().horizontalAdvance(text().left(1) + QChar(0x2026)) + margins.left()
        + margins.right() + 1;
    // A text of one character can be narrower than that character with "…", hence the smaller of
    // the two.
    return {std::min(whole.width(), shortened), whole.height()};
}

void TabularLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(foregroundRole()));
    const QRectF area = contentsRect();
    const QFontMetricsF metrics(font());
    const QString whole = text();
    const QList<qreal> wholeStarts = positions(whole, font());
    // Too narrow for the whole text: its beginning and "…".
    const bool shortened = wholeStarts.last() > area.width() + 0.5;
    const QString shown = shortened ? metrics.elidedText(whole, Qt::ElideRight, area.width()) : whole;
    const QList<qreal> starts = shortened ? positions(shown, font()) : wholeStarts;
    qreal left = area.left();
    if (alignment() & Qt::AlignRight)
        left = area.right() - starts.last();
    else if (alignment() & Qt::AlignHCenter)
        left = area.left() + (area.width() - starts.last()) / 2;
    // Centres the line vertically: in an area 20 high, a font 16 high with an ascent of 12 has its
    // baseline at 2 + 12 = 14.
    const qreal baseline = area.top() + (area.height() - metrics.height()) / 2 + metrics.ascent();
    // Runs of other characters are drawn whole (their kerning kept); each
    // digit sits in the middle of its cell.
    qsizetype runStart = 0;
    const auto drawRun = [&](qsizetype end) {
        if (end > runStart)
            painter.drawText(QPointF(left + starts[runStart], baseline), shown.mid(runStart, end - runStart));
    };
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QChar character = shown.at(i);
        if (!character.isDigit() || character.unicode() >= 0x80)
            continue;
        drawRun(i);
        const qreal cell = starts[i + 1] - starts[i];
        painter.drawText(QPointF(left + starts[i] + (cell - metrics.horizontalAdvance(character)) / 2, baseline),
                         QString(character));
        runStart = i + 1;
    }
    drawRun(shown.size());
}
