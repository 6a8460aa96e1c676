/*
 * Asks for one address in a small frameless window and hands it to the route given at
 * construction. present() prepares and shows the window, the field's text decides whether the
 * download button is enabled, and download() closes the window before it calls the route. The
 * window draws its own rounded card: with a composited desktop through transparency, otherwise
 * with a mask that setTranslucent() cuts and each resize renews.
 */
#include "ui/add_sheet/QuickAddWindow.h"

#include "app/add_sheet/QuickAdd.h"
#include "app/updates/UpdateGate.h"
#include "ui/theme/DesktopCompositing.h"
#include "ui/add_sheet/SheetStyle.h"
#include "ui/theme/DraculaButton.h"
#include "ui/theme/DraculaTheme.h"
#include "ui/theme/IconMap.h"
#include "ui/theme/TintedPlate.h"
#include "ui/updates/UpdateGateFrame.h"
#include "ui/windows/WindowPlacement.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The window's rounded card.
TintedPlate::Look windowPlate()
{
    return {.fill = DraculaTheme::background(), .radius = 12, .outline = QColor(255, 255, 255, 30)};
}

// The window's outline as a region: its rectangle less the rounded corners.
QRegion roundedShape(const QRect &area, int radius)
{
    // Two crossing bands cover all but the corners, and a circle of diameter d fills each of
    // these. QRect::right() is the last pixel inside, hence the + 1: with a width of 100 and a
    // radius of 12, the right circles start at 99 - 24 + 1 = 76 and end at 99. An area smaller
    // than one circle stays a rectangle.
    const int d = 2 * radius;
    if (area.width() < d || area.height() < d)
        return QRegion(area);
    QRegion shape(area.adjusted(radius, 0, -radius, 0));
    shape += QRegion(area.adjusted(0, radius, 0, -radius));
    shape += QRegion(QRect(area.left(), area.top(), d, d), QRegion::Ellipse);
    shape += QRegion(QRect(area.right() - d + 1, area.top(), d, d), QRegion::Ellipse);
    shape += QRegion(QRect(area.left(), area.bottom() - d + 1, d, d), QRegion::Ellipse);
    shape += QRegion(QRect(area.right() - d + 1, area.bottom() - d + 1, d, d), QRegion::Ellipse);
    return shape;
}

} // namespace

