/*
 * Keeps a tab bar and a stack of panels under one numbering, so index i in the bar is panel i in
 * the stack. Adding, closing and moving change both together; on insert and removal the stack goes
 * first, because the bar may emit currentChanged at once. Selection starts in the bar, and
 * currentChanged then brings the stack, the window title and the focus along. The current panel's
 * commands are published to the shared menu while the window is active and withdrawn when it is
 * deactivated, closed or destroyed.
 */
#include "ui/browser/BrowserWindow.h"

#include "app/browser/BrowserCommands.h"
#include "browser/BrowserModel.h"
#include "ui/browser/BrowserPanelCommands.h"
#include "ui/browser/BrowserTabBar.h"
#include "ui/windows/LiteralWindowTitle.h"
#include "ui/theme/DraculaTheme.h"
#include "ui/theme/IconMap.h"

#include <QAction>
#include <QCloseEvent>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

BrowserWindow::BrowserWindow(BrowserView::Services services, QWidget *parent)
    : QMainWindow(parent)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("browserWindow"));
    // Closing the window also destroys it, so a holder of a pointer to it must expect it to
    // vanish, as the opener does with QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(defaultSize);
    showWindowTitle(BrowserView::titleFor(false, QString()));

    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_tabs = new BrowserTabBar(central);
    m_tabs->setObjectName(QStringLiteral("browserTabs"));
    m_tabs->setDocumentMode(true);
    m_tabs->setTabsClosable(true);
    m_tabs->setMovable(true);
    // A click on a tab must not take the keyboard focus; currentChanged settles it in the panel
    // instead.
    m_tabs->setFocusPolicy(Qt::NoFocus);
    // The secondary text colour is written with HexArgb because plain name() drops the alpha
    // channel.
    m_tabs->setStyleSheet(QStringLiteral(
        "QTabBar { background: %1; }"
        "QTabBar::tab { background: %1; color: %2; padding: 6px 14px; border: none; border-right: 1px solid %3;"
        " min-width: 120px; }"
        "QTabBar::tab:selected { background: %4; color: %5; }"
        "QTabBar::tab:hover:!selected { background: %6; }")
                              .arg(QColor(33, 34, 44).name(), DraculaTheme::secondaryText().name(QColor::HexArgb),
                                   QColor(25, 26, 33).name(), DraculaTheme::background().name(),
                                   DraculaTheme::foreground().name(), DraculaTheme::panel().name()));
    m_tabs->hide();
    column->addWidget(m_tabs);
    m_stack = new QStackedWidget(central);
    column->addWidget(m_stack, 1);
    setCentralWidget(central);

    connect(m_tabs, &QTabBar::currentChanged, this, &BrowserWindow::currentChanged);
    connect(m_tabs, &QTabBar::tabCloseRequested, this, &BrowserWindow::closePanel);
    // The bar has already moved its tab, so the stack repeats the move to keep the numbering
    // common. Moving tab 0 to 2 turns A B C into B C A in both. Taking out the visible widget
    // makes the stack show another one, hence the current index is set again at the end.
    connect(m_tabs, &QTabBar::tabMoved, this, [this](int from, int to) {
        QWidget *moved = m_stack->widget(from);
        m_stack->removeWidget(moved);
        m_stack->insertWidget(to, moved);
        m_stack->setCurrentIndex(m_tabs->currentIndex());
    });

    // Wraps a command method so that the panel is looked up when the shortcut fires, not when it
    // is set up here. One action thus serves whichever panel is current, and does nothing when
    // there is none.
    const auto onCurrent = [this](void (BrowserCommandTarget::*command)()) {
        return [this, command] {
            if (BrowserView *view = currentPanel())
                (view->commands().*command)();
        };
    };
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_T), [this] {
        BrowserLaunch launch;
        addPanel(launch);
    });
    addShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_N), [this] {
        if (m_services.openBrowser)
            m_services.openBrowser(std::nullopt, false);
    });
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), [this] { closePanel(m_tabs->currentIndex()); });
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), onCurrent(&BrowserCommandTarget::requestAddressFocus));
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), onCurrent(&BrowserCommandTarget::reload));
    addShortcut(QKeySequence(Qt::Key_F5), onCurrent(&BrowserCommandTarget::reload));
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketLeft), onCurrent(&BrowserCommandTarget::goBack));
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketRight), onCurrent(&BrowserCommandTarget::goForward));
    addShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), onCurrent(&BrowserCommandTarget::goBack));
    addShortcut(QKeySequence(Qt::ALT | Qt::Key_Right), onCurrent(&BrowserCommandTarget::goForward));
    addShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H), onCurrent(&BrowserCommandTarget::showStartPage));
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_D), onCurrent(&BrowserCommandTarget::toggleFavorite));
}

