/*
 * Builds the window once, as an address row, a stack of pages and a bottom part with options and
 * buttons, and then mirrors an AddURLSheet, which holds the state and takes the decisions. User
 * actions call the sheet, typing by way of the address router, and the sheet's signals come back
 * to phaseChanged(), which swaps the middle page, and refresh(), which copies the other state into
 * the widgets. Closing takes the same route: reject() asks the sheet, and its dismissed signal
 * closes the dialog. The dialog does not own the sheet, which must live as long as the dialog is
 * in use.
 */
#include "ui/add_sheet/AddURLSheetDialog.h"

#include "app/add_sheet/AddURLSheet.h"
#include "app/shell/AddressRouter.h"
#include "model/Settings.h"
#include "ui/add_sheet/CandidateListView.h"
#include "ui/theme/SegmentedControl.h"
#include "ui/add_sheet/SheetEmptyState.h"
#include "ui/add_sheet/EnumerationPicker.h"
#include "ui/add_sheet/SheetStyle.h"
#include "ui/add_sheet/SingleVideoOptionsView.h"
#include "ui/input/DialogKeys.h"
#include "ui/theme/DraculaButton.h"
#include "ui/theme/DraculaTheme.h"
#include "ui/theme/IconMap.h"
#include "ui/input/WheelGuard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The line is white at an alpha of 24 out of 255, about 9 percent, so it lightens what lies behind
// it instead of having a colour of its own.
QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, 24);"));
    return line;
}

// Stores the raw value as item data beside the translated label, so that the handlers can go by
// the value and not by the row or the wording. Qt makes the first entry current as soon as it is
// added; the real choice is set later by refresh().
template<typename E>
void fillEnumeration(QComboBox *picker, const QList<E> &cases)
{
    for (const E value : cases)
        picker->addItem(label(value), rawValue(value));
}

// Gives the last non-empty part of the path: "/home/anna/Video/" gives "Video", as the trailing
// slash is skipped. The root "/" has no such part, so the whole path is returned instead of an
// empty label.
QString folderName(const QUrl &folder)
{
    const QString path = folder.toLocalFile();
    const QString last = path.section(u'/', -1, -1, QString::SectionSkipEmpty);
    return last.isEmpty() ? path : last;
}

} // namespace

