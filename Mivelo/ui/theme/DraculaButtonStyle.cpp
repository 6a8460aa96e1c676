/*
 * Picks the colours and paddings of a button from its kind, enabled state and control size,
 * keeping no state of its own. Both colour functions test the enabled state before the kind, so
 * label and fill stay matched.
 */
#include "ui/theme/DraculaButtonStyle.h"

#include "ui/theme/DraculaTheme.h"

QColor DraculaButtonStyle::labelColor(Kind kind, bool enabled)
{
    if (!enabled)
        return DraculaTheme::comment();
    switch (kind) {
    case Kind::prominent:
    case Kind::support:
        return DraculaTheme::background();
    case Kind::secondary:
        return DraculaTheme::foreground();
    case Kind::destructive:
        return Qt::white;
    }
    // Reached only by a value outside the enum, since each kind returns above.
    return DraculaTheme::foreground();
}

QColor DraculaButtonStyle::fillColor(Kind kind, bool enabled)
{
    if (!enabled) {
        // Same value as DraculaTheme::currentLineDimmed(): what lies beneath shows through by 40
        // %.
        QColor dimmed = DraculaTheme::currentLine();
        dimmed.setAlphaF(0.6f);
        return dimmed;
    }
    switch (kind) {
    case Kind::prominent:
        return DraculaTheme::green();
    case Kind::secondary:
        return DraculaTheme::currentLine();
    case Kind::destructive:
        return DraculaTheme::red();
    case Kind::support:
        return DraculaTheme::orange();
    }
    return DraculaTheme::currentLine();
}

QMargins DraculaButtonStyle::padding(ControlSize size)
{
    switch (size) {
    case ControlSize::large:
    case ControlSize::extraLarge:
        return QMargins(18, 8, 18, 8);
    case ControlSize::mini:
    case ControlSize::small:
    case ControlSize::regular:
        break;
    }
    return QMargins(14, 5, 14, 5);
}
