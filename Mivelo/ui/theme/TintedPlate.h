#pragma once

#include <QColor>
#include <QMargins>
#include <QPainterPath>
#include <QWidget>

class QLabel;
class QPainter;

// A rounded, tinted plate behind its children: the cards, banners and notes
// of the windows, and the capsules of badges and tags. The plate fills the
// widget (less `inset`); its corners are never rounder than half its
// shorter side, so a capsule's ends are half circles whatever its height.
// Widgets that paint their own content over a plate use paint() with the
// same look.
class TintedPlate : public QWidget
{
    Q_OBJECT

public:
    struct Look
    {
        // The fill, often translucent; none when invalid.
        QColor fill{};
        // The corners' radius, in pixels.
        qreal radius = 10;
        // The ends fully round: the radius is half the height.
        bool capsule = false;
        // A line of 1 pixel inside the edge; none when invalid.
        QColor outline{};
        // The faint glass of the toolbars over the fill.
        bool glass = false;
        // The room left around the plate inside the widget.
        QMargins inset{};
    };

    explicit TintedPlate(const Look &look, QWidget *parent = nullptr);

    const Look &look() const { return m_look; }
    void setLook(const Look &look);

    // A badge or tag: `text` (plain, on one line) in `textColor` and `font`
    // on a capsule of `fill`, `padding` around the text. label() gives the
    // text's label.
    static TintedPlate *capsuleLabel(const QString &text, const QColor &textColor, const QColor &fill, const QFont &font,
                                     const QMargins &padding, QWidget *parent = nullptr);
    QLabel *label() const { return m_label; }

    // `color` at `opacity` (0 to 1): the tint of a plate.
    static QColor tint(QColor color, qreal opacity);

    // The plate's radius in `area`: the look's, or half the height for a
    // capsule, never more than half the shorter side.
    static qreal radius(const QRectF &area, const Look &look);
    // The plate's outline in `area` (before the inset).
    static QPainterPath shape(const QRectF &area, const Look &look);
    // Paints the plate of `look` in `area`.
    static void paint(QPainter &painter, const QRectF &area, const Look &look);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Look m_look;
    QLabel *m_label = nullptr;
};
