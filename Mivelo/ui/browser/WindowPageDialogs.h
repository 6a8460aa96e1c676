#pragma once

#include "browser/PageDialogs.h"

#include <QObject>
#include <QPointer>

class QDialog;
class QWidget;

// The panels a page asks its browser panel for, as dialogs modal to the
// window: the alert, confirm and prompt (who speaks above, the page's words
// below, as plain text) and the choice of files to upload. An alert belongs
// to its panel: it shows only while the panel is in front and waits, hidden,
// while another panel of the window is (as the panel's login sheets do).
class WindowPageDialogs final : public QObject, public PageDialogs
{
    Q_OBJECT

public:
    explicit WindowPageDialogs(QWidget *panel, QObject *parent = nullptr);
    ~WindowPageDialogs() override;

    void openAlert(const Alert &alert, std::function<void(const Response &)> answered) override;
    void closeAlert() override;
    std::optional<QStringList> chooseFiles(const FileChoice &choice) override;

    // The open alert, shown or waiting for its panel; none when there is none.
    QDialog *alertDialog() const;

    // The file-dialog filter for the types a page accepts ("" for any).
    static QString nameFilter(const QStringList &acceptedTypes);

private:
    bool panelInFront() const;
    void present();
    bool eventFilter(QObject *watched, QEvent *event) override;

    QPointer<QWidget> m_panel;
    QPointer<QDialog> m_alert;
};
