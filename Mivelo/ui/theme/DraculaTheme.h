#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

class QApplication;
class QPainter;
class QPainterPath;

// The application's one look: the Dracula palette (plus a panel colour and a
// dimmed current-line colour), applied to the whole application as the
// Fusion style (DraculaStyle, which pads push buttons) with a dark palette
// and one style sheet made from the same colours, so that every desktop
// shows the same dark window. Views take every colour from here by name.
//
// Also carries the title font of the sidebar ("Space Grotesk" Bold, kept
// with the application) and the faint glass background of banners and
// toolbar groups.
class DraculaTheme
{
public:
    DraculaTheme() = delete;

    static QColor background();        // #282A36, every window and sheet
    static QColor foreground();        // #F8F8F2, main text
    static QColor currentLine();       // #44475A, secondary buttons and surfaces
    static QColor comment();           // #6272A4, muted text, disabled labels
    static QColor pink();              // #FF79C6
    static QColor purple();            // #BD93F9
    static QColor green();             // #50FA7B, prominent buttons
    static QColor cyan();              // #8BE9FD
    static QColor orange();            // #FFB86C, support buttons
    static QColor red();               // #FF5555, destructive buttons
    static QColor panel();             // #2F3240, surfaces a little lighter than the background
    static QColor currentLineDimmed(); // #44475A at opacity 0.6
    // The "secondary" text style: the foreground at reduced opacity.
    static QColor secondaryText();
    // The "tertiary" style, fainter still.
    static QColor tertiaryText();
    // The label of a disabled push button ("Eliminati" once done): the
    // foreground two thirds of the way over currentLine, dimmer than an
    // enabled label yet easy to read on the button.
    static QColor disabledButtonText();

    // The dark palette of every window.
    static QPalette palette();
    // The style sheet of the few widgets the palette does not reach
    // (menus, tool tips, text fields, scroll bars, splitter handles).
    static QString styleSheet();
    // DraculaStyle, the palette, the style sheet and the title font, for
    // the whole application. Call once after the QApplication exists.
    static void apply(QApplication &application);

    // "Space Grotesk" Bold at the pixel size; a bold sans-serif when the
    // font file could not be loaded.
    static QFont titleFont(int pixelSize);
    // Whether the kept "Space Grotesk" file was loaded.
    static bool hasTitleFont();

    // Makes the kept icons and font files reachable (":/theme/...").
    static void ensureResources();

    // The glass background: the shape filled with white at 6 % and outlined
    // with a 1-pixel line of white at 9 %.
    static void paintGlass(QPainter &painter, const QPainterPath &shape);
};
