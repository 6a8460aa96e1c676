/*
 * Builds the main window and connects its parts to the application model. The row model, the
 * summary, the thumbnail loader and the actions are created first, and the sidebar, banner and
 * list work on them by reference. The sidebar selection lives in the application model: its change
 * signal sets the list's filter and the title, while the summary's signal updates the subtitle and
 * the button that removes finished items. The layout is read once at the end of the construction
 * and written when the window closes.
 */
#include "ui/main_window/MainWindow.h"

#include "app/shell/AddressRouter.h"
#include "app/shell/AppModel.h"
#include "app/main_window/DownloadListModel.h"
#include "app/main_window/QueueSummary.h"
#include "app/main_window/QuickLookCoordinator.h"
#include "app/shell/WindowActions.h"
#include "app/shell/WindowManagement.h"
#include "platform/UserDefaults.h"
#include "queue/DownloadManager.h"
#include "ui/add_sheet/AddSheetPresenter.h"
#include "ui/main_window/DownloadListView.h"
#include "ui/main_window/DropHighlight.h"
#include "ui/main_window/SidebarView.h"
#include "ui/main_window/ThumbnailLoader.h"
#include "ui/main_window/WindowDropTarget.h"
#include "ui/theme/DraculaTheme.h"
#include "ui/theme/IconMap.h"
#include "ui/theme/ToolbarCapsule.h"
#include "ui/windows/WindowPlacement.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

MainWindow::MainWindow(AppModel &model, UserDefaults &defaults, Services services, QWidget *parent)
    : QMainWindow(parent)
    , m_model(model)
    , m_defaults(defaults)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("main"));
    setMinimumSize(minimumWindowSize);
    resize(defaultSize);
    setPalette(DraculaTheme::palette());
    setAutoFillBackground(true);

    // Read at each request: the shell may change the model's window actions.
    const auto openMediaInfo = [&model](const QUrl &file) { model.windows().openMediaInfo(file); };

    DownloadManager &downloads = model.downloads();
    m_rows = std::make_unique<DownloadListModel>(downloads);
    m_summary = std::make_unique<QueueSummary>(downloads);
    m_thumbnails = std::make_unique<ThumbnailLoader>();
    // The services were moved into m_services, so everything from here on reads the member, not
    // the emptied parameter.
    m_quickLook = std::make_unique<QuickLookCoordinator>(m_services.previewer);
    DownloadListActions::Hooks hooks;
    hooks.openMediaInfo = openMediaInfo;
    hooks.startConversion = [&downloads](DownloadItem *item) { downloads.convertToHEVC({item}); };
    hooks.hasHardwareAV1Decoder = m_services.hasHardwareAV1Decoder;
    // Takes the preview coordinator by reference, so that one has to exist before.
    m_actions = std::make_unique<DownloadListActions>(model, downloads, m_services.files, *m_quickLook, hooks);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    // Dragging the handle cannot squeeze the sidebar to nothing. It disappears only by being
    // hidden, which is what isSidebarCollapsed looks at.
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(1);
    m_sidebar = new SidebarView(model, *m_summary, defaults, m_services.files, m_splitter);
    m_splitter->addWidget(m_sidebar);

    m_detail = new QWidget(m_splitter);
    auto *column = new QVBoxLayout(m_detail);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_banner = new EngineBanner(model.engine(), m_detail);
    column->addWidget(m_banner);
    m_list = new DownloadListView(model, *m_rows, *m_actions, *m_thumbnails, openMediaInfo, m_detail);
    column->addWidget(m_list, 1);
    m_splitter->addWidget(m_detail);
    // When the window is resized the sidebar keeps its width and the detail column takes the
    // difference.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({m_sidebarWidth, defaultSize.width() - m_sidebarWidth});
    setCentralWidget(m_splitter);

    // A child of the detail column but not part of its layout, so that it can cover the banner and
    // the list. Its geometry must therefore be set by hand: when a drag begins or ends, and in
    // eventFilter at each resize.
    m_highlight = new DropHighlight(m_detail);
    m_highlight->hide();
    m_detail->installEventFilter(this);
    m_dropTarget = new WindowDropTarget(*m_detail, model, openMediaInfo, this);
    connect(&model, &AppModel::isDropTargetedChanged, this, [this] {
        m_highlight->setGeometry(m_detail->rect());
        m_highlight->setVisible(m_model.isDropTargeted());
        // Raised above its siblings, or the list could cover it.
        m_highlight->raise();
    });
    connect(m_thumbnails.get(), &ThumbnailLoader::loaded, m_list, [this] { m_list->update(); });
    // The rows are drawn on the viewport, a child widget inside the list view, found here by the
    // object name that Qt gives it.
    connect(m_thumbnails.get(), &ThumbnailLoader::loaded, this, [this] {
        if (QWidget *viewport = m_list->findChild<QWidget *>(QStringLiteral("qt_scrollarea_viewport")))
            viewport->update();
    });

    // Needs m_list, which the search field is connected to, and must come before refreshTitle and
    // refreshSummary, which write into labels and a button created in it.
    buildToolbar();

    connect(&model, &AppModel::sidebarSelectionChanged, this, [this] {
        m_list->setFilter(m_model.sidebarSelection());
        refreshTitle();
    });
    // The signal reports only later changes, so the selection already in the model is applied once
    // here.
    m_list->setFilter(model.sidebarSelection());
    connect(m_summary.get(), &QueueSummary::changed, this, &MainWindow::refreshSummary);
    refreshTitle();
    refreshSummary();

    // Works for the whole window, but with the focus in the search field the key pastes there: a
    // QLineEdit claims it before the shortcut can act.
    auto *paste = new QShortcut(QKeySequence::Paste, this);
    connect(paste, &QShortcut::activated, &model, [&model] { model.addresses().paste(); });
    auto *find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] {
        m_search->setFocus();
        m_search->selectAll();
    });
    auto *sidebar = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+S")), this);
    connect(sidebar, &QShortcut::activated, this, &MainWindow::toggleSidebar);

    // Only now are there a splitter and a sidebar whose sizes and limits can be used.
    restoreLayout();

    m_addSheet = new AddSheetPresenter(model, defaults, m_services.files, this);
}

