/*
 * Watches the drag events of one widget through an event filter, without subclassing it. Entering
 * and moving only decide whether the drag is taken; the addresses are handed on at the drop, local
 * files to the callback and the rest to the model. The same test, canAccept, answers at each of
 * these stages, so the cursor, the highlight and the drop agree.
 */
#include "ui/main_window/WindowDropTarget.h"

#include "app/shell/AddressRouter.h"
#include "app/shell/AppModel.h"
#include "app/main_window/DownloadListModel.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QWidget>

WindowDropTarget::WindowDropTarget(QWidget &widget, AppModel &model, OpenSpecs openSpecs, QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_openSpecs(std::move(openSpecs))
{
    widget.setAcceptDrops(true);
    widget.installEventFilter(this);
}

bool WindowDropTarget::canAccept(const QMimeData *data)
{
    if (!data)
        return false;
    // Tested before the addresses, since a dragged row may carry an address too and would
    // otherwise be taken as a new one.
    if (data->formats().contains(QString::fromLatin1(DownloadListModel::internalDragType)))
        return false;
    return !AppModel::urlsFromPasteboard(data).isEmpty();
}

// Files are opened while the loop runs, other addresses are only collected. Two files and two
// links thus give two openSpecs calls and a single handleURLs call with two strings. Without a
// callback the files are skipped; without other addresses the model isn't called.
void WindowDropTarget::handleDrop(const QList<QUrl> &urls, const OpenSpecs &openSpecs, AppModel &model)
{
    QStringList addresses;
    for (const QUrl &url : urls) {
        if (url.isLocalFile()) {
            if (openSpecs)
                openSpecs(url);
        } else {
            addresses << AppModel::fullText(url);
        }
    }
    if (!addresses.isEmpty())
        model.addresses().handleURLs(addresses);
}

bool WindowDropTarget::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto *drag = static_cast<QDragEnterEvent *>(event);
        const bool ok = canAccept(drag->mimeData());
        m_model.setDropTargeted(ok);
        if (ok) {
            // The action is set before accepting, so the source is told of a copy and has no
            // reason to remove its original.
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        // True ends the handling here: the widget's own drag handlers don't run, even for a
        // refused drag.
        return true;
    }
    case QEvent::DragMove: {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        if (canAccept(drag->mimeData())) {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::DragLeave:
        m_model.setDropTargeted(false);
        return true;
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        // Qt sends no DragLeave after a drop, so the highlight must be cleared here too, whether
        // or not the content is taken.
        m_model.setDropTargeted(false);
        const bool ok = canAccept(drop->mimeData());
        if (ok) {
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            handleDrop(AppModel::urlsFromPasteboard(drop->mimeData()), m_openSpecs, m_model);
        } else {
            drop->ignore();
        }
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
