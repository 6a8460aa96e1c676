/*
 * Shows a page's alerts as a sheet inside its browser panel and its file choices as the system's
 * file dialogs. openAlert() builds the sheet, disables the panel's other parts and returns at
 * once; the answer comes later through the callback, when the sheet finishes. closeAlert() takes
 * the sheet down without an answer. Both ways end in releasePanel(), which enables the parts again
 * and gives back the focus. chooseFiles() instead blocks until the user has chosen or cancelled.
 */
#include "ui/browser/WindowPageDialogs.h"

#include "ui/input/DialogKeys.h"
#include "ui/theme/DraculaButton.h"
#include "ui/theme/DraculaTheme.h"
#include "ui/theme/TintedPlate.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QPainter>
#include <QPushButton>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The width of the alert's card and the room around its content.
constexpr int cardWidth = 460;
constexpr int cardMargin = 20;

// The sheet over the panel: it dims the panel and holds the card in its
// middle. It is a dialog inside the window, not a window of its own.
class AlertSheet final : public QDialog
{
public:
    explicit AlertSheet(QWidget *panel) : QDialog(panel)
    {
        // Clears the window flag a QDialog sets for itself, so that it is laid over the panel as a
        // child; done() and finished() work as before.
        setWindowFlags(Qt::Widget);
        setObjectName(QStringLiteral("pageAlertSheet"));
        setAutoFillBackground(false);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, 110));
    }
};

// The box of the page's words: read-only plain text, wrapped anywhere a
// word does not fit, as tall as the words up to the bound, then scrolled.
QTextEdit *messageBox(const QString &text, QWidget *parent)
{
    auto *box = new QTextEdit(parent);
    box->setObjectName(QStringLiteral("pageAlertMessage"));
    box->setReadOnly(true);
    box->setAcceptRichText(false);
    // Set as plain text, so any markup in the page's words is shown and not interpreted.
    box->setPlainText(text);
    box->setFrameShape(QFrame::NoFrame);
    box->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box->setFocusPolicy(Qt::ClickFocus);
    box->viewport()->setAutoFillBackground(false);
    box->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; color: %1; }")
                           .arg(DraculaTheme::foreground().name()));
    const int width = cardWidth - 2 * cardMargin;
    box->setFixedWidth(width);
    QTextDocument *document = box->document();
    // The height depends on where lines wrap, so the width must be set before the document is
    // measured.
    document->setTextWidth(width - 2 * box->frameWidth());
    const int tall = int(std::ceil(document->size().height())) + 2 * box->frameWidth();
    // At least one line and at most maxMessageHeight: a text 120 tall gets a box of 120, one 500
    // tall gets 280 and scrolls.
    box->setFixedHeight(std::clamp(tall, box->fontMetrics().lineSpacing(), WindowPageDialogs::maxMessageHeight));
    return box;
}

} // namespace

WindowPageDialogs::WindowPageDialogs(QWidget *panel, QObject *parent)
    : QObject(parent)
    , m_panel(panel)
{
    // The sheet is in no layout of the panel; eventFilter() uses the panel's resize events to keep
    // it covering the panel.
    if (m_panel)
        m_panel->installEventFilter(this);
}

WindowPageDialogs::~WindowPageDialogs()
{
    closeAlert();
    if (m_panel)
        m_panel->removeEventFilter(this);
}

