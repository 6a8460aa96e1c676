#include "ui/browser/WindowPageDialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QPushButton>
#include <QVBoxLayout>

WindowPageDialogs::WindowPageDialogs(QWidget *owner)
    : m_owner(owner)
{
}

PageDialogs::Response WindowPageDialogs::presentAlert(const Alert &alert)
{
    QDialog dialog(m_owner ? m_owner->window() : nullptr);
    dialog.setWindowTitle(alert.messageText);
    dialog.setModal(true);
    auto *column = new QVBoxLayout(&dialog);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(10);
    auto *speaker = new QLabel(alert.messageText, &dialog);
    speaker->setTextFormat(Qt::PlainText);
    QFont bold = speaker->font();
    bold.setWeight(QFont::Bold);
    speaker->setFont(bold);
    column->addWidget(speaker);
    auto *words = new QLabel(alert.informativeText, &dialog);
    words->setTextFormat(Qt::PlainText);
    words->setWordWrap(true);
    words->setMaximumWidth(420);
    words->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(words);
    QLineEdit *field = nullptr;
    if (alert.field) {
        field = new QLineEdit(*alert.field, &dialog);
        column->addWidget(field);
    }
    auto *buttons = new QDialogButtonBox(&dialog);
    int pressed = -1;
    for (int i = 0; i < alert.buttons.size(); ++i) {
        QPushButton *button = buttons->addButton(alert.buttons[i], i == 0 ? QDialogButtonBox::AcceptRole
                                                                          : QDialogButtonBox::RejectRole);
        if (i == 0)
            button->setDefault(true);
        QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, &pressed, i] {
            pressed = i;
            dialog.done(i == 0 ? QDialog::Accepted : QDialog::Rejected);
        });
    }
    column->addWidget(buttons);
    dialog.exec();
    Response response;
    response.button = pressed;
    if (field)
        response.fieldText = field->text();
    return response;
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
    QWidget *parent = m_owner ? m_owner->window() : nullptr;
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
