#include "ui/browser/BrowserView.h"

#include "browser/BrowserModel.h"
#include "browser/BrowserPage.h"
#include "browser/SavedLogins.h"
#include "platform/UserDefaults.h"
#include "ui/browser/AddressBar.h"
#include "ui/browser/AddressField.h"
#include "ui/browser/AddressSuggestions.h"
#include "ui/browser/BrowserLoginSheets.h"
#include "ui/browser/BrowserPanelCommands.h"
#include "ui/browser/BrowserWebView.h"
#include "ui/browser/CertificateDialog.h"
#include "ui/browser/MediaInspector.h"
#include "ui/browser/PanelDivider.h"
#include "ui/browser/SlidingPanel.h"
#include "ui/browser/StartPage.h"
#include "ui/browser/WindowPageDialogs.h"
#include "ui/theme/DraculaTheme.h"
#include "ui/theme/ToolbarCapsule.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineFullScreenRequest>

#include <algorithm>

namespace {

std::chrono::milliseconds sharedAddressFocusDelay{300};

// The toolbar row's background: the window colour with a dark line below.
class ToolbarRow : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), DraculaTheme::background());
        painter.fillRect(QRect(0, height() - 1, width(), 1), QColor(33, 34, 44));
    }
};

} // namespace

std::chrono::milliseconds BrowserView::addressFocusDelay()
{
    return sharedAddressFocusDelay;
}

void BrowserView::setAddressFocusDelay(std::chrono::milliseconds delay)
{
    sharedAddressFocusDelay = delay;
}

