#include "ui/browser/WindowPageDialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QPushButton>
#include <QVBoxLayout>

WindowPageDialogs::WindowPageDialogs(QWidget *panel, QObject *parent)
    : QObject(parent)
    , m_panel(panel)
{
}

WindowPageDialogs::~WindowPageDialogs()
{
    closeAlert();
}

void WindowPageDialogs::openAlert(const Alert &alert, std::function<void(const Response &)> answered)
{
    closeAlert();
    auto *dialog = new QDialog(m_panel);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(alert.messageText);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(10);
    auto *speaker = new QLabel(alert.messageText, dialog);
    speaker->setTextFormat(Qt::PlainText);
    QFont bold = speaker->font();
    bold.setWeight(QFont::Bold);
    speaker->setFont(bold);
    column->addWidget(speaker);
    auto *words = new QLabel(alert.informativeText, dialog);
    words->setTextFormat(Qt::PlainText);
    words->setWordWrap(true);
    words->setMaximumWidth(420);
    words->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(words);
    QPointer<QLineEdit> field;
    if (alert.field) {
        field = new QLineEdit(*alert.field, dialog);
        column->addWidget(field);
    }
    auto *buttons = new QDialogButtonBox(dialog);
    for (int i = 0; i < alert.buttons.size(); ++i) {
        QPushButton *button = buttons->addButton(alert.buttons[i], i == 0 ? QDialogButtonBox::AcceptRole
                                                                          : QDialogButtonBox::RejectRole);
        if (i == 0)
            button->setDefault(true);
        // The dialog's result is the button's place counted from 1; closed
        // any other way (Esc, the title bar) it is 0: no button.
        connect(button, &QPushButton::clicked, dialog, [dialog, i] { dialog->done(i + 1); });
    }
    column->addWidget(buttons);
    connect(dialog, &QDialog::finished, this, [this, dialog, field, answered = std::move(answered)](int result) {
        if (m_alert == dialog)
            m_alert = nullptr;
        Response response;
        response.button = result - 1;
        if (field)
            response.fieldText = field->text();
        answered(response);
    });
    m_alert = dialog;
    // Modal to the window, over the panel.
    dialog->open();
}

void WindowPageDialogs::closeAlert()
{
    if (!m_alert)
        return;
    QDialog *dialog = m_alert;
    m_alert = nullptr;
    dialog->disconnect(this);
    dialog->hide();
    dialog->deleteLater();
}

QDialog *WindowPageDialogs::alertDialog() const
{
    return m_alert;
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
        if (!file.isEmpty())
            chosen.append(file);
    }
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen;
}
