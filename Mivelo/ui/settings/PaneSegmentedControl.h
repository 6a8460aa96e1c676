#pragma once

#include <QStringList>
#include <QWidget>

class QButtonGroup;

// A row of exclusive segments ("Video" | "Solo audio"). Emits activated with
// the index of the segment the user picked.
class PaneSegmentedControl : public QWidget
{
    Q_OBJECT

public:
    explicit PaneSegmentedControl(const QStringList &titles, QWidget *parent = nullptr);

    int currentIndex() const;
    // Shows the segment without emitting activated.
    void setCurrentIndex(int index);
    QStringList titles() const { return m_titles; }

signals:
    void activated(int index);

private:
    QButtonGroup *m_group;
    QStringList m_titles;
};
