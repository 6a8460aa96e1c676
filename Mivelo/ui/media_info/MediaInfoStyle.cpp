#include "ui/media_info/MediaInfoStyle.h"

#include "ui/theme/IconMap.h"

#include <QApplication>
#include <QPalette>
#include <QPushButton>
#include <QStyle>
#include <QWidget>

namespace {

struct SectionSymbol
{
    const char *name;
    const char *themeIcon;
    QStyle::StandardPixmap fallback;
};

const SectionSymbol sectionSymbols[] = {
    {"doc", "text-x-generic", QStyle::SP_FileIcon},
    {"film", "video-x-generic", QStyle::SP_MediaPlay},
    {"waveform", "audio-x-generic", QStyle::SP_MediaVolume},
    {"captions.bubble", "media-view-subtitles-symbolic", QStyle::SP_FileDialogDetailedView},
    {"doc.badge.gearshape", "application-x-executable", QStyle::SP_FileIcon},
    {"photo", "image-x-generic", QStyle::SP_DesktopIcon},
    {"list.bullet", "view-list-symbolic", QStyle::SP_FileDialogListView},
    {"exclamationmark.triangle", "dialog-warning", QStyle::SP_MessageBoxWarning},
    {"doc.on.doc", "edit-copy", QStyle::SP_FileDialogContentsView},
    {"checkmark", "object-select-symbolic", QStyle::SP_DialogApplyButton},
    {"folder", "folder", QStyle::SP_DirIcon},
    {"play.rectangle", "media-playback-start", QStyle::SP_MediaPlay},
};

QPalette paletteOf(const QWidget *widget)
{
    return widget ? widget->palette() : QApplication::palette();
}

QFont fontOf(const QWidget *widget)
{
    return widget ? widget->font() : QApplication::font();
}

QFont scaledFont(const QWidget *widget, double factor, int weight)
{
    QFont font = fontOf(widget);
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    else
        font.setPixelSize(int(font.pixelSize() * factor));
    font.setWeight(QFont::Weight(weight));
    return font;
}

QColor mix(const QColor &a, const QColor &b, double share)
{
    return QColor::fromRgbF(a.redF() * (1 - share) + b.redF() * share, a.greenF() * (1 - share) + b.greenF() * share,
                            a.blueF() * (1 - share) + b.blueF() * share);
}

} // namespace

QIcon MediaInfoStyle::symbol(const QString &name, const QWidget *widget)
{
    QStyle *style = widget ? widget->style() : QApplication::style();
    for (const SectionSymbol &entry : sectionSymbols) {
        if (name == QLatin1String(entry.name)) {
            const QIcon themed = QIcon::fromTheme(QLatin1String(entry.themeIcon));
            return themed.isNull() ? style->standardIcon(entry.fallback, nullptr, widget) : themed;
        }
    }
    return {};
}

QIcon MediaInfoStyle::toolbarSymbol(const QString &name, const QWidget *widget)
{
    if (!IconMap::contains(name))
        return symbol(name, widget);
    return IconMap::icon(name, paletteOf(widget).color(QPalette::WindowText), toolbarIconSize);
}

QColor MediaInfoStyle::groupBackground(const QWidget *widget)
{
    const QPalette palette = paletteOf(widget);
    return mix(palette.color(QPalette::Window), palette.color(QPalette::Base), 0.7);
}

QColor MediaInfoStyle::separator(const QWidget *widget)
{
    const QPalette palette = paletteOf(widget);
    return mix(groupBackground(widget), palette.color(QPalette::WindowText), 0.12);
}

QColor MediaInfoStyle::secondaryText(const QWidget *widget)
{
    const QPalette palette = paletteOf(widget);
    return mix(palette.color(QPalette::WindowText), palette.color(QPalette::Window), 0.4);
}

QFont MediaInfoStyle::headlineFont(const QWidget *widget)
{
    return scaledFont(widget, 1.1, QFont::DemiBold);
}

QFont MediaInfoStyle::calloutFont(const QWidget *widget)
{
    return scaledFont(widget, 0.95, QFont::Normal);
}

QFont MediaInfoStyle::failureTitleFont(const QWidget *widget)
{
    return scaledFont(widget, 1.35, QFont::Bold);
}

QFont MediaInfoStyle::sectionTitleFont(const QWidget *widget)
{
    return scaledFont(widget, 0.9, QFont::DemiBold);
}

QString MediaInfoStyle::styleSheet(const QWidget *widget)
{
    return QStringLiteral("QFrame#mediaInfoGroup { background: %1; border-radius: %2px; }"
                          "QFrame#mediaInfoSeparator { background: %3; border: none; }")
        .arg(groupBackground(widget).name())
        .arg(groupRadius)
        .arg(separator(widget).name());
}

QPushButton *MediaInfoStyle::prominentButton(const QString &text)
{
    auto *button = new QPushButton(text);
    const QPalette palette = button->palette();
    button->setFocusPolicy(Qt::NoFocus);
    button->setDefault(false);
    button->setAutoDefault(false);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 14px;"
                                         " padding: 6px 18px; font-weight: 600; }"
                                         "QPushButton:pressed { background: %3; }")
                              .arg(palette.color(QPalette::Highlight).name(),
                                   palette.color(QPalette::HighlightedText).name(),
                                   palette.color(QPalette::Highlight).darker(125).name()));
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}
