/*
 * Shows the state of yt-dlp, ffmpeg and the JavaScript runtime and starts their installation.
 * refresh() asks EnginePaneRules for the status and the button of each tool, and showRow() puts
 * them into that tool's Row together with the button's action. A click hands the stored action to
 * press(), which starts an operation of the EngineManager without waiting for it; the manager's
 * signals then run refresh() again. Showing the pane also starts a lookup of the latest versions.
 * The manager and the defaults are held by reference and must outlive the pane.
 */
#include "ui/settings/EnginePane.h"

#include "base/AsyncTask.h"
#include "model/Settings.h"
#include "platform/UserDefaults.h"
#include "tools/EngineManager.h"
#include "ui/settings/FailureLabel.h"
#include "ui/settings/SettingsForm.h"
#include "ui/settings/ToggleSwitch.h"
#include "ui/theme/DraculaTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

// The parts of one tool's row: the label on the left, then the status
// (busy indicator, text, failure) and the button.
struct EnginePane::Row
{
    QLabel *label = nullptr;
    QProgressBar *busy = nullptr;
    QLabel *text = nullptr;
    FailureLabel *failure = nullptr;
    QPushButton *button = nullptr;
    // What a click does at the moment: showRow() replaces it along with the button's title.
    EnginePaneRules::Button action;
    // Empty in yt-dlp's row, whose action needs no component.
    std::optional<ManagedComponent> component;
    QString lastFailure;
};

namespace {

QProgressBar *smallBusyIndicator()
{
    auto *bar = new QProgressBar;
    // An empty range makes the bar run without end; refresh() gives it a real one once the size of
    // a download is known.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(72, 6);
    bar->setStyleSheet(QStringLiteral("QProgressBar { background-color: %1; border: none; border-radius: 3px; }"
                                      "QProgressBar::chunk { background-color: %2; border-radius: 3px; }")
                           .arg(DraculaTheme::currentLine().name(), DraculaTheme::purple().name()));
    return bar;
}

} // namespace

EnginePane::EnginePane(EngineManager &engine, UserDefaults &defaults, QWidget *parent)
    : QWidget(parent), m_engine(engine), m_defaults(defaults)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *form = new SettingsForm(this);
    layout->addWidget(form);

    // Builds the widgets of one tool's row, adds them to the section and returns the Row that
    // points to them. The texts and the visibility come later, from showRow().
    const auto makeRow = [this](SettingsForm::Section &section, const QString &label,
                                std::optional<ManagedComponent> component) {
        auto row = std::make_unique<Row>();
        row->component = component;
        auto *widget = new QWidget;
        auto *rowLayout = new QHBoxLayout(widget);
        rowLayout->setContentsMargins(0, 6, 0, 6);
        rowLayout->setSpacing(8);
        row->label = new QLabel(label);
        row->label->setTextFormat(Qt::PlainText);
        rowLayout->addWidget(row->label, 1);
        row->busy = smallBusyIndicator();
        rowLayout->addWidget(row->busy);
        row->text = new QLabel;
        row->text->setTextFormat(Qt::PlainText);
        rowLayout->addWidget(row->text);
        row->failure = new FailureLabel;
        rowLayout->addWidget(row->failure);
        row->button = new QPushButton;
        rowLayout->addWidget(row->button);
        // The pointer stays valid when the unique_ptr is moved into its member, since the Row
        // itself does not move. The slot reads the action at the click, so it follows each
        // refresh.
        Row *raw = row.get();
        connect(row->button, &QPushButton::clicked, this, [this, raw] { press(raw->action, raw->component); });
        section.addWidgetRow(widget);
        return row;
    };

    SettingsForm::Section &engineSection = form->addSection(tr("Motore di estrazione"));
    m_engineRow = makeRow(engineSection, QStringLiteral("yt-dlp"), std::nullopt);
    m_path = new QLabel;
    m_path->setTextFormat(Qt::PlainText);
    m_path->setFont(SettingsForm::captionFont());
    m_path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    SettingsForm::setTextColor(m_path, DraculaTheme::secondaryText());
    m_pathRow = engineSection.addRow(tr("Percorso"), m_path);
    // Refers to the section after others are added, so its address must not change.
    m_showPathRow = [&engineSection, row = m_pathRow](bool on) { engineSection.setRowVisible(row, on); };
    m_autoUpdate = new ToggleSwitch;
    engineSection.addRow(tr("Installa e aggiorna automaticamente i componenti (una volta al giorno)"), m_autoUpdate);
    connect(m_autoUpdate, &ToggleSwitch::toggled, this,
            [this](bool on) { m_defaults.setBoolean(SettingsKey::autoUpdateEngine, on); });
    engineSection.setFooter(tr("yt-dlp è il progetto open source che supporta oltre 1800 siti. Mivelo ne scarica la "
                               "versione ufficiale per Linux da GitHub e la tiene aggiornata."));

    SettingsForm::Section &components = form->addSection(tr("Componenti"));
    m_ffmpegRow = makeRow(components, QStringLiteral("ffmpeg"), ManagedComponent::ffmpeg);
    // The label stays empty here because refresh() sets the name shown for each component.
    m_runtimeRow = makeRow(components, QString(), ManagedComponent::deno);
    auto *custom = new QWidget;
    auto *customLayout = new QHBoxLayout(custom);
    customLayout->setContentsMargins(0, 0, 0, 0);
    m_ffmpegPath = new QLineEdit;
    m_ffmpegPath->setPlaceholderText(QStringLiteral("/usr/local/bin/ffmpeg"));
    m_ffmpegPath->setMinimumWidth(200);
    m_verify = new QPushButton(tr("Verifica"));
    customLayout->addWidget(m_ffmpegPath);
    customLayout->addWidget(m_verify);
    components.addRow(tr("ffmpeg personalizzato"), custom);
    connect(m_ffmpegPath, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_defaults.setString(SettingsKey::ffmpegPath, text); });
    // The typed path is already in the defaults, stored at each keystroke, so nothing has to be
    // passed here.
    connect(m_verify, &QPushButton::clicked, this,
            [this] { Async::detach(m_engine.refresh(false), "checking the custom ffmpeg"); });
    components.setFooter(
        tr("ffmpeg unisce audio e video in alta qualità, converte e scarica i flussi HLS; il runtime JavaScript serve "
           "a yt-dlp per tutti i formati di YouTube. Se mancano, Mivelo li installa da sé (ffmpeg di %1, deno "
           "ufficiale) verificandone il checksum, e li aggiorna; quelli già presenti nel sistema vengono usati così "
           "come sono.")
            .arg(QStringLiteral("Martin Riedl")));

    layout->addStretch(1);

    // All the pointers in this list must have the same type; a signal with other parameters needs
    // a connect() of its own.
    for (auto signal : {&EngineManager::ytdlpStatusChanged, &EngineManager::ytdlpURLChanged,
                        &EngineManager::ffmpegURLChanged, &EngineManager::ffmpegVersionChanged,
                        &EngineManager::jsRuntimeChanged, &EngineManager::latestAvailableVersionChanged,
                        &EngineManager::jsRuntimeVersionChanged, &EngineManager::installingComponentsChanged,
                        &EngineManager::componentErrorsChanged, &EngineManager::componentLatestChanged,
                        &EngineManager::systemCopiesChanged, &EngineManager::ytdlpUpdateErrorChanged,
                        &EngineManager::transfersChanged})
        connect(&m_engine, signal, this, &EnginePane::refresh);
    connect(&m_defaults, &UserDefaults::changed, this, &EnginePane::refresh);
    refresh();
}

