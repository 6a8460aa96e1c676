/*
 * Shows the options of one found video as a scrolling form: header, file name, video, conversion
 * and subtitles. The constructor builds the sections once; from then on refresh() sets their
 * texts, checks and visibility. A user's change goes from the widget's handler to the sheet or to
 * m_form, and m_form's changed() signal runs refresh(), which reads both again. Since refresh()
 * also sets widgets that have handlers, it either blocks their signals or relies on signals that
 * only the user causes, such as activated() and textEdited().
 */
#include "ui/add_sheet/SingleVideoOptionsView.h"

#include "app/add_sheet/AddURLSheet.h"
#include "model/DownloadItem.h"
#include "ui/add_sheet/CandidateThumbnail.h"
#include "ui/add_sheet/FormSection.h"
#include "ui/theme/SegmentedControl.h"
#include "ui/add_sheet/EnumerationPicker.h"
#include "ui/add_sheet/SheetStyle.h"
#include "ui/theme/DraculaTheme.h"
#include "ui/theme/IconMap.h"
#include "ui/input/WheelGuard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using Entry = SingleVideoOptions::Entry;

// Fills the picker with the entries when they differ from its own, and
// shows the entry of the value.
void fill(QComboBox *picker, const QList<Entry> &entries, const QString &value)
{
    // Clearing and refilling moves the current index, and the picker must not report that as a
    // change.
    const QSignalBlocker blocker(picker);
    // A list that already matches is left alone, so a refresh does not rebuild it. The counts are
    // compared first, which keeps the index valid in both lists during the loop.
    bool same = picker->count() == entries.size();
    for (int i = 0; same && i < entries.size(); ++i) {
        const Entry &entry = entries.at(i);
        // Qt marks the items made by insertSeparator() with the accessible description
        // "separator", and that is how a divider is recognised in the picker.
        same = picker->itemText(i) == entry.text && picker->itemData(i).toString() == entry.value
               && (picker->itemData(i, Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator"))
                      == entry.divider;
    }
    if (!same) {
        picker->clear();
        for (const Entry &entry : entries) {
            // A separator takes an index of its own: for A, divider, B the entry B sits at 2.
            // Handlers therefore read the item's data and do not count on its position.
            if (entry.divider)
                picker->insertSeparator(picker->count());
            else
                picker->addItem(entry.text, entry.value);
        }
    }
    // Separators are skipped because their absent data reads as an empty string and would match an
    // empty value. A value that is not in the list shows the first entry.
    int index = -1;
    for (int i = 0; i < picker->count(); ++i) {
        if (picker->itemData(i, Qt::AccessibleDescriptionRole).toString() != QLatin1String("separator")
            && picker->itemData(i).toString() == value) {
            index = i;
            break;
        }
    }
    picker->setCurrentIndex(index < 0 ? 0 : index);
}

// Offers the cases of E in the order of allCases(), each by its label and with its raw value as
// item data, so that a handler can turn the chosen item back into the enumeration with
// fromRawValue().
template<typename E>
QComboBox *enumerationPicker(QWidget *parent)
{
    auto *picker = new QComboBox(parent);
    WheelGuard::guard(picker);
    for (const E value : allCases<E>())
        picker->addItem(label(value), rawValue(value));
    return picker;
}

// A switch whose title stands above a description.
QWidget *describedSwitch(const QString &title, const QString &description, QWidget *parent, QCheckBox **box,
                         QLabel **descriptionLabel = nullptr)
{
    // The caller gets the row to place in a section; the box, and the description label if asked
    // for, come back through the out parameters and belong to the row.
    auto *row = new QWidget(parent);
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    *box = new QCheckBox(title, row);
    column->addWidget(*box);
    QLabel *text = SheetStyle::plainLabel(description, row);
    text->setWordWrap(true);
    text->setFont(SheetStyle::scaled(text->font(), 0.85));
    // Indents the description so that it stands under the title and not under the box.
    text->setContentsMargins(24, 0, 0, 0);
    SheetStyle::setTextColor(text, DraculaTheme::secondaryText());
    column->addWidget(text);
    if (descriptionLabel)
        *descriptionLabel = text;
    return row;
}

QString settingsNote()
{
    // A free function has no tr(), so the class is named by hand as the translation context.
    return QCoreApplication::translate("SingleVideoOptionsView",
                                       "Puoi cambiare queste scelte in qualsiasi momento in Impostazioni › Formato.");
}

} // namespace

// Holds the sheet by reference, so the sheet must outlive this view.
SingleVideoOptionsView::SingleVideoOptionsView(AddURLSheet &sheet, const MediaCandidate &candidate, QWidget *parent)
    : QScrollArea(parent)
    , m_sheet(sheet)
    , m_form(sheet, candidate)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent, because setWidget() below takes ownership. Its layout has to exist
    // before the build calls, since each of them adds its section through content->layout(); the
    // order of the calls is the order on screen.
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 14);
    column->setSpacing(14);
    buildHeader(content);
    buildName(content);
    buildVideo(content);
    buildConversion(content);
    buildSubtitles(content);
    column->addStretch(1);
    setWidget(content);

    // Connected only now, because refresh() uses widgets from all the sections. The explicit
    // refresh() after appear() gives them their first values even if appear() emits nothing.
    connect(&m_form, &SingleVideoOptions::changed, this, &SingleVideoOptionsView::refresh);
    m_form.appear();
    refresh();
}

