#pragma once

#include <QTabBar>

// The tab bar of a browser window: a tab is as wide as its title needs, up
// to maximumTabWidth; a longer title is cut at its end with "…", so that one
// long title leaves the short ones whole.
class BrowserTabBar : public QTabBar
{
    Q_OBJECT

public:
    static constexpr int maximumTabWidth = 240;

    explicit BrowserTabBar(QWidget *parent = nullptr);

    // The tab's text as the tab shows it (cut to its width when too long).
    QString shownText(int index) const;

protected:
    QSize tabSizeHint(int index) const override;
};
