#include "ui/browser/BrowserWebView.h"

#include "browser/BrowserContextMenu.h"
#include "browser/BrowserModel.h"
#include "browser/BrowserPage.h"

#include <QContextMenuEvent>
#include <QMenu>

BrowserWebView::BrowserWebView(BrowserModel &browser, QWidget *parent)
    : QWebEngineView(parent)
    , m_browser(browser)
{
    setPage(browser.page());
}

BrowserWebView::~BrowserWebView()
{
    // The page belongs to the model; the view only lets it go.
    setPage(nullptr);
}

QMenu *BrowserWebView::buildContextMenu()
{
    QMenu *menu = createStandardContextMenu();
    auto *openInNewTab = new QAction(tr("Apri in un nuovo pannello"), menu);
    connect(openInNewTab, &QAction::triggered, &m_browser, &BrowserModel::openInNewTab);
    const QList<QAction *> items = BrowserContextMenu::rewrite(menu->actions(), page(), openInNewTab);
    for (QAction *action : menu->actions())
        menu->removeAction(action);
    menu->addActions(items);
    return menu;
}

void BrowserWebView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = buildContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (menu->actions().isEmpty()) {
        menu->deleteLater();
        return;
    }
    menu->popup(event->globalPos());
}
