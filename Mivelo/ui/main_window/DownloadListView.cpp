/*
 * Shows one of four stacked pages, and turns what the user does in the list into calls on the list
 * actions or the download manager. updateShown() picks the page from the row count, the search,
 * the filter and the drag state; the constructor, model signals and the two setters run it. A
 * reveal request stays in the application model until its row is visible, so reveal() is tried
 * again whenever rows may have appeared. Menus and the rename sheet outlast the call that opens
 * them, so they hold items through QPointer.
 */
#include "ui/main_window/DownloadListView.h"

#include "app/shell/AddressRouter.h"
#include "app/shell/AppModel.h"
#include "app/main_window/DownloadListActions.h"
#include "app/main_window/DownloadListModel.h"
#include "app/sheets/RenameRequest.h"
#include "base/Errors.h"
#include "model/DownloadItem.h"
#include "queue/DownloadManager.h"
#include "ui/main_window/DownloadListWidget.h"
#include "ui/main_window/DownloadRowDelegate.h"
#include "ui/main_window/EmptyStateView.h"
#include "ui/main_window/WelcomeView.h"
#include "ui/sheets/RenameSheet.h"
#include "ui/theme/DraculaTheme.h"

#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QStackedLayout>

DownloadListView::DownloadListView(AppModel &model, DownloadListModel &rows, DownloadListActions &actions,
                                   ThumbnailLoader &thumbnails, std::function<void(const QUrl &)> openMediaInfo,
                                   QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_rows(rows)
    , m_actions(actions)
    , m_openMediaInfo(std::move(openMediaInfo))
{
    m_delegate = new DownloadRowDelegate(rows, thumbnails, this);
    m_list = new DownloadListWidget(rows, *m_delegate, this);
    m_empty = new EmptyStateView(this);
    m_welcome = new WelcomeView([this] { m_model.addresses().newDownload(); }, [this] { analyzeFile(); }, this);
    // A blank page, shown in place of the welcome view while a drag hovers over the empty queue.
    m_nothing = new QWidget(this);

    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_list);
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_welcome);
    m_stack->addWidget(m_nothing);

    auto &hooks = m_actions.hooks();
    // A hook that is already set is kept; the view only fills in those left empty.
    if (!hooks.rename)
        hooks.rename = [this](DownloadItem *item) { openRenameSheet(item); };
    if (!hooks.openMediaInfo)
        hooks.openMediaInfo = m_openMediaInfo;

    connect(&rows, &DownloadListModel::visibleCountChanged, this, &DownloadListView::updateShown);
    // A download can be asked for before it has a row. The request is then still pending, and the
    // insertion of rows gives it another try.
    connect(&rows, &DownloadListModel::rowsInserted, this, &DownloadListView::reveal);
    connect(&model, &AppModel::isDropTargetedChanged, this, &DownloadListView::updateShown);
    connect(&model, &AppModel::revealedDownloadChanged, this, &DownloadListView::reveal);
    connect(m_delegate, &DownloadRowDelegate::buttonClicked, this, &DownloadListView::buttonClicked);
    connect(m_list, &DownloadListWidget::openRequested, this, [this] { m_actions.openFiles(selectedItems()); });
    connect(m_list, &DownloadListWidget::deleteRequested, this, [this] { m_actions.remove(selectedItems()); });
    // The list reads the bool as soon as its emit returns, so this must stay a direct connection:
    // a queued one would answer too late and write through a pointer to a local that is gone.
    connect(m_list, &DownloadListWidget::previewRequested, this,
            [this](bool *handled) { *handled = m_actions.preview(selectedItems()); });
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint &point) {
        QMenu *menu = contextMenu(menuItems(point), this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // For a scroll area the requested point is in the viewport's coordinates, not the
        // widget's, so the viewport maps it to the screen.
        menu->popup(m_list->viewport()->mapToGlobal(point));
    });
    // No signal has come yet for the state the model is already in, so the first page and a
    // request already pending are handled here.
    updateShown();
    reveal();
}

DownloadListView::~DownloadListView() = default;

RenameSheet *DownloadListView::renameSheet() const
{
    return m_renameSheet.data();
}

