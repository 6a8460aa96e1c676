#pragma once

#include <QStringList>
#include <QWidget>

class QButtonGroup;
class QPushButton;

// Two or more segments side by side ("Video" | "Solo audio") of which one is
// chosen, in the dark look. Emits activated() with the index of the segment
// the user picked.
class SegmentedControl : public QWidget
{
    Q_OBJECT

public:
    // Where the control stands. On a sheet its segments have the panel's
    // colour and take no keyboard focus; in a settings pane they have the
    // window's colour, the chosen one in bold, each wide enough for its
    // title in bold.
    enum class Look { sheet, pane };

    explicit SegmentedControl(const QStringList &segments, Look look, QWidget *parent = nullptr);

    int currentIndex() const;
    // Shows a segment as chosen without emitting activated().
    void setCurrentIndex(int index);
    QPushButton *segment(int index) const;

signals:
    void activated(int index);

private:
    QButtonGroup *m_group;
};