// Defined where Row is a complete type, which deleting the rows requires.
EnginePane::~EnginePane() = default;

// Rewrites the whole pane whichever signal came, so several signals in a row, in whatever order,
// end in the same picture.
void EnginePane::refresh()
{
    // Must come before the range is set below: showRow() puts an indicator that is not visible
    // back to the endless range and would undo it.
    showRow(*m_engineRow, EnginePaneRules::engineStatus(m_engine), EnginePaneRules::engineButton(m_engine));
    // The engine's download, while it runs, as a share of its size.
    if (m_engine.ytdlpStatus().is(EngineManager::Status::installing)) {
        const auto transfer = m_engine.transfers().constFind(QStringLiteral("yt-dlp"));
        // Without a known size the indicator keeps running without end, and the division by zero
        // is avoided.
        if (transfer != m_engine.transfers().cend() && transfer->total > 0) {
            m_engineRow->busy->setRange(0, 1000);
            // Counted in thousandths: 30 received of 120 gives 250. If more arrives than was
            // announced, the value stays at 1000.
            m_engineRow->busy->setValue(int(std::min<qint64>(1000, transfer->received * 1000 / transfer->total)));
        }
    }
    for (const ManagedComponent component : {ManagedComponent::ffmpeg, ManagedComponent::deno}) {
        Row &row = component == ManagedComponent::ffmpeg ? *m_ffmpegRow : *m_runtimeRow;
        row.label->setText(EnginePaneRules::componentDisplayName(m_engine, component));
        showRow(row, EnginePaneRules::componentStatus(m_engine, component),
                EnginePaneRules::componentButton(m_engine, component));
    }

    const std::optional<QUrl> &engineURL = m_engine.ytdlpURL();
    m_path->setText(engineURL ? engineURL->toLocalFile() : QString());
    m_showPathRow(engineURL.has_value());
    {
        // The toggled signal stores the key, so it is held back while the stored value is merely
        // being shown.
        const QSignalBlocker blocker(m_autoUpdate);
        m_autoUpdate->setChecked(m_defaults.boolean(SettingsKey::autoUpdateEngine));
    }
    const QString customPath = m_defaults.string(SettingsKey::ffmpegPath).value_or(QString());
    // A text that was just typed is equal to the stored one and is left alone, which keeps the
    // cursor where it is.
    if (m_ffmpegPath->text() != customPath) {
        const QSignalBlocker blocker(m_ffmpegPath);
        m_ffmpegPath->setText(customPath);
    }
}

