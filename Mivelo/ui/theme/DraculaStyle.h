#pragma once

#include <QProxyStyle>

// The desktop style every window is drawn with: Fusion, with the theme's
// padding around the label of a push button that has no look of its own.
// Fusion sizes such a button as its label plus 5 pixels a side (with a
// minimum width of 80), so a longer label nearly touched the border; here
// the button is at least its label plus DraculaButtonStyle's regular
// padding and the frame on each side, and the label stays centred in it.
// Buttons drawn by DraculaButton, and buttons whose style sheet gives them
// their own box, are sized as before.
//
// DraculaTheme::apply installs it for the whole application.
class DraculaStyle final : public QProxyStyle
{
    Q_OBJECT

public:
    DraculaStyle();

    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &contents,
                           const QWidget *widget) const override;
};
