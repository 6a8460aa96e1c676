#pragma once

#include "model/SettingEnumerations.h"
#include "app/settings/EngineSettingsWindow.h"
#include "ui/settings/AboutPane.h"
#include "ui/settings/AdvancedPane.h"
#include "ui/settings/GeneralPane.h"
#include "ui/updates/RequiredUpdateView.h"

#include <QHash>
#include <QWidget>

#include <functional>

class BrowserExtension;
class EngineManager;
class QAbstractButton;
class QButtonGroup;
class QKeyEvent;
class QScrollArea;
class QStackedWidget;
class SettingsRouter;
class StartupSectionModel;
class UpdateGate;
class UpdateGateFrame;
class UpdateSettingsModel;
class UserDefaults;

// The settings window: one tab per pane (General, Format, Languages,
// Engine, Advanced, Updates, About) over the user-defaults keys, 560 pixels wide and
// as tall as the pane shown, up to the screen's height less 120 pixels;
// a taller pane scrolls. The pane shown follows the router, and the user's
// own choice of tab is written back to it, so the window reopens on the pane
// last shown. It is also the window in which the tools' installations show
// their progress (EngineSettingsWindow).
class SettingsWindow : public QWidget, public EngineSettingsWindow
{
    Q_OBJECT

public:
    struct Dependencies
    {
        UserDefaults &defaults;
        EngineManager &engine;
        SettingsRouter &router;
        AdvancedPane::Actions advanced;
        // Asked before the browser's data are removed (required).
        AdvancedPane::ClearingQuestion confirmClearing;
        GeneralPane::FolderChooser chooseFolder;
        AboutPane::OpenURL openURL;
        // Reopens the application (the language pane's button).
        std::function<void()> relaunch;
        AppLanguage launchLanguage = AppLanguage::system;
        bool hardwareAV1Decoder = false;
        // The browser extension, whose section the General pane shows; none: no section.
        BrowserExtension *browserExtension = nullptr;
        // The start-up sections of the General pane; none: no sections.
        StartupSectionModel *startup = nullptr;
        // The update pane; none: no pane.
        UpdateSettingsModel *updates = nullptr;
        // While it holds a required update the window shows the compact
        // required-update view instead of its panes.
        UpdateGate *updateGate = nullptr;
        RequiredUpdateView::Actions requiredUpdate;
    };

    // The height the window leaves free on the screen, and the cap without a screen.
    static constexpr int screenMargin = 120;
    static constexpr int capWithoutScreen = 680;
    static constexpr int windowWidth = 560;

    explicit SettingsWindow(Dependencies dependencies, QWidget *parent = nullptr);

    // Shows the window (or brings it forward) on the router's pane.
    void showSettings();
    void showEngineSettings() override;

    // The required-update frame around the panes (none without a gate).
    UpdateGateFrame *gateFrame() const { return m_gateFrame; }

    // The tags of the panes, in order, and the pane of a tag.
    QStringList tabs() const { return m_tags; }
    QWidget *pane(const QString &tag) const;
    QString currentTab() const;
    // The tab's button in the window's tab bar.
    QAbstractButton *tabButton(const QString &tag) const;
    // Whether the pane shown had to stop at the height cap and scrolls.
    bool isCapped() const { return m_capped; }
    // The largest height of a pane.
    int heightCap() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void addPane(const QString &tag, const QString &title, const QString &symbol, QWidget *pane, bool fitsHeight);
    void followRouter();
    void fitHeight();

    SettingsRouter &m_router;
    UpdateGate *m_gate = nullptr;
    UpdateGateFrame *m_gateFrame = nullptr;
    QButtonGroup *m_tabButtons;
    QStackedWidget *m_stack;
    QWidget *m_tabBar;
    QStringList m_tags;
    QHash<QString, QWidget *> m_panes;
    QHash<QString, QScrollArea *> m_scrollers;
    bool m_capped = false;
    bool m_fitPending = false;
};