// An alert already open is closed first and its callback never runs, so there is at most one
// sheet. The callback must not be empty, as it is called unchecked.
void WindowPageDialogs::openAlert(const Alert &alert, std::function<void(const Response &)> answered)
{
    closeAlert();
    if (!m_panel) {
        // With the panel gone nothing can be shown; the caller is answered at once instead of
        // being left waiting.
        answered(Response{});
        return;
    }
    auto *dialog = new AlertSheet(m_panel);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(alert.messageText);
    auto *middle = new QGridLayout(dialog);
    middle->setContentsMargins(24, 24, 24, 24);
    auto *card = new TintedPlate({.fill = DraculaTheme::panel(), .radius = 12,
                                  .outline = DraculaTheme::currentLine()},
                                 dialog);
    card->setObjectName(QStringLiteral("pageAlertCard"));
    card->setFixedWidth(cardWidth);
    middle->addWidget(card, 0, 0, Qt::AlignCenter);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(cardMargin, 18, cardMargin, 16);
    column->setSpacing(10);
    auto *speaker = new QLabel(alert.messageText, card);
    speaker->setTextFormat(Qt::PlainText);
    QFont bold = speaker->font();
    bold.setWeight(QFont::Bold);
    speaker->setFont(bold);
    column->addWidget(speaker);
    m_message = messageBox(alert.informativeText, card);
    column->addWidget(m_message);
    // Stays null for an alert without a field; the finished handler tells by this whether there is
    // text to return.
    QPointer<QLineEdit> field;
    if (alert.field) {
        field = new QLineEdit(*alert.field, card);
        column->addWidget(field);
    }
    auto *buttons = new QDialogButtonBox(card);
    QList<QAbstractButton *> pressed;
    DraculaButton *first = nullptr;
    for (int i = 0; i < alert.buttons.size(); ++i) {
        auto *button = new DraculaButton(alert.buttons[i], i == 0 ? DraculaButtonStyle::Kind::prominent
                                                                  : DraculaButtonStyle::Kind::secondary);
        button->setMinimumLabelWidth(48);
        // Push buttons in a dialog are auto-default unless told otherwise, and would become the
        // default on taking the focus; here the first button stays the default.
        button->setAutoDefault(false);
        buttons->addButton(button, i == 0 ? QDialogButtonBox::AcceptRole : QDialogButtonBox::RejectRole);
        if (i == 0) {
            button->setDefault(true);
            first = button;
        }
        // The dialog's result is the button's place counted from 1; closed
        // any other way (Esc) it is 0: no button.
        connect(button, &QPushButton::clicked, dialog, [dialog, i] { dialog->done(i + 1); });
        pressed.append(button);
    }
    column->addWidget(buttons);
    // Return presses the button that has the keys, which shows it ("Annulla"
    // cancels); in the field it answers the first.
    new DialogKeys(dialog, pressed, first);
    // The alert is cleared and the panel released before the callback runs, so the callback may
    // open another alert. If a different alert has taken its place, that one's state is left
    // alone.
    connect(dialog, &QDialog::finished, this, [this, dialog, field, answered = std::move(answered)](int result) {
        if (m_alert == dialog) {
            m_alert = nullptr;
            releasePanel();
        }
        Response response;
        // Back to a place counted from 0: the first button ends with 1 and gives 0, while Esc ends
        // with 0 and gives -1.
        response.button = result - 1;
        if (field)
            response.fieldText = field->text();
        answered(response);
    });
    // Must be set before holdPanel(), which skips m_alert when it disables the panel's children;
    // otherwise the sheet would be disabled too.
    m_alert = dialog;
    // Over the panel alone: the rest of the window goes on.
    holdPanel();
    dialog->setGeometry(m_panel->rect());
    dialog->raise();
    dialog->show();
    if (field)
        field->setFocus(Qt::OtherFocusReason);
    else if (first)
        first->setFocus(Qt::OtherFocusReason);
}

// Drops the open alert without calling its callback; does nothing when there is none.
void WindowPageDialogs::closeAlert()
{
    if (!m_alert)
        return;
    QDialog *dialog = m_alert;
    m_alert = nullptr;
    // Cuts the finished connection first, so that nothing done to the dialog from here on can
    // reach the callback.
    dialog->disconnect(this);
    dialog->hide();
    // Deleted from the event loop, since the call may come from inside one of the dialog's own
    // handlers.
    dialog->deleteLater();
    releasePanel();
}

QDialog *WindowPageDialogs::alertDialog() const
{
    return m_alert;
}

QTextEdit *WindowPageDialogs::alertMessage() const
{
    // A closed dialog lives on until the event loop deletes it, so m_message alone could still
    // point to the old box.
    return m_alert ? m_message.data() : nullptr;
}

