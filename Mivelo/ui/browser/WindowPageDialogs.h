#pragma once

#include "browser/PageDialogs.h"

#include <QPointer>

class QWidget;

// The panels a page asks its browser panel for, as dialogs modal to the
// window: the alert, confirm and prompt (who speaks above, the page's
// words below, as plain text) and the choice of files to upload.
class WindowPageDialogs final : public PageDialogs
{
public:
    explicit WindowPageDialogs(QWidget *owner);

    Response presentAlert(const Alert &alert) override;
    std::optional<QStringList> chooseFiles(const FileChoice &choice) override;

    // The file-dialog filter for the types a page accepts ("" for any).
    static QString nameFilter(const QStringList &acceptedTypes);

private:
    QPointer<QWidget> m_owner;
};
