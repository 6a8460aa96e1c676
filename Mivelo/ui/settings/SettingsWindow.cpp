/*
 * Builds a fixed-width window of tabbed panes and keeps its height matched to the pane shown. The
 * router holds the current tab: a click on a tab button writes to it, its change signal comes back
 * to followRouter, and that switches the stack, checks the button and calls fitHeight. Tags,
 * button ids and stack indexes share one numbering, set by the order of the addPane calls. Height
 * is also refitted when the shown pane's layout changes or the update gate's state does. While the
 * gate is closed, the compact view sets the size instead of the panes.
 */
#include "ui/settings/SettingsWindow.h"

#include "app/settings/SettingsRouter.h"
#include "app/settings/UpdateSettingsModel.h"
#include "app/updates/UpdateGate.h"
#include "ui/settings/EnginePane.h"
#include "ui/settings/FormatPane.h"
#include "ui/settings/LanguagePane.h"
#include "ui/settings/UpdatePane.h"
#include "ui/theme/DraculaTheme.h"
#include "ui/theme/IconMap.h"
#include "ui/updates/UpdateGateFrame.h"
#include "ui/windows/WindowPlacement.h"

#include <QButtonGroup>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// The order matters here: the tab bar gets its layout before addPane puts buttons in it, and the
// panes exist before followRouter looks for the router's tab among them.
SettingsWindow::SettingsWindow(Dependencies dependencies, QWidget *parent)
    : QWidget(parent, Qt::Window), m_router(dependencies.router), m_gate(dependencies.updateGate),
      m_tabButtons(new QButtonGroup(this)), m_stack(new QStackedWidget), m_tabBar(new QWidget)
{
    setObjectName(QStringLiteral("settings"));
    setWindowTitle(tr("Impostazioni"));
    setAttribute(Qt::WA_StyledBackground, true);

    // The panes under their tab bar; with a gate, inside its frame.
    auto *body = new QWidget;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    if (m_gate) {
        m_gateFrame = new UpdateGateFrame(body, *m_gate, true, dependencies.requiredUpdate, this);
        outer->addWidget(m_gateFrame);
        // The zero timer puts the refit after the signal's direct receivers have run, so the size
        // is measured on the view they leave behind.
        connect(m_gate, &UpdateGate::requiredChanged, this, [this] { QTimer::singleShot(0, this, &SettingsWindow::fitHeight); });
    } else {
        outer->addWidget(body);
    }
    auto *layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_tabBar->setObjectName(QStringLiteral("settingsTabs"));
    m_tabBar->setAttribute(Qt::WA_StyledBackground, true);
    // The second colour serves twice, as the bar's bottom border and as the background of the
    // checked tab.
    m_tabBar->setStyleSheet(
        QStringLiteral("#settingsTabs { background-color: %1; border-bottom: 1px solid %2; }"
                       "#settingsTabs QToolButton { color: %3; border: none; border-radius: 7px; padding: 5px 3px;"
                       " min-width: 58px; }"
                       "#settingsTabs QToolButton:hover { background-color: %4; }"
                       "#settingsTabs QToolButton:checked { background-color: %2; color: %5; }")
            .arg(DraculaTheme::panel().name(), DraculaTheme::currentLine().name(),
                 DraculaTheme::secondaryText().name(QColor::HexArgb),
                 DraculaTheme::currentLineDimmed().name(QColor::HexArgb), DraculaTheme::foreground().name()));
    auto *tabLayout = new QHBoxLayout(m_tabBar);
    tabLayout->setContentsMargins(8, 6, 8, 6);
    tabLayout->setSpacing(2);
    // This stretch and the one after the last pane centre the buttons between them, so addPane
    // calls belong between the two.
    tabLayout->addStretch(1);
    layout->addWidget(m_tabBar);
    layout->addWidget(m_stack, 1);

    UserDefaults &defaults = dependencies.defaults;
    addPane(QString::fromLatin1(SettingsRouter::general), tr("Generale"), QStringLiteral("gearshape"),
            new GeneralPane(defaults, dependencies.chooseFolder, dependencies.browserExtension, dependencies.startup),
            true);
    addPane(QString::fromLatin1(SettingsRouter::format), tr("Formato"), QStringLiteral("film"),
            new FormatPane(defaults, dependencies.hardwareAV1Decoder), true);
    addPane(QString::fromLatin1(SettingsRouter::language), tr("Lingue"), QStringLiteral("globe"),
            new LanguagePane(defaults, dependencies.launchLanguage, dependencies.relaunch), true);
    addPane(QString::fromLatin1(SettingsRouter::engine), tr("Motore"), QStringLiteral("engine.combustion"),
            new EnginePane(dependencies.engine, defaults), true);
    addPane(QString::fromLatin1(SettingsRouter::advanced), tr("Avanzate"), QStringLiteral("slider.horizontal.3"),
            new AdvancedPane(defaults, dependencies.confirmClearing, dependencies.advanced), true);
    // Without an update model there is no such tab, and the last pane takes index 5 instead of 6.
    // Nothing may therefore rely on fixed indexes; look tags up in m_tags.
    if (dependencies.updates)
        addPane(QString::fromLatin1(SettingsRouter::updates), tr("Aggiornamenti"), QStringLiteral("arrow.down.circle"),
                new UpdatePane(*dependencies.updates), true);
    // The last argument is false, so this pane gets no scroll area and fitHeight gives it its full
    // height, without the cap.
    addPane(QString::fromLatin1(SettingsRouter::about), tr("Informazioni"), QStringLiteral("info.circle"),
            new AboutPane(dependencies.openURL, dependencies.updates && dependencies.updates->checksForUpdates()), false);
    tabLayout->addStretch(1);

    // idClicked comes from user clicks only, not from setChecked, so checking a button in
    // followRouter does not write to the router again.
    connect(m_tabButtons, &QButtonGroup::idClicked, this, [this](int index) { m_router.setTab(m_tags.value(index)); });
    connect(&m_router, &SettingsRouter::tabChanged, this, &SettingsWindow::followRouter);
    followRouter();
}

