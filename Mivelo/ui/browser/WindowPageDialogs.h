#pragma once

#include "browser/PageDialogs.h"

#include <QObject>
#include <QPointer>

class QDialog;
class QWidget;

// The panels a page asks its browser panel for, as dialogs modal to the
// window: the alert, confirm and prompt (who speaks above, the page's words
// below, as plain text), a sheet over the panel, which the panel's model
// puts up only while the panel is in front; and the choice of files to
// upload.
class WindowPageDialogs final : public QObject, public PageDialogs
{
    Q_OBJECT

public:
    explicit WindowPageDialogs(QWidget *panel, QObject *parent = nullptr);
    ~WindowPageDialogs() override;

    void openAlert(const Alert &alert, std::function<void(const Response &)> answered) override;
    void closeAlert() override;
    std::optional<QStringList> chooseFiles(const FileChoice &choice) override;

    // The open alert; none when there is none.
    QDialog *alertDialog() const;

    // The file-dialog filter for the types a page accepts ("" for any).
    static QString nameFilter(const QStringList &acceptedTypes);

private:
    QPointer<QWidget> m_panel;
    QPointer<QDialog> m_alert;
};
