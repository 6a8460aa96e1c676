/*
 * Shows the model's page and answers a context menu request over it. contextMenuEvent calls
 * buildContextMenu, which starts from Qt's standard menu, hands its actions and up to three items
 * of its own to BrowserContextMenu::rewrite, and refills the menu with the list that comes back.
 */
#include "ui/browser/BrowserWebView.h"

#include "browser/BrowserContextMenu.h"
#include "browser/BrowserModel.h"
#include "browser/BrowserPage.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>

BrowserWebView::BrowserWebView(BrowserModel &browser, BrowserStatusBar::SourceActions source, QWidget *parent)
    : QWebEngineView(parent)
    , m_browser(browser)
    , m_source(std::move(source))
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
    BrowserContextMenu::OwnItems own;
    own.openInNewTab = new QAction(tr("Apri in un nuovo pannello"), menu);
    connect(own.openInNewTab, &QAction::triggered, &m_browser, &BrowserModel::openInNewTab);
    // The page's source, as the site sent it: saved to a file, or shown in a
    // window of its own.
    const auto sourceItem = [&](const QString &title, const std::function<void(BrowserModel &, bool)> &action) {
        // Without a handler the item stays null in the struct that rewrite receives.
        if (!action)
            return static_cast<QAction *>(nullptr);
        auto *item = new QAction(title, menu);
        item->setEnabled(m_browser.hasPage());
        // popup() returns at once, so the model or its page may be gone by the click: both are
        // checked again then.
        connect(item, &QAction::triggered, this, [browser = QPointer<BrowserModel>(&m_browser), action] {
            if (browser && browser->hasPage())
                action(*browser, false);
        });
        return item;
    };
    own.savePage = sourceItem(tr("Salva la pagina…"), m_source.save);
    own.viewSource = sourceItem(tr("Mostra il codice sorgente"), m_source.show);
    const QList<QAction *> items = BrowserContextMenu::rewrite(menu->actions(), page(), own);
    // removeAction only detaches, so the actions kept in items can be added back in their new
    // order.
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
        // A menu that never opens never closes, so WA_DeleteOnClose would not free it.
        menu->deleteLater();
        return;
    }
    menu->popup(event->globalPos());
}
