/*
 * Shows one video and passes what the user does with it to the shared AddURLSheet under the
 * candidate's id. Control runs in a circle: a widget's signal calls a setter of the sheet, and
 * refresh() writes the sheet's values back with the widgets' signals blocked, so that showing a
 * value is not taken for choosing it. The widgets are built once from a copy of the candidate.
 * Whether the format menu and the media address exist is settled then, and refresh() tests for
 * both.
 */
#include "ui/add_sheet/CandidateRow.h"

#include "app/add_sheet/AddURLSheet.h"
#include "app/add_sheet/SingleVideoOptions.h"
#include "ui/add_sheet/CandidateThumbnail.h"
#include "ui/add_sheet/SheetStyle.h"
#include "ui/theme/DraculaTheme.h"
#include "ui/theme/IconMap.h"
#include "ui/input/WheelGuard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A symbol and a text side by side, in one colour.
QWidget *symbolText(const QString &symbol, const QString &text, const QColor &color, const QFont &font, QWidget *parent,
                    QLabel **textLabel = nullptr)
{
    // Symbol and text share one box, so a caller can show or hide them together. The text label is
    // handed out through textLabel for callers that change it later.
    auto *box = new QWidget(parent);
    auto *line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(3);
    auto *icon = new QLabel(box);
    icon->setPixmap(IconMap::pixmap(symbol, color, 12, box->devicePixelRatioF()));
    line->addWidget(icon);
    QLabel *label = SheetStyle::plainLabel(text, box);
    label->setFont(font);
    SheetStyle::setTextColor(label, color);
    line->addWidget(label);
    if (textLabel)
        *textLabel = label;
    return box;
}

} // namespace