BrowserView::BrowserView(BrowserLaunch launch, Services services, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_launch(std::move(launch))
{
    setObjectName(QStringLiteral("browserView"));
    setMinimumSize(minimumWidthWithoutPanel, 480);
    m_model = m_services.makeModel ? m_services.makeModel() : std::make_unique<BrowserModel>();
    BrowserModel &browser = *m_model;
    browser.setBrowserOpener(m_services.openBrowser);
    m_dialogs = std::make_unique<WindowPageDialogs>(this);
    browser.setDialogs(m_dialogs.get());
    // The page's dialogs show only over the panel in front (event()).
    browser.pageDialogs().setPanelInFront(false);
    connect(&browser, &BrowserModel::certificateChainReady, this,
            [this](const QList<QSslCertificate> &chain, const QString &host) {
                (new CertificateDialog(chain, host, window()))->open();
            });
    m_commands = new BrowserPanelCommands(browser, this);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // --- Toolbar row ---
    m_toolbar = new ToolbarRow(this);
    m_toolbar->setObjectName(QStringLiteral("browserToolbar"));
    auto *toolbar = new QHBoxLayout(m_toolbar);
    toolbar->setContentsMargins(10, 7, 10, 8);
    toolbar->setSpacing(10);
    auto *navigation = new ToolbarCapsule(m_toolbar);
    m_back = navigation->addButton(QStringLiteral("chevron.backward"), tr("Indietro"), tr("Pagina precedente (Ctrl+[)"));
    m_forward = navigation->addButton(QStringLiteral("chevron.forward"), tr("Avanti"), tr("Pagina successiva (Ctrl+])"));
    m_home = navigation->addButton(QStringLiteral("house"), tr("Pagina iniziale"),
                                   tr("Pagina iniziale con i preferiti e i siti visitati di recente (Ctrl+Maiusc+H)"));
    connect(m_back, &QToolButton::clicked, this, [this] { m_commands->goBack(); });
    connect(m_forward, &QToolButton::clicked, this, [this] { m_commands->goForward(); });
    connect(m_home, &QToolButton::clicked, &browser, &BrowserModel::showStartPage);
    toolbar->addWidget(navigation);
    m_addressBar = new AddressBar(browser, m_toolbar);
    toolbar->addWidget(m_addressBar);
    toolbar->addStretch(1);
    auto *primary = new ToolbarCapsule(m_toolbar);
    m_newPanel = primary->addButton(QStringLiteral("plus"), tr("Nuovo pannello"), tr("Apri un nuovo pannello (Ctrl+T)"));
    connect(m_newPanel, &QToolButton::clicked, this, [this] {
        if (m_services.openBrowser)
            m_services.openBrowser(std::nullopt, true);
    });
    m_inspectorToggle = primary->addButton(QStringLiteral("arrow.down.circle.fill"), tr("Video trovati"),
                                           tr("Mostra o nascondi i video trovati nella pagina, da scaricare"));
    connect(m_inspectorToggle, &QToolButton::clicked, this, [this] { setShowsInspector(!m_showsInspector); });
    toolbar->addWidget(primary);
    root->addWidget(m_toolbar);

    // --- Body: page column, divider, panel ---
    auto *body = new QWidget(this);
    m_body = body;
    body->installEventFilter(this);
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *pageColumn = new QWidget(body);
    pageColumn->setMinimumWidth(minimumPageWidth);
    auto *column = new QVBoxLayout(pageColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *pageArea = new QWidget(pageColumn);
    m_pageStack = new QStackedLayout(pageArea);
    m_webView = new BrowserWebView(browser, m_services.source, pageArea);
    // A mouse's back and forward buttons over the page move in this panel's
    // history; the page never sees them.
    browser.watchNavigationButtons(m_webView);
    m_pageStack->addWidget(m_webView);
    m_startPage = new StartPage(browser, m_services.openBrowser
                                             ? StartPage::Opener([open = m_services.openBrowser](const QUrl &address, bool asTab) {
                                                   open(address, asTab);
                                               })
                                             : StartPage::Opener(),
                                pageArea);
    m_pageStack->addWidget(m_startPage);
    // The save-login and passkey sheets over the window, the login bar over the page.
    m_loginSheets = new BrowserLoginSheets(*browser.logins(), this, pageArea,
                                           m_services.logins ? *m_services.logins : SavedLogins::shared(),
                                           UserDefaults::standard(), this);
    m_loginSheets->followPasskeyPrompts(browser);
    column->addWidget(pageArea, 1);
    m_statusBar = new BrowserStatusBar(browser, m_services.source, pageColumn);
    column->addWidget(m_statusBar);
    row->addWidget(pageColumn, 1);

    m_divider = new PanelDivider([this] { return panelWidth(); },
                                 [this](double width) { m_services.defaults.setReal(QString::fromLatin1(panelWidthKey), width); },
                                 body);
    row->addWidget(m_divider);
    m_inspector = new MediaInspector(browser, m_services.app, body);
    m_panelHolder = new SlidingPanel(m_inspector, body);
    row->addWidget(m_panelHolder);
    root->addWidget(body, 1);

    m_suggestions = new AddressSuggestions(browser, this);
    m_suggestions->hide();

    // --- Following the model ---
    for (auto signal : {&BrowserModel::canGoBackChanged, &BrowserModel::canGoForwardChanged, &BrowserModel::hasPageChanged})
        connect(&browser, signal, this, &BrowserView::refreshButtons);
    // The focus settles once the model has taken in the whole change.
    m_focusSettle.setSingleShot(true);
    m_focusSettle.setInterval(0);
    connect(&m_focusSettle, &QTimer::timeout, this, &BrowserView::settleFocus);
    connect(&browser, &BrowserModel::hasPageChanged, this, [this] {
        refreshPageArea();
        m_focusSettle.start();
    });
    connect(&browser, &BrowserModel::isLoadingChanged, this, [this] {
        if (!m_model->isLoading())
            m_focusSettle.start();
    });
    for (auto signal : {&BrowserModel::titleChanged, &BrowserModel::hasPageChanged}) {
        connect(&browser, signal, this, [this] {
            // A restored title gives way to the page's own, and to the start
            // page once a page was shown.
            const bool hasPage = m_model->hasPage();
            if ((hasPage && !m_model->title().isEmpty()) || (!hasPage && m_hadPage))
                m_restoredTitle.clear();
            m_hadPage = m_hadPage || hasPage;
            emit titleChanged(title());
        });
    }
    // A page loaded to its end has the title it has, even none.
    connect(&browser, &BrowserModel::isLoadingChanged, this, [this] {
        if (m_restoredTitle.isEmpty() || m_model->isLoading() || !m_model->hasPage())
            return;
        m_restoredTitle.clear();
        emit titleChanged(title());
    });
    connect(&browser, &BrowserModel::isEditingAddressChanged, this, &BrowserView::refreshSuggestions);
    connect(&browser, &BrowserModel::suggestionsChanged, this, &BrowserView::refreshSuggestions);
    connect(&browser, &BrowserModel::addressFocusRequestChanged, this,
            [this] { focusAddressField(Qt::ShortcutFocusReason); });
    connect(&browser, &BrowserModel::pageFocusRequested, this, [this] {
        if (m_webView->isVisible())
            m_webView->setFocus(Qt::OtherFocusReason);
        else
            m_addressBar->field()->clearFocus();
    });
    browser.setOnPageChange([self = QPointer<BrowserView>(this)](const QUrl &url) {
        if (!self)
            return;
        if (!self->m_launch.url || *self->m_launch.url != url) {
            self->m_launch.url = url;
            emit self->launchChanged(self->m_launch);
        }
    });
    connect(browser.page(), &QWebEnginePage::fullScreenRequested, this, [this](QWebEngineFullScreenRequest request) {
        request.accept();
        setFullScreen(request.toggleOn());
    });
    connect(&m_services.defaults, &UserDefaults::valueChanged, this, [this](const QString &key) {
        if (key == QLatin1String(panelWidthKey))
            refreshPanelWidth();
    });
    m_addressBar->installEventFilter(this);
    m_toolbar->installEventFilter(this);

    refreshButtons();
    refreshPageArea();
    refreshPanelWidth();
    setShowsInspector(true, false);
    watchWindow();
}

BrowserView::~BrowserView()
{
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    // The page stops and lets its view go before the model frees it.
    if (BrowserPage *page = m_model->page())
        page->triggerAction(QWebEnginePage::Stop);
    m_model->setOnPageChange({});
    m_model->setDialogs(nullptr);
    m_model->watchNavigationButtons(nullptr);
    delete m_loginSheets;
    delete m_webView;
    m_webView = nullptr;
    // The views read the model to their end: they go before it does.
    qDeleteAll(findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
    delete m_commands;
    // A page still inside an alert call keeps its model until the call ends.
    BrowserModel::dispose(std::move(m_model));
}

QString BrowserView::titleFor(bool hasPage, const QString &pageTitle)
{
    if (hasPage && !pageTitle.isEmpty())
        return pageTitle;
    return tr("Nuovo pannello");
}

QString BrowserView::title() const
{
    if (!m_restoredTitle.isEmpty() && !(m_model->hasPage() && !m_model->title().isEmpty()))
        return m_restoredTitle;
    return titleFor(m_model->hasPage(), m_model->title());
}

void BrowserView::setRestoredTitle(const QString &title)
{
    if (m_model->hasPage() && !m_model->title().isEmpty())
        return;
    m_restoredTitle = title.trimmed();
    emit titleChanged(this->title());
}

QString BrowserView::keptTitle() const
{
    if (m_model->hasPage() && !m_model->title().isEmpty())
        return m_model->title();
    return m_restoredTitle;
}

int BrowserView::addressBarWidth(double windowWidth)
{
    return int(std::max(150.0, windowWidth - 217 - 73 - 40));
}

double BrowserView::panelWidth() const
{
    const double stored = m_services.defaults.hasStoredValue(QString::fromLatin1(panelWidthKey))
        ? m_services.defaults.real(QString::fromLatin1(panelWidthKey))
        : defaultPanelWidth;
    return std::max(double(minimumPanelWidth), stored);
}

int BrowserView::minimumWidthFor(bool showsInspector)
{
    if (!showsInspector)
        return minimumWidthWithoutPanel;
    return std::max(minimumWidthWithoutPanel, minimumPageWidth + 1 + minimumPanelWidth);
}

void BrowserView::refreshMinimumWidth()
{
    // A panel of the window that is not shown (another tab) does not hold
    // the window wide.
    const bool panelNeedsRoom = m_showsInspector && !m_fullScreen && !isHidden();
    setMinimumWidth(minimumWidthFor(panelNeedsRoom));
}

void BrowserView::refreshPanelWidth()
{
    fitPanel();
}

void BrowserView::fitPanel()
{
    // The panel takes its width first, the page column what is left (at
    // least 320); the panel never goes below 280.
    const int room = m_body ? m_body->width() - minimumPageWidth - 1 : int(panelWidth());
    m_panelHolder->setContentWidth(std::max(minimumPanelWidth, std::min(int(panelWidth()), room)));
}

void BrowserView::setShowsInspector(bool shown)
{
    setShowsInspector(shown, true);
}

void BrowserView::setShowsInspector(bool shown, bool animated)
{
    // Shown again, the panel starts as new: its fragments box closed.
    if (shown && !m_showsInspector)
        m_inspector->collapseFragments();
    m_showsInspector = shown;
    refreshMinimumWidth();
    m_panelHolder->setShown(shown && !m_fullScreen, animated);
    m_divider->setVisible(shown && !m_fullScreen);
    ToolbarCapsule::setSymbol(m_inspectorToggle, shown ? QStringLiteral("arrow.down.circle.fill")
                                                       : QStringLiteral("arrow.down.circle"));
}

void BrowserView::refreshButtons()
{
    m_back->setEnabled(m_model->canGoBack());
    m_forward->setEnabled(m_model->canGoForward());
    m_home->setEnabled(m_model->hasPage());
}

void BrowserView::refreshPageArea()
{
    m_pageStack->setCurrentWidget(m_model->hasPage() ? static_cast<QWidget *>(m_webView) : m_startPage);
}

void BrowserView::refreshSuggestions()
{
    const bool shown = m_model->isEditingAddress() && !m_model->suggestions().isEmpty();
    if (shown) {
        placeSuggestions();
        m_suggestions->raise();
    }
    m_suggestions->setVisible(shown);
}

void BrowserView::placeSuggestions()
{
    // Under the address bar and as wide, with room for the list's shadow.
    const QPoint corner = m_addressBar->mapTo(this, QPoint(0, m_addressBar->height()));
    m_suggestions->adjustSize();
    const int height = m_suggestions->sizeHint().height();
    m_suggestions->setGeometry(corner.x() - 12, corner.y() + 6 - 6, m_addressBar->width() + 24, height);
}

void BrowserView::focusAddressField(Qt::FocusReason reason)
{
    AddressField *field = m_addressBar->field();
    if (!field->window())
        return;
    // Only the user's request brings the window forward.
    if (reason == Qt::ShortcutFocusReason)
        field->activateWindow();
    field->setFocus(reason);
}

void BrowserView::settleFocus()
{
    if (!isVisible())
        return;
    AddressField *field = m_addressBar->field();
    if (field->hasFocus() && (m_model->isEditingAddress() || field->isAskedFor()))
        return;
    // Nor does a load take the keys from a sheet the user is answering.
    if (m_loginSheets->holdsKeys())
        return;
    if (!m_model->hasPage()) {
        // An empty panel waits for an address; a load under way keeps the
        // focus where it is until its page shows.
        if (!m_model->isLoading() && !m_model->pendingLoad())
            focusAddressField(Qt::OtherFocusReason);
        return;
    }
    m_webView->setFocus(Qt::OtherFocusReason);
}

void BrowserView::setFullScreen(bool on)
{
    m_fullScreen = on;
    refreshMinimumWidth();
    m_toolbar->setVisible(!on);
    m_statusBar->setVisible(!on);
    setShowsInspector(m_showsInspector, false);
    emit fullScreenRequested(on);
}

void BrowserView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    BrowserPage *page = m_model->page();
    if (m_launch.url && page && page->url().isEmpty())
        m_model->go(m_launch.url->toString(QUrl::FullyEncoded));
    // An empty panel gives the address field the focus a moment after it
    // shows; a panel that loads a page gives it to the page once it shows.
    if (!m_model->hasPage() && !m_model->isLoading() && !m_model->pendingLoad()) {
        QTimer::singleShot(sharedAddressFocusDelay, this, [self = QPointer<BrowserView>(this)] {
            if (self && self->isVisible())
                self->settleFocus();
        });
    }
}

bool BrowserView::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::ParentChange)
        watchWindow();
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent
        || event->type() == QEvent::Show)
        refreshMinimumWidth();
    // In front while shown; behind once its window shows another panel
    // (a minimised window keeps its panel in front).
    if (event->type() == QEvent::Show)
        m_model->pageDialogs().setPanelInFront(true);
    else if (event->type() == QEvent::HideToParent)
        m_model->pageDialogs().setPanelInFront(false);
    return handled;
}

void BrowserView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    followWindowWidth();
    if (m_suggestions->isVisible())
        placeSuggestions();
}

void BrowserView::watchWindow()
{
    // The address bar follows the width of the window, which can change
    // after this panel's own (a panel that needs more room widens itself
    // first, then its window).
    QWidget *top = window();
    if (top == m_watchedWindow)
        return;
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = top != this ? top : nullptr;
    if (m_watchedWindow)
        m_watchedWindow->installEventFilter(this);
    followWindowWidth();
}

void BrowserView::followWindowWidth()
{
    const QWidget *top = window();
    m_addressBar->setFixedWidth(addressBarWidth(top ? top->width() : width()));
}

bool BrowserView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedWindow && event->type() == QEvent::Resize)
        followWindowWidth();
    if (watched == m_body && event->type() == QEvent::Resize)
        fitPanel();
    if ((watched == m_addressBar || watched == m_toolbar)
        && (event->type() == QEvent::Move || event->type() == QEvent::Resize) && m_suggestions->isVisible())
        placeSuggestions();
    return QWidget::eventFilter(watched, event);
}
