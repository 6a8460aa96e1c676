/*
 * Arranges an icon, a bold title above its explanatory text and an optional accessory in one row
 * on a tinted, rounded plate, all of it in the constructor.
 */
#include "ui/settings/InfoCard.h"

#include "ui/settings/SettingsForm.h"
#include "ui/theme/DraculaTheme.h"
#include "ui/theme/IconMap.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

InfoCard::InfoCard(const QString &symbol, const QColor &color, const QString &title, const QString &text,
                   QWidget *accessory, QWidget *parent)
    : TintedPlate({.fill = tint(DraculaTheme::currentLine(), 0.45), .radius = 12}, parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);
    auto *icon = new QLabel;
    icon->setFixedWidth(22);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(IconMap::pixmap(symbol, color, 20, devicePixelRatioF()));
    layout->addWidget(icon, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleLabel = new QLabel(title);
    // Keeps angle brackets in a title from being read as rich text.
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setWordWrap(true);
    QFont headline = titleLabel->font();
    headline.setBold(true);
    titleLabel->setFont(headline);
    texts->addWidget(titleLabel);
    texts->addWidget(SettingsForm::secondaryLabel(text, false));
    layout->addLayout(texts, 1);
    // The extra gap is added only when there is an accessory. Adding the widget to the layout
    // makes the card its parent, so the card deletes it.
    if (accessory) {
        layout->addSpacing(8);
        layout->addWidget(accessory, 0, Qt::AlignVCenter);
    }
}