// The candidate is copied, so the row does not depend on the list it came from. The widgets
// refresh() uses must exist before the call at the end; only m_format and m_mediaAddress may stay
// null.
CandidateRow::CandidateRow(AddURLSheet &sheet, const MediaCandidate &candidate, QWidget *parent)
    : QWidget(parent)
    , m_sheet(sheet)
    , m_candidate(candidate)
{
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(10, 4, 10, 4);
    line->setSpacing(12);

    m_check = new QCheckBox(this);
    m_check->setAccessibleName(candidate.title);
    connect(m_check, &QCheckBox::toggled, this, [this](bool on) { m_sheet.setRowSelected(m_candidate.id, on); });
    line->addWidget(m_check);

    m_thumbnail = new CandidateThumbnail(candidate.thumbnailURL, QSize(80, 45), this);
    connect(m_thumbnail, &CandidateThumbnail::clicked, this, &CandidateRow::toggle);
    line->addWidget(m_thumbnail);

    auto *column = new QVBoxLayout;
    column->setSpacing(3);
    m_name = new QLineEdit(this);
    m_name->setFrame(false);
    m_name->setPlaceholderText(tr("Nome del file"));
    m_name->setToolTip(tr("Clicca per cambiare il nome del file"));
    m_name->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; }"
                                         "QLineEdit:focus { background: rgba(0, 0, 0, 40); border-radius: 4px; }"));
    // textEdited reports typing and not setText(), so a name filled in by refresh() is not stored
    // as the user's own.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString &text) { m_sheet.setName(m_candidate.id, text); });
    column->addWidget(m_name);

    const QFont caption = SheetStyle::scaled(font(), 0.85);
    m_facts = new QWidget(this);
    m_facts->setCursor(Qt::PointingHandCursor);
    // A plain widget has no click signal; eventFilter() turns a left click on this line into a
    // toggle.
    m_facts->installEventFilter(this);
    auto *facts = new QHBoxLayout(m_facts);
    facts->setContentsMargins(0, 0, 0, 0);
    facts->setSpacing(6);
    facts->addWidget(SheetStyle::badge(label(candidate.origin), DraculaTheme::purple(), m_facts));
    // An unavailable video shows its reason in place of the summary.
    if (candidate.unavailableReason) {
        QLabel *reason = nullptr;
        QWidget *box = symbolText(QStringLiteral("lock.fill"), *candidate.unavailableReason, DraculaTheme::orange(),
                                  caption, m_facts, &reason);
        box->setToolTip(*candidate.unavailableReason);
        facts->addWidget(box);
    } else {
        QLabel *summary = SheetStyle::plainLabel(candidate.summary(), m_facts);
        summary->setFont(caption);
        SheetStyle::setTextColor(summary, DraculaTheme::secondaryText());
        facts->addWidget(summary);
    }
    QWidget *downloaded =
        symbolText(QStringLiteral("checkmark.circle.fill"), tr("Già scaricato"), DraculaTheme::green(), caption, m_facts);
    // symbolText() makes the symbol's label first and the text's second, so the last child label
    // is the text. Another order there would make downloadedLabel() return the symbol.
    m_downloaded = downloaded->findChildren<QLabel *>().constLast();
    // Decided once, when the row is built; refresh() does not ask again.
    downloaded->setVisible(sheet.previousDownload(candidate) != nullptr);
    facts->addWidget(downloaded);
    QWidget *folder = symbolText(QStringLiteral("folder"), QString(), DraculaTheme::green(), caption, m_facts, &m_folderLabel);
    // Hidden until refresh() finds a folder of the row's own. It reaches this box as the parent of
    // m_folderLabel, so the label must stay a direct child of the box.
    folder->hide();
    facts->addWidget(folder);
    facts->addStretch(1);
    column->addWidget(m_facts);

    if (candidate.kind != MediaKind::extractor) {
        m_mediaAddress = SheetStyle::plainLabel(QString(), this);
        m_mediaAddress->setFont(SheetStyle::scaled(font(), 0.78));
        SheetStyle::setTextColor(m_mediaAddress, DraculaTheme::tertiaryText());
        m_mediaAddress->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_mediaAddress->setMinimumWidth(40);
        // Ignored keeps the length of the address out of the layout: a long one cannot widen the
        // row, and the label takes the room that is there.
        m_mediaAddress->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        const QString address = candidate.mediaURL.toString();
        m_mediaAddress->setToolTip(address);
        m_mediaAddress->setText(address);
        column->addWidget(m_mediaAddress);
    }
    line->addLayout(column, 1);
    line->addSpacing(8);

    if (!candidate.formats.isEmpty()) {
        m_format = new QComboBox(this);
        WheelGuard::guard(m_format);
        m_format->setAccessibleName(tr("Formato"));
        m_format->setMaximumWidth(170);
        // Each format's entry carries its id as data. With two formats, "Automatico" is at 0, the
        // divider at 1 and the formats at 2 and 3, so an index in the menu is not an index in
        // candidate.formats.
        m_format->addItem(tr("Automatico"), QString());
        m_format->insertSeparator(1);
        for (const MediaFormat &format : candidate.formats) {
            QString text = format.label;
            // The size is added where the format states one; otherwise the label stands alone.
            if (format.filesize)
                text += QStringLiteral(" · ") + SingleVideoOptions::sizeText(*format.filesize);
            m_format->addItem(text, format.id);
        }
        // activated comes from the user's choice and not from setCurrentIndex().
        connect(m_format, &QComboBox::activated, this,
                [this](int index) { m_sheet.setRowFormat(m_candidate.id, m_format->itemData(index).toString()); });
        line->addWidget(m_format);
    }

    m_folderButton = new QToolButton(this);
    m_folderButton->setAutoRaise(true);
    m_folderButton->setCursor(Qt::PointingHandCursor);
    // Return opens its menu while it has the keys, and its edge shows it
    // (DialogKeys).
    m_folderButton->setStyleSheet(QStringLiteral("QToolButton { border: 2px solid transparent; border-radius: 6px;"
                                                 " background: transparent; padding: 0px; }"
                                                 "QToolButton:focus { border-color: %1; }"
                                                 "QToolButton::menu-indicator { image: none; }")
                                      .arg(DraculaTheme::purple().name()));
    connect(m_folderButton, &QToolButton::clicked, this, &CandidateRow::showFolderMenu);
    line->addWidget(m_folderButton);

    refresh();
}

