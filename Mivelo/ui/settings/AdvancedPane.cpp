/*
 * Builds a settings page and keeps it in step with UserDefaults in both directions. The
 * constructor lays out the rows and connects the controls so that an edit writes its key; the
 * changed signal then runs reload(), which puts the stored values back into the controls. The
 * speed field takes a longer way: typing only shows or hides a refusal, and finishSpeed() stores
 * the number once the editing ends or the stepper is pressed. Clearing the browser's data is a
 * coroutine that may outlive the page, so it checks that the page still exists before touching it
 * again.
 */
#include "ui/settings/AdvancedPane.h"

#include "app/settings/NetworkFooter.h"
#include "app/settings/SpeedLimitText.h"
#include "base/AsyncTask.h"
#include "model/NetworkSettings.h"
#include "model/Settings.h"
#include "platform/UserDefaults.h"
#include "ui/settings/SettingsControls.h"
#include "ui/settings/SettingsForm.h"
#include "ui/settings/StepperButtons.h"
#include "ui/settings/ToggleSwitch.h"
#include "ui/theme/DraculaTheme.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using SettingsControls::boundToggle;
using SettingsControls::display;

namespace {

// Distance between two stepper positions in MB/s: 0.5, 1, 1.5 and so on, held within the limits of
// Settings.
constexpr double speedStep = 0.5;

// The text takes all the stretch, which keeps the switch at the trailing edge. Adding the switch
// to the layout makes the row its parent.
QWidget *toggleRow(const QString &title, const QString &description, ToggleSwitch *toggle)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->addWidget(SettingsForm::titleWithDescription(title, description), 1);
    layout->addWidget(toggle, 0, Qt::AlignVCenter);
    return row;
}

// Leaves an equal text alone, because setText() moves the cursor to the end. reload() also runs
// after a keystroke that was just stored, and the user may be typing in the middle of the text.
void showText(QLineEdit *field, const QString &text)
{
    if (field->text() == text)
        return;
    const QSignalBlocker blocker(field);
    field->setText(text);
}

} // namespace

