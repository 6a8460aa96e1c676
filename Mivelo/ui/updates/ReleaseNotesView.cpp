/*
 * Builds a column of labels from one release when it is constructed, and keeps nothing of the
 * release afterwards. The header row comes first, then one widget or row for each line that
 * ReleaseNotes::lines() gives, in the same order. Texts go through textLabel(), which sets the
 * wrapping and selection they share.
 */
#include "ui/updates/ReleaseNotesView.h"

#include "app/updates/ReleaseNotes.h"
#include "app/shell/WindowManagement.h"
#include "ui/theme/DraculaTheme.h"
#include "ui/theme/TintedPlate.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QLabel *textLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Left to itself, QLabel guesses the format and would render notes that look like markup; this
    // shows their tags as written.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

ReleaseNotesView::ReleaseNotesView(const UpdateGate::Release &release, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    auto *title = textLabel(tr("Versione %1").arg(WindowManagement::versionString(release.version, QString::number(release.build))), this);
    QFont headline = title->font();
    headline.setPixelSize(14);
    headline.setWeight(QFont::DemiBold);
    title->setFont(headline);
    // Undoes the wrapping of textLabel(), so the version stays on one line with the badge beside
    // it.
    title->setWordWrap(false);
    header->addWidget(title);
    if (release.critical) {
        QFont small = font();
        small.setPixelSize(10);
        small.setBold(true);
        TintedPlate *badge = TintedPlate::capsuleLabel(tr("CRITICA"), DraculaTheme::red(), QColor(), small,
                                                       QMargins(6, 2, 6, 2), this);
        // The fill is left out and so stays invalid: only the outline, red at 0.6 opacity, is
        // drawn around the text.
        badge->setLook({.capsule = true, .outline = TintedPlate::tint(DraculaTheme::red(), 0.6)});
        header->addWidget(badge);
    }
    header->addStretch();
    layout->addLayout(header);

    for (const ReleaseNotes::Line &line : ReleaseNotes::lines(release.notes)) {
        switch (line.kind) {
        case ReleaseNotes::Line::Kind::heading: {
            auto *heading = textLabel(line.text, this);
            QFont font = heading->font();
            font.setPixelSize(13);
            font.setWeight(QFont::DemiBold);
            heading->setFont(font);
            // With the layout's spacing of 4, this puts 6 above a heading and sets it apart from
            // the line before.
            heading->setContentsMargins(0, 2, 0, 0);
            layout->addWidget(heading);
            break;
        }
        case ReleaseNotes::Line::Kind::item: {
            auto *row = new QHBoxLayout;
            row->setSpacing(6);
            auto *bullet = new QLabel(QStringLiteral("•"), this);
            // HexArgb keeps the colour's alpha, which name() alone would drop.
            bullet->setStyleSheet(QStringLiteral("color: %1;").arg(DraculaTheme::secondaryText().name(QColor::HexArgb)));
            // At the top, the bullet stays beside the first line of an item that wraps; the text's
            // stretch of 1 then takes the rest of the width.
            row->addWidget(bullet, 0, Qt::AlignTop);
            row->addWidget(textLabel(line.text, this), 1);
            layout->addLayout(row);
            break;
        }
        case ReleaseNotes::Line::Kind::text:
            layout->addWidget(textLabel(line.text, this));
            break;
        }
    }
}