// Defined here, where the types held by the unique_ptr members are complete, as deleting them
// requires.
MainWindow::~MainWindow() = default;

// No text for no active download, which lets refreshSummary hide the line. Otherwise %n is
// replaced by the count, and a loaded translation can choose its plural form by it: 3 gives "3
// download in corso".
QString MainWindow::subtitleText(int activeCount)
{
    if (activeCount <= 0)
        return QString();
    return tr("%n download in corso", nullptr, activeCount);
}

void MainWindow::buildToolbar()
{
    auto *toolbar = new QToolBar(this);
    toolbar->setObjectName(QStringLiteral("mainToolbar"));
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    // QMainWindow offers this action in its context menu. Hidden, it leaves the user no way to
    // switch the toolbar off.
    toolbar->toggleViewAction()->setVisible(false);
    toolbar->setStyleSheet(QStringLiteral("QToolBar { background: %1; border: none; border-bottom: 1px solid %2;"
                                          " padding: 7px 10px; spacing: 10px; }")
                               .arg(DraculaTheme::background().name(), QColor(33, 34, 44).name()));
    addToolBar(Qt::TopToolBarArea, toolbar);

    auto *navigation = new ToolbarCapsule(toolbar);
    // These texts suit a visible sidebar, the state at the start; toggleSidebar swaps them.
    m_sidebarToggle = navigation->addButton(QStringLiteral("sidebar.left"), tr("Nascondi barra laterale"),
                                            tr("Nascondi barra laterale (Ctrl+Alt+S)"));
    connect(m_sidebarToggle, &QToolButton::clicked, this, &MainWindow::toggleSidebar);
    toolbar->addWidget(navigation);

    auto *titles = new QWidget(toolbar);
    auto *titleColumn = new QVBoxLayout(titles);
    titleColumn->setContentsMargins(6, 0, 6, 0);
    titleColumn->setSpacing(0);
    m_title = new QLabel(titles);
    QFont titleFont = m_title->font();
    titleFont.setWeight(QFont::Bold);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.12);
    m_title->setFont(titleFont);
    m_subtitle = new QLabel(titles);
    QFont caption = m_subtitle->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.86);
    m_subtitle->setFont(caption);
    QPalette secondary = m_subtitle->palette();
    secondary.setColor(QPalette::WindowText, DraculaTheme::secondaryText());
    m_subtitle->setPalette(secondary);
    titleColumn->addWidget(m_title);
    titleColumn->addWidget(m_subtitle);
    toolbar->addWidget(titles);

    auto *spacer = new QWidget(toolbar);
    // The empty widget takes all spare width and so pushes the following groups to the trailing
    // edge.
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(spacer);

    auto *primary = new ToolbarCapsule(toolbar);
    QToolButton *add = primary->addButton(QStringLiteral("plus"), tr("Aggiungi URL"),
                                          tr("Analizza una pagina e scegli i video da scaricare (Ctrl+N)"));
    connect(add, &QToolButton::clicked, &m_model, [this] { m_model.addresses().newDownload(); });
    QToolButton *paste = primary->addButton(QStringLiteral("doc.on.clipboard"), tr("Scarica dagli appunti"),
                                            tr("Aggiunge il link copiato negli appunti come nuovo download (Ctrl+V)"));
    connect(paste, &QToolButton::clicked, &m_model, [this] { m_model.addresses().paste(); });
    QToolButton *browser = primary->addButton(QStringLiteral("safari"), tr("Browser"),
                                              tr("Naviga una pagina e cattura i video che riproduce (Ctrl+Maiusc+B)"));
    connect(browser, &QToolButton::clicked, this, [this] { m_model.windows().showBrowser(); });
    toolbar->addWidget(primary);

    auto *finished = new ToolbarCapsule(toolbar);
    // Kept in a member because refreshSummary enables it only while there is a finished item.
    m_removeFinished = finished->addButton(QStringLiteral("trash"), tr("Rimuovi terminati"),
                                           tr("Rimuove dall'elenco i download completati, annullati o non riusciti"));
    connect(m_removeFinished, &QToolButton::clicked, this, [this] { m_model.downloads().clearFinished(); });
    toolbar->addWidget(finished);

    m_search = new QLineEdit(toolbar);
    m_search->setObjectName(QStringLiteral("search"));
    m_search->setPlaceholderText(tr("Cerca nei download"));
    m_search->setClearButtonEnabled(true);
    m_search->setFixedWidth(220);
    m_search->setMinimumHeight(30);
    m_search->addAction(IconMap::icon(QStringLiteral("magnifyingglass"), DraculaTheme::comment(), 16),
                        QLineEdit::LeadingPosition);
    // Filters while the user types; the clear button also ends up here, with an empty text.
    connect(m_search, &QLineEdit::textChanged, m_list, &DownloadListView::setSearchText);
    toolbar->addWidget(m_search);
}

