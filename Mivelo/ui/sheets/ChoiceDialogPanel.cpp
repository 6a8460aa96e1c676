/*
 * Builds a modal question with icon, title, message, optional check boxes and a column of buttons,
 * and records the index of the choice taken. A button ends it through choose; Escape or closing
 * the window goes through reject, which answers with the last choice. fitMessage sizes the message
 * so that the panel fits the screen and makes it scroll if needed. It runs at the end of
 * construction and again when the window's frame margins turn out different from those it counted
 * with.
 */
#include "ui/sheets/ChoiceDialogPanel.h"

#include "ui/input/DialogKeys.h"
#include "ui/theme/DraculaButton.h"
#include "ui/theme/DraculaTheme.h"
#include "ui/theme/IconMap.h"
#include "ui/theme/WrappingCheckBox.h"
#include "ui/windows/OnScreenKeeper.h"
#include "ui/windows/WindowPlacement.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWindow>

namespace {

DraculaButtonStyle::Kind kindOf(ChoiceDialog::Choice::Style style)
{
    switch (style) {
    case ChoiceDialog::Choice::Style::prominent:
        return DraculaButtonStyle::Kind::prominent;
    case ChoiceDialog::Choice::Style::secondary:
        return DraculaButtonStyle::Kind::secondary;
    case ChoiceDialog::Choice::Style::destructive:
        return DraculaButtonStyle::Kind::destructive;
    }
    // Reached only by a value outside the enumeration, which then looks like a secondary button.
    return DraculaButtonStyle::Kind::secondary;
}

} // namespace

// Wraps its arguments in a Question and delegates, so both ways of construction share one layout.
// Check boxes and note keep the Question's defaults.
ChoiceDialogPanel::ChoiceDialogPanel(const QString &title, const QString &message,
                                     const QList<ChoiceDialog::Choice> &choices, QWidget *parent)
    : ChoiceDialogPanel(
          [&] {
              ChoiceDialog::Question question;
              question.title = title;
              question.message = message;
              question.choices = choices;
              return question;
          }(),
          parent)
{
}