// The defaults are kept by reference and must outlive the pane; the question and the actions are
// moved into it.
AdvancedPane::AdvancedPane(UserDefaults &defaults, ClearingQuestion confirmClearing, Actions actions, QWidget *parent)
    : QWidget(parent),
      m_defaults(defaults),
      m_confirmClearing(std::move(confirmClearing)),
      m_actions(std::move(actions))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *form = new SettingsForm(this);
    layout->addWidget(form);

    SettingsForm::Section &search = form->addSection(tr("Ricerca dei video"));
    m_deepScan = boundToggle(m_defaults, SettingsKey::deepScanWhenEmpty, this);
    search.addWidgetRow(toggleRow(tr("Se non trovo nulla, apri la pagina con il motore web"),
                                  tr("Esegue gli script della pagina per intercettare i flussi caricati dal player. "
                                     "Più lento, ma funziona su molti siti non supportati."),
                                  m_deepScan));

    SettingsForm::Section &network = form->addSection(tr("Rete"));
    m_speedLimit = boundToggle(m_defaults, SettingsKey::speedLimitEnabled, this);
    network.addRow(tr("Limita la velocità di download"), m_speedLimit);
    auto *speedControls = new QWidget;
    auto *speedLayout = new QHBoxLayout(speedControls);
    speedLayout->setContentsMargins(0, 0, 0, 0);
    speedLayout->setSpacing(6);
    // The number as typed: the field rounds nothing, and it is wide enough
    // for every number it takes.
    m_speed = new QLineEdit;
    m_speed->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_speed->setAccessibleName(tr("Velocità massima"));
    {
        // The width comes from the largest number the field takes, written in the field's own
        // locale, plus the text margins and 8 pixels of slack. sizeFromContents() adds what the
        // current style draws around the text; only the width of its result is used, so the height
        // passed is 0.
        const QString widest = SpeedLimitText::format(SpeedLimitText::largestTaken, m_speed->locale());
        QStyleOptionFrame frame;
        frame.initFrom(m_speed);
        const QMargins margins = m_speed->textMargins();
        const int text = m_speed->fontMetrics().horizontalAdvance(widest) + margins.left() + margins.right() + 8;
        m_speed->setFixedWidth(
            m_speed->style()->sizeFromContents(QStyle::CT_LineEdit, &frame, QSize(text, 0), m_speed).width());
    }
    m_speedStepper = new StepperButtons;
    auto *unit = SettingsForm::secondaryLabel(QStringLiteral("MB/s"), false);
    unit->setWordWrap(false);
    m_speedError = SettingsForm::secondaryLabel(QString(), false);
    m_speedError->setWordWrap(false);
    SettingsForm::setTextColor(m_speedError, DraculaTheme::red());
    m_speedError->hide();
    // The refusal comes in on the left: the controls keep their place at the
    // row's trailing edge.
    speedLayout->addWidget(m_speedError);
    speedLayout->addWidget(m_speed);
    speedLayout->addWidget(m_speedStepper);
    speedLayout->addWidget(unit);
    m_speedRow = network.addRow(tr("Velocità massima"), speedControls);
    // Holds a reference to the section while more sections are added below, so the form must keep
    // a section at the same address for as long as the pane lives.
    m_showSpeedRow = [&network, row = m_speedRow](bool on) { network.setRowVisible(row, on); };
    // Nothing is stored while the text is being typed: "1e9" passes through
    // "1" on its way. An empty text is on its way to a number, not refused.
    connect(m_speed, &QLineEdit::textEdited, this, [this](const QString &text) {
        const SpeedLimitText::Refusal refusal = SpeedLimitText::read(text).refusal;
        showSpeedRefused(refusal == SpeedLimitText::Refusal::empty ? SpeedLimitText::Refusal::none : refusal);
    });
    // Return and the loss of focus both end the editing, so leaving the field is enough to store a
    // number or to drop a refused text.
    connect(m_speed, &QLineEdit::editingFinished, this, &AdvancedPane::finishSpeed);
    connect(m_speedStepper, &StepperButtons::stepped, this, [this](int direction) {
        // A number typed and not finished yet is where the step starts.
        finishSpeed();
        // With 2.3 stored, a step up gives floor(4.6) * 0.5 + 0.5 = 2.5 and a step down gives
        // ceil(4.6) * 0.5 - 0.5 = 2. From 2.5 the steps give 3 and 2. The 1e-9 keeps a quotient
        // that rounding left a hair off a whole number from costing a step. A NaN would pass
        // through std::clamp, whose comparisons are all false for it, so it counts as 0.
        double current = m_defaults.real(SettingsKey::speedLimitMB);
        if (std::isnan(current))
            current = 0;
        // From a value between steps, the first step lands on the grid.
        const double next = direction > 0 ? std::floor(current / speedStep + 1e-9) * speedStep + speedStep
                                          : std::ceil(current / speedStep - 1e-9) * speedStep - speedStep;
        // The field is not written here: reload() sees a value other than m_speedShown and shows
        // it.
        m_defaults.setReal(SettingsKey::speedLimitMB,
                           std::clamp(next, Settings::minimumSpeedLimitMB, Settings::maximumSpeedLimitMB));
    });
    m_proxy = new QLineEdit;
    m_proxy->setPlaceholderText(QStringLiteral("socks5://127.0.0.1:1080"));
    m_proxy->setMinimumWidth(220);
    network.addRow(tr("Proxy"), m_proxy);
    // Stored at each keystroke, unlike the speed, so the footer follows the address while it is
    // being typed.
    connect(m_proxy, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_defaults.setString(SettingsKey::proxy, text); });
    // What goes through the proxy; reload() adds why nothing of ours goes
    // out while the proxy written allows no request.
    m_networkFooter = network.setFooter(QString());

    SettingsForm::Section &access = form->addSection(tr("Accesso ai siti"));
    m_cookies = boundToggle(m_defaults, SettingsKey::useBrowserCookies, this);
    access.addWidgetRow(toggleRow(tr("Usa gli accessi effettuati nel browser integrato"),
                                  tr("I cookie del browser di Mivelo vengono passati a yt-dlp, così puoi scaricare "
                                     "contenuti che richiedono il login."),
                                  m_cookies));
    m_clear = new QPushButton(tr("Elimina cookie e cache…"));
    access.addRow(tr("Dati di navigazione"), m_clear);
    // The button can be pressed only when the application gave a way to remove the data.
    m_clear->setEnabled(bool(m_actions.clearWebsiteData));
    // A slot cannot await, so the coroutine is started and left to run by itself.
    connect(m_clear, &QPushButton::clicked, this, [this] { Async::detach(clearData(), "clearing the browser's data"); });
    // Tested once, while the row is built: m_actions does not change afterwards, so the slot calls
    // the function without testing it again.
    if (m_actions.showSavedLogins) {
        auto *logins = new QPushButton(tr("Mostra…"));
        access.addRow(tr("Password salvate dal browser"), logins);
        connect(logins, &QPushButton::clicked, this, [this] { m_actions.showSavedLogins(this); });
    }

    SettingsForm::Section &experts = form->addSection(tr("Esperti"));
    m_arguments = new QLineEdit;
    m_arguments->setPlaceholderText(QStringLiteral("--limit-rate 5M"));
    m_arguments->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_arguments->setAlignment(Qt::AlignRight);
    m_arguments->setMinimumWidth(220);
    experts.addRow(tr("Argomenti aggiuntivi per yt-dlp"), m_arguments);
    connect(m_arguments, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_defaults.setString(SettingsKey::extraYTDLPArguments, text); });
    experts.setFooter(tr("Aggiunti a ogni chiamata di yt-dlp. Esempi: «--limit-rate 5M», «--proxy "
                         "socks5://127.0.0.1:1080»."));

    SettingsForm::Section &data = form->addSection();
    m_showFolder = new QPushButton(tr("Mostra nella cartella"));
    data.addRow(tr("Dati dell'app"), m_showFolder);
    // Without an openFolder action a press does nothing.
    connect(m_showFolder, &QPushButton::clicked, this, [this] {
        if (m_actions.openFolder)
            m_actions.openFolder(m_actions.supportFolder);
    });

    layout->addStretch(1);
    connect(&m_defaults, &UserDefaults::changed, this, &AdvancedPane::reload);
    // Comes last because it uses the widgets made above and calls m_showSpeedRow, and calling an
    // empty std::function throws.
    reload();
}