void MainWindow::refreshTitle()
{
    const QString title = label(m_model.sidebarSelection());
    setWindowTitle(title);
    m_title->setText(title);
}

void MainWindow::refreshSummary()
{
    const QString subtitle = subtitleText(m_summary->activeCount());
    m_subtitle->setText(subtitle);
    // Hidden when empty, so the title is centred in the toolbar instead of sitting above a blank
    // line.
    m_subtitle->setVisible(!subtitle.isEmpty());
    m_removeFinished->setEnabled(m_summary->hasFinishedItem());
}

bool MainWindow::isSidebarCollapsed() const
{
    // True only when the sidebar itself was hidden. isVisible() would also be false while the
    // whole window is not shown, and would take that for a collapsed sidebar.
    return m_sidebar->isHidden();
}

void MainWindow::toggleSidebar()
{
    const bool collapse = !isSidebarCollapsed();
    // The width must be read before hiding, so that showing the sidebar again can give it back the
    // width the user had chosen.
    if (collapse)
        m_sidebarWidth = m_sidebar->width();
    m_sidebar->setVisible(!collapse);
    const QString title = collapse ? tr("Mostra barra laterale") : tr("Nascondi barra laterale");
    m_sidebarToggle->setText(title);
    m_sidebarToggle->setAccessibleName(title);
    m_sidebarToggle->setToolTip(collapse ? tr("Mostra barra laterale (Ctrl+Alt+S)")
                                         : tr("Nascondi barra laterale (Ctrl+Alt+S)"));
    // Done after the sidebar is visible again, as a splitter gives no room to a hidden pane. In a
    // window 1100 wide with a sidebar of 240 this asks for 240 and 860. The lower limit of 1 keeps
    // the second size positive.
    if (!collapse)
        m_splitter->setSizes({m_sidebarWidth, std::max(1, width() - m_sidebarWidth)});
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_detail && event->type() == QEvent::Resize)
        m_highlight->setGeometry(m_detail->rect());
    // The event is only observed: passing it on lets the detail column handle its own resize.
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::restoreLayout()
{
    // Starts out empty, with width 0. With nothing saved, fewer than four numbers or a size that
    // does not parse, the size test below fails and the window gets its default placement.
    QRect saved;
    if (const std::optional<QString> frame = m_defaults.string(QString::fromLatin1(WindowManagement::windowFrameKey))) {
        // Only the first four of the eight numbers written by saveLayout are used: x, y, width and
        // height. The other four describe the screen.
        const QStringList numbers = frame->split(u' ', Qt::SkipEmptyParts);
        if (numbers.size() >= 4)
            saved = QRect(numbers[0].toInt(), numbers[1].toInt(), numbers[2].toInt(), numbers[3].toInt());
    }
    // Where it was left, or at its first opening at its own size: within the screen either way.
    if (saved.width() >= minimumWindowSize.width() && saved.height() >= minimumWindowSize.height())
        WindowPlacement::place(this, saved);
    else
        WindowPlacement::place(this);
    // One entry per pane, the sidebar first. In "0, 0, 240, 700, NO, NO" the third field is the
    // width, and the trimming removes the blank left by splitting at the comma.
    const QStringList panes = m_defaults.value(QString::fromLatin1(WindowManagement::splitFramesKey)).toStringList();
    if (panes.size() == 2) {
        const QStringList first = panes.first().split(u',');
        if (first.size() >= 4) {
            const int width = first[2].trimmed().toDouble();
            // A width beyond the sidebar's own limits, or a field that is not a number and reads
            // as 0, must not get through unchecked. If it is refused, the sizes set in the
            // constructor stay.
            if (width >= m_sidebar->minimumWidth() && width <= m_sidebar->maximumWidth()) {
                m_sidebarWidth = width;
                // Uses the window's present width, so the window has to be placed before the panes
                // are divided.
                m_splitter->setSizes({width, std::max(1, this->width() - width)});
            }
        }
    }
}

