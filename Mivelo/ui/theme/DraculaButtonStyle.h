#pragma once

#include <QColor>
#include <QMargins>

// The one button look of the application: a capsule whose fill and label
// colours depend on the button's kind and on whether it is enabled, with
// paddings by control size. The disabled look wins over the kind: a
// disabled button of any kind is a dimmed grey capsule with a muted label.
// A pressed button is drawn at opacity 0.75. DraculaButton paints with it.
class DraculaButtonStyle
{
public:
    enum class Kind {
        prominent,
        secondary,
        destructive,
        support,
    };

    enum class ControlSize {
        mini,
        small,
        regular,
        large,
        extraLarge,
    };

    static constexpr qreal pressedOpacity = 0.75;

    DraculaButtonStyle() = delete;

    static QColor labelColor(Kind kind, bool enabled);
    static QColor fillColor(Kind kind, bool enabled);
    // Horizontal and vertical padding around the label.
    static QMargins padding(ControlSize size);
};
