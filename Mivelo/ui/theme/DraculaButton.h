#pragma once

#include "ui/theme/DraculaButtonStyle.h"

#include <QPushButton>

// A push button drawn in the application's button style (DraculaButtonStyle):
// a semibold one-line label, optionally after an icon, on a capsule. With
// fullWidth it stretches to the width its layout offers, the label centred;
// otherwise it hugs its label plus padding. No focus ring is drawn unless the
// button is asked to show its focus (setShowsFocus): it then keeps a little
// room round its capsule, and while it has the keyboard a ring in the
// theme's accent is drawn there, so that the user sees what Space and
// Return press. The whole capsule takes clicks.
class DraculaButton : public QPushButton
{
    Q_OBJECT

public:
    explicit DraculaButton(const QString &text, DraculaButtonStyle::Kind kind = DraculaButtonStyle::Kind::secondary,
                           QWidget *parent = nullptr);

    DraculaButtonStyle::Kind kind() const { return m_kind; }
    void setKind(DraculaButtonStyle::Kind kind);
    bool fullWidth() const { return m_fullWidth; }
    void setFullWidth(bool on);
    DraculaButtonStyle::ControlSize controlSize() const { return m_controlSize; }
    void setControlSize(DraculaButtonStyle::ControlSize size);
    // A symbol of the icon map before the label, drawn in the label's colour.
    void setSymbol(const QString &symbol);
    // The label plus icon is at least this wide (0: its own width).
    void setMinimumLabelWidth(int width);
    // Whether a ring round the capsule shows while the button has the
    // keyboard focus (off by default).
    bool showsFocus() const { return m_showsFocus; }
    void setShowsFocus(bool on);
    // The room kept round the capsule of a button that shows its focus.
    static constexpr int focusRoom = 3;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    QFont labelFont() const;
    QSize labelSize() const;
    // The capsule's rectangle within the button.
    QRectF capsuleRect() const;

    DraculaButtonStyle::Kind m_kind;
    bool m_fullWidth = false;
    DraculaButtonStyle::ControlSize m_controlSize = DraculaButtonStyle::ControlSize::regular;
    QString m_symbol;
    int m_minimumLabelWidth = 0;
    bool m_showsFocus = false;
};
