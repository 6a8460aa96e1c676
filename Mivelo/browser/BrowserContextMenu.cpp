/*
 * Turns the context menu the engine prepared into the list the window shows. Each item is matched
 * to a web action and then kept, retitled, swapped for the window's own or dropped. The separators
 * are tidied last, because dropping items is what strands them. The list holds the same action
 * objects that came in, not copies.
 */
#include "browser/BrowserContextMenu.h"

#include <QAction>

namespace {

// The engine's action the item is, or NoWebAction for an item of its own.
QWebEnginePage::WebAction webActionOf(const QAction *item, QWebEnginePage *page)
{
    // Without a page there is nothing to match against, so an item then counts as one of its own
    // and the rewrite keeps it untouched.
    if (!item || !page)
        return QWebEnginePage::NoWebAction;
    // The page gives the same object for the same action, so comparing pointers works whatever the
    // item's text or language.
    for (int action = 0; action < QWebEnginePage::WebActionCount; ++action) {
        const auto webAction = QWebEnginePage::WebAction(action);
        if (item == page->action(webAction))
            return webAction;
    }
    return QWebEnginePage::NoWebAction;
}

} // namespace

bool BrowserContextMenu::isHiddenItem(const QAction *item, QWebEnginePage *page)
{
    switch (webActionOf(item, page)) {
    case QWebEnginePage::OpenLinkInNewWindow:
    case QWebEnginePage::OpenLinkInNewTab:
    case QWebEnginePage::OpenLinkInNewBackgroundTab:
    case QWebEnginePage::DownloadLinkToDisk:
    case QWebEnginePage::DownloadImageToDisk:
    case QWebEnginePage::DownloadMediaToDisk:
        return true;
    default:
        return false;
    }
}

// Doubles as the list of what may stay: the rewrite drops an engine action that has no title here,
// so a new one to be shown needs its own case.
std::optional<QString> BrowserContextMenu::title(QWebEnginePage::WebAction action)
{
    switch (action) {
    case QWebEnginePage::Back:
        return tr("Indietro");
    case QWebEnginePage::Forward:
        return tr("Avanti");
    case QWebEnginePage::Stop:
        return tr("Interrompi");
    case QWebEnginePage::Reload:
        return tr("Ricarica");
    case QWebEnginePage::ReloadAndBypassCache:
        return tr("Ricarica ignorando la cache");
    case QWebEnginePage::Cut:
        return tr("Taglia");
    case QWebEnginePage::Copy:
        return tr("Copia");
    case QWebEnginePage::Paste:
        return tr("Incolla");
    case QWebEnginePage::PasteAndMatchStyle:
        return tr("Incolla senza formattazione");
    case QWebEnginePage::Undo:
        return tr("Annulla");
    case QWebEnginePage::Redo:
        return tr("Ripeti");
    case QWebEnginePage::SelectAll:
        return tr("Seleziona tutto");
    case QWebEnginePage::CopyLinkToClipboard:
        return tr("Copia indirizzo del link");
    case QWebEnginePage::CopyImageToClipboard:
        return tr("Copia immagine");
    case QWebEnginePage::CopyImageUrlToClipboard:
        return tr("Copia indirizzo dell'immagine");
    case QWebEnginePage::CopyMediaUrlToClipboard:
        return tr("Copia indirizzo del video");
    case QWebEnginePage::ToggleMediaControls:
        return tr("Mostra i controlli");
    case QWebEnginePage::ToggleMediaLoop:
        return tr("Ripeti all'infinito");
    case QWebEnginePage::ToggleMediaPlayPause:
        return tr("Riproduci o metti in pausa");
    case QWebEnginePage::ToggleMediaMute:
        return tr("Disattiva l'audio");
    case QWebEnginePage::ExitFullScreen:
        return tr("Esci da schermo intero");
    default:
        // The inspector (the browser has none), the window's own items and
        // whatever a later engine adds are left out.
        return std::nullopt;
    }
}

QList<QAction *> BrowserContextMenu::rewrite(const QList<QAction *> &items, QWebEnginePage *page,
                                             const OwnItems &own)
{
    QList<QAction *> kept;
    for (QAction *item : items) {
        if (!item)
            continue;
        if (item->isSeparator()) {
            kept.append(item);
            continue;
        }
        const QWebEnginePage::WebAction action = webActionOf(item, page);
        // One such item decides the whole menu: what was gathered so far is discarded and the rest
        // is not looked at. Back, separator, "open in new window" gives just the window's own
        // item, or an empty menu when that is missing.
        if (action == QWebEnginePage::OpenLinkInNewWindow)
            return own.openInNewTab ? QList<QAction *>{own.openInNewTab} : QList<QAction *>{};
        // Must come before the title lookup, which has no text for these and would drop the
        // spelling suggestions.
        if (action == QWebEnginePage::NoWebAction) {
            kept.append(item);
        } else if (action == QWebEnginePage::SavePage) {
            if (own.savePage)
                kept.append(own.savePage);
        } else if (action == QWebEnginePage::ViewSource) {
            if (own.viewSource)
                kept.append(own.viewSource);
        } else if (!isHiddenItem(item, page)) {
            if (const std::optional<QString> text = title(action)) {
                // This changes the page's own action object, so the new title stays on it after
                // the menu closes.
                item->setText(*text);
                kept.append(item);
            }
        }
    }
    const auto isSeparator = [](const QAction *item) { return item->isSeparator(); };
    while (!kept.isEmpty() && isSeparator(kept.first()))
        kept.removeFirst();
    while (!kept.isEmpty() && isSeparator(kept.last()))
        kept.removeLast();
    // After a removal the index stays put, so the item that moved up is compared with the same
    // predecessor. Copy, three separators, Paste thus shrinks to Copy, one separator, Paste.
    for (qsizetype i = 1; i < kept.size();) {
        if (isSeparator(kept[i]) && isSeparator(kept[i - 1]))
            kept.removeAt(i);
        else
            ++i;
    }
    return kept;
}
