/*
 * Builds the rename dialog and turns what is typed into an accepted name. Each change of the field
 * passes through textEdited, which takes refused characters out, colours the hint line for a while
 * and enables or disables the rename button. The button and Return in the field both end in
 * renameAction, where RenameRules decides whether the sheet stays open, just closes, or closes and
 * then hands the name to the caller's closure.
 */
#include "ui/sheets/RenameSheet.h"

#include "app/sheets/RenameRules.h"
#include "ui/input/DialogKeys.h"
#include "ui/theme/DraculaButton.h"
#include "ui/theme/DraculaTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace {

void setTextColor(QLabel *label, const QColor &color)
{
    // QWidget::palette() gives a constant reference, so a copy is changed and set back; the
    // label's other colour roles stay as they were.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace

RenameSheet::RenameSheet(const QString &title, const QString &initialName, const std::optional<QString> &fileExtension,
                         const std::optional<QString> &note, std::function<void(const QString &)> onRename,
                         QWidget *parent)
    : QDialog(parent)
    , m_initialName(initialName)
    , m_onRename(std::move(onRename))
{
    setWindowTitle(title);
    // Without a parent there is no window to be modal over, so the sheet then blocks the whole
    // application.
    setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    setPalette(DraculaTheme::palette());

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);

    auto *heading = new QLabel(title, this);
    // Plain text, so that a title containing something like <b> is shown as written and not
    // rendered as markup.
    heading->setTextFormat(Qt::PlainText);
    QFont headingFont = heading->font();
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.3);
    headingFont.setWeight(QFont::DemiBold);
    heading->setFont(headingFont);
    column->addWidget(heading);

    auto *fieldRow = new QHBoxLayout;
    fieldRow->setSpacing(6);
    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(tr("Nome"));
    m_field->setMinimumHeight(30);
    fieldRow->addWidget(m_field, 1);
    // The extension comes without its dot: "mp4" is shown as ".mp4". Absent or empty, no label is
    // made and extensionLabel() returns null.
    if (fileExtension && !fileExtension->isEmpty()) {
        m_extension = new QLabel(u'.' + *fileExtension, this);
        m_extension->setTextFormat(Qt::PlainText);
        setTextColor(m_extension, DraculaTheme::secondaryText());
        fieldRow->addWidget(m_extension);
    }
    column->addLayout(fieldRow);

    m_refusedLine = new QLabel(tr("Non sono ammessi i caratteri %1").arg(RenameRules::refusedCharacterList()), this);
    m_refusedLine->setTextFormat(Qt::PlainText);
    m_refusedLine->setWordWrap(true);
    QFont callout = m_refusedLine->font();
    callout.setPointSizeF(callout.pointSizeF() * 0.95);
    m_refusedLine->setFont(callout);
    setTextColor(m_refusedLine, DraculaTheme::secondaryText());
    column->addWidget(m_refusedLine);

    if (note) {
        m_note = new QLabel(*note, this);
        m_note->setTextFormat(Qt::PlainText);
        m_note->setWordWrap(true);
        m_note->setFont(callout);
        setTextColor(m_note, DraculaTheme::secondaryText());
        column->addWidget(m_note);
    }

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    m_cancelButton = new DraculaButton(tr("Annulla"), DraculaButtonStyle::Kind::secondary, this);
    // In a QDialog push buttons are auto-default from the start and would become the default one
    // on taking the focus; with this off, the rename button stays the default.
    m_cancelButton->setAutoDefault(false);
    m_renameButton = new DraculaButton(tr("Rinomina"), DraculaButtonStyle::Kind::prominent, this);
    m_renameButton->setAutoDefault(false);
    m_renameButton->setDefault(true);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_renameButton);
    column->addLayout(buttons);
    // Return presses the button that has the keys, which shows it; in the
    // field, where the keys are when the sheet opens, it renames.
    new DialogKeys(this, {m_cancelButton, m_renameButton}, m_renameButton);

    setFixedWidth(460);

    m_refusedTimer.setSingleShot(true);
    m_refusedTimer.setInterval(defaultRefusedHighlight);
    connect(&m_refusedTimer, &QTimer::timeout, this, [this] { setRefused(false); });

    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_renameButton, &QPushButton::clicked, this, &RenameSheet::renameAction);
    connect(m_field, &QLineEdit::returnPressed, this, &RenameSheet::renameAction);
    connect(m_field, &QLineEdit::textChanged, this, &RenameSheet::textEdited);

    // The signals are already connected, so this text runs through textEdited too. An empty text
    // changes nothing in the new field and emits no textChanged, which is why the button's state
    // is also set explicitly below.
    m_field->setText(RenameRules::initialText(initialName));
    m_renameButton->setEnabled(RenameRules::canRename(m_field->text()));
    m_field->setFocus();
}

QString RenameSheet::text() const
{
    return m_field->text();
}

void RenameSheet::textEdited(const QString &text)
{
    bool refused = false;
    const QString kept = RenameRules::withoutRefused(text, &refused);
    if (refused) {
        // Read before setText, which moves the cursor to the end. With one of five characters
        // refused and the cursor at 3, it goes back to 2. The clamp covers a cursor standing
        // before more removed characters than its position, such as 0 - 2.
        const int cursor = m_field->cursorPosition() - int(text.size() - kept.size());
        // Emits textChanged again, so this method is re-entered with the cleaned text before the
        // next line runs.
        m_field->setText(kept);
        m_field->setCursorPosition(std::clamp(cursor, 0, int(kept.size())));
        setRefused(true);
        // Starting a running timer restarts it, so the highlight lasts its full time from the
        // latest refusal.
        m_refusedTimer.start();
    }
    // Asks the field and not the parameter, which still holds the refused characters after a
    // cleaning.
    m_renameButton->setEnabled(RenameRules::canRename(m_field->text()));
}

void RenameSheet::setRefused(bool on)
{
    m_refused = on;
    setTextColor(m_refusedLine, on ? DraculaTheme::orange() : DraculaTheme::secondaryText());
}

void RenameSheet::renameAction()
{
    const RenameRules::Decision decision = RenameRules::decide(m_field->text(), m_initialName);
    switch (decision.kind) {
    case RenameRules::Decision::stayOpen:
        return;
    case RenameRules::Decision::closeOnly:
        // The dialog's result is Accepted here as well, though the closure is not called; the
        // result alone does not tell that a rename was asked for.
        accept();
        return;
    case RenameRules::Decision::rename:
        // Closed first, so that an alert of the caller does not stack on the sheet.
        accept();
        // Calling an empty std::function would throw, so a sheet without a closure only closes.
        if (m_onRename)
            m_onRename(decision.name);
        return;
    }
}

void RenameSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), DraculaTheme::background());
}