// Brings the widgets in line with the sheet and may be called at any time after construction. It
// changes nothing in the sheet.
void CandidateRow::refresh()
{
    {
        // Without the blocker, setChecked() would emit toggled and write the value just read back
        // into the sheet.
        const QSignalBlocker blocker(m_check);
        m_check->setChecked(m_sheet.isRowSelected(m_candidate.id));
    }
    const QString name = m_sheet.name(m_candidate);
    // Typing changes the sheet, which can lead back here while the field is in use. The text is
    // then already equal and is left alone; setting it again would move the cursor to the start at
    // every key.
    if (m_name->text() != name) {
        const QSignalBlocker blocker(m_name);
        m_name->setText(name);
        m_name->setCursorPosition(0);
    }
    if (m_format) {
        const QSignalBlocker blocker(m_format);
        // findData() gives -1 when the stored format is not in the menu; the row then shows
        // "Automatico" at index 0.
        const int index = m_format->findData(m_sheet.rowFormat(m_candidate.id));
        m_format->setCurrentIndex(index < 0 ? 0 : index);
    }
    if (m_mediaAddress) {
        const QString address = m_candidate.mediaURL.toString();
        // Cut in the middle, so both the host and the end of the path stay readable. The width is
        // the label's present one, taken as 60 pixels at the least; the tool tip keeps the whole
        // address.
        m_mediaAddress->setText(m_mediaAddress->fontMetrics().elidedText(address, Qt::ElideMiddle,
                                                                         std::max(60, m_mediaAddress->width())));
    }
    const std::optional<QUrl> folder = m_sheet.rowFolder(m_candidate.id);
    const QColor folderColor = folder ? DraculaTheme::green() : DraculaTheme::secondaryText();
    m_folderButton->setIcon(IconMap::icon(folder ? QStringLiteral("folder.fill") : QStringLiteral("folder"), folderColor, 16));
    // The row's own folder comes first, else the one common to the sheet. The tool tip thus names
    // the folder in force even when no folder label is shown.
    const QUrl shown = folder.value_or(m_sheet.destination());
    m_folderButton->setToolTip(tr("Salva in %1").arg(shown.toLocalFile()));
    m_folderLabel->parentWidget()->setVisible(folder.has_value());
    if (folder) {
        const QString path = folder->toLocalFile();
        // Empty parts are skipped, so "/media/Video/" gives "Video" despite the slash at its end.
        // The root "/" has no part left, and the path itself is shown.
        QString last = path.section(u'/', -1, -1, QString::SectionSkipEmpty);
        m_folderLabel->setText(last.isEmpty() ? path : last);
        m_folderLabel->parentWidget()->setToolTip(path);
    }
}

QStringList CandidateRow::formatEntries() const
{
    QStringList entries;
    if (!m_format)
        return entries;
    for (int i = 0; i < m_format->count(); ++i)
        entries << m_format->itemText(i);
    return entries;
}

// Repeats the texts and the condition of showFolderMenu(); a change to one has to be made in the
// other.
QStringList CandidateRow::folderMenuEntries() const
{
    QStringList entries{tr("Scegli una cartella per questo video…")};
    if (m_sheet.rowFolder(m_candidate.id))
        entries << tr("Usa la cartella comune");
    return entries;
}

void CandidateRow::showFolderMenu()
{
    // exec() returns when the menu has closed, so the menu can live on the stack. The way back to
    // the common folder is offered only while the row has its own; it clears that with nullopt.
    QMenu menu(this);
    connect(menu.addAction(tr("Scegli una cartella per questo video…")), &QAction::triggered, this,
            [this] { m_sheet.chooseRowFolder(m_candidate.id); });
    if (m_sheet.rowFolder(m_candidate.id))
        connect(menu.addAction(tr("Usa la cartella comune")), &QAction::triggered, this,
                [this] { m_sheet.setRowFolder(m_candidate.id, std::nullopt); });
    menu.exec(m_folderButton->mapToGlobal(QPoint(0, m_folderButton->height())));
}

// Turns round the sheet's value, not the check box's. The box follows at the next refresh().
void CandidateRow::toggle()
{
    m_sheet.setRowSelected(m_candidate.id, !m_sheet.isRowSelected(m_candidate.id));
}

bool CandidateRow::eventFilter(QObject *watched, QEvent *event)
{
    // Clicks on the labels inside arrive here too, since a label that does not use a click lets it
    // pass to its parent. Other buttons and events go on to the base class.
    if (watched == m_facts
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            // The press is taken so that the release comes here too.
            if (event->type() == QEvent::MouseButtonRelease)
                toggle();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
