#pragma once

#include "app/main_window/DownloadRowText.h"
#include "model/SidebarFilter.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUuid>

#include <chrono>

class DownloadItem;
class DownloadManager;

// The rows of the main window's download list: the queue's items that pass
// the sidebar filter and the search text, in the queue's order (newest
// first), each with what its row shows (DownloadRowText).
//
// Progress arrives many times a second per item; the model collects the
// items that changed and looks at them together at most once per
// repaintInterval() (a change of state, title or file at once), and tells
// the view only about rows whose shown content really changed. Rows come and
// go with inserts, removals and moves, so the view keeps its selection.
//
// Drags of rows carry the finished file (completed items whose file is
// there) or the page address, plus the private internal-drag type, so that
// the main window never takes its own rows for new downloads.
//
// Main thread only.
class DownloadListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        ItemRole = Qt::UserRole + 1, // DownloadItem *
        IdRole,                      // QUuid
    };

    // The private type that marks drags started inside the application.
    static constexpr auto internalDragType = "application/x-mivelo-internal-drag";
    static constexpr std::chrono::milliseconds defaultRepaintInterval{250};

    explicit DownloadListModel(DownloadManager &downloads, QObject *parent = nullptr);
    ~DownloadListModel() override;

    DownloadManager &downloads() const { return m_downloads; }

    SidebarFilter filter() const { return m_filter; }
    void setFilter(SidebarFilter filter);
    const QString &searchText() const { return m_searchText; }
    void setSearchText(const QString &text);

    std::chrono::milliseconds repaintInterval() const { return m_repaintInterval; }
    void setRepaintInterval(std::chrono::milliseconds interval);

    // The visible items, in order.
    const QList<DownloadItem *> &visibleItems() const { return m_visible; }
    DownloadItem *itemAt(int row) const;
    int rowOf(const QUuid &id) const;
    // What the row shows, as of the last look at its item.
    const DownloadRowText::Content &content(int row) const;
    // Looks at every changed item now (tests, benchmarks).
    void flush();
    // The number of rows whose content changed and were reported to the view.
    qint64 reportedRowChanges() const { return m_reportedRowChanges; }

    // The items of the queue whose identifiers are given, in the queue's
    // order; identifiers of items no longer in the queue are ignored.
    QList<DownloadItem *> selectedItems(const QSet<QUuid> &ids) const;

    // --- Filtering, pure --------------------------------------------------

    static bool matchesFilter(const DownloadItem &item, SidebarFilter filter);
    // Case-insensitive containment in the title, else in the page address;
    // the text as typed (an empty text passes everything).
    static bool matchesSearch(const DownloadItem &item, const QString &text);
    static QList<DownloadItem *> visibleItems(const QList<DownloadItem *> &items, SidebarFilter filter,
                                              const QString &text);
    // The sidebar's count of a filter ("all" always counts 0).
    static int sidebarCount(const QList<DownloadItem *> &items, SidebarFilter filter);

    // --- QAbstractListModel -------------------------------------------------

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override;

    // The drag of the items: file URLs of present finished files, page
    // addresses of the others, and the internal-drag marker.
    static QMimeData *dragData(const QList<DownloadItem *> &items);

signals:
    // Visible rows came or went (the detail column shows an empty state or the list).
    void visibleCountChanged();

private:
    void queueChanged();
    void watch(DownloadItem *item);
    void itemChanged(DownloadItem *item, bool urgent);
    void schedule(bool urgent);
    // Brings the rows in line with the queue, the filter and the search.
    void syncRows();
    DownloadRowText::Content compute(const DownloadItem *item) const;

    DownloadManager &m_downloads;
    SidebarFilter m_filter = SidebarFilter::all;
    QString m_searchText;
    QList<DownloadItem *> m_visible;
    QHash<QUuid, DownloadRowText::Content> m_contents;
    QSet<QUuid> m_dirty;
    QSet<QUuid> m_watched;
    bool m_membershipMayChange = false;
    QTimer m_timer;
    std::chrono::milliseconds m_repaintInterval = defaultRepaintInterval;
    qint64 m_reportedRowChanges = 0;
};