// Reads every setting again, whichever key changed. It must write none, since a write from here
// would come back as another change.
void AdvancedPane::reload()
{
    display(m_deepScan, m_defaults.boolean(SettingsKey::deepScanWhenEmpty));
    const bool limited = m_defaults.boolean(SettingsKey::speedLimitEnabled);
    display(m_speedLimit, limited);
    m_showSpeedRow(limited);
    // Say the field last showed 5 and now holds an unfinished 7. A change of the proxy brings the
    // pane here with 5 still stored, equal to m_speedShown, and the 7 stays.
    const double speed = m_defaults.real(SettingsKey::speedLimitMB);
    // A text being typed stays until the stored value changes (the stepper,
    // another window).
    if (!m_speedShown || *m_speedShown != speed)
        showSpeed(speed);
    // The first flag is true while a lower value is possible, the second while a higher one is.
    m_speedStepper->setBounds(speed > Settings::minimumSpeedLimitMB, speed < Settings::maximumSpeedLimitMB);
    showText(m_proxy, m_defaults.string(SettingsKey::proxy).value_or(QString()));
    m_networkFooter->setText(NetworkFooter::text(NetworkSettings::current(m_defaults).proxyRoute()));
    display(m_cookies, m_defaults.boolean(SettingsKey::useBrowserCookies));
    showText(m_arguments, m_defaults.string(SettingsKey::extraYTDLPArguments).value_or(QString()));
}

// The last call is needed even when nothing new was stored, as no change would then bring reload()
// here. With 5 stored and "abc" typed, parse() gives no value, the key keeps 5, and the field
// returns to 5 without its red border.
void AdvancedPane::finishSpeed()
{
    // The optional is tested, not the number, so a 0 is stored like any other value.
    if (const std::optional<double> value = SpeedLimitText::parse(m_speed->text()))
        m_defaults.setReal(SettingsKey::speedLimitMB, *value);
    // What is stored, as it is stored: the number taken, or the value kept.
    showSpeed(m_defaults.real(SettingsKey::speedLimitMB));
}

// m_speedShown is set even if the text is already right, because reload() compares the stored
// value with it before it overwrites the field.
void AdvancedPane::showSpeed(double megabytes)
{
    m_speedShown = megabytes;
    // showText() emits no textEdited, so a refusal of the former text has to be cleared here.
    showSpeedRefused(SpeedLimitText::Refusal::none);
    showText(m_speed, SpeedLimitText::format(megabytes, m_speed->locale()));
}

// Whether the text counts as refused depends only on the message being filled in. A new kind of
// refusal needs a message in the switch, or the field would look as if it took the text.
void AdvancedPane::showSpeedRefused(SpeedLimitText::Refusal refusal)
{
    using Refusal = SpeedLimitText::Refusal;
    QString text;
    switch (refusal) {
    case Refusal::none:
    case Refusal::empty:
        break;
    case Refusal::notANumber:
        text = tr("Non è un numero");
        break;
    case Refusal::tooManyDecimals:
        text = tr("Al massimo %1 decimali").arg(SpeedLimitText::maximumDecimals);
        break;
    case Refusal::tooLarge:
        text = tr("Troppo grande");
        break;
    }
    const bool refused = !text.isEmpty();
    m_speedError->setText(text);
    m_speedError->setVisible(refused);
    // An empty style sheet gives the field its normal frame back.
    m_speed->setStyleSheet(refused ? QStringLiteral("QLineEdit { border: 1px solid %1; }").arg(DraculaTheme::red().name())
                                   : QString());
    m_speed->setToolTip(refused ? tr("Scrivi un numero, per esempio 2,5. 0 vuol dire nessun limite.") : QString());
}

// The question comes before anything is removed, and a "no" leaves both the data and the button as
// they were.
QCoro::Task<void> AdvancedPane::clearData()
{
    if (!m_actions.clearWebsiteData)
        co_return;
    if (!m_confirmClearing())
        co_return;
    // Turns null if the pane is destroyed during the wait; no member may be used after the
    // co_await before this is tested.
    QPointer<AdvancedPane> self(this);
    // A copy kept in the coroutine's frame. If the function is itself a coroutine lambda, its
    // captures live in the function object and must last until it ends, while m_actions goes away
    // with the pane.
    auto clear = m_actions.clearWebsiteData;
    co_await clear();
    if (!self)
        co_return;
    // Nothing in the pane enables the button again, so it keeps this text for as long as the pane
    // exists.
    m_clear->setText(tr("Eliminati"));
    m_clear->setEnabled(false);
}
