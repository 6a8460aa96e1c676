#pragma once

#include <QList>

class QAction;
class QWebEnginePage;

// What a browser window's context menu shows of the engine's own items. On a
// link the whole menu is one item, the window's "Apri in un nuovo pannello"
// (its action calls BrowserModel::openInNewTab). Elsewhere the engine's items
// stay, less those that open a new window or download (panels are the
// browser's only windows; downloads go through Mivelo), and less the
// separators left at either end or doubled. The window view applies the
// result to the menu the engine prepared. Main thread only.
class BrowserContextMenu
{
public:
    BrowserContextMenu() = delete;

    static QList<QAction *> rewrite(const QList<QAction *> &items, QWebEnginePage *page, QAction *openInNewTab);
    // Whether the item is one of the engine's items that open a new window or download.
    static bool isHiddenItem(const QAction *item, QWebEnginePage *page);
};
