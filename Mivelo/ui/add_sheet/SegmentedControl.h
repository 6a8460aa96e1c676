#pragma once

#include <QStringList>
#include <QWidget>

class QButtonGroup;
class QPushButton;

// Two or more segments side by side of which one is chosen, in the sheet's
// dark look. Emits chosen() only when the user picks another segment.
class SegmentedControl : public QWidget
{
    Q_OBJECT

public:
    explicit SegmentedControl(const QStringList &segments, QWidget *parent = nullptr);

    int current() const;
    // Shows a segment as chosen without emitting.
    void setCurrent(int index);
    QPushButton *segment(int index) const;

signals:
    void chosen(int index);

private:
    QButtonGroup *m_group;
};