// The answer starts as the last choice, index 2 of three, so it is valid before anything is
// pressed. There must be at least one choice, since the first button is handed to DialogKeys
// below.
ChoiceDialogPanel::ChoiceDialogPanel(const ChoiceDialog::Question &question, QWidget *parent)
    : QDialog(parent)
    , m_answer(std::max(0, int(question.choices.size()) - 1))
{
    const QString &title = question.title;
    const QString &message = question.message;
    const QList<ChoiceDialog::Choice> &choices = question.choices;
    Q_ASSERT(!choices.isEmpty());
    setWindowTitle(QString());
    setWindowModality(Qt::ApplicationModal);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setAutoFillBackground(true);
    setPalette(DraculaTheme::palette());

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(22, 28, 22, 20);
    column->setSpacing(14);
    // The panel always takes the size of its layout, so fitMessage only has to change the
    // message's height for the window to follow.
    column->setSizeConstraint(QLayout::SetFixedSize);

    auto *icon = new QLabel(this);
    QIcon appIcon = QApplication::windowIcon();
    icon->setPixmap(appIcon.isNull() ? IconMap::pixmap(QStringLiteral("arrow.down.circle"), DraculaTheme::green(), 64,
                                                       devicePixelRatioF())
                                     : appIcon.pixmap(64, 64));
    icon->setFixedSize(64, 64);
    icon->setScaledContents(true);
    column->addWidget(icon, 0, Qt::AlignHCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    auto *titleLabel = new QLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("title"));
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setAlignment(Qt::AlignHCenter);
    titleLabel->setWordWrap(true);
    QFont headline = titleLabel->font();
    headline.setWeight(QFont::Bold);
    headline.setPointSizeF(headline.pointSizeF() * 1.08);
    titleLabel->setFont(headline);
    // The 44 pixels are the left and right margins of the column, 22 each. A fixed width makes the
    // height of wrapped text predictable.
    titleLabel->setFixedWidth(panelWidth - 44);
    texts->addWidget(titleLabel);

    auto *messageLabel = new QLabel(message, this);
    messageLabel->setObjectName(QStringLiteral("message"));
    messageLabel->setTextFormat(Qt::PlainText);
    messageLabel->setAlignment(Qt::AlignHCenter);
    messageLabel->setWordWrap(true);
    messageLabel->setFixedWidth(panelWidth - 44);
    QPalette secondary = messageLabel->palette();
    secondary.setColor(QPalette::WindowText, DraculaTheme::secondaryText());
    messageLabel->setPalette(secondary);
    // A long message (the notes of a release) scrolls where the panel would
    // not fit on the screen.
    m_messageArea = new QScrollArea(this);
    m_messageArea->setObjectName(QStringLiteral("messageArea"));
    m_messageArea->setFrameShape(QFrame::NoFrame);
    m_messageArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_messageArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_messageArea->setWidgetResizable(true);
    m_messageArea->viewport()->setAutoFillBackground(false);
    m_messageArea->setWidget(messageLabel);
    m_message = messageLabel;
    // The height of the whole message at full width, without a scroll bar. fitMessage starts from
    // this value every time.
    m_messageHeight = messageLabel->heightForWidth(panelWidth - 44);
    m_messageArea->setFixedSize(panelWidth - 44, m_messageHeight);
    texts->addWidget(m_messageArea);
    column->addLayout(texts);

    if (!question.checkBoxes.isEmpty()) {
        auto *boxes = new QVBoxLayout;
        boxes->setSpacing(6);
        for (int index = 0; index < question.checkBoxes.size(); ++index) {
            const ChoiceDialog::CheckBox &box = question.checkBoxes.at(index);
            // No line is drawn above the first box, where it would separate nothing.
            if (index == question.separatorBefore && index > 0) {
                auto *line = new QFrame(this);
                line->setFixedHeight(1);
                line->setStyleSheet(QStringLiteral("background-color: rgba(68, 71, 90, 0.9);"));
                boxes->addWidget(line);
            }
            // Long texts wrap rather than being cut at the panel's edge.
            auto *check = new WrappingCheckBox(box.title, this);
            check->setChecked(box.checked);
            // An indented box is narrower by its indent, so its right edge lines up with the
            // others.
            check->setFixedWidth(panelWidth - 44 - (box.indented ? 22 : 0));
            auto *row = new QHBoxLayout;
            row->setContentsMargins(box.indented ? 22 : 0, 0, 0, 0);
            row->addWidget(check);
            boxes->addLayout(row);
            // Kept in the question's order, which checked() relies on.
            m_checkBoxes.append(check);
        }
        // The note belongs to the check boxes: a question without any does not show it.
        if (!question.note.isEmpty()) {
            auto *note = new QLabel(question.note, this);
            note->setTextFormat(Qt::PlainText);
            note->setWordWrap(true);
            note->setFixedWidth(panelWidth - 44);
            QFont small = note->font();
            small.setPointSizeF(small.pointSizeF() * 0.86);
            note->setFont(small);
            QPalette faint = note->palette();
            faint.setColor(QPalette::WindowText, DraculaTheme::secondaryText());
            note->setPalette(faint);
            boxes->addWidget(note);
        }
        column->addLayout(boxes);
    }

    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(8);
    buttons->setContentsMargins(0, 4, 0, 0);
    for (int index = 0; index < choices.size(); ++index) {
        auto *button = new DraculaButton(choices[index].title, kindOf(choices[index].style), this);
        button->setFullWidth(true);
        button->setFixedWidth(panelWidth - 44);
        // With auto-default on, a button would become the default on getting the focus; off, the
        // first one remains the dialog's default.
        button->setAutoDefault(false);
        button->setDefault(index == 0);
        // The index is captured by value, so each button keeps its own rather than the loop's
        // last.
        connect(button, &QPushButton::clicked, this, [this, index] { choose(index); });
        buttons->addWidget(button);
        m_buttons.append(button);
    }
    column->addLayout(buttons);
    // Return presses the button that has the keys, which shows it; they
    // are on the first button when the panel opens, and Return on a check
    // box still answers the first.
    auto *keys =
        new DialogKeys(this, QList<QAbstractButton *>(m_buttons.cbegin(), m_buttons.cend()), m_buttons.first());
    keys->take();
    // Comes last because it measures the finished layout, with check boxes and buttons in it.
    fitMessage();
}

