/*
 * Draws a capsule with an address field and three buttons, and keeps them in step with
 * BrowserModel. The model's signals lead to refresh(), which works out the buttons afresh from the
 * model and the hover flag, so it can be called at any time. Loading progress takes a separate
 * path: two animations write m_drawnProgress and m_progressOpacity and ask for a repaint, and
 * paintEvent() reads both. Clicks go straight to the model or its page, and their effect comes
 * back through the signals.
 */
#include "ui/browser/AddressBar.h"

#include "browser/BrowserModel.h"
#include "browser/BrowserPage.h"
#include "ui/browser/AddressField.h"
#include "ui/theme/DraculaTheme.h"
#include "ui/theme/IconMap.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <algorithm>

namespace {

QToolButton *plainButton(QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // A click must not take the keyboard from the address field, whose loss of focus ends the
    // editing.
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; }"));
    return button;
}

} // namespace

AddressBar::AddressBar(BrowserModel &browser, QWidget *parent)
    : QWidget(parent)
    , m_browser(browser)
{
    setObjectName(QStringLiteral("addressBar"));
    setFixedHeight(36);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(7);

    m_connection = plainButton(this);
    m_connection->setFixedSize(16, 20);
    m_connection->setIconSize(QSize(12, 12));
    // The model is the context object, so the connection ends with the model; the button is a
    // child of this bar, so it also ends with the bar.
    connect(m_connection, &QToolButton::clicked, &browser, [this] {
        // The button stays enabled while it shows the magnifying glass, so the click itself has to
        // check that there is a certificate to ask for.
        if (m_browser.hasPage() && !m_browser.isEditingAddress())
            m_browser.showCertificate();
    });
    row->addWidget(m_connection);

    m_field = new AddressField(browser, this);
    row->addWidget(m_field, 1);

    m_reload = plainButton(this);
    m_reload->setFixedSize(18, 20);
    m_reload->setIconSize(QSize(12, 12));
    connect(m_reload, &QToolButton::clicked, &browser, [this] {
        // Stop or reload is decided at the moment of the click, from the model and not from the
        // icon. The page can be null.
        if (BrowserPage *page = m_browser.page())
            page->triggerAction(m_browser.isLoading() ? QWebEnginePage::Stop : QWebEnginePage::Reload);
    });
    row->addWidget(m_reload);

    m_star = plainButton(this);
    m_star->setFixedSize(18, 20);
    m_star->setIconSize(QSize(14, 14));
    connect(m_star, &QToolButton::clicked, &browser, &BrowserModel::toggleFavorite);
    row->addWidget(m_star);

    // The loop works because these signals share one signature; a signal with other parameters
    // needs a connect of its own.
    for (auto signal : {&BrowserModel::hasPageChanged, &BrowserModel::isEditingAddressChanged,
                        &BrowserModel::isLoadingChanged, &BrowserModel::currentURLChanged,
                        &BrowserModel::isSecureChanged})
        connect(&browser, signal, this, &AddressBar::refresh);
    // The progress line glides to each value and fades with the loading.
    m_progressAnimation.setDuration(250);
    m_progressAnimation.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_progressAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // Setting the start or end value of a stopped animation can also report a value. Taking it
        // would make the line jump to its new length before the glide starts.
        if (m_progressAnimation.state() != QAbstractAnimation::Running)
            return;
        m_drawnProgress = value.toDouble();
        update();
    });
    m_fadeAnimation.setDuration(400);
    m_fadeAnimation.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_fadeAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        if (m_fadeAnimation.state() != QAbstractAnimation::Running)
            return;
        m_progressOpacity = value.toDouble();
        update();
    });
    connect(&browser, &BrowserModel::estimatedProgressChanged, this, &AddressBar::progressChanged);
    connect(&browser, &BrowserModel::isLoadingChanged, this, &AddressBar::loadingChanged);
    // A bar made in the middle of a load starts at the current values, without an animation.
    m_drawnProgress = progressShare(browser.estimatedProgress());
    m_progressOpacity = browser.isLoading() ? 1.0 : 0.0;
    connect(&browser.library(), &BrowserLibrary::favoritesChanged, this, &AddressBar::refresh);
    // A new page puts its address in the field, unless the user is typing.
    connect(&browser, &BrowserModel::currentURLChanged, this, [this] {
        if (!m_browser.isEditingAddress())
            m_browser.resetAddressText();
    });
    // The signals tell only of changes, so the starting state has to be read once here.
    refresh();
}

// Keeps the share between 0.04 and 1: 0 gives 0.04, so a load that has just begun is already
// visible, 0.5 stays 0.5, and 1.2 gives 1, so the line never runs past its full length.
double AddressBar::progressShare(double estimatedProgress)
{
    return std::clamp(estimatedProgress, 0.04, 1.0);
}