void DownloadListView::setFilter(SidebarFilter filter)
{
    m_rows.setFilter(filter);
    // Called directly because the page can change while the row count does not: going from active
    // to failed with no rows in either keeps the count at 0 but needs another text. It comes
    // before reveal(), so that the list is the current page when a row is scrolled to.
    updateShown();
    reveal();
}

void DownloadListView::setSearchText(const QString &text)
{
    m_rows.setSearchText(text);
    updateShown();
    reveal();
}

// Rows win over everything. With none, a search text decides before the filter does, so a search
// without matches in an empty queue shows the search's empty state and not the welcome view. Only
// the filter for all downloads looks at the drag state.
void DownloadListView::updateShown()
{
    Shown shown = Shown::list;
    if (m_rows.rowCount() == 0) {
        const QString &search = m_rows.searchText();
        if (!search.isEmpty()) {
            shown = Shown::emptyState;
            m_empty->showSearch(search);
        } else {
            switch (m_rows.filter()) {
            case SidebarFilter::active:
                shown = Shown::emptyState;
                m_empty->show(QStringLiteral("arrow.down.circle"), tr("Nessun download in corso"));
                break;
            case SidebarFilter::completed:
                shown = Shown::emptyState;
                m_empty->show(QStringLiteral("checkmark.circle"), tr("Nessun download completato"));
                break;
            case SidebarFilter::failed:
                shown = Shown::emptyState;
                m_empty->show(QStringLiteral("checkmark.seal"), tr("Nessun errore"));
                break;
            case SidebarFilter::all:
                shown = m_model.isDropTargeted() ? Shown::nothing : Shown::welcome;
                break;
            }
        }
    }
    m_shown = shown;
    switch (shown) {
    case Shown::list:
        m_stack->setCurrentWidget(m_list);
        break;
    case Shown::emptyState:
        m_stack->setCurrentWidget(m_empty);
        break;
    case Shown::welcome:
        m_stack->setCurrentWidget(m_welcome);
        break;
    case Shown::nothing:
        m_stack->setCurrentWidget(m_nothing);
        break;
    }
}

QList<DownloadItem *> DownloadListView::selectedItems() const
{
    // Selected indexes come in no useful order, so only the ids are collected here; the model
    // turns them back into items in its own order.
    QSet<QUuid> ids;
    for (const QModelIndex &index : m_list->selectionModel()->selectedIndexes()) {
        if (const DownloadItem *item = m_rows.itemAt(index.row()))
            ids.insert(item->id());
    }
    return m_rows.selectedItems(ids);
}

QList<DownloadItem *> DownloadListView::menuItems(const QPoint &listPoint) const
{
    const QModelIndex index = m_list->indexAt(listPoint);
    if (!index.isValid())
        return {};
    // A click inside a selection of several rows acts on all of them. A click on an unselected row
    // acts on that row alone and leaves the selection as it is.
    if (m_list->selectionModel()->isSelected(index))
        return selectedItems();
    DownloadItem *item = m_rows.itemAt(index.row());
    return item ? QList<DownloadItem *>{item} : QList<DownloadItem *>{};
}

QMenu *DownloadListView::contextMenu(const QList<DownloadItem *> &items, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    // The menu can stay open while the queue changes. An item deleted meanwhile becomes null in
    // this list, so perform() may be handed null entries instead of dangling pointers.
    const QList<QPointer<DownloadItem>> held(items.cbegin(), items.cend());
    for (const DownloadContextMenu::Entry &entry : m_actions.menu(items)) {
        if (entry.kind == DownloadContextMenu::Kind::divider) {
            menu->addSeparator();
            continue;
        }
        QAction *action = menu->addAction(entry.text);
        // The kind is stored on the action too, so an entry can be told apart without comparing
        // its translated text.
        action->setData(int(entry.kind));
        const DownloadContextMenu::Kind kind = entry.kind;
        connect(action, &QAction::triggered, this, [this, kind, held] { m_actions.perform(kind, held); });
    }
    return menu;
}