// Puts the message back to its full, unscrolled size, measures the panel, and shrinks the message
// only if the screen is too small. Starting afresh makes it repeatable, whatever the previous fit
// left.
void ChoiceDialogPanel::fitMessage()
{
    // The frame counted is the one known now: the window manager's own once
    // the panel is on the screen (then the panel is fitted again).
    m_fittedFrame = OnScreenKeeper::frameMargins(this);
    // Tab passes a message that does not scroll: it goes from button to
    // button (and the check boxes).
    m_messageArea->setFocusPolicy(Qt::NoFocus);
    m_messageArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_message->setFixedWidth(panelWidth - 44);
    m_messageArea->setFixedHeight(m_messageHeight);
    layout()->activate();
    // Everything but the message. With a hint of 900 and a message of 500, rest is 400; if the
    // largest content is 700 high, room is 300 and the message has to scroll.
    const int rest = sizeHint().height() - m_messageHeight;
    const int room = WindowPlacement::largestContent(this).height() - rest;
    if (room <= 0 || m_messageHeight <= room)
        return;
    // At least a few lines, else as many as the screen has room for.
    const int least = 4 * m_message->fontMetrics().lineSpacing();
    m_messageArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_messageArea->setFocusPolicy(Qt::StrongFocus);
    // The text wraps again in the width left beside the scroll bar, otherwise the bar would hide
    // the line ends, with no horizontal bar to reach them.
    m_message->setFixedWidth(panelWidth - 44 - m_messageArea->verticalScrollBar()->sizeHint().width());
    // The four-line minimum wins over the room: with a line spacing of 16 and a room of 30, the
    // area is 64 high.
    m_messageArea->setFixedHeight(std::max(room, least));
}

void ChoiceDialogPanel::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The native window is watched rather than the widget, as expose events go to it. Remembering
    // the handle avoids installing the filter at every show.
    if (QWindow *handle = windowHandle(); handle && handle != m_handle) {
        m_handle = handle;
        handle->installEventFilter(this);
    }
    if (OnScreenKeeper::frameMargins(this) != m_fittedFrame)
        fitMessage();
}

// fitMessage stores the margins it used, so later expose events with the same frame cause no
// further fit.
bool ChoiceDialogPanel::eventFilter(QObject *watched, QEvent *event)
{
    // On the screen: the window manager has drawn its frame.
    if (watched == m_handle && event->type() == QEvent::Expose && OnScreenKeeper::frameMargins(this) != m_fittedFrame)
        fitMessage();
    return QDialog::eventFilter(watched, event);
}

bool ChoiceDialogPanel::messageScrolls() const
{
    // The policy itself serves as the state: fitMessage alone sets it to always on, when the
    // message has to scroll.
    return m_messageArea->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
}

// One state per check box, in the question's order; empty if it had none.
QList<bool> ChoiceDialogPanel::checked() const
{
    QList<bool> states;
    for (const QCheckBox *box : m_checkBoxes)
        states.append(box->isChecked());
    return states;
}

void ChoiceDialogPanel::choose(int index)
{
    // Set before done, which ends the dialog and lets the caller read the answer.
    m_answer = index;
    done(QDialog::Accepted);
}

// QDialog sends both Escape and a close of the window here. With a single choice the answer is 0,
// the only one there is.
void ChoiceDialogPanel::reject()
{
    // Escape and closing the window: the last choice, never the first.
    m_answer = std::max(0, int(m_buttons.size()) - 1);
    QDialog::reject();
}

void ChoiceDialogPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), DraculaTheme::background());
}
