#pragma once

#include <QLabel>
#include <QString>
#include <QStringList>

// A label of plain text that wraps at its width and shows at most a given
// number of lines, the last one ending in "…" when the text goes on. Its
// height follows its width (height-for-width), so it sits in grid and box
// layouts like a word-wrapped label.
class ClampedLabel final : public QLabel
{
    Q_OBJECT

public:
    ClampedLabel(QString text, int maxLines, QWidget *parent = nullptr);

    const QString &fullText() const { return m_fullText; }
    int maxLines() const { return m_maxLines; }
    // The text did not fit at the current width.
    bool isClamped() const { return m_clamped; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // The lines shown at a width of `width` pixels.
    QStringList linesFor(int width, bool *clamped = nullptr) const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void relayout();

    QString m_fullText;
    int m_maxLines;
    bool m_clamped = false;
    int m_laidOutWidth = -1;
};
