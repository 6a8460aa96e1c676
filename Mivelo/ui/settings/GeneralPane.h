#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class BrowserExtension;
class BrowserExtensionPanel;
class ElidedLabel;
class QComboBox;
class QLabel;
class QPushButton;
class StartupSectionModel;
class StartupSectionPanel;
class StepperButtons;
class ToggleSwitch;
class UserDefaults;

// The settings' General pane: the download folder, how many downloads run at
// once, how files and subfolders are named (with a live example), whether a
// link opens the add sheet first, how a finished download is signalled, and
// how Mivelo starts (notification area, login).
// Every control writes its key at once and follows changes made elsewhere.
class GeneralPane : public QWidget
{
    Q_OBJECT

public:
    // Asks for a folder, starting in the one given, in a dialog over
    // `parent` (the settings window); none when cancelled.
    using FolderChooser = std::function<std::optional<QString>(const QString &start, QWidget *parent)>;

    // With a browser extension, the pane shows its section too; with the
    // start-up model, the start-up sections come last.
    GeneralPane(UserDefaults &defaults, FolderChooser chooseFolder, BrowserExtension *extension = nullptr,
                StartupSectionModel *startup = nullptr, QWidget *parent = nullptr);

    BrowserExtensionPanel *extensionPanel() const { return m_extension; }
    StartupSectionPanel *startupPanel() const { return m_startup; }

    // The folder row's text, the example and the concurrency label as shown.
    QString folderText() const;
    QString exampleText() const;
    QString concurrencyText() const;
    QPushButton *chooseButton() const { return m_choose; }
    StepperButtons *concurrencyStepper() const { return m_stepper; }
    QComboBox *fileNamePicker() const { return m_fileName; }
    QComboBox *subfolderPicker() const { return m_subfolder; }

private:
    void reload();
    void chooseFolder();

    UserDefaults &m_defaults;
    FolderChooser m_chooseFolder;
    ElidedLabel *m_folder = nullptr;
    QPushButton *m_choose = nullptr;
    QLabel *m_concurrency = nullptr;
    StepperButtons *m_stepper = nullptr;
    QComboBox *m_fileName = nullptr;
    QComboBox *m_subfolder = nullptr;
    QLabel *m_example = nullptr;
    ToggleSwitch *m_analyze = nullptr;
    ToggleSwitch *m_notify = nullptr;
    ToggleSwitch *m_sound = nullptr;
    BrowserExtensionPanel *m_extension = nullptr;
    StartupSectionPanel *m_startup = nullptr;
};