// Sets every part of the row at each call, so nothing of the earlier status stays behind.
void EnginePane::showRow(Row &row, const EnginePaneRules::Status &status, const EnginePaneRules::Button &button)
{
    using Look = EnginePaneRules::Status::Look;
    const bool busy = status.look == Look::progress;
    // Only an indicator that was not visible starts again without end. One already on screen keeps
    // the share that refresh() gave it, otherwise it would jump back at each signal during a
    // download.
    if (busy && !row.busy->isVisible())
        row.busy->setRange(0, 0);
    row.busy->setVisible(busy);
    row.text->setText(status.text);
    row.text->setVisible(!status.text.isEmpty());
    SettingsForm::setTextColor(row.text, status.look == Look::attention ? DraculaTheme::orange()
                                                                        : DraculaTheme::secondaryText());
    if (status.failure) {
        row.failure->setFailure(status.failure->title, status.failure->details);
        row.failure->setVisible(true);
    } else {
        // The popover belongs to a failure that no longer holds, so it is closed along with the
        // label.
        if (row.failure->popover())
            row.failure->popover()->close();
        row.failure->setVisible(false);
    }
    // Stored in the same step as the title, so that a click does what the button says.
    row.action = button;
    row.button->setText(button.title);
    row.button->setToolTip(button.toolTip);
    row.button->setVisible(button.action != EnginePaneRules::Button::Action::none);
}

// `button` refers to the action inside the Row, which a refresh during the call may replace. It is
// read once, by the switch, and not again after an operation has started.
void EnginePane::press(const EnginePaneRules::Button &button, std::optional<ManagedComponent> component)
{
    using Action = EnginePaneRules::Button::Action;
    // The operations belong to the tool manager and run to their end.
    switch (button.action) {
    case Action::none:
        return;
    case Action::installEngine:
        Async::detach(m_engine.installYTDLP(), "installing the download engine");
        return;
    case Action::installComponent:
        // A row without a component has nothing to install here, and the press is ignored.
        if (component)
            Async::detach(m_engine.install(*component), "installing a component");
        return;
    case Action::useSystemCopy:
        if (component)
            Async::detach(m_engine.useSystemCopy(*component), "switching to the system's copy");
        return;
    }
}

void EnginePane::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Hiding and showing the pane during a lookup does not start a second one.
    if (!m_lookingUp)
        Async::detach(lookUpLatestVersions(), "looking up the tools' latest versions");
}

// The pane may be destroyed during either wait. `self` is therefore tested after each one, and the
// second request is not made for a pane that is gone.
QCoro::Task<void> EnginePane::lookUpLatestVersions()
{
    QPointer<EnginePane> self(this);
    // Set before the first wait, so that a showEvent() in the meantime finds it. It is cleared at
    // the end, and the next showing looks again.
    m_lookingUp = true;
    EngineManager *engine = &m_engine;
    co_await engine->fetchLatestVersion();
    if (self)
        co_await engine->checkComponentUpdates();
    if (self)
        m_lookingUp = false;
}

// Uses isHidden() rather than isVisible(), which is also false for every part while the pane
// itself is not on screen. A hidden text or button is given as an empty string.
EnginePane::RowView EnginePane::engineRow() const
{
    const Row &row = *m_engineRow;
    return {row.label->text(), row.text->isHidden() ? QString() : row.text->text(), !row.busy->isHidden(),
            !row.failure->isHidden(), row.button->isHidden() ? QString() : row.button->text()};
}

// Chooses the row as refresh() does: ffmpeg has its own, and any other component means the
// runtime's.
EnginePane::RowView EnginePane::componentRow(ManagedComponent component) const
{
    const Row &row = component == ManagedComponent::ffmpeg ? *m_ffmpegRow : *m_runtimeRow;
    return {row.label->text(), row.text->isHidden() ? QString() : row.text->text(), !row.busy->isHidden(),
            !row.failure->isHidden(), row.button->isHidden() ? QString() : row.button->text()};
}

QPushButton *EnginePane::engineButton() const
{
    return m_engineRow->button;
}

QPushButton *EnginePane::componentButton(ManagedComponent component) const
{
    return (component == ManagedComponent::ffmpeg ? m_ffmpegRow : m_runtimeRow)->button;
}

QLabel *EnginePane::pathLabel() const
{
    return m_path;
}

// The label exists from construction on; without a failure it is hidden, not deleted, so the
// pointer stays valid as long as the pane does.
FailureLabel *EnginePane::engineFailure() const
{
    return m_engineRow->failure;
}
