/*
 * Lays out plain text by hand and gives QLabel the finished lines, joined by line breaks.
 * linesFor() does the wrapping for both the size queries and relayout(), so the height promised to
 * a layout matches the lines drawn. The full text stays in its own field, because the label's
 * text() holds the clamped form after a layout.
 */
#include "ui/theme/ClampedLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QResizeEvent>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>

namespace {

// The widest a label asks to be before it wraps.
constexpr int preferredWidth = 300;

} // namespace

ClampedLabel::ClampedLabel(QString text, int maxLines, QWidget *parent)
    : QLabel(parent), m_fullText(std::move(text)), m_maxLines(std::max(1, maxLines))
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag in the policy, layouts would not ask for heightForWidth().
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setText(m_fullText);
}

QStringList ClampedLabel::linesFor(int width, bool *clamped) const
{
    if (clamped)
        *clamped = false;
    width = std::max(width, 1);
    QString text = m_fullText;
    // QTextLayout breaks at the line separator, not at a newline. One character replaces one, so
    // positions stay the same.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);

    QTextLayout layout(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width decides how much text the line takes, so textLength() is read only after it is
        // set.
        line.setLineWidth(width);
        const int start = line.textStart();
        // With a limit of 2, this is reached when one line is stored and the second does not end
        // the text.
        if (lines.size() + 1 == m_maxLines && start + line.textLength() < text.size()) {
            // The last line shown, and text follows: the rest, elided.
            QString rest = text.mid(start);
            // The remainder may span several paragraphs, so it is flattened to one line before
            // eliding.
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            lines << fontMetrics().elidedText(rest.simplified(), Qt::ElideRight, width);
            if (clamped)
                *clamped = true;
            break;
        }
        QString piece = text.mid(start, line.textLength());
        piece.remove(QChar::LineSeparator);
        while (piece.endsWith(QLatin1Char(' ')))
            piece.chop(1);
        lines << piece;
    }
    layout.endLayout();
    // Empty text still counts as one line, which keeps the height from falling to the margins
    // alone.
    if (lines.isEmpty())
        lines << QString();
    return lines;
}

int ClampedLabel::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    const int lines = int(linesFor(width - margins.left() - margins.right()).size());
    return lines * fontMetrics().lineSpacing() + margins.top() + margins.bottom();
}

QSize ClampedLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    const int textWidth = fontMetrics().horizontalAdvance(m_fullText) + 2;
    // A text 500 pixels wide asks for 300 plus margins, and the height then follows from wrapping
    // at that width.
    const int width = std::min(textWidth, preferredWidth) + margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

QSize ClampedLabel::minimumSizeHint() const
{
    const QMargins margins = contentsMargins();
    const int textWidth = fontMetrics().horizontalAdvance(m_fullText) + 2;
    return {std::min(textWidth, 60) + margins.left() + margins.right(),
            fontMetrics().lineSpacing() + margins.top() + margins.bottom()};
}

void ClampedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    relayout();
}

void ClampedLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // The width has not changed, so without this reset relayout() would return early and keep
        // lines measured in the old font.
        m_laidOutWidth = -1;
        relayout();
        updateGeometry();
    }
}

void ClampedLabel::relayout()
{
    const int width = contentsRect().width();
    if (width <= 0 || width == m_laidOutWidth)
        return;
    m_laidOutWidth = width;
    const QString shown = linesFor(width, &m_clamped).join(QLatin1Char('\n'));
    if (shown != text())
        setText(shown);
}
