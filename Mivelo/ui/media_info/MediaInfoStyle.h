#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

class QPushButton;
class QWidget;

// Every colour, font, symbol and button look of the media-information
// window, in one place. Until the application's colour theme is there it
// follows the window's palette; the window asks nothing of the theme
// elsewhere.
class MediaInfoStyle
{
public:
    MediaInfoStyle() = delete;

    // The symbol beside a section title ("doc", "film", "waveform",
    // "captions.bubble", "doc.badge.gearshape", "photo", "list.bullet") or
    // above the failure view ("exclamationmark.triangle"), `size` pixels
    // square: the application's own symbol (IconMap) drawn in the colour of
    // the section titles, so that all of them are of one kind and read on a
    // dark background as on a light one.
    static QIcon symbol(const QString &name, const QWidget *widget, int size);

    // A toolbar button's symbol ("doc.on.doc", "checkmark", "folder",
    // "play.rectangle"): the application's own symbol drawn in the window's
    // text colour.
    static QIcon toolbarSymbol(const QString &name, const QWidget *widget);

    // The background of the grouped rows and the lines between them.
    static QColor groupBackground(const QWidget *widget);
    static QColor separator(const QWidget *widget);
    // Values, the summary and section titles.
    static QColor secondaryText(const QWidget *widget);

    // The file name above the details.
    static QFont headlineFont(const QWidget *widget);
    // The summary below it.
    static QFont calloutFont(const QWidget *widget);
    // The title of the failure view.
    static QFont failureTitleFont(const QWidget *widget);
    // The section titles.
    static QFont sectionTitleFont(const QWidget *widget);

    // The window's style sheet (the grouped rows' background).
    static QString styleSheet(const QWidget *widget);

    // The one prominent button ("Installa"): filled with the accent
    // colour, rounded, without a focus ring, as wide as its label.
    static QPushButton *prominentButton(const QString &text);

    // Sizes, in device-independent pixels.
    static constexpr int fileIconSize = 48;
    static constexpr int toolbarIconSize = 16;
    static constexpr int headerSpacing = 12;
    static constexpr int headerLineSpacing = 4;
    static constexpr int sectionIconSize = 14;
    static constexpr int failureIconSize = 48;
    static constexpr int groupRadius = 8;
};