AddURLSheetDialog::AddURLSheetDialog(AddURLSheet &sheet, QWidget *parent)
    : QDialog(parent)
    , m_sheet(sheet)
{
    setObjectName(QStringLiteral("addSheet"));
    setWindowTitle(tr("Nuovo download"));
    // Window modality blocks the parent's window and needs a parent to do so; without one the
    // dialog blocks the whole application.
    setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    setPalette(DraculaTheme::palette());
    setFixedSize(sheetSize);
    DraculaTheme::ensureResources();
    // Pickers in the sheet's dark look (their arrows stay the style's).
    setStyleSheet(QStringLiteral("QComboBox { background: %1; color: %2; border: 1px solid %3; border-radius: 6px;"
                                 " padding: 3px 8px; min-height: 20px; }"
                                 "QComboBox:disabled { color: %4; }"
                                 "QComboBox::drop-down { border: none; background: transparent; width: 22px; }"
                                 "QComboBox::down-arrow { image: url(:/theme/icons/chevron-down-light.svg);"
                                 " width: 11px; height: 11px; }"
                                 "QComboBox QAbstractItemView { background: %1; color: %2; border: 1px solid %3;"
                                 " selection-background-color: %5; selection-color: %6; }")
                      .arg(QColor(52, 55, 70).name(), DraculaTheme::foreground().name(), DraculaTheme::currentLine().name(),
                           DraculaTheme::comment().name(), DraculaTheme::purple().name(),
                           DraculaTheme::background().name()));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildAddressRow());
    // Addresses handed over while the sheet is open wait for it: said
    // under the address, so that closing the sheet is not a surprise.
    m_waiting = SheetStyle::plainLabel(QString(), this);
    m_waiting->setObjectName(QStringLiteral("waitingAddresses"));
    m_waiting->setWordWrap(true);
    m_waiting->setContentsMargins(16, 0, 16, 12);
    SheetStyle::setTextColor(m_waiting, DraculaTheme::orange());
    column->addWidget(m_waiting);
    column->addWidget(divider(this));

    m_middle = new QStackedWidget(this);
    m_idle = new SheetEmptyState(m_middle);
    m_idle->setContent(QStringLiteral("magnifyingglass"), tr("Incolla l'indirizzo di una pagina"),
                       tr("Mivelo riconosce oltre 1800 siti e, negli altri, cerca i video nel codice della pagina e, "
                          "se serve, aprendola in un browser invisibile."));
    m_middle->addWidget(m_idle);
    m_analyzing = buildAnalyzing();
    m_middle->addWidget(m_analyzing);
    m_failed = new SheetEmptyState(m_middle);
    // The sheet's buttons take the keys by Tab only: a click on one leaves
    // them where they are (in the address field).
    auto *deep = new DraculaButton(tr("Scansione approfondita"), DraculaButtonStyle::Kind::secondary);
    deep->setFocusPolicy(Qt::TabFocus);
    deep->setAutoDefault(false);
    connect(deep, &QPushButton::clicked, &sheet, [this] { m_sheet.startAnalysis(true); });
    m_failed->addActionButton(deep);
    auto *browser = new DraculaButton(tr("Apri nel browser integrato"), DraculaButtonStyle::Kind::secondary);
    browser->setFocusPolicy(Qt::TabFocus);
    browser->setAutoDefault(false);
    connect(browser, &QPushButton::clicked, &sheet, &AddURLSheet::openInBrowser);
    m_failed->addActionButton(browser);
    m_middle->addWidget(m_failed);
    // Of the column's parts the stack alone has a stretch factor, so in a window of fixed size it
    // takes the height left over. When the waiting text or the common options are hidden, their
    // room goes to the page shown here.
    column->addWidget(m_middle, 1);
    column->addWidget(divider(this));

    auto *bottom = new QWidget(this);
    auto *bottomColumn = new QVBoxLayout(bottom);
    bottomColumn->setContentsMargins(16, 16, 16, 16);
    bottomColumn->setSpacing(12);
    m_common = buildCommonOptions();
    bottomColumn->addWidget(m_common);
    bottomColumn->addWidget(buildFooter());
    column->addWidget(bottom);

    // Connected after all rows and pages exist, because phaseChanged() and refresh() use widgets
    // from each of them without checking for null.
    connect(&sheet, &AddURLSheet::phaseChanged, this, &AddURLSheetDialog::phaseChanged);
    connect(&sheet, &AddURLSheet::choicesChanged, this, &AddURLSheetDialog::refresh);
    connect(&sheet, &AddURLSheet::statusTextChanged, this, &AddURLSheetDialog::refresh);
    connect(&sheet, &AddURLSheet::textChanged, this, [this] {
        // A change that came from typing is already in the field, and setting it again would move
        // the cursor to the end. A change from elsewhere is written with the field's signals
        // blocked, so that it does not go back to the router as if the user had typed it.
        if (m_address->text() != m_sheet.text()) {
            const QSignalBlocker blocker(m_address);
            m_address->setText(m_sheet.text());
        }
        refresh();
    });
    // Calls the base class by name: the override in this class only asks the sheet to dismiss
    // itself, so calling that one from here would lead back to the sheet instead of closing the
    // window.
    connect(&sheet, &AddURLSheet::dismissed, this, [this] { QDialog::reject(); });
    connect(&sheet, &AddURLSheet::waitingChanged, this, &AddURLSheetDialog::showWaiting);

    // Return presses the button that has the keys, which wears a ring;
    // where a field or a picker has them it does what it did (the address
    // field analyses or downloads, elsewhere the download button answers
    // it while it is the default one).
    new DialogKeys(this, {m_cancelAnalysis, deep, browser, m_cancel, m_download}, m_download);

    // The field's signals are not blocked here, so a starting text that is not empty passes
    // through the router's editSheet() once, with the value the sheet already has.
    m_address->setText(sheet.text());
    showWaiting();
    // The signals report changes only, so the phase the sheet is already in has to be shown by
    // hand. This call ends in refresh(), which fills in the button texts and visibilities that the
    // build methods leave open.
    phaseChanged();
}

