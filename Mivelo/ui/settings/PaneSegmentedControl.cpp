/*
 * Builds a row of checkable buttons in a QButtonGroup, which keeps them exclusive and holds the
 * current choice. Each button's id in the group is its index in the titles, so the group's ids
 * serve directly as the indexes that activated and currentIndex() report.
 */
#include "ui/settings/PaneSegmentedControl.h"

#include "ui/theme/DraculaTheme.h"

#include <QButtonGroup>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>

PaneSegmentedControl::PaneSegmentedControl(const QStringList &titles, QWidget *parent)
    : QWidget(parent), m_group(new QButtonGroup(this)), m_titles(titles)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setObjectName(QStringLiteral("segmented"));
    for (int index = 0; index < titles.size(); ++index) {
        auto *segment = new QPushButton(titles.at(index));
        segment->setCheckable(true);
        segment->setCursor(Qt::PointingHandCursor);
        // Only the outer corners are rounded: of three segments the first gets radius 7 on the
        // left, the last 7 on the right and the middle one 0. A single segment is both first and
        // last.
        const bool first = index == 0;
        const bool last = index == titles.size() - 1;
        segment->setStyleSheet(
            QStringLiteral("QPushButton { background-color: %1; color: %2; border: 1px solid %3; padding: 4px 16px;"
                           " border-top-left-radius: %4px; border-bottom-left-radius: %4px;"
                           " border-top-right-radius: %5px; border-bottom-right-radius: %5px; }"
                           "QPushButton:checked { background-color: %6; color: %7; font-weight: 600; }")
                .arg(DraculaTheme::background().name(), DraculaTheme::foreground().name(),
                     DraculaTheme::currentLine().name(), QString::number(first ? 7 : 0),
                     QString::number(last ? 7 : 0), DraculaTheme::purple().name(), DraculaTheme::background().name()));
        // The checked segment turns bolder, so the width is measured in that weight and the row
        // doesn't shift when the choice changes. The 36 covers 32 of padding and 2 of borders.
        QFont bold = segment->font();
        bold.setWeight(QFont::DemiBold);
        segment->setMinimumWidth(QFontMetrics(bold).horizontalAdvance(titles.at(index)) + 36);
        m_group->addButton(segment, index);
        layout->addWidget(segment);
    }
    connect(m_group, &QButtonGroup::idClicked, this, &PaneSegmentedControl::activated);
}

// Gives -1 while no segment is checked, as before the first choice.
int PaneSegmentedControl::currentIndex() const
{
    return m_group->checkedId();
}

// An index without a segment leaves the current choice as it is.
void PaneSegmentedControl::setCurrentIndex(int index)
{
    const QSignalBlocker blocker(m_group);
    if (QAbstractButton *button = m_group->button(index))
        button->setChecked(true);
}
