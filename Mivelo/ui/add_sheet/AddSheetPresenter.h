#pragma once

#include "app/add_sheet/AddURLSheet.h"
#include "ui/add_sheet/AddURLSheetDialog.h"

#include <QObject>
#include <QPointer>

#include <memory>

class AppModel;
class FileManager;
class UserDefaults;
class WidgetFolderChooser;

// Presents the add-download sheet over a window while the application
// model's addSheetText holds a value, and tells the address router when the
// sheet goes away (AddressRouter::closeSheet(), which also forgets the item
// the sheet would have replaced).
// Each presentation gets a new sheet state, so the settings are read then.
class AddSheetPresenter : public QObject
{
    Q_OBJECT

public:
    // The collaborators must outlive the presenter. `services` reach every
    // sheet it makes; a missing folder panel or file manager takes the
    // desktop's.
    AddSheetPresenter(AppModel &model, UserDefaults &defaults, FileManager &files, QWidget *window,
                      AddURLSheet::Services services = {});
    ~AddSheetPresenter() override;

    // The sheet shown now, or null.
    AddURLSheetDialog *dialog() const { return m_dialog; }
    AddURLSheet *sheet() const { return m_sheet.get(); }
    void setServices(AddURLSheet::Services services) { m_services = std::move(services); }

signals:
    // A sheet was made and is about to be shown.
    void sheetMade(AddURLSheetDialog *dialog);

private:
    void update();
    void present();
    void finished();

    AppModel &m_model;
    UserDefaults &m_defaults;
    FileManager &m_files;
    QPointer<QWidget> m_window;
    AddURLSheet::Services m_services;
    std::unique_ptr<WidgetFolderChooser> m_folders;
    std::unique_ptr<AddURLSheet> m_sheet;
    QPointer<AddURLSheetDialog> m_dialog;
};