void AddURLSheetDialog::showWaiting()
{
    const QString text = m_sheet.waitingText();
    m_waiting->setText(text);
    // A hidden widget takes no room in a layout, margins included, so an empty text leaves no gap
    // under the address.
    m_waiting->setVisible(!text.isEmpty());
}

AddURLSheetDialog::~AddURLSheetDialog() = default;

QWidget *AddURLSheetDialog::buildAddressRow()
{
    auto *row = new QWidget(this);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(16, 16, 16, 16);
    line->setSpacing(8);
    auto *icon = new QLabel(row);
    icon->setPixmap(IconMap::pixmap(QStringLiteral("link"), DraculaTheme::secondaryText(), 16, devicePixelRatioF()));
    line->addWidget(icon);
    m_address = new QLineEdit(row);
    m_address->setPlaceholderText(tr("Indirizzo della pagina (https://…)"));
    m_address->setMinimumHeight(30);
    m_address->installEventFilter(this);
    // The user's typing goes through the router, the one writer of the sheet.
    connect(m_address, &QLineEdit::textChanged, &m_sheet,
            [this](const QString &text) { m_sheet.model().addresses().editSheet(text); });
    line->addWidget(m_address, 1);

    m_analyze = new QToolButton(row);
    m_analyze->setText(tr("Analizza"));
    // Splits the button: a click on its main part runs the ordinary analysis,
    // startAnalysis(false), while the arrow opens the menu with the deep one, startAnalysis(true).
    // The style below keeps 24 pixels free on the right for an arrow part 20 pixels wide, so the
    // text stays clear of it.
    m_analyze->setPopupMode(QToolButton::MenuButtonPopup);
    m_analyze->setMinimumHeight(30);
    m_analyze->setCursor(Qt::PointingHandCursor);
    // Its edge turns to the accent while it has the keys, as the ring of
    // the sheet's other buttons.
    m_analyze->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: %2; border: 2px solid transparent;"
                                            " border-radius: 7px; padding: 2px 24px 2px 10px; font-weight: 600; }"
                                            "QToolButton:focus { border-color: %5; }"
                                            "QToolButton:disabled { background: %3; color: %4; }"
                                            "QToolButton::menu-button { border: none; width: 20px; }")
                                 .arg(DraculaTheme::currentLine().name(), DraculaTheme::foreground().name(),
                                      DraculaTheme::currentLineDimmed().name(QColor::HexArgb),
                                      DraculaTheme::comment().name(), DraculaTheme::purple().name()));
    auto *menu = new QMenu(m_analyze);
    // Qt menus do not show the tool tips of their actions unless told to.
    menu->setToolTipsVisible(true);
    QAction *deep = menu->addAction(tr("Scansione approfondita"));
    deep->setToolTip(tr("Esegue tutti i motori, incluso il rendering completo della pagina con il motore web"));
    connect(deep, &QAction::triggered, &m_sheet, [this] { m_sheet.startAnalysis(true); });
    m_analyze->setMenu(menu);
    connect(m_analyze, &QToolButton::clicked, &m_sheet, [this] { m_sheet.startAnalysis(false); });
    line->addWidget(m_analyze);
    return row;
}

