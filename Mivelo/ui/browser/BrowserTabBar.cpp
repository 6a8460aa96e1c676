/*
 * Lets Qt size the tabs and cut their titles, then caps the width and reads the cut text back.
 */
#include "ui/browser/BrowserTabBar.h"

#include <QStyleOptionTab>

#include <algorithm>

BrowserTabBar::BrowserTabBar(QWidget *parent) : QTabBar(parent)
{
    setElideMode(Qt::ElideRight);
    setExpanding(false);
}

QString BrowserTabBar::shownText(int index) const
{
    QStyleOptionTab option;
    initStyleOption(&option, index);
    return option.text;
}

QSize BrowserTabBar::tabSizeHint(int index) const
{
    QSize size = QTabBar::tabSizeHint(index);
    // A hint of 300 becomes 240; one of 90 stays 90.
    size.setWidth(std::min(size.width(), maximumTabWidth));
    return size;
}