QStringList SingleVideoOptionsView::entries(const QComboBox *picker)
{
    // One text for each index, separators included, so positions agree with the picker's own.
    QStringList texts;
    for (int i = 0; i < picker->count(); ++i)
        texts << picker->itemText(i);
    return texts;
}

void SingleVideoOptionsView::buildHeader(QWidget *content)
{
    const MediaCandidate &candidate = m_form.candidate();
    auto *section = new FormSection(content);
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(14);
    auto *thumbnail = new CandidateThumbnail(candidate.thumbnailURL, QSize(176, 99), row);
    thumbnail->setCursor(Qt::ArrowCursor);
    line->addWidget(thumbnail, 0, Qt::AlignTop);
    auto *facts = new QVBoxLayout;
    facts->setSpacing(6);
    QLabel *title = SheetStyle::plainLabel(candidate.title, row);
    title->setFont(SheetStyle::scaled(title->font(), 1.05, QFont::DemiBold));
    title->setWordWrap(true);
    title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Leaves room for three lines: a line spacing of 18 gives 56 pixels. A longer title is cut
    // there.
    title->setMaximumHeight(title->fontMetrics().lineSpacing() * 3 + 2);
    facts->addWidget(title);
    QLabel *detail = SheetStyle::plainLabel(m_form.detailLine(), row);
    detail->setFont(SheetStyle::scaled(detail->font(), 0.95));
    SheetStyle::setTextColor(detail, DraculaTheme::secondaryText());
    detail->setWordWrap(true);
    facts->addWidget(detail);
    // Aligned, so the badge's fixed width does not narrow the whole column.
    facts->addWidget(SheetStyle::badge(label(candidate.origin), DraculaTheme::purple(), row), 0, Qt::AlignLeft);

    // The strip about an earlier download is built in any case; refresh() shows it and writes its
    // text when the sheet finds one.
    m_previous = new QWidget(row);
    auto *previous = new QHBoxLayout(m_previous);
    previous->setContentsMargins(0, 0, 0, 0);
    previous->setSpacing(6);
    auto *check = new QLabel(m_previous);
    check->setPixmap(IconMap::pixmap(QStringLiteral("checkmark.circle.fill"), DraculaTheme::green(), 14,
                                     devicePixelRatioF()));
    previous->addWidget(check);
    m_previousText = SheetStyle::plainLabel(QString(), m_previous);
    m_previousText->setFont(SheetStyle::scaled(font(), 0.95));
    SheetStyle::setTextColor(m_previousText, DraculaTheme::green());
    previous->addWidget(m_previousText);
    auto *reveal = new QPushButton(tr("Mostra nella cartella"), m_previous);
    reveal->setCursor(Qt::PointingHandCursor);
    reveal->setFocusPolicy(Qt::NoFocus);
    reveal->setFont(SheetStyle::scaled(font(), 0.95));
    reveal->setStyleSheet(SheetStyle::linkButtonStyle(DraculaTheme::cyan()));
    // The download is looked up again at the click, so no pointer from an earlier refresh has to
    // stay valid.
    connect(reveal, &QPushButton::clicked, this, [this] {
        m_sheet.reveal(m_sheet.previousDownload(m_form.candidate()));
    });
    previous->addWidget(reveal);
    previous->addStretch(1);
    facts->addWidget(m_previous);
    facts->addStretch(1);
    line->addLayout(facts, 1);
    section->addRow(row);
    content->layout()->addWidget(section);
}