QWidget *AddURLSheetDialog::buildAnalyzing()
{
    auto *page = new QWidget(this);
    auto *column = new QVBoxLayout(page);
    column->setSpacing(12);
    column->addStretch(1);
    auto *progress = new QProgressBar(page);
    // Equal limits of 0 make Qt draw a busy indicator without a percentage, as no measure of
    // progress is passed to the bar.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedSize(220, 6);
    progress->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 3px; }"
                                           "QProgressBar::chunk { background: %2; border-radius: 3px; }")
                                .arg(DraculaTheme::currentLine().name(), DraculaTheme::purple().name()));
    column->addWidget(progress, 0, Qt::AlignHCenter);
    m_analyzingText = SheetStyle::plainLabel(QString(), page);
    m_analyzingText->setAlignment(Qt::AlignCenter);
    m_analyzingText->setWordWrap(true);
    SheetStyle::setTextColor(m_analyzingText, DraculaTheme::secondaryText());
    column->addWidget(m_analyzingText);
    m_cancelAnalysis = new DraculaButton(tr("Annulla"), DraculaButtonStyle::Kind::secondary, page);
    m_cancelAnalysis->setFocusPolicy(Qt::TabFocus);
    m_cancelAnalysis->setAutoDefault(false);
    connect(m_cancelAnalysis, &QPushButton::clicked, &m_sheet, &AddURLSheet::cancelAnalysis);
    column->addWidget(m_cancelAnalysis, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

QWidget *AddURLSheetDialog::buildCommonOptions()
{
    auto *row = new QWidget(this);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    m_commonAudioOnly = new SegmentedControl({tr("Video"), tr("Solo audio")}, SegmentedControl::Look::sheet, row);
    m_commonAudioOnly->setAccessibleName(tr("Scarica"));
    // The indexes follow the order of the labels above, 0 for video and 1 for audio only;
    // refresh() uses the same pair when it sets the control, so a change of order must be made in
    // both places.
    connect(m_commonAudioOnly, &SegmentedControl::activated, &m_sheet, [this](int index) { m_sheet.setAudioOnly(index == 1); });
    line->addWidget(m_commonAudioOnly);

    m_commonQuality = new QComboBox(row);
    WheelGuard::guard(m_commonQuality);
    m_commonQuality->setAccessibleName(tr("Qualità"));
    fillEnumeration(m_commonQuality, Settings::videoCases());
    // Qt emits activated for a choice by the user and not when code changes the current entry, so
    // refresh() can set the picker without starting this handler. The handler copies the whole
    // options, replaces one field and hands them back, which leaves the other choices as they
    // were. A raw value that matches no case keeps the present quality. The two pickers below work
    // the same way.
    connect(m_commonQuality, &QComboBox::activated, &m_sheet, [this](int index) {
        DownloadOptions options = m_sheet.options();
        options.quality = fromRawValue<QualityPreset>(m_commonQuality->itemData(index).toString()).value_or(options.quality);
        m_sheet.setOptions(options);
    });
    m_commonQualityLabel = SheetStyle::plainLabel(tr("Qualità"), row);
    line->addWidget(m_commonQualityLabel);
    line->addWidget(m_commonQuality);

    m_commonAudioFormat = new QComboBox(row);
    WheelGuard::guard(m_commonAudioFormat);
    m_commonAudioFormat->setAccessibleName(tr("Formato"));
    fillEnumeration(m_commonAudioFormat, allCases<AudioFormat>());
    connect(m_commonAudioFormat, &QComboBox::activated, &m_sheet, [this](int index) {
        DownloadOptions options = m_sheet.options();
        options.audioFormat =
            fromRawValue<AudioFormat>(m_commonAudioFormat->itemData(index).toString()).value_or(options.audioFormat);
        m_sheet.setOptions(options);
    });
    line->addWidget(m_commonAudioFormat);

    m_commonContainer = new QComboBox(row);
    WheelGuard::guard(m_commonContainer);
    m_commonContainer->setAccessibleName(tr("Formato"));
    fillEnumeration(m_commonContainer, allCases<VideoContainer>());
    connect(m_commonContainer, &QComboBox::activated, &m_sheet, [this](int index) {
        DownloadOptions options = m_sheet.options();
        options.container =
            fromRawValue<VideoContainer>(m_commonContainer->itemData(index).toString()).value_or(options.container);
        m_sheet.setOptions(options);
    });
    line->addWidget(m_commonContainer);

    m_commonSubtitles = new QCheckBox(tr("Sottotitoli"), row);
    // The languages are read once, while the row is built; a later change in the settings appears
    // in the tool tip of the next dialog.
    m_commonSubtitles->setToolTip(tr("Lingue: %1 (modificabili in Impostazioni › Lingue)")
                                      .arg(Settings::preferredSubtitleLanguages(m_sheet.defaults())));
    connect(m_commonSubtitles, &QCheckBox::toggled, &m_sheet, &AddURLSheet::setMultiSubtitles);
    line->addWidget(m_commonSubtitles);
    line->addStretch(1);
    return row;
}

QWidget *AddURLSheetDialog::buildFooter()
{
    auto *row = new QWidget(this);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);

    m_destination = new QWidget(row);
    auto *destination = new QHBoxLayout(m_destination);
    destination->setContentsMargins(0, 0, 0, 0);
    destination->setSpacing(6);
    QLabel *saveIn = SheetStyle::plainLabel(tr("Salva in"), m_destination);
    SheetStyle::setTextColor(saveIn, DraculaTheme::secondaryText());
    destination->addWidget(saveIn);
    m_destinationButton = new QToolButton(m_destination);
    m_destinationButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_destinationButton->setIcon(IconMap::icon(QStringLiteral("folder"), DraculaTheme::foreground(), 15));
    m_destinationButton->setCursor(Qt::PointingHandCursor);
    m_destinationButton->setStyleSheet(QStringLiteral("QToolButton { border: 2px solid transparent; border-radius: 6px;"
                                                      " background: transparent; padding: 0px; color: %1; }"
                                                      " QToolButton:hover { color: %2; }"
                                                      " QToolButton:focus { border-color: %3; }")
                                           .arg(DraculaTheme::foreground().name(), DraculaTheme::cyan().name(),
                                                DraculaTheme::purple().name()));
    connect(m_destinationButton, &QToolButton::clicked, this, &AddURLSheetDialog::showDestinationMenu);
    destination->addWidget(m_destinationButton);
    line->addWidget(m_destination);
    line->addStretch(1);

    m_cancel = new DraculaButton(tr("Annulla"), DraculaButtonStyle::Kind::secondary, row);
    m_cancel->setAutoDefault(false);
    m_cancel->setFocusPolicy(Qt::TabFocus);
    connect(m_cancel, &QPushButton::clicked, &m_sheet, &AddURLSheet::dismiss);
    line->addWidget(m_cancel);
    m_download = new DraculaButton(tr("Scarica"), DraculaButtonStyle::Kind::prominent, row);
    // With auto-default off on the sheet's push buttons, QDialog does not move the default to
    // whichever button gets the focus. Whether this one is the default is decided in refresh()
    // alone.
    m_download->setAutoDefault(false);
    m_download->setFocusPolicy(Qt::TabFocus);
    m_download->setMinimumLabelWidth(60);
    connect(m_download, &QPushButton::clicked, &m_sheet, &AddURLSheet::startDownloads);
    line->addWidget(m_download);
    return row;
}