void WindowPageDialogs::holdPanel()
{
    // Parts held earlier are given back first, so m_held lists just the ones disabled below.
    releasePanel();
    if (!m_panel)
        return;
    // Read before anything is disabled, because disabling the widget with the focus takes the
    // focus from it.
    QWidget *focused = m_panel->window()->focusWidget();
    m_focusBefore = focused && m_panel->isAncestorOf(focused) ? focused : nullptr;
    for (QWidget *part : m_panel->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        // A part that was already disabled is not recorded, or releasePanel() would enable it by
        // mistake. Disabling the direct children is enough, as Qt disables their descendants with
        // them.
        if (part == m_alert || part->isWindow() || !part->isEnabled())
            continue;
        part->setEnabled(false);
        m_held.append(part);
    }
}

void WindowPageDialogs::releasePanel()
{
    // The list is emptied as it is taken, so a second call changes nothing; parts deleted
    // meanwhile have become null and are skipped.
    for (const QPointer<QWidget> &part : std::exchange(m_held, {})) {
        if (part)
            part->setEnabled(true);
    }
    // The keys go back where they were, unless they have gone elsewhere.
    const QPointer<QWidget> focused = std::exchange(m_focusBefore, nullptr);
    if (focused && m_panel && m_panel->isVisible() && focused->isEnabled()) {
        // The focus is given back when nothing has it, its holder is disabled, or it is in the
        // panel. If the user has moved to a field elsewhere in the window, it stays there.
        QWidget *now = m_panel->window()->focusWidget();
        if (!now || !now->isEnabled() || m_panel->isAncestorOf(now) || now == m_panel)
            focused->setFocus(Qt::OtherFocusReason);
    }
}

bool WindowPageDialogs::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_panel && event->type() == QEvent::Resize && m_alert)
        m_alert->setGeometry(m_panel->rect());
    return QObject::eventFilter(watched, event);
}

QString WindowPageDialogs::nameFilter(const QStringList &acceptedTypes)
{
    QStringList patterns;
    const QMimeDatabase mimes;
    for (const QString &type : acceptedTypes) {
        const QString trimmed = type.trimmed();
        if (trimmed.startsWith(u'.')) {
            patterns.append(u'*' + trimmed);
        } else if (trimmed.endsWith(QLatin1String("/*"))) {
            const QString family = trimmed.left(trimmed.size() - 1);
            for (const QMimeType &mime : mimes.allMimeTypes()) {
                if (mime.name().startsWith(family))
                    for (const QString &glob : mime.globPatterns())
                        patterns.append(glob);
            }
        } else if (const QMimeType mime = mimes.mimeTypeForName(trimmed); mime.isValid()) {
            patterns += mime.globPatterns();
        }
    }
    patterns.removeDuplicates();
    if (patterns.isEmpty())
        return QString();
    return QObject::tr("File accettati (%1)").arg(patterns.join(u' '));
}

std::optional<QStringList> WindowPageDialogs::chooseFiles(const FileChoice &choice)
{
    QWidget *parent = m_panel ? m_panel->window() : nullptr;
    // A choice that allows directories offers folders alone and returns one, whatever the accepted
    // types or allowsMultiple say.
    if (choice.allowsDirectories) {
        const QString folder = QFileDialog::getExistingDirectory(parent);
        if (folder.isEmpty())
            return std::nullopt;
        return QStringList{folder};
    }
    const QString filter = nameFilter(choice.acceptedTypes);
    const QStringList files = choice.allowsMultiple ? QFileDialog::getOpenFileNames(parent, QString(), QString(), filter)
                                                    : QStringList{QFileDialog::getOpenFileName(parent, QString(), QString(), filter)};
    QStringList chosen;
    for (const QString &file : files) {
        // A cancelled single choice comes back as one empty name; dropping it leaves the list
        // empty, which is reported as no choice, like a cancelled multiple one.
        if (!file.isEmpty())
            chosen.append(file);
    }
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen;
}