BrowserWindow::~BrowserWindow()
{
    withdrawFocus();
    // The panels go after the window's own parts: their models tell it
    // nothing more.
    for (int i = 0; i < m_stack->count(); ++i) {
        if (auto *view = panel(i)) {
            disconnect(&view->model(), nullptr, this, nullptr);
            // The panels are children, destroyed in the QWidget base after this class's own part
            // is gone, while connections to this object last until the QObject base. A
            // heldAlertsChanged sent in between would run a lambda on a window that no longer
            // exists.
            disconnect(&view->model().pageDialogs(), nullptr, this, nullptr);
        }
    }
}

// Goes through all the panels, so it needs no record of which one publishFocus handed over last.
void BrowserWindow::withdrawFocus()
{
    // No panel of this window is the "Browser" menu's target any more.
    for (int i = 0; i < m_stack->count(); ++i) {
        if (auto *view = panel(i))
            BrowserCommands::shared().clearFocused(&view->commands());
    }
}

void BrowserWindow::addShortcut(const QKeySequence &keys, std::function<void()> action)
{
    auto *item = new QAction(this);
    item->setShortcut(keys);
    // The shortcut fires only while this window is the active one, so several browser windows can
    // own the same keys. The action has no menu or button; addAction on the window is what makes
    // its shortcut work.
    item->setShortcutContext(Qt::WindowShortcut);
    connect(item, &QAction::triggered, this, [action = std::move(action)] { action(); });
    addAction(item);
}

void BrowserWindow::showPanelTitle(int index, const QString &title)
{
    // A page's title is plain text: no "&" taken for a mnemonic, no markup
    // in the tooltip.
    QString shown = title;
    // The bar shows a doubled ampersand as one: "A&B" is stored as "A&&B" and reads "A&B". The
    // replacement works on the copy, since the tooltip needs the title unchanged.
    m_tabs->setTabText(index, shown.replace(u'&', QStringLiteral("&&")));
    QString tip = QStringLiteral("<p style='white-space:pre'>%1</p>").arg(title.toHtmlEscaped());
    // The tooltip is rebuilt whole on each call, so the note about a waiting message appears and
    // goes with the held alerts. A changed title keeps the note as long as a message is held.
    if (const BrowserView *view = panel(index); view && view->model().pageDialogs().hasHeldAlerts())
        tip += QStringLiteral("<p>%1</p>").arg(tr("La pagina ha un messaggio per te: si apre quando torni a questo pannello")
                                                  .toHtmlEscaped());
    m_tabs->setTabToolTip(index, tip);
}

void BrowserWindow::showPanelMark(int index)
{
    const BrowserView *view = panel(index);
    if (!view)
        return;
    // A message of the page behind waits for the panel to come forward.
    const bool marked = view->model().pageDialogs().hasHeldAlerts();
    m_tabs->setTabIcon(index, marked ? IconMap::icon(QStringLiteral("info.circle.fill"), DraculaTheme::orange(), 14)
                                     : QIcon());
    // The icon alone is not enough: the tooltip also depends on the held alerts and is rebuilt
    // through the title.
    showPanelTitle(index, view->title());
}

void BrowserWindow::showWindowTitle(const QString &title)
{
    // The page's title as it is, "[*]" included.
    setWindowTitle(LiteralWindowTitle::escaped(title));
}