void SingleVideoOptionsView::buildName(QWidget *content)
{
    auto *section = new FormSection(content);
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(SheetStyle::plainLabel(tr("Nome del file"), row));
    m_name = new QLineEdit(row);
    m_name->setPlaceholderText(tr("Nome del file"));
    // textEdited() is emitted for the user's typing and not for setText(), so a name written by
    // refresh() is not stored again. The sheet keeps the name under the candidate's id.
    connect(m_name, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_sheet.setName(m_form.candidate().id, text); });
    line->addWidget(m_name, 1);
    m_suggested = new QPushButton(tr("Nome della pagina"), row);
    m_suggested->setIcon(IconMap::icon(QStringLiteral("doc.text"), DraculaTheme::cyan(), 14));
    m_suggested->setCursor(Qt::PointingHandCursor);
    m_suggested->setFocusPolicy(Qt::NoFocus);
    m_suggested->setFont(SheetStyle::scaled(font(), 0.95));
    m_suggested->setStyleSheet(SheetStyle::linkButtonStyle(DraculaTheme::cyan()));
    // The field is not written here: refresh() takes its text from the sheet's name for the
    // candidate.
    connect(m_suggested, &QPushButton::clicked, this, [this] { m_form.useSuggestedName(); });
    line->addWidget(m_suggested);
    section->addRow(row);
    section->setFooterText(tr("L'estensione viene aggiunta in automatico. Puoi rinominare il file anche dopo, "
                              "dall'elenco dei download."));
    content->layout()->addWidget(section);
}

