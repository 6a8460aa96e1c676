#pragma once

#include <QCoreApplication>
#include <QList>
#include <QWebEnginePage>

#include <optional>

class QAction;

// What a browser window's context menu shows of the engine's own items. On a
// link the whole menu is one item, the window's "Apri in un nuovo pannello"
// (its action calls BrowserModel::openInNewTab). Elsewhere the engine's items
// stay under the interface's own titles, less those that open a new window or
// download (panels are the browser's only windows; downloads go through
// Mivelo), less those that would do nothing here, and less the separators
// left at either end or doubled. The engine's "Save page" and "View page
// source" give way to the window's own items, which save the page's source
// to a file and open it in the page-source window (the engine's would save
// nothing and replace the page, losing its history). Items that are not the
// engine's actions (the spelling suggestions, which are words of the page)
// stay as they are. The window view applies the result to the menu the
// engine prepared. Main thread only.
class BrowserContextMenu
{
    Q_DECLARE_TR_FUNCTIONS(BrowserContextMenu)

public:
    BrowserContextMenu() = delete;

    // The window's own items; a missing one leaves its place out.
    struct OwnItems
    {
        QAction *openInNewTab = nullptr;
        QAction *savePage = nullptr;
        QAction *viewSource = nullptr;
    };

    static QList<QAction *> rewrite(const QList<QAction *> &items, QWebEnginePage *page, const OwnItems &own);
    // Whether the item is one of the engine's items that open a new window or download.
    static bool isHiddenItem(const QAction *item, QWebEnginePage *page);
    // The title of an engine item the menu keeps; none for an item it leaves out.
    static std::optional<QString> title(QWebEnginePage::WebAction action);
};
