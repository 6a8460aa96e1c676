#pragma once

#include "app/main_window/DownloadContextMenu.h"
#include "app/main_window/DownloadRowText.h"
#include "model/SidebarFilter.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class AppModel;
class DownloadItem;
class DownloadListActions;
class DownloadListModel;
class DownloadListWidget;
class DownloadRowDelegate;
class EmptyStateView;
class QMenu;
class QStackedLayout;
class RenameSheet;
class ThumbnailLoader;
class WelcomeView;

// The detail column's content: the download rows that pass the sidebar
// filter and the search, or, when none does, an empty state for the filter
// or the search, or the welcome view for an empty queue (nothing while a
// drag hovers over it). It selects and scrolls to a download the
// application asks to reveal, builds the context menu of the selection,
// carries out the rows' buttons and presents the rename sheet.
class DownloadListView : public QWidget
{
    Q_OBJECT

public:
    enum class Shown { list, emptyState, welcome, nothing };

    // The collaborators must outlive the view. openMediaInfo opens the
    // details window of a local file.
    DownloadListView(AppModel &model, DownloadListModel &rows, DownloadListActions &actions,
                     ThumbnailLoader &thumbnails, std::function<void(const QUrl &)> openMediaInfo,
                     QWidget *parent = nullptr);
    ~DownloadListView() override;

    void setFilter(SidebarFilter filter);
    void setSearchText(const QString &text);

    Shown shown() const { return m_shown; }
    DownloadListWidget *list() const { return m_list; }
    DownloadRowDelegate *delegate() const { return m_delegate; }
    EmptyStateView *emptyState() const { return m_empty; }
    WelcomeView *welcome() const { return m_welcome; }
    // The rename sheet on screen, if any.
    RenameSheet *renameSheet() const;

    // The items of the selection, in the queue's order.
    QList<DownloadItem *> selectedItems() const;
    // The items a context menu at that point of the list acts on: the
    // selection when the row under it is selected, else that row alone,
    // else none.
    QList<DownloadItem *> menuItems(const QPoint &listPoint) const;
    // The context menu for the items (the caller owns it).
    QMenu *contextMenu(const QList<DownloadItem *> &items, QWidget *parent);

    void openRenameSheet(DownloadItem *item);
    // Chooses a media file and opens its details ("Analizza Video").
    void analyzeFile();
    // The selection and scroll of AppModel::revealedDownload, when it is visible.
    void reveal();

private:
    void updateShown();
    void buttonClicked(DownloadItem *item, DownloadRowText::Action action);

    AppModel &m_model;
    DownloadListModel &m_rows;
    DownloadListActions &m_actions;
    std::function<void(const QUrl &)> m_openMediaInfo;
    DownloadRowDelegate *m_delegate;
    DownloadListWidget *m_list;
    EmptyStateView *m_empty;
    WelcomeView *m_welcome;
    QWidget *m_nothing;
    QStackedLayout *m_stack;
    QPointer<RenameSheet> m_renameSheet;
    Shown m_shown = Shown::list;
};