// Builds every variant of the section at once and leaves the choice to refresh(). The quality row
// holds a picker and a text, the format row two pickers and a text, and in each row one of them is
// visible at a time.
void SingleVideoOptionsView::buildVideo(QWidget *content)
{
    m_video = new FormSection(content);
    m_video->setHeaderText(tr("Video"));

    m_download = new SegmentedControl({tr("Video"), tr("Solo audio")}, SegmentedControl::Look::sheet);
    // The index follows the order of the titles above: 1 is "Solo audio". refresh() uses the same
    // mapping in the other direction.
    connect(m_download, &SegmentedControl::activated, this, [this](int index) { m_form.setAudioOnly(index == 1); });
    m_downloadRow = m_video->addLabeledRow(tr("Scarica"), m_download);

    auto *quality = new QWidget;
    auto *qualityLine = new QHBoxLayout(quality);
    qualityLine->setContentsMargins(0, 0, 0, 0);
    m_quality = new QComboBox(quality);
    WheelGuard::guard(m_quality);
    m_quality->setAccessibleName(tr("Qualità"));
    m_quality->setMinimumWidth(220);
    // activated() reports the user's choice only, so fill() can move the index without setting a
    // format.
    connect(m_quality, &QComboBox::activated, this,
            [this](int index) { m_sheet.setSingleFormat(m_quality->itemData(index).toString()); });
    qualityLine->addWidget(m_quality);
    m_qualityText = SheetStyle::plainLabel(QString(), quality);
    SheetStyle::setTextColor(m_qualityText, DraculaTheme::secondaryText());
    qualityLine->addWidget(m_qualityText);
    m_qualityRow = m_video->addLabeledRow(tr("Qualità"), quality);

    auto *format = new QWidget;
    auto *formatLine = new QHBoxLayout(format);
    formatLine->setContentsMargins(0, 0, 0, 0);
    m_container = enumerationPicker<VideoContainer>(format);
    m_container->setAccessibleName(tr("Formato"));
    connect(m_container, &QComboBox::activated, this, [this](int index) {
        // The options are copied at the moment of the choice, changed in one field and stored
        // whole, so the other fields keep their current values. A raw value that matches no case
        // leaves the container as it was.
        DownloadOptions options = m_sheet.options();
        options.container = fromRawValue<VideoContainer>(m_container->itemData(index).toString()).value_or(options.container);
        m_sheet.setOptions(options);
    });
    formatLine->addWidget(m_container);
    m_audioFormat = enumerationPicker<AudioFormat>(format);
    m_audioFormat->setAccessibleName(tr("Formato"));
    // Container and audio format are separate fields, so switching between video and audio only
    // keeps the choice made in each picker.
    connect(m_audioFormat, &QComboBox::activated, this, [this](int index) {
        DownloadOptions options = m_sheet.options();
        options.audioFormat = fromRawValue<AudioFormat>(m_audioFormat->itemData(index).toString()).value_or(options.audioFormat);
        m_sheet.setOptions(options);
    });
    formatLine->addWidget(m_audioFormat);
    m_formatText = SheetStyle::plainLabel(QString(), format);
    SheetStyle::setTextColor(m_formatText, DraculaTheme::secondaryText());
    formatLine->addWidget(m_formatText);
    m_formatRow = m_video->addLabeledRow(tr("Formato"), format);

    // This call also sets m_compatible, so it has to come before the connect below.
    m_compatibleRow = describedSwitch(tr("Preferisci H.264 e AAC"),
                                      tr("Compatibile con la maggior parte dei lettori e dei telefoni. Con «Automatica» "
                                         "sceglie la migliore risoluzione disponibile in H.264, che può essere "
                                         "inferiore alla massima."),
                                      nullptr, &m_compatible);
    // toggled() is emitted for setChecked() as well as for clicks, which is why refresh() blocks
    // this box while it sets it. The same holds for the other switches here.
    connect(m_compatible, &QCheckBox::toggled, this, [this](bool on) {
        DownloadOptions options = m_sheet.options();
        options.preferCompatibleCodecs = on;
        m_sheet.setOptions(options);
    });
    m_video->addRow(m_compatibleRow);

    // Empty for now: refresh() fills it with m_form's entries when the audio row is to be shown.
    m_audio = new QComboBox;
    WheelGuard::guard(m_audio);
    m_audio->setAccessibleName(tr("Audio"));
    m_audio->setMinimumWidth(220);
    connect(m_audio, &QComboBox::activated, this,
            [this](int index) { m_sheet.setSingleAudio(m_audio->itemData(index).toString()); });
    m_audioRow = m_video->addLabeledRow(tr("Audio"), m_audio);
    m_autoDubbed = new QCheckBox(tr("Includi le traduzioni automatiche"));
    // This state is held by m_form and not by the download options, and refresh() reads it back
    // from there.
    connect(m_autoDubbed, &QCheckBox::toggled, this, [this](bool on) { m_form.setShowsAutoDubbed(on); });
    m_autoDubbedRow = m_autoDubbed;
    m_video->addRow(m_autoDubbed);
    m_metadata = new QCheckBox(tr("Incorpora titolo, copertina e capitoli"));
    connect(m_metadata, &QCheckBox::toggled, this, [this](bool on) {
        DownloadOptions options = m_sheet.options();
        options.embedMetadata = on;
        m_sheet.setOptions(options);
    });
    m_metadataRow = m_metadata;
    m_video->addRow(m_metadata);
    content->layout()->addWidget(m_video);
}

