#pragma once

#include <QCheckBox>

// A check box whose text wraps onto as many lines as the width leaves it,
// instead of being cut: the box stands beside the first line, the lines
// below start under the first one, and a click anywhere on the text ticks
// it. Its height follows its width (height for width), so a layout gives it
// the lines it needs.
class WrappingCheckBox : public QCheckBox
{
    Q_OBJECT

public:
    explicit WrappingCheckBox(const QString &text, QWidget *parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Where the text is drawn in a box `width` wide.
    QRect textRect(int width) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &position) const override;

private:
    // The height of the first line, beside which the box stands.
    int lineHeight() const;
    int textLeft() const;
};