void MainWindow::saveLayout()
{
    const QRect frame = WindowPlacement::frame(this);
    QRect screen;
    // Without a screen the rectangle stays empty and four zeros are written, which keeps the
    // format at eight numbers.
    if (const QScreen *current = this->screen())
        screen = current->geometry();
    // For a window of 1100 by 700 at 100, 80 on a screen of 1920 by 1080 this writes "100 80 1100
    // 700 0 0 1920 1080".
    m_defaults.setString(QString::fromLatin1(WindowManagement::windowFrameKey),
                         QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
                             .arg(frame.x())
                             .arg(frame.y())
                             .arg(frame.width())
                             .arg(frame.height())
                             .arg(screen.x())
                             .arg(screen.y())
                             .arg(screen.width())
                             .arg(screen.height()));
    QStringList panes;
    // The order matters, since restoreLayout takes the sidebar's width from the first entry and
    // accepts exactly two. The cast gives both elements the one type that the braced list needs.
    for (QWidget *pane : {static_cast<QWidget *>(m_sidebar), m_detail}) {
        const QRect r = pane->geometry();
        panes << QStringLiteral("%1, %2, %3, %4, %5, NO")
                     .arg(r.x())
                     .arg(r.y())
                     .arg(r.width())
                     .arg(r.height())
                     .arg(pane->isHidden() ? QStringLiteral("YES") : QStringLiteral("NO"));
    }
    m_defaults.setStringList(QString::fromLatin1(WindowManagement::splitFramesKey), panes);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Saved before the base class handles the event, while the window and its panes still have the
    // geometry the user sees.
    saveLayout();
    QMainWindow::closeEvent(event);
}