QWidget *AddURLSheetDialog::currentPage() const
{
    return m_middle->currentWidget();
}

void AddURLSheetDialog::phaseChanged()
{
    const AddURLSheet::Phase &phase = m_sheet.phase();
    // Just the page for a finished analysis is made anew; the idle, analysing and failed pages are
    // built once and reused. The old page goes at every phase change, even from done to done, so
    // it cannot show an earlier result. It is deleted later because the change may have been
    // started by one of its own widgets, which must survive until its handler returns. m_single
    // and m_list point to the same widget as m_result, so they are cleared with it.
    if (m_result) {
        m_middle->removeWidget(m_result);
        m_result->deleteLater();
        m_result = nullptr;
        m_single = nullptr;
        m_list = nullptr;
    }
    switch (phase.kind) {
    case AddURLSheet::Phase::Kind::idle:
        m_middle->setCurrentWidget(m_idle);
        break;
    case AddURLSheet::Phase::Kind::analyzing:
        m_middle->setCurrentWidget(m_analyzing);
        break;
    case AddURLSheet::Phase::Kind::failed:
        m_failed->setContent(QStringLiteral("film.stack"), tr("Nessun video trovato"), QString());
        m_failed->setMessage(phase.message);
        m_middle->setCurrentWidget(m_failed);
        break;
    case AddURLSheet::Phase::Kind::done:
        // A single candidate takes precedence over the list, so a result that has one gets the
        // detailed options. When there is neither, an empty widget stands in, so that the stack
        // still has a page to add and to put in the tab order.
        if (const std::optional<MediaCandidate> single = m_sheet.singleCandidate()) {
            m_single = new SingleVideoOptionsView(m_sheet, *single, m_middle);
            m_result = m_single;
        } else if (m_sheet.result()) {
            m_list = new CandidateListView(m_sheet, m_middle);
            m_result = m_list;
        } else {
            m_result = new QWidget(m_middle);
        }
        m_middle->addWidget(m_result);
        m_middle->setCurrentWidget(m_result);
        // Tab goes through the sheet from top to bottom: the result, made
        // last, comes after the address row, before the options and buttons
        // below it.
        placeInTabOrder(m_result, m_analyze);
        break;
    }
    refresh();
}

