#include "browser/BrowserContextMenu.h"

#include <QAction>
#include <QWebEnginePage>

bool BrowserContextMenu::isHiddenItem(const QAction *item, QWebEnginePage *page)
{
    if (!item || !page)
        return false;
    for (QWebEnginePage::WebAction action :
         {QWebEnginePage::OpenLinkInNewWindow, QWebEnginePage::OpenLinkInNewTab,
          QWebEnginePage::OpenLinkInNewBackgroundTab, QWebEnginePage::DownloadLinkToDisk,
          QWebEnginePage::DownloadImageToDisk, QWebEnginePage::DownloadMediaToDisk}) {
        if (item == page->action(action))
            return true;
    }
    return false;
}

QList<QAction *> BrowserContextMenu::rewrite(const QList<QAction *> &items, QWebEnginePage *page,
                                             QAction *openInNewTab)
{
    if (page) {
        const QAction *openLink = page->action(QWebEnginePage::OpenLinkInNewWindow);
        for (const QAction *item : items) {
            if (item == openLink)
                return {openInNewTab};
        }
    }
    QList<QAction *> kept;
    for (QAction *item : items) {
        if (!isHiddenItem(item, page))
            kept.append(item);
    }
    const auto isSeparator = [](const QAction *item) { return item && item->isSeparator(); };
    while (!kept.isEmpty() && isSeparator(kept.first()))
        kept.removeFirst();
    while (!kept.isEmpty() && isSeparator(kept.last()))
        kept.removeLast();
    for (qsizetype i = 1; i < kept.size();) {
        if (isSeparator(kept[i]) && isSeparator(kept[i - 1]))
            kept.removeAt(i);
        else
            ++i;
    }
    return kept;
}