// Acts on the clicked row's item alone, whatever the selection is. The calls that take a list get
// a list of one.
void DownloadListView::buttonClicked(DownloadItem *item, DownloadRowText::Action action)
{
    DownloadManager &downloads = m_rows.downloads();
    switch (action) {
    case DownloadRowText::Action::pause:
        downloads.pause(item);
        return;
    case DownloadRowText::Action::cancel:
        downloads.cancel(item);
        return;
    case DownloadRowText::Action::cancelConversion:
        downloads.cancelConversion({item});
        return;
    case DownloadRowText::Action::resume:
        downloads.resume(item);
        return;
    case DownloadRowText::Action::remove:
        downloads.remove({item});
        return;
    case DownloadRowText::Action::showSpecs:
        // An item without a file URL, or a view given no function to open the details, makes this
        // button do nothing.
        if (item->fileURL() && m_openMediaInfo)
            m_openMediaInfo(*item->fileURL());
        return;
    case DownloadRowText::Action::reveal:
        downloads.revealInFinder({item});
        return;
    case DownloadRowText::Action::showLog:
        m_actions.perform(DownloadContextMenu::Kind::showLog, {QPointer<DownloadItem>(item)});
        return;
    case DownloadRowText::Action::retry:
        downloads.retry(item);
        return;
    }
}

void DownloadListView::openRenameSheet(DownloadItem *item)
{
    if (!item)
        return;
    // At most one rename sheet is kept: the earlier one is closed before the pointer moves on to
    // the new one.
    if (m_renameSheet)
        m_renameSheet->close();
    const RenameRequest request = RenameRequest::forItem(*item);
    // The item may be removed from the queue while the sheet is up; the pointer is then null and
    // the confirmed name is dropped.
    QPointer<DownloadItem> held(item);
    DownloadManager &downloads = m_rows.downloads();
    auto *sheet = new RenameSheet(request.title, request.initialName, request.fileExtension, request.note,
                                  [this, held, &downloads](const QString &name) {
                                      if (!held)
                                          return;
                                      try {
                                          downloads.rename(held, name);
                                      } catch (const MiveloError &error) {
                                          QMessageBox alert(QMessageBox::Warning, tr("Impossibile rinominare il file"),
                                                            tr("Impossibile rinominare il file"), QMessageBox::Ok,
                                                            window());
                                          alert.setInformativeText(error.description());
                                          alert.setTextFormat(Qt::PlainText);
                                          alert.exec();
                                      }
                                  },
                                  window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Being a QPointer, this clears itself once the closed sheet is deleted, so renameSheet() then
    // gives null.
    m_renameSheet = sheet;
    sheet->open();
}

void DownloadListView::analyzeFile()
{
    QFileDialog panel(window(), tr("Scegli un file video o audio di cui mostrare le specifiche"));
    panel.setFileMode(QFileDialog::ExistingFile);
    panel.setNameFilter(tr("Video e audio (*.mp4 *.m4v *.mov *.mkv *.webm *.avi *.ts *.m2ts *.mts *.flv *.ogv *.mpg "
                           "*.mpeg *.wmv *.3gp *.m4a *.mp3 *.aac *.ogg *.opus *.wav *.flac)"));
    panel.setLabelText(QFileDialog::Accept, tr("Analizza"));
    // Both cancelling and accepting without a file end here, so constFirst() below has an element
    // to return.
    if (panel.exec() != QDialog::Accepted || panel.selectedUrls().isEmpty())
        return;
    if (m_openMediaInfo)
        m_openMediaInfo(panel.selectedUrls().constFirst());
}

void DownloadListView::reveal()
{
    const std::optional<QUuid> id = m_model.revealedDownload();
    if (!id)
        return;
    const int row = m_rows.rowOf(*id);
    // The row is hidden by the filter or the search, or not there yet. The request is left in
    // place, so that a later setFilter(), setSearchText() or insertion can still fulfil it.
    if (row < 0)
        return;
    const QModelIndex index = m_rows.index(row);
    m_list->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    // The current index, where keyboard navigation starts, moves to the row as well; NoUpdate
    // leaves the selection just made untouched.
    m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    m_list->scrollTo(index, QAbstractItemView::EnsureVisible);
    // Cleared only after the row has been shown, so each request is fulfilled once and later
    // insertions do not pull the list back to it. If clearing signals a change, the nested
    // reveal() finds no id and returns.
    m_model.setRevealedDownload(std::nullopt);
}