// Adds a tab button and its pane under one index. With fitsHeight the pane sits in a scroll area,
// so that fitHeight can cap it, and is watched for layout changes; otherwise it goes into the
// stack directly.
void SettingsWindow::addPane(const QString &tag, const QString &title, const QString &symbol, QWidget *pane,
                             bool fitsHeight)
{
    auto *button = new QToolButton;
    button->setText(title);
    button->setIcon(IconMap::icon(symbol, DraculaTheme::foreground(), 22));
    button->setIconSize(QSize(22, 22));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setCheckable(true);
    button->setCursor(Qt::PointingHandCursor);
    // The size before the append is the index the tag is about to get: the first pane has id 0,
    // the second id 1. The stack grows by one widget per call too, so the three stay in step.
    m_tabButtons->addButton(button, int(m_tags.size()));
    qobject_cast<QHBoxLayout *>(m_tabBar->layout())->addWidget(button);

    m_tags.append(tag);
    m_panes.insert(tag, pane);
    if (fitsHeight) {
        auto *scroller = new QScrollArea;
        // The scroll area takes ownership of the pane, and being resizable it keeps the pane as
        // wide as its viewport.
        scroller->setWidget(pane);
        scroller->setWidgetResizable(true);
        scroller->setFrameShape(QFrame::NoFrame);
        scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scrollers.insert(tag, scroller);
        m_stack->addWidget(scroller);
        // Rows that come and go change the pane's height.
        pane->installEventFilter(this);
    } else {
        m_stack->addWidget(pane);
    }
}

QWidget *SettingsWindow::pane(const QString &tag) const
{
    // Null for a tag without a pane.
    return m_panes.value(tag);
}

QString SettingsWindow::currentTab() const
{
    return m_tags.value(m_stack->currentIndex());
}

QAbstractButton *SettingsWindow::tabButton(const QString &tag) const
{
    // An unknown tag gives index -1, which no button has as its id, so the result is null.
    return m_tabButtons->button(int(m_tags.indexOf(tag)));
}