// Two sections edit one AV1Choice: the first whether to convert, the second what becomes of the
// original. Each of the four switches copies the choice, changes its own field and stores it
// whole.
void SingleVideoOptionsView::buildConversion(QWidget *content)
{
    m_conversion = new FormSection(content);
    auto *header = new QWidget;
    auto *headerLine = new QHBoxLayout(header);
    headerLine->setContentsMargins(0, 0, 0, 0);
    headerLine->setSpacing(5);
    auto *icon = new QLabel(header);
    icon->setPixmap(IconMap::pixmap(QStringLiteral("arrow.triangle.2.circlepath"), DraculaTheme::secondaryText(), 14,
                                    devicePixelRatioF()));
    headerLine->addWidget(icon);
    QLabel *title = SheetStyle::plainLabel(tr("Conversione per i lettori più comuni"), header);
    title->setFont(SheetStyle::scaled(title->font(), 0.92, QFont::DemiBold));
    SheetStyle::setTextColor(title, DraculaTheme::secondaryText());
    headerLine->addWidget(title);
    headerLine->addStretch(1);
    m_conversion->setHeaderWidget(header);
    // The description stays empty here because it names the codec; refresh() writes it through
    // m_convertDescription.
    QWidget *convert = describedSwitch(tr("Converti in HEVC per i lettori più comuni dopo il download"), QString(), nullptr,
                                       &m_convert, &m_convertDescription);
    connect(m_convert, &QCheckBox::toggled, this, [this](bool on) {
        AV1Choice choice = m_sheet.av1();
        choice.convert = on;
        m_sheet.setAV1(choice);
    });
    m_conversion->addRow(convert);
    m_rememberConvert = new QCheckBox(tr("Ricorda questa decisione"));
    connect(m_rememberConvert, &QCheckBox::toggled, this, [this](bool on) {
        AV1Choice choice = m_sheet.av1();
        choice.rememberConvert = on;
        m_sheet.setAV1(choice);
    });
    m_conversion->addRow(m_rememberConvert);
    content->layout()->addWidget(m_conversion);

    m_keep = new FormSection(content);
    // Also without a title until refresh(), which puts the codec in it.
    m_deleteOriginal = new QCheckBox;
    connect(m_deleteOriginal, &QCheckBox::toggled, this, [this](bool on) {
        AV1Choice choice = m_sheet.av1();
        // The switch says delete while the field says keep, so the value is inverted here and
        // again in refresh(): a checked box stores keepOriginal as false, and false shows the box
        // as checked.
        choice.keepOriginal = !on;
        m_sheet.setAV1(choice);
    });
    m_keep->addRow(m_deleteOriginal);
    m_rememberKeep = new QCheckBox(tr("Ricorda questa decisione"));
    connect(m_rememberKeep, &QCheckBox::toggled, this, [this](bool on) {
        AV1Choice choice = m_sheet.av1();
        choice.rememberKeep = on;
        m_sheet.setAV1(choice);
    });
    m_keep->addRow(m_rememberKeep);
    m_keep->setFooterText(settingsNote());
    content->layout()->addWidget(m_keep);
}

// Makes the row of one track and adds its switch to m_subtitleSwitches, the list through which
// refresh() sets the checks. The row shows the name, a tag if the track is automatic, and the
// code.
QWidget *SingleVideoOptionsView::subtitleRow(const SubtitleTrack &track, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 1, 0, 1);
    line->setSpacing(6);
    auto *box = new QCheckBox(track.name, row);
    // The key ties the switch to its track: refresh() looks it up in the sheet's selection.
    box->setProperty("subtitleKey", track.identity());
    // The track is captured by value, since the lists the rows are made from are local to
    // buildSubtitles() and gone when the user clicks.
    connect(box, &QCheckBox::toggled, this, [this, track](bool on) { m_form.setSubtitle(track, on); });
    m_subtitleSwitches.append(box);
    line->addWidget(box);
    if (track.isAutomatic) {
        line->addWidget(SheetStyle::faintTag(tr("automatici"), font(), row));
    }
    QLabel *code = SheetStyle::plainLabel(track.code, row);
    // The system's fixed-width font, brought to the caption size of the view's own font.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(SheetStyle::scaled(font(), 0.85).pointSizeF());
    code->setFont(mono);
    SheetStyle::setTextColor(code, DraculaTheme::tertiaryText());
    line->addWidget(code);
    line->addStretch(1);
    return row;
}

