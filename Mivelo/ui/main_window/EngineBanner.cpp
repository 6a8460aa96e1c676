/*
 * Keeps the strip in step with the tool manager. Each connected signal leads to refresh, which has
 * EngineBannerState work out the content afresh, stores it in m_content and copies it to the
 * widgets. A click on the button runs the action stored there; it changes nothing in the strip
 * itself, which follows once the manager reports the installation.
 */
#include "ui/main_window/EngineBanner.h"

#include "base/AsyncTask.h"
#include "tools/EngineManager.h"
#include "ui/theme/DraculaButton.h"
#include "ui/theme/DraculaTheme.h"
#include "ui/theme/TintedPlate.h"
#include "ui/theme/IconMap.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace {

// A small spinning arc.
class Spinner final : public QWidget
{
public:
    explicit Spinner(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(16, 16);
        m_timer.setInterval(60);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // 30 degrees every 60 ms: twelve steps, so one turn takes 720 ms.
            m_angle = (m_angle + 30) % 360;
            update();
        });
    }

protected:
    // The timer runs only between show and hide, so a hidden spinner causes no wake-ups.
    void showEvent(QShowEvent *) override { m_timer.start(); }
    void hideEvent(QHideEvent *) override { m_timer.stop(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(DraculaTheme::secondaryText(), 2, Qt::SolidLine, Qt::RoundCap));
        // Angles count in sixteenths of a degree, and positive ones run anticlockwise, so the
        // negated start turns the arc clockwise. The span of 270 leaves a quarter open. The margin
        // of 2 leaves room for the pen, which reaches 1 pixel outside the arc.
        painter.drawArc(QRectF(2, 2, 12, 12), -m_angle * 16, 270 * 16);
    }

private:
    QTimer m_timer;
    int m_angle = 0;
};

QColor colorOf(EngineBannerState::Tint tint)
{
    switch (tint) {
    case EngineBannerState::Tint::green:
        return DraculaTheme::green();
    case EngineBannerState::Tint::orange:
        return DraculaTheme::orange();
    case EngineBannerState::Tint::red:
        return DraculaTheme::red();
    }
    return DraculaTheme::foreground();
}

} // namespace

EngineBanner::EngineBanner(EngineManager &engine, QWidget *parent)
    : QWidget(parent)
    , m_engine(engine)
{
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(12, 8, 12, 0);
    m_plate = new TintedPlate({.radius = 14, .glass = true}, this);
    outer->addWidget(m_plate);
    auto *row = new QHBoxLayout(m_plate);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(12);
    m_icon = new QLabel(m_plate);
    m_icon->setFixedSize(22, 22);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    m_message = new QLabel(m_plate);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    QFont callout = m_message->font();
    callout.setPointSizeF(callout.pointSizeF() * 0.95);
    m_message->setFont(callout);
    // At most three lines: a longer message is cut below the third (its
    // tool tip shows it whole).
    m_message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_message->setMaximumHeight(QFontMetrics(callout).lineSpacing() * 3);
    m_message->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(m_message, 1);
    row->addSpacing(8);
    m_button = new DraculaButton(QString(), DraculaButtonStyle::Kind::prominent, m_plate);
    // Reached with the Tab key only: a click on it leaves the keyboard focus where it was.
    m_button->setFocusPolicy(Qt::TabFocus);
    row->addWidget(m_button, 0, Qt::AlignVCenter);
    m_spinner = new Spinner(m_plate);
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);

    connect(m_button, &QPushButton::clicked, this, &EngineBanner::install);
    // The braced list needs a single type, so a signal can join it only with the same signature as
    // the others.
    for (auto signal : {&EngineManager::ytdlpStatusChanged, &EngineManager::ytdlpInstallTaskChanged,
                        &EngineManager::installingComponentsChanged, &EngineManager::componentErrorsChanged,
                        &EngineManager::ffmpegURLChanged})
        connect(&m_engine, signal, this, &EngineBanner::refresh);
    // The signals report changes only, so the first state has to be read here.
    refresh();
}

bool EngineBanner::showsSpinner() const
{
    // Asks whether the spinner itself was hidden. isVisible() would also say no while the banner
    // or its window is not on screen.
    return !m_spinner->isHidden();
}

void EngineBanner::refresh()
{
    m_content = EngineBannerState::content(EngineBannerState::input(m_engine));
    if (m_content.row == EngineBannerState::Row::none) {
        // The widgets inside keep their last content, which the next row to be shown overwrites
        // before the strip appears again.
        hide();
        return;
    }
    m_icon->setPixmap(IconMap::pixmap(m_content.symbol, colorOf(m_content.tint), 22, devicePixelRatioF()));
    m_message->setText(m_content.message);
    m_message->setToolTip(m_content.message);
    m_button->setText(m_content.buttonTitle);
    m_button->setKind(m_content.prominentButton ? DraculaButtonStyle::Kind::prominent
                                                : DraculaButtonStyle::Kind::secondary);
    // A hidden button gives up its place in the row, so the message gets the width.
    m_button->setVisible(m_content.action != EngineBannerState::Action::none);
    m_spinner->setVisible(m_content.showsSpinner());
    show();
}

void EngineBanner::install()
{
    // Not waited for: the rows follow the tool manager, which joins an
    // installation already running.
    switch (m_content.action) {
    case EngineBannerState::Action::installEngine:
        Async::detach(m_engine.installYTDLP(), "installing the download engine");
        break;
    case EngineBannerState::Action::installMergingComponent:
        Async::detach(m_engine.install(ManagedComponent::ffmpeg), "installing FFmpeg");
        break;
    case EngineBannerState::Action::none:
        break;
    }
}
