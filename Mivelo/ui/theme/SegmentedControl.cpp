/*
 * Lays out one checkable push button per segment and lets an exclusive button group keep at most
 * one of them chosen. The group's ids are the segments' positions, so the id reported on a click
 * goes out unchanged as activated(), and the same number finds a button again. The control starts
 * with nothing chosen.
 */
#include "ui/theme/SegmentedControl.h"

#include "ui/theme/DraculaTheme.h"

#include <QButtonGroup>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

// Rounds the control's outer corners alone: the first segment gets radius 7 on its left, the last
// on its right, and a single one on both.
QString segmentStyle(SegmentedControl::Look look, bool first, bool last)
{
    const bool pane = look == SegmentedControl::Look::pane;
    return QStringLiteral("QPushButton { background-color: %1; color: %2; border: 1px solid %3; padding: 4px %4px;"
                          " border-top-left-radius: %5px; border-bottom-left-radius: %5px;"
                          " border-top-right-radius: %6px; border-bottom-right-radius: %6px; %7 }")
               .arg(pane ? DraculaTheme::background().name() : DraculaTheme::panel().name(),
                    DraculaTheme::foreground().name(), DraculaTheme::currentLine().name())
               .arg(pane ? 16 : 14)
               .arg(first ? 7 : 0)
               .arg(last ? 7 : 0)
               // The sheet's segments share their dividing border.
               .arg(pane || first ? QString() : QStringLiteral("border-left: none;"))
        + QStringLiteral("QPushButton:checked { background-color: %1; color: %2; %3 }")
              .arg(DraculaTheme::purple().name(), DraculaTheme::background().name(),
                   pane ? QStringLiteral("font-weight: 600;") : QString());
}

} // namespace

SegmentedControl::SegmentedControl(const QStringList &segments, Look look, QWidget *parent)
    : QWidget(parent)
    , m_group(new QButtonGroup(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_group->setExclusive(true);
    for (int i = 0; i < segments.size(); ++i) {
        auto *button = new QPushButton(segments.at(i), this);
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(segmentStyle(look, i == 0, i == segments.size() - 1));
        if (look == Look::sheet) {
            button->setFocusPolicy(Qt::NoFocus);
        } else {
            // The chosen segment is bold: no segment changes its width when chosen.
            QFont bold = button->font();
            bold.setWeight(QFont::DemiBold);
            // The 36 covers the pane's padding and borders, 2 * 16 + 2 * 1 = 34, with 2 pixels to
            // spare.
            button->setMinimumWidth(QFontMetrics(bold).horizontalAdvance(segments.at(i)) + 36);
        }
        m_group->addButton(button, i);
        row->addWidget(button);
    }
    // idClicked answers clicks, not setChecked(), and comes again when the chosen segment is
    // clicked, so a receiver may get the same index twice.
    connect(m_group, &QButtonGroup::idClicked, this, &SegmentedControl::activated);
}

int SegmentedControl::currentIndex() const
{
    // This is -1 while no segment is chosen.
    return m_group->checkedId();
}

void SegmentedControl::setCurrentIndex(int index)
{
    const QSignalBlocker blocker(m_group);
    // An index without a segment leaves the choice as it is.
    if (QAbstractButton *button = m_group->button(index))
        button->setChecked(true);
}

QPushButton *SegmentedControl::segment(int index) const
{
    // Null when the index has no segment.
    return qobject_cast<QPushButton *>(m_group->button(index));
}
