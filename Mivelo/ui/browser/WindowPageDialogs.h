#pragma once

#include "browser/PageDialogs.h"

#include <QList>
#include <QObject>
#include <QPointer>

class QDialog;
class QTextEdit;
class QWidget;

// The panels a page asks its browser panel for: the alert, confirm and
// prompt, and the choice of files to upload (a dialog modal to the window).
// The alert is a sheet over the panel alone, which the panel's model puts up
// only while the panel is in front: who speaks above, the page's words
// below as plain text, in a box that scrolls when they are long, the field
// of a prompt, and the buttons. The keys are in the field, else on the
// first button; Return presses the button that has them, which wears a
// ring (DialogKeys), and in the field the first button. It covers
// the panel and keeps its page, toolbar and panel from the mouse and the
// keys while it shows, but not the window: its tabs, its keys (Ctrl+W) and
// its close button still close the panel or the window, which answers the
// dialog as cancelled.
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
    // The box of the page's words in the open alert; none when there is none.
    QTextEdit *alertMessage() const;
    // The tallest the box of the page's words grows before it scrolls.
    static constexpr int maxMessageHeight = 280;

    // The file-dialog filter for the types a page accepts ("" for any).
    static QString nameFilter(const QStringList &acceptedTypes);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The panel's own parts are kept from input while the alert shows, and
    // given back after.
    void holdPanel();
    void releasePanel();

    QPointer<QWidget> m_panel;
    QPointer<QDialog> m_alert;
    QPointer<QTextEdit> m_message;
    QList<QPointer<QWidget>> m_held;
    // Where the keys were in the panel before the alert took them.
    QPointer<QWidget> m_focusBefore;
};