// Starts again from the length drawn now, not from the previous target. If the line is at 0.3 on
// its way to 0.5 when 0.8 arrives, it goes on from 0.3 to 0.8 without a jump.
void AddressBar::progressChanged()
{
    m_progressAnimation.stop();
    m_progressAnimation.setStartValue(m_drawnProgress);
    m_progressAnimation.setEndValue(progressShare(m_browser.estimatedProgress()));
    m_progressAnimation.start();
}

void AddressBar::loadingChanged()
{
    // Starts from the present opacity for the same reason: a load that ends while the line has
    // faded in to 0.6 fades out from 0.6.
    m_fadeAnimation.stop();
    m_fadeAnimation.setStartValue(m_progressOpacity);
    m_fadeAnimation.setEndValue(m_browser.isLoading() ? 1.0 : 0.0);
    m_fadeAnimation.start();
}

void AddressBar::refresh()
{
    const bool pageShown = m_browser.hasPage() && !m_browser.isEditingAddress();
    if (pageShown) {
        const bool secure = m_browser.isSecure();
        m_connection->setEnabled(true);
        m_connection->setIcon(IconMap::icon(secure ? QStringLiteral("lock.fill") : QStringLiteral("exclamationmark.triangle.fill"),
                                            secure ? DraculaTheme::secondaryText() : DraculaTheme::orange(), 12));
        m_connection->setToolTip(secure ? tr("Connessione sicura: clic per vedere il certificato del sito")
                                        : tr("Connessione non sicura"));
        m_connection->setCursor(Qt::PointingHandCursor);
    } else {
        m_connection->setIcon(IconMap::icon(QStringLiteral("magnifyingglass"), DraculaTheme::secondaryText(), 13));
        m_connection->setToolTip(QString());
        m_connection->setCursor(Qt::ArrowCursor);
    }
    // Read after both branches, so the name follows the tool tip just set and is empty while the
    // magnifying glass is shown.
    m_connection->setAccessibleName(m_connection->toolTip());

    const bool loading = m_browser.isLoading();
    m_reload->setVisible(pageShown);
    // Named for accessibility only: an icon-only button without its icon
    // would draw the text.
    m_reload->setAccessibleName(loading ? tr("Interrompi") : tr("Ricarica"));
    m_reload->setToolTip(loading ? tr("Interrompi il caricamento") : tr("Ricarica la pagina (Ctrl+R)"));
    m_reloadShown = pageShown && (m_hovering || loading);
    // Unseen, it keeps its place in the row.
    m_reload->setIcon(m_reloadShown ? IconMap::icon(loading ? QStringLiteral("xmark") : QStringLiteral("arrow.clockwise"),
                                                    DraculaTheme::secondaryText(), 12)
                                    : QIcon());

    const bool favorite = m_browser.isFavorite();
    m_star->setVisible(pageShown);
    m_star->setIcon(IconMap::icon(favorite ? QStringLiteral("star.fill") : QStringLiteral("star"),
                                  favorite ? DraculaTheme::orange() : DraculaTheme::secondaryText(), 14));
    m_star->setToolTip(favorite ? tr("Togli dai preferiti (Ctrl+D)") : tr("Aggiungi ai preferiti (Ctrl+D)"));
    m_star->setAccessibleName(m_star->toolTip());
    // The accent outline depends on the editing state and is painted by the bar itself, so new
    // icons on the buttons would not be enough to redraw it.
    update();
}

void AddressBar::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    // Set before refresh(), which reads it to decide whether the reload icon is drawn.
    m_hovering = true;
    refresh();
}

void AddressBar::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_hovering = false;
    refresh();
}

void AddressBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // With the fixed height of 36 the body is 35 high and the radius 17.5, which makes both ends
    // half circles.
    const QRectF body = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath capsule;
    capsule.addRoundedRect(body, body.height() / 2, body.height() / 2);
    DraculaTheme::paintGlass(painter, capsule);

    if (m_progressOpacity > 0) {
        // The line stays 12 pixels away from each rounded end. In a bar 400 wide its full length
        // is 376, so a progress of 0.5 draws 188 pixels.
        const QRectF line(12, height() - 2, width() - 24, 2);
        QColor green = DraculaTheme::green();
        green.setAlphaF(m_progressOpacity);
        painter.fillRect(QRectF(line.left(), line.top(), line.width() * m_drawnProgress, 2), green);
    }
    if (m_browser.isEditingAddress()) {
        // The application's accent (its selections and focus are purple).
        QColor accent = DraculaTheme::purple();
        accent.setAlphaF(0.8);
        // The pen is 2 wide and centred on the path, so an inset of 1 keeps the whole stroke
        // inside the widget.
        const QRectF inner = QRectF(rect()).adjusted(1, 1, -1, -1);
        QPainterPath outline;
        outline.addRoundedRect(inner, inner.height() / 2, inner.height() / 2);
        painter.setPen(QPen(accent, 2));
        painter.drawPath(outline);
    }
}
