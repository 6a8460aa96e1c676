/*
 * Draws a row of checkable push buttons that read as one bar and leaves the choice to an exclusive
 * QButtonGroup. A segment's position in the list is its id in the group, so the same number passes
 * through chosen(), current(), setCurrent() and segment().
 */
#include "ui/add_sheet/SegmentedControl.h"

#include "ui/theme/DraculaTheme.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>

SegmentedControl::SegmentedControl(const QStringList &segments, QWidget *parent)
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
        button->setFocusPolicy(Qt::NoFocus);
        button->setCursor(Qt::PointingHandCursor);
        const bool first = i == 0;
        const bool last = i == segments.size() - 1;
        // Only the outer corners are rounded, and segments after the first drop their left border
        // so that neighbours share one line. With three segments the left and right radii are 7/0,
        // 0/0 and 0/7.
        button->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; padding: 4px 14px;"
                           " border-top-left-radius: %4px; border-bottom-left-radius: %4px;"
                           " border-top-right-radius: %5px; border-bottom-right-radius: %5px; %6 }"
                           "QPushButton:checked { background: %7; color: %8; }")
                .arg(DraculaTheme::panel().name(), DraculaTheme::foreground().name(), DraculaTheme::currentLine().name())
                .arg(first ? 7 : 0)
                .arg(last ? 7 : 0)
                .arg(first ? QString() : QStringLiteral("border-left: none;"))
                .arg(DraculaTheme::purple().name(), DraculaTheme::background().name()));
        m_group->addButton(button, i);
        row->addWidget(button);
    }
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) { emit chosen(id); });
}

int SegmentedControl::current() const
{
    // -1 until a segment is checked, since the constructor preselects none.
    return m_group->checkedId();
}

void SegmentedControl::setCurrent(int index)
{
    // Silences the group only; the buttons still emit their own signals. An index without a button
    // changes nothing.
    const QSignalBlocker blocker(m_group);
    if (QAbstractButton *button = m_group->button(index))
        button->setChecked(true);
}

QPushButton *SegmentedControl::segment(int index) const
{
    return qobject_cast<QPushButton *>(m_group->button(index));
}
