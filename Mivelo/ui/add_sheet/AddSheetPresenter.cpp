/*
 * Keeps at most one dialog in step with the model's text: update() presents a sheet when a text
 * appears and asks the open one to dismiss itself when the text goes. The dismissal comes back
 * through the dialog's finished signal, where the sheet state is given up and the router is told.
 */
#include "ui/add_sheet/AddSheetPresenter.h"

#include "app/shell/AddressRouter.h"
#include "app/shell/AppModel.h"
#include "ui/add_sheet/AddURLSheetDialog.h"
#include "ui/add_sheet/WidgetFolderChooser.h"

#include <QTimer>

AddSheetPresenter::AddSheetPresenter(AppModel &model, UserDefaults &defaults, FileManager &files, QWidget *window,
                                     AddURLSheet::Services services)
    : QObject(window)
    , m_model(model)
    , m_defaults(defaults)
    , m_files(files)
    , m_window(window)
    , m_services(std::move(services))
    , m_folders(std::make_unique<WidgetFolderChooser>(window))
{
    connect(&model, &AppModel::addSheetTextChanged, this, &AddSheetPresenter::update);
    update();
}

AddSheetPresenter::~AddSheetPresenter()
{
    if (m_dialog)
        delete m_dialog.data();
}

void AddSheetPresenter::update()
{
    const std::optional<QString> &text = m_model.addSheetText();
    if (text && !m_dialog) {
        present();
    } else if (!text && m_dialog && m_sheet) {
        // Asked to close from outside.
        m_sheet->dismiss();
    }
}

void AddSheetPresenter::present()
{
    // The fallbacks go into a copy, so m_services keeps what was set, and setServices() reaches
    // the next sheet, not the open one.
    AddURLSheet::Services services = m_services;
    if (!services.folders)
        services.folders = m_folders.get();
    if (!services.files)
        services.files = &m_files;
    m_sheet = std::make_unique<AddURLSheet>(m_model, m_defaults, services);
    m_dialog = new AddURLSheetDialog(*m_sheet, m_window);
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_folders->setParent(m_dialog);
    connect(m_dialog, &QDialog::finished, this, &AddSheetPresenter::finished);
    emit sheetMade(m_dialog);
    m_dialog->open();
}

void AddSheetPresenter::finished()
{
    // Cleared before closeSheet() below, so that an update() caused by it finds no dialog: an
    // empty text then does nothing, and a new text presents a new sheet.
    m_dialog = nullptr;
    // The state goes once the dialog that shows it has gone.
    AddURLSheet *sheet = m_sheet.release();
    if (sheet)
        sheet->deleteLater();
    m_folders->setParent(m_window);
    m_model.addresses().closeSheet();
}
