/*
 * Asks for a file in a save panel, writes the page's HTML there and gives back the file's address.
 * The coroutine is suspended while the panel, or the warning box after a failed write, is open.
 * Either widget can be destroyed during that wait, so both are held in QPointers and tested
 * afterwards. Cancelling, losing the panel and a failed write all give nullopt.
 */
#include "ui/browser/PageSourceSaveDialog.h"

#include "base/AsyncTask.h"
#include "browser/BrowserModel.h"
#include "browser/PageSourceRetrieval.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

QCoro::Task<std::optional<QUrl>> PageSourceSaveDialog::save(QString html, QString title)
{
    const QString proposed = proposedPath(title);
    QPointer<QFileDialog> dialog
        = new QFileDialog(m_window, QCoreApplication::translate("PageSource", "Salva il codice della pagina"));
    dialog->setObjectName(QStringLiteral("pageSourceSavePanel"));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(QCoreApplication::translate("PageSource", "Pagina HTML (*.html *.htm)"));
    dialog->setDefaultSuffix(QStringLiteral("html"));
    dialog->setDirectory(QFileInfo(proposed).absolutePath());
    dialog->selectFile(QFileInfo(proposed).fileName());
    dialog->setWindowModality(m_window ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->open();
    co_await qCoro(dialog.data(), &QDialog::finished);
    // The panel is a child of the window and is destroyed with it; then there is no answer left to
    // read.
    if (!dialog)
        co_return std::nullopt;
    // Read before the panel goes: the answer and the file.
    const bool accepted = dialog->result() == QDialog::Accepted && !dialog->selectedFiles().isEmpty();
    const QString path = accepted ? dialog->selectedFiles().constFirst() : QString();
    // Deleted later, not at once, because the coroutine may be resumed from inside the panel's own
    // finished signal.
    dialog->deleteLater();
    if (!accepted)
        co_return std::nullopt;

    if (const std::optional<QString> error = write(html, path)) {
        QPointer<QMessageBox> box = new QMessageBox(QMessageBox::Warning,
            QCoreApplication::translate("PageSource", "Impossibile salvare il codice"), *error, QMessageBox::Ok,
            m_window);
        box->setObjectName(QStringLiteral("pageSourceSaveError"));
        box->setTextFormat(Qt::PlainText);
        box->setWindowModality(m_window ? Qt::WindowModal : Qt::ApplicationModal);
        box->open();
        co_await qCoro(box.data(), &QDialog::finished);
        if (box)
            box->deleteLater();
        co_return std::nullopt;
    }
    co_return QUrl::fromLocalFile(path);
}

void PageSourceSaveDialog::savePageSource(BrowserModel *browser, bool current, QWidget *window)
{
    Async::detach(
        [](QPointer<BrowserModel> browser, bool current, QPointer<QWidget> window) -> QCoro::Task<void> {
            // Lives in the coroutine's frame, so it lasts until the save ends. The lambda takes
            // its values as parameters, which are copied into that frame; captures would go with
            // the temporary lambda at the first suspension.
            PageSourceSaveDialog dialog(window);
            co_await PageSourceRetrieval::savePageSource(browser, current, dialog);
        }(browser, current, window),
        "Page source: save from the status bar");
}