// Copies the sheet's present state into the widgets that outlast a phase. It runs after every
// phase change and on changes of text, choices or status, so it must stay repeatable and must not
// write back to the sheet.
void AddURLSheetDialog::refresh()
{
    m_analyze->setEnabled(m_sheet.canAnalyze());
    m_analyzingText->setText(m_sheet.analyzingText());

    const bool common = m_sheet.showsCommonOptions();
    m_common->setVisible(common);
    // While the row is hidden its controls keep old values. That does no harm, since the same call
    // that shows the row again also brings them up to date.
    if (common) {
        const DownloadOptions &options = m_sheet.options();
        const bool audioOnly = m_sheet.isAudioOnly();
        m_commonAudioOnly->setCurrentIndex(audioOnly ? 1 : 0);
        m_commonQuality->setVisible(!audioOnly);
        m_commonQualityLabel->setVisible(!audioOnly);
        m_commonAudioFormat->setVisible(audioOnly);
        m_commonContainer->setVisible(!audioOnly);
        m_commonSubtitles->setVisible(!audioOnly);
        // The quality list holds Settings::videoCases() and is hidden for audio only, so its entry
        // is left alone until video is chosen again.
        if (!audioOnly)
            EnumerationPicker::select(m_commonQuality, options.quality);
        EnumerationPicker::select(m_commonAudioFormat, options.audioFormat);
        EnumerationPicker::select(m_commonContainer, options.container);
        // Unlike the pickers' activated, toggled is also emitted when code changes the box.
        // Without the blocker, setChecked() would call setMultiSubtitles() on the sheet in the
        // middle of a refresh.
        const QSignalBlocker blocker(m_commonSubtitles);
        m_commonSubtitles->setChecked(m_sheet.multiSubtitles());
    }

    // The folder is shown once the analysis is done and there is something it applies to: one
    // candidate, or the options common to several. A finished phase with neither hides it, and so
    // do the idle, analysing and failed phases.
    m_destination->setVisible(m_sheet.phase().is(AddURLSheet::Phase::Kind::done)
                              && (m_sheet.singleCandidate() || common));
    m_destinationButton->setText(folderName(m_sheet.destination()));
    m_destinationButton->setToolTip(m_sheet.destination().toLocalFile());

    m_download->setText(m_sheet.downloadTitle());
    m_download->setEnabled(m_sheet.canDownload());
    m_download->setDefault(m_sheet.downloadIsDefault());
    // The title comes from the sheet and can change in length, so the layout is told to ask for
    // the button's size again.
    m_download->updateGeometry();
}

// Puts a part made late behind a given widget in the tab order, together with what it contains.
// With a page P holding the fields a and b, the links are made as (after, P), (P, a) and (a, b),
// which keeps the order the fields had among themselves. Both widgets must belong to the same
// window.
void AddURLSheetDialog::placeInTabOrder(QWidget *part, QWidget *after)
{
    // The part and the widgets in it that Tab reaches, in their order.
    QList<QWidget *> reached{part};
    // The focus chain is a ring through the whole window, so the walk ends when it comes back to
    // the part, and widgets outside the part are passed over. Those that take the focus by click
    // alone are left out as well. The list is completed before the first link is made, because
    // setTabOrder() changes the very chain walked here.
    for (QWidget *next = part->nextInFocusChain(); next != part; next = next->nextInFocusChain()) {
        if (part->isAncestorOf(next) && (next->focusPolicy() & Qt::TabFocus))
            reached.append(next);
    }
    for (QWidget *widget : std::as_const(reached)) {
        QWidget::setTabOrder(after, widget);
        after = widget;
    }
}

