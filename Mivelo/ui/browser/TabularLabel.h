#pragma once

#include <QLabel>

// A one-line plain-text label whose digits all take the width of the widest
// digit of its font, so that the numbers of a column line up and a number
// that changes does not make its neighbours shift, whatever the font's own
// digits do. Squeezed below its text's width it ends the text in "…" (give
// it a fixed size policy to keep it whole). Used for the panel's
// resolutions, sizes and durations.
class TabularLabel : public QLabel
{
    Q_OBJECT

public:
    explicit TabularLabel(const QString &text, QWidget *parent = nullptr);

    // The text's width in the font, with every digit as wide as the widest.
    static int textWidth(const QString &text, const QFont &font);
    // Where each character of the text begins, and where the last one ends.
    static QList<qreal> positions(const QString &text, const QFont &font);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