// Makes a button that opens and closes the rows of the given tracks. The button comes back through
// the out parameter, the rows' widget through the member of the matching group.
QWidget *SingleVideoOptionsView::disclosure(const QString &title, const QList<SubtitleTrack> &tracks, bool automatic,
                                            QWidget *parent, QToolButton **button)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    *button = new QToolButton(box);
    (*button)->setText(title);
    (*button)->setCheckable(true);
    (*button)->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    (*button)->setArrowType(Qt::RightArrow);
    (*button)->setAutoRaise(true);
    (*button)->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 2px 0; }"));
    column->addWidget(*button);
    auto *inner = new QWidget(box);
    auto *rows = new QVBoxLayout(inner);
    rows->setContentsMargins(18, 0, 0, 0);
    rows->setSpacing(2);
    // The rows are made even while the group is closed, so their switches are in
    // m_subtitleSwitches and follow the selection while hidden.
    for (const SubtitleTrack &track : tracks)
        rows->addWidget(subtitleRow(track, inner));
    column->addWidget(inner);
    QToolButton *toggle = *button;
    // The click only tells m_form; the arrow and the visibility of the rows are set in refresh()
    // from m_form's state, so they cannot disagree with it.
    connect(toggle, &QToolButton::toggled, this, [this, automatic](bool open) {
        if (automatic)
            m_form.setShowAllAutomatic(open);
        else
            m_form.setShowAllManual(open);
    });
    // Has to be set together with the button: refresh() tests only the button's pointer and then
    // uses this one.
    if (automatic)
        m_automaticGroupContent = inner;
    else
        m_manualGroupContent = inner;
    return box;
}

void SingleVideoOptionsView::buildSubtitles(QWidget *content)
{
    m_subtitles = new FormSection(content);
    auto *header = new QWidget;
    auto *headerLine = new QHBoxLayout(header);
    headerLine->setContentsMargins(0, 0, 0, 0);
    QLabel *title = SheetStyle::plainLabel(tr("Sottotitoli"), header);
    title->setFont(SheetStyle::scaled(title->font(), 0.92, QFont::DemiBold));
    SheetStyle::setTextColor(title, DraculaTheme::secondaryText());
    headerLine->addWidget(title);
    headerLine->addStretch(1);
    m_noSubtitles = new QPushButton(tr("Nessuno"), header);
    m_noSubtitles->setCursor(Qt::PointingHandCursor);
    m_noSubtitles->setFocusPolicy(Qt::NoFocus);
    m_noSubtitles->setFont(SheetStyle::scaled(font(), 0.85));
    m_noSubtitles->setStyleSheet(SheetStyle::linkButtonStyle(DraculaTheme::cyan()));
    connect(m_noSubtitles, &QPushButton::clicked, this, [this] { m_form.clearSubtitles(); });
    headerLine->addWidget(m_noSubtitles);
    m_subtitles->setHeaderWidget(header);

    // A candidate without a subtitle list is treated like one with an empty list. Both get a plain
    // note and neither group buttons nor a mode picker, which is why refresh() tests those
    // pointers before use.
    const QList<SubtitleTrack> tracks = m_form.candidate().subtitles.value_or(QList<SubtitleTrack>());
    if (tracks.isEmpty()) {
        QLabel *none = SheetStyle::plainLabel(tr("Nessun sottotitolo disponibile per questo video."), nullptr);
        SheetStyle::setTextColor(none, DraculaTheme::secondaryText());
        m_subtitles->addRow(none);
    } else {
        auto *list = new QWidget;
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(2);
        // Shown tracks stand directly in the list and closed ones behind a button, which is left
        // out when there are none. With 3 shown and 12 closed, the result is three rows and "Altre
        // lingue (12)".
        const SingleVideoOptions::SubtitleGroups manual = m_form.manualSubtitleGroups();
        for (const SubtitleTrack &track : manual.shown)
            rows->addWidget(subtitleRow(track, list));
        if (!manual.closed.isEmpty())
            rows->addWidget(disclosure(tr("Altre lingue (%1)").arg(manual.closed.size()), manual.closed, false, list,
                                       &m_manualGroup));
        // Like the manual ones, these groups are read once, here. Selecting a track later does not
        // move its row from one group to the other.
        const SingleVideoOptions::SubtitleGroups automatic = m_form.automaticSubtitleGroups();
        for (const SubtitleTrack &track : automatic.shown)
            rows->addWidget(subtitleRow(track, list));
        if (!automatic.closed.isEmpty())
            rows->addWidget(disclosure(tr("Altre lingue automatiche (%1)").arg(automatic.closed.size()), automatic.closed,
                                       true, list, &m_automaticGroup));
        m_subtitles->addRow(list);
        m_subtitleMode = enumerationPicker<SubtitleMode>(nullptr);
        m_subtitleMode->setAccessibleName(tr("Salva come"));
        connect(m_subtitleMode, &QComboBox::activated, this, [this](int index) {
            DownloadOptions options = m_sheet.options();
            // The mode is set through a method of the options and not a field, and a raw value
            // that matches no case becomes embed instead of keeping the old mode.
            options.setSubtitleMode(
                fromRawValue<SubtitleMode>(m_subtitleMode->itemData(index).toString()).value_or(SubtitleMode::embed));
            m_sheet.setOptions(options);
        });
        m_subtitles->addLabeledRow(tr("Salva come"), m_subtitleMode);
        if (m_form.hasAutomaticSubtitles())
            m_subtitles->setFooterText(tr("I sottotitoli «automatici» sono generati dal sito (riconoscimento vocale o "
                                          "traduzione automatica)."));
    }
    content->layout()->addWidget(m_subtitles);
}