QuickAddWindow::QuickAddWindow(Route route, UpdateGate *gate, RequiredUpdateView::Actions requiredUpdate, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_route(std::move(route))
{
    setObjectName(QStringLiteral("quickadd"));
    setWindowTitle(tr("Nuovo download"));
    setPalette(DraculaTheme::palette());
    setFixedWidth(windowWidth);

    auto *body = new QWidget;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // With a gate the body sits inside the gate's frame; without one it fills the window directly.
    if (gate) {
        auto *frame = new UpdateGateFrame(body, *gate, true, std::move(requiredUpdate), this);
        outer->addWidget(frame);
        // The size is adjusted on the next turn of the event loop, when the other receivers of the
        // signal have done their work. The window as context drops the call if it is destroyed
        // before.
        connect(gate, &UpdateGate::requiredChanged, this, [this] { QTimer::singleShot(0, this, [this] { adjustSize(); }); });
    } else {
        outer->addWidget(body);
    }
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    auto *icon = new QLabel(this);
    const QIcon appIcon = QApplication::windowIcon();
    // Without an application icon, a symbol of the same size takes its place.
    icon->setPixmap(appIcon.isNull() ? IconMap::pixmap(QStringLiteral("arrow.down.circle"), DraculaTheme::purple(), 48,
                                                       devicePixelRatioF())
                                     : appIcon.pixmap(48, 48));
    icon->setFixedSize(48, 48);
    header->addWidget(icon);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    QLabel *title = SheetStyle::plainLabel(tr("Nuovo download"), this);
    title->setFont(SheetStyle::scaled(title->font(), 1.25, QFont::DemiBold));
    titles->addWidget(title);
    QLabel *subtitle = SheetStyle::plainLabel(tr("Incolla l'indirizzo della pagina con il video."), this);
    subtitle->setFont(SheetStyle::scaled(subtitle->font(), 0.95));
    SheetStyle::setTextColor(subtitle, DraculaTheme::secondaryText());
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    column->addLayout(header);

    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(tr("https://…"));
    m_field->setMinimumHeight(34);
    connect(m_field, &QLineEdit::returnPressed, this, &QuickAddWindow::download);
    column->addWidget(m_field);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    m_cancel = new DraculaButton(tr("Annulla"), DraculaButtonStyle::Kind::secondary, this);
    // The buttons take no focus, so the keys stay in the field and Return there always means
    // download().
    m_cancel->setFocusPolicy(Qt::NoFocus);
    connect(m_cancel, &QPushButton::clicked, this, &QWidget::close);
    buttons->addWidget(m_cancel);
    m_download = new DraculaButton(tr("Scarica"), DraculaButtonStyle::Kind::prominent, this);
    m_download->setFocusPolicy(Qt::NoFocus);
    // The field starts empty and sends no textChanged for that, so the first state is set by hand.
    m_download->setEnabled(false);
    connect(m_download, &QPushButton::clicked, this, &QuickAddWindow::download);
    buttons->addWidget(m_download);
    column->addLayout(buttons);

    connect(m_field, &QLineEdit::textChanged, this,
            [this](const QString &text) { m_download->setEnabled(QuickAdd::resolvedURL(text).has_value()); });
    adjustSize();
}

void QuickAddWindow::present()
{
    // The look is chosen before the window exists on the desktop: its
    // surface takes transparency or not when it is made.
    if (!testAttribute(Qt::WA_WState_Created))
        setTranslucent(DesktopCompositing::isActive());
    // A window already open keeps its text and place and just comes to the front. A closed one
    // starts with an empty field, and its size is settled before it is placed.
    if (!isVisible()) {
        m_field->clear();
        adjustSize();
        // The first time in the middle of the screen; then where it was left.
        WindowPlacement::placeCentred(this);
    }
    show();
    raise();
    activateWindow();
    m_field->setFocus();
}

void QuickAddWindow::download()
{
    // Checked again here, because Return in the field arrives even while the button is disabled.
    // Without a usable address the window stays open.
    const std::optional<QUrl> url = QuickAdd::resolvedURL(m_field->text());
    if (!url)
        return;
    // The address was read before this, so closing cannot affect it, and the window is gone before
    // the route opens anything. Fully encoded, a space in the path goes out as %20.
    close();
    if (m_route)
        m_route({url->toString(QUrl::FullyEncoded)});
}

void QuickAddWindow::keyPressEvent(QKeyEvent *event)
{
    // The field leaves Escape unused, so the key reaches the window, which has no close button of
    // its own in a title bar.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Transparent, the painted card shapes the corners and a mask would cut its smooth edge. Opaque,
// the mask does the shaping, with the same radius as the card.
void QuickAddWindow::setTranslucent(bool on)
{
    m_translucent = on;
    setAttribute(Qt::WA_TranslucentBackground, on);
    if (on)
        clearMask();
    else
        setMask(roundedShape(rect(), int(windowPlate().radius)));
    update();
}

void QuickAddWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The mask was cut for the old size and has to follow the new one; a transparent window has
    // none.
    if (!m_translucent)
        setTranslucent(false);
}

void QuickAddWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Opaque, the corners are outside the window's shape; filled all the
    // same, so that nothing unpainted can show.
    if (!m_translucent)
        painter.fillRect(rect(), DraculaTheme::background());
    TintedPlate::paint(painter, QRectF(rect()), windowPlate());
}

void QuickAddWindow::mousePressEvent(QMouseEvent *event)
{
    // Without a title bar the window is moved by its background.
    if (event->button() == Qt::LeftButton)
        m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    QWidget::mousePressEvent(event);
}

void QuickAddWindow::mouseMoveEvent(QMouseEvent *event)
{
    // A move event names no single button, so the set of held buttons is tested. The offset comes
    // from the press before it.
    if (event->buttons() & Qt::LeftButton)
        move(event->globalPosition().toPoint() - m_dragOffset);
    QWidget::mouseMoveEvent(event);
}