BrowserView *BrowserWindow::addPanel(const BrowserLaunch &launch)
{
    auto *view = new BrowserView(launch, m_services, m_stack);
    // The new panel goes right after the current one. With no tabs yet the bar's current index is
    // -1, which gives 0.
    const int index = m_tabs->currentIndex() + 1;
    // The stack must hold the panel before the bar gets its tab: the first tab inserted becomes
    // current at once, and currentChanged ignores an index the stack does not have yet.
    m_stack->insertWidget(index, view);
    m_tabs->insertTab(index, QString());
    showPanelTitle(index, view->title());
    connect(view, &BrowserView::titleChanged, this, [this, view](const QString &title) {
        // The index is looked up by the panel itself on each signal, because moving or closing
        // tabs makes the number from addPanel stale. It is -1 once the panel has left the stack.
        const int at = m_stack->indexOf(view);
        if (at < 0)
            return;
        showPanelTitle(at, title);
        if (view == currentPanel())
            showWindowTitle(title);
    });
    connect(&view->model().pageDialogs(), &PageDialogQueue::heldAlertsChanged, this, [this, view] {
        if (const int at = m_stack->indexOf(view); at >= 0)
            showPanelMark(at);
    });
    connect(view, &BrowserView::fullScreenRequested, this, [this](bool on) {
        // Full screen hides the bar whatever the number of panels; on leaving, it comes back only
        // with two or more.
        m_tabs->setVisible(!on && m_tabs->count() > 1);
        if (on)
            showFullScreen();
        else
            showNormal();
    });
    m_tabs->setCurrentIndex(index);
    m_tabs->setVisible(m_tabs->count() > 1);
    return view;
}

void BrowserWindow::closePanel(int index)
{
    if (index < 0 || index >= m_stack->count())
        return;
    // The last panel is not removed on its own: the window closes with it, so an open window is
    // not left empty.
    if (m_stack->count() == 1) {
        close();
        return;
    }
    auto *view = qobject_cast<BrowserView *>(m_stack->widget(index));
    if (view)
        BrowserCommands::shared().clearFocused(&view->commands());
    // Out of the stack first, then out of the bar. removeTab can emit currentChanged with an index
    // counted without the closed tab, and that index must already fit the stack.
    m_stack->removeWidget(view);
    m_tabs->removeTab(index);
    delete view;
    m_tabs->setVisible(m_tabs->count() > 1);
    // Closing a panel behind the current one need not change the selection, so the current panel
    // is published here explicitly.
    publishFocus();
}

int BrowserWindow::panelCount() const
{
    return m_stack->count();
}

BrowserView *BrowserWindow::panel(int index) const
{
    return qobject_cast<BrowserView *>(m_stack->widget(index));
}

BrowserView *BrowserWindow::currentPanel() const
{
    return qobject_cast<BrowserView *>(m_stack->currentWidget());
}

int BrowserWindow::currentIndex() const
{
    return m_tabs->currentIndex();
}

void BrowserWindow::setCurrentIndex(int index)
{
    // An index out of range is ignored and the selection stays. This matters when the index comes
    // from a saved record.
    if (index >= 0 && index < m_tabs->count())
        m_tabs->setCurrentIndex(index);
}

void BrowserWindow::currentChanged(int index)
{
    // The bar reports -1 when it has no tab left.
    if (index < 0 || index >= m_stack->count())
        return;
    m_stack->setCurrentIndex(index);
    if (BrowserView *view = currentPanel()) {
        showWindowTitle(view->title());
        view->settleFocus();
    }
    publishFocus();
}

void BrowserWindow::publishFocus()
{
    BrowserView *view = currentPanel();
    // A window in the background must not take the menu over from the active one, for instance
    // when a panel is added to it. It publishes its panel later, when changeEvent sees it
    // activated.
    if (!view || !isActiveWindow())
        return;
    BrowserCommands::shared().setFocused(&view->commands());
}

void BrowserWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::ActivationChange)
        return;
    if (isActiveWindow()) {
        publishFocus();
    } else {
        withdrawFocus();
    }
}

void BrowserWindow::closeEvent(QCloseEvent *event)
{
    // The window is deleted only later, from the event loop, so its panels are withdrawn now
    // rather than left as the menu's target until then.
    withdrawFocus();
    QMainWindow::closeEvent(event);
}
