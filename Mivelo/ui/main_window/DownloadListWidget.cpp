/*
 * Lists the downloads, and reports keys and double clicks as signals without acting on any item
 * itself. It feeds the shared delegate the two things painting needs beyond the model: the hovered
 * row and button, and the phase of the sliding bars. The animation timer runs only while some row
 * has a visible bar without a value; changes in the model start and stop it through
 * updateAnimation().
 */
#include "ui/main_window/DownloadListWidget.h"

#include "app/main_window/DownloadListModel.h"
#include "ui/main_window/DownloadRowDelegate.h"
#include "ui/theme/DraculaTheme.h"

#include <QKeyEvent>
#include <QMouseEvent>

DownloadListWidget::DownloadListWidget(DownloadListModel &model, DownloadRowDelegate &delegate, QWidget *parent)
    : QListView(parent)
    , m_model(model)
    , m_delegate(delegate)
{
    setModel(&model);
    setItemDelegate(&delegate);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Lets the view measure one row and reuse its size, so the delegate must give every row the
    // same height.
    setUniformItemSizes(true);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::CopyAction);
    setAcceptDrops(false);
    // Without tracking, moves arrive only while a mouse button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setSpacing(0);
    // An opaque list: a repainted row does not make the widgets behind it paint too.
    QPalette opaque = palette();
    opaque.setColor(QPalette::Base, DraculaTheme::background());
    setPalette(opaque);
    viewport()->setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("QListView { outline: 0; }"));

    m_animation.setInterval(animationInterval);
    connect(&m_animation, &QTimer::timeout, this, &DownloadListWidget::animate);
    connect(&model, &QAbstractItemModel::dataChanged, this, &DownloadListWidget::updateAnimation);
    connect(&model, &QAbstractItemModel::rowsInserted, this, &DownloadListWidget::updateAnimation);
    connect(&model, &QAbstractItemModel::rowsRemoved, this, &DownloadListWidget::updateAnimation);
    connect(&model, &QAbstractItemModel::modelReset, this, &DownloadListWidget::updateAnimation);
    updateAnimation();
}

// Looks for the first row whose bar is visible while its barValue tests false, and stops there.
// Rows scrolled out of sight count as well.
void DownloadListWidget::updateAnimation()
{
    bool moving = false;
    for (int row = 0; row < m_model.rowCount() && !moving; ++row) {
        const DownloadRowText::Content &content = m_model.content(row);
        moving = content.barVisible && !content.barValue;
    }
    // Starting a running timer restarts its interval, so model changes coming faster than the
    // interval would keep it from ever firing; hence the check.
    if (moving && !m_animation.isActive())
        m_animation.start();
    else if (!moving)
        m_animation.stop();
}

void DownloadListWidget::animate()
{
    // One full slide to the end and back every 2.2 s.
    m_phase = std::fmod(m_phase + animationInterval / 2200.0, 1.0);
    m_delegate.setAnimationPhase(m_phase);
    const QRect visible = viewport()->rect();
    for (int row = 0; row < m_model.rowCount(); ++row) {
        const DownloadRowText::Content &content = m_model.content(row);
        if (!content.barVisible || content.barValue)
            continue;
        const QRect rect = visualRect(m_model.index(row));
        // Only rows that show on screen and have a sliding bar are repainted, which keeps each
        // tick cheap in a long list.
        if (rect.intersects(visible))
            viewport()->update(rect);
    }
}

void DownloadListWidget::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit openRequested();
        return;
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
        emit deleteRequested();
        return;
    // The receiver answers through the pointer during the emit. If nobody handles the key, it goes
    // on to QListView and keeps its usual effect there.
    case Qt::Key_Space: {
        bool handled = false;
        emit previewRequested(&handled);
        if (handled)
            return;
        break;
    }
    default:
        break;
    }
    QListView::keyPressEvent(event);
}

void DownloadListWidget::mouseMoveEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // -1 stands for no button, and buttonAt() is tested the same way: a result below 0 means the
    // pointer is on none.
    int button = -1;
    if (index.isValid()) {
        const DownloadRowText::Content &content = m_model.content(index.row());
        button = DownloadRowDelegate::buttonAt(visualRect(index), int(content.buttons.size()),
                                               event->position().toPoint());
    }
    // A persistent index follows its row when others are inserted or removed, so the highlight
    // does not jump to a neighbour.
    m_delegate.setHovered(QPersistentModelIndex(index), button);
    if (index.isValid())
        viewport()->update(visualRect(index));
    setCursor(button >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QListView::mouseMoveEvent(event);
}

void DownloadListWidget::leaveEvent(QEvent *event)
{
    m_delegate.setHovered(QPersistentModelIndex(), -1);
    // Which row was highlighted is not recorded here, so the whole viewport is repainted.
    viewport()->update();
    QListView::leaveEvent(event);
}

void DownloadListWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && event->button() == Qt::LeftButton) {
        const DownloadRowText::Content &content = m_model.content(index.row());
        // A double click on one of the row's buttons must not open the file too, so it goes to the
        // base class, as do those with another mouse button or on empty space.
        if (DownloadRowDelegate::buttonAt(visualRect(index), int(content.buttons.size()), event->position().toPoint())
            < 0) {
            emit openRequested();
            return;
        }
    }
    QListView::mouseDoubleClickEvent(event);
}
