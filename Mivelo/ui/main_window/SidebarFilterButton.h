#pragma once

#include "model/SidebarFilter.h"

#include <QAbstractButton>

// One row of the sidebar's filter list: the filter's symbol and title, and
// its count as a badge (none for 0). Checkable; the sidebar keeps exactly
// one of them checked.
class SidebarFilterButton : public QAbstractButton
{
    Q_OBJECT

public:
    SidebarFilterButton(SidebarFilter filter, const QString &symbol, QWidget *parent = nullptr);

    SidebarFilter filter() const { return m_filter; }
    int count() const { return m_count; }
    void setCount(int count);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SidebarFilter m_filter;
    QString m_symbol;
    int m_count = 0;
};