// The limit applies to the pane alone; fitHeight adds the tab bar's height on top of it.
int SettingsWindow::heightCap() const
{
    // The screen it shows on: its own once it is on one or has been placed,
    // else the one it opens on (WindowPlacement), which need not be the
    // primary screen its size is first fitted on.
    const QScreen *screen = isVisible() || WindowPlacement::isPlaced(this) ? this->screen()
                                                                           : WindowPlacement::openingScreen(this);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return capWithoutScreen;
    // The available geometry leaves out task bars and panels: with 1040 pixels available, the cap
    // is 1040 - 120 = 920.
    return screen->availableGeometry().height() - screenMargin;
}

// Brings stack, checked button and height in line with the router. It can be called at any time,
// also when the tab has not changed.
void SettingsWindow::followRouter()
{
    const qsizetype index = m_tags.indexOf(m_router.tab());
    // A tab this window does not have leaves the pane shown.
    if (index < 0) {
        if (m_stack->currentIndex() < 0)
            m_stack->setCurrentIndex(0);
        return;
    }
    // The stack is switched before fitHeight is called, because that method finds the pane to
    // measure through the stack's current index.
    m_stack->setCurrentIndex(int(index));
    if (QAbstractButton *button = m_tabButtons->button(int(index)))
        button->setChecked(true);
    fitHeight();
}

// Computes the window's size from what it shows now. The fixed size means the user cannot resize
// it, so each change of content has to come through here.
void SettingsWindow::fitHeight()
{
    if (m_gate && m_gate->isClosed() && m_gateFrame) {
        // The compact required-update view takes the window's place.
        if (QWidget *view = m_gateFrame->requiredUpdateView()) {
            // Polishing applies style and font first; a size hint taken earlier could be that of
            // another font.
            view->ensurePolished();
            const QSize hint = view->sizeHint();
            setFixedSize(hint.width(), view->hasHeightForWidth() ? view->heightForWidth(hint.width()) : hint.height());
        }
        return;
    }
    const QString tag = currentTab();
    QWidget *pane = m_panes.value(tag);
    if (!pane)
        return;
    // Polishing and activating the layout bring the size hints up to date with rows that were just
    // shown or hidden.
    pane->ensurePolished();
    if (pane->layout())
        pane->layout()->activate();
    const int chrome = m_tabBar->sizeHint().height();
    // heightForWidth is -1 for a pane whose layout does not depend on width; the plain size hint
    // is used then.
    const int content = pane->heightForWidth(windowWidth) > 0 ? pane->heightForWidth(windowWidth)
                                                                : pane->sizeHint().height();
    QScrollArea *scroller = m_scrollers.value(tag);
    int height = content;
    m_capped = false;
    if (scroller) {
        const int cap = heightCap();
        // With a cap of 920, content of 1200 gives a height of 920 and a scroll bar, while 700
        // stays 700 without one. Content of 919 already counts as capped, one pixel early.
        m_capped = content >= cap - 1;
        height = std::min(content, cap);
        scroller->setVerticalScrollBarPolicy(m_capped ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    }
    setFixedSize(windowWidth, chrome + height);
}

void SettingsWindow::keyPressEvent(QKeyEvent *event)
{
    // Escape closes the window, as a sheet's does (Ctrl+W comes from the
    // application's menu commands).
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool SettingsWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Only the pane shown matters; a hidden one is measured when followRouter switches to it. The
    // filter runs before the pane handles the event, hence the delay, and m_fitPending folds a
    // burst of requests into one refit.
    if (event->type() == QEvent::LayoutRequest && watched == m_panes.value(currentTab()) && !m_fitPending) {
        m_fitPending = true;
        QTimer::singleShot(0, this, [this] {
            // Cleared before the refit, so that a layout request arriving afterwards can schedule
            // another.
            m_fitPending = false;
            fitHeight();
        });
    }
    return QWidget::eventFilter(watched, event);
}

void SettingsWindow::showSettings()
{
    // Fits the size before the window is placed, since the placement needs the size it will have.
    followRouter();
    // It sizes itself to its pane: only its place is chosen, within the
    // screen, and from then on it grows and shrinks within it.
    WindowPlacement::place(this, QRect(), true);
    show();
    // show() keeps a minimized window minimized, so it has to be restored explicitly.
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void SettingsWindow::showEngineSettings()
{
    // showSettings calls followRouter itself, so the engine pane is shown even if the router was
    // already on that tab and signals nothing.
    m_router.setTab(QString::fromLatin1(SettingsRouter::engine));
    showSettings();
}