// Brings the widgets in line with m_form and the sheet. No handler may run from here: it would
// store values back while others are still to be set, and could start another refresh inside this
// one.
void SingleVideoOptionsView::refresh()
{
    const MediaCandidate &candidate = m_form.candidate();
    const DownloadOptions &options = m_sheet.options();

    // A null result means there is no earlier download; the strip is then hidden and its old text
    // left in place.
    DownloadItem *previous = m_sheet.previousDownload(candidate);
    m_previous->setVisible(previous != nullptr);
    if (previous)
        m_previousText->setText(SingleVideoOptions::previousText(*previous));

    const QString name = m_sheet.name(candidate);
    // setText() moves the cursor to the end, so writing an equal name would disturb the user in
    // the middle of typing. The field is written only when the sheet's name differs.
    if (m_name->text() != name) {
        const QSignalBlocker blocker(m_name);
        m_name->setText(name);
    }
    m_suggested->setEnabled(m_form.canUseSuggestedName());
    m_suggested->setToolTip(m_form.suggestedNameHelp());

    m_downloadRow->setVisible(m_form.showsDownloadRow());
    m_download->setCurrentIndex(m_form.isAudioOnly() ? 1 : 0);

    // Either the picker or the text is visible, and only that one is updated. The hidden one keeps
    // its old content until its turn comes.
    const SingleVideoOptions::QualityRow qualityRow = m_form.qualityRow();
    m_quality->setVisible(qualityRow == SingleVideoOptions::QualityRow::picker);
    m_qualityText->setVisible(qualityRow != SingleVideoOptions::QualityRow::picker);
    if (qualityRow == SingleVideoOptions::QualityRow::picker)
        fill(m_quality, m_form.qualityEntries(), m_sheet.singleFormat());
    else
        m_qualityText->setText(m_form.qualityText());

    const bool audioOnly = m_form.isAudioOnly();
    // The three conditions exclude each other: a direct file shows the text whatever audioOnly
    // says, and otherwise audioOnly decides between the two pickers.
    m_formatText->setVisible(m_form.isDirect());
    m_container->setVisible(!m_form.isDirect() && !audioOnly);
    m_audioFormat->setVisible(!m_form.isDirect() && audioOnly);
    m_formatText->setText(m_form.directFormatText());
    EnumerationPicker::select(m_container, options.container);
    EnumerationPicker::select(m_audioFormat, options.audioFormat);
    m_compatibleRow->setVisible(!m_form.isDirect() && !audioOnly && m_form.showsCompatibleSwitch());
    {
        // The inner block ends the blocker's life right after the check is set, so the box reports
        // the user's clicks again.
        const QSignalBlocker blocker(m_compatible);
        m_compatible->setChecked(options.preferCompatibleCodecs);
    }

    m_audioRow->setVisible(m_form.showsAudioRow());
    if (m_form.showsAudioRow())
        fill(m_audio, m_form.audioEntries(), m_sheet.singleAudio());
    m_autoDubbedRow->setVisible(m_form.showsAutoDubbedSwitch());
    {
        const QSignalBlocker blocker(m_autoDubbed);
        m_autoDubbed->setChecked(m_form.showsAutoDubbed());
    }
    m_metadataRow->setVisible(m_form.showsMetadataSwitch());
    {
        const QSignalBlocker blocker(m_metadata);
        m_metadata->setChecked(options.embedMetadata);
    }
    // Comes after the last row of the section has been shown or hidden, so that it meets their
    // final visibility.
    m_video->refreshSeparators();

    const AV1Choice &av1 = m_sheet.av1();
    m_conversion->setVisible(m_form.showsConversion());
    m_keep->setVisible(m_form.showsSecondConversion());
    {
        // The four boxes write to the same AV1Choice, so all are blocked before the first is set;
        // otherwise one setChecked() could store the choice while the others still show old
        // values.
        const QSignalBlocker a(m_convert), b(m_rememberConvert), c(m_deleteOriginal), d(m_rememberKeep);
        m_convert->setChecked(av1.convert);
        m_rememberConvert->setChecked(av1.rememberConvert);
        m_deleteOriginal->setChecked(!av1.keepOriginal);
        m_rememberKeep->setChecked(av1.rememberKeep);
    }
    m_convertDescription->setText(
        tr("Questa qualità è in %1: su questo computer molti lettori e l'anteprima dei file non la riproducono.")
            .arg(av1.codec));
    m_deleteOriginal->setText(tr("Cancella il file originale (%1) dopo la conversione").arg(av1.codec));
    // The second section has this note in its footer from the start; the first carries it only
    // while conversion is off.
    m_conversion->setFooterText(av1.convert ? QString() : settingsNote());

    m_subtitles->setVisible(m_form.showsSubtitles());
    m_noSubtitles->setVisible(!m_sheet.selectedSubtitles().isEmpty());
    // The checks are taken from the sheet's selection, so once it is empty every box is cleared.
    // Without the blocker each change would call setSubtitle() again. std::as_const keeps the loop
    // from detaching the list.
    for (QCheckBox *box : std::as_const(m_subtitleSwitches)) {
        const QSignalBlocker blocker(box);
        box->setChecked(m_sheet.selectedSubtitles().contains(box->property("subtitleKey").toString()));
    }
    // Set only if some manual tracks were closed when the section was built. The blocker keeps
    // setChecked() from reporting the state back to m_form as if the user had clicked.
    if (m_manualGroup) {
        const QSignalBlocker blocker(m_manualGroup);
        m_manualGroup->setChecked(m_form.showAllManual());
        m_manualGroup->setArrowType(m_form.showAllManual() ? Qt::DownArrow : Qt::RightArrow);
        m_manualGroupContent->setVisible(m_form.showAllManual());
    }
    if (m_automaticGroup) {
        const QSignalBlocker blocker(m_automaticGroup);
        m_automaticGroup->setChecked(m_form.showAllAutomatic());
        m_automaticGroup->setArrowType(m_form.showAllAutomatic() ? Qt::DownArrow : Qt::RightArrow);
        m_automaticGroupContent->setVisible(m_form.showAllAutomatic());
    }
    // Set only if the candidate has subtitles. With none selected the picker still shows the
    // stored mode but cannot be changed.
    if (m_subtitleMode) {
        EnumerationPicker::select(m_subtitleMode, options.subtitleMode());
        m_subtitleMode->setEnabled(!m_sheet.selectedSubtitles().isEmpty());
    }
}