// Lists the texts of the menu that showDestinationMenu() builds, with an empty string for the
// separator: four entries when the settings folder is offered, otherwise three. The two methods
// share no code, so a change to one must be repeated in the other.
QStringList AddURLSheetDialog::destinationMenuEntries() const
{
    QStringList entries{tr("Cambia…")};
    if (m_sheet.offersSettingsFolder())
        entries << tr("Usa la cartella delle Impostazioni");
    entries << QString() << tr("Apri la cartella");
    return entries;
}

void AddURLSheetDialog::showDestinationMenu()
{
    // The menu lives on the stack, which works because exec() returns only after it has closed. It
    // opens at the button's lower left corner: for a button 24 pixels high, that is the point (0,
    // 24) inside it, turned into screen coordinates.
    QMenu menu(this);
    connect(menu.addAction(tr("Cambia…")), &QAction::triggered, &m_sheet, &AddURLSheet::chooseDestination);
    if (m_sheet.offersSettingsFolder())
        connect(menu.addAction(tr("Usa la cartella delle Impostazioni")), &QAction::triggered, &m_sheet,
                &AddURLSheet::useSettingsFolder);
    menu.addSeparator();
    connect(menu.addAction(tr("Apri la cartella")), &QAction::triggered, &m_sheet, &AddURLSheet::openDestination);
    menu.exec(m_destinationButton->mapToGlobal(QPoint(0, m_destinationButton->height())));
}

// Takes a menu bar that must not be null, makes it a child of the dialog and lets the layout place
// it above the address row.
void AddURLSheetDialog::setMenuBar(QMenuBar *menuBar)
{
    menuBar->setParent(this);
    layout()->setMenuBar(menuBar);
    // A menu bar the desktop shows elsewhere takes no room here.
    const int height = menuBar->isNativeMenuBar() ? 0 : menuBar->sizeHint().height();
    // Starts from sheetSize and not from the present size, so repeated calls do not add up. A bar
    // 24 pixels high makes the window 24 pixels taller, and the rows below keep their room.
    setFixedSize(sheetSize + QSize(0, height));
}

// Qt calls this for Escape and for the window's close button. It does not close the dialog itself:
// the sheet hears of it first, and its dismissed signal then leads to QDialog::reject(), so these
// ways out and the cancel button end alike.
void AddURLSheetDialog::reject()
{
    m_sheet.dismiss();
}

// Watches the address field, on which buildAddressRow() installs it, for two events: the first
// focus and the Return keys. The focus event is passed on after the work is queued, whereas a
// Return key is consumed.
bool AddURLSheetDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_address && event->type() == QEvent::FocusIn && !m_focusedOnce) {
        // The first focus, which the window gives when it opens, leaves the
        // pasted address unselected, so that typing goes after it.
        m_focusedOnce = true;
        // A filter runs before the field handles the event, and the field may select its text
        // while doing so. The zero timer puts the deselection after that; with the field as its
        // context, it is dropped if the field is destroyed first.
        QTimer::singleShot(0, m_address, [field = m_address] {
            field->deselect();
            field->setCursorPosition(int(field->text().size()));
        });
    }
    if (watched == m_address && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Return downloads what the results show for this address, or
            // analyses an address that changed; never both.
            m_sheet.submitAddress();
            // Consuming the key keeps it from going on to the dialog, where the default button
            // would be pressed too and one Return would act twice.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void AddURLSheetDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), DraculaTheme::background());
}

void AddURLSheetDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A dialog can be shown more than once, for instance after being hidden. The flag keeps later
    // shows from moving the cursor and from calling appear() on the sheet again.
    if (!m_appeared) {
        m_appeared = true;
        // Focus without selecting the address, so typing goes after it.
        m_address->setFocus(Qt::OtherFocusReason);
        m_address->deselect();
        m_address->setCursorPosition(int(m_address->text().size()));
        m_sheet.appear();
    }
}
