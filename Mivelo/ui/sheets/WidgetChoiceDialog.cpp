#include "ui/sheets/WidgetChoiceDialog.h"

#include "ui/sheets/ChoiceDialogPanel.h"

#include <QApplication>
#include <QScreen>
#include <QThread>

int WidgetChoiceDialog::ask(const QString &title, const QString &message, const QList<Choice> &choices)
{
    Q_ASSERT(QThread::currentThread() == qApp->thread());
    if (choices.isEmpty())
        return 0;
    ChoiceDialogPanel panel(title, message, choices, QApplication::activeWindow());
    panel.adjustSize();
    if (!panel.parentWidget()) {
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            QRect frame = panel.frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            panel.move(frame.topLeft());
        }
    }
    panel.show();
    panel.raise();
    panel.activateWindow();
    panel.exec();
    return panel.answer();
}
