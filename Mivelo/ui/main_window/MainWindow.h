#pragma once

#include "app/main_window/DownloadListActions.h"
#include "ui/main_window/EngineBanner.h"

#include <QMainWindow>

#include <memory>

class AddSheetPresenter;
class AppModel;
class DownloadListModel;
class DownloadListView;
class DropHighlight;
class FileManager;
class FilePreviewer;
class QLabel;
class QLineEdit;
class QSplitter;
class QToolButton;
class QueueSummary;
class QuickLookCoordinator;
class SidebarView;
class ThumbnailLoader;
class UserDefaults;
class WindowDropTarget;

// The main window ("main"): the sidebar with the filters and the download
// folder beside the detail column, which holds the tool banner over the
// download list, takes drops, and shows the drop highlight while a drag
// hovers. The toolbar holds the sidebar toggle, the window's title (the
// filter) and subtitle (the number of active downloads), "Aggiungi URL",
// "Scarica dagli appunti", "Browser", "Rimuovi terminati" and the search
// field, which filters the list at every keystroke.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr QSize defaultSize{1000, 640};
    static constexpr QSize minimumWindowSize{960, 540};

    // What the window reaches outside the application model. The media
    // information of a file and the built-in browser open through the
    // model's window actions; the tool banner installs through its tool
    // manager; conversions run in its download queue.
    struct Services
    {
        FileManager &files;
        FilePreviewer &previewer;
        // Whether AV1 decodes in hardware (the conversion offered for AV1).
        bool hasHardwareAV1Decoder = false;
    };

    // The collaborators must outlive the window.
    MainWindow(AppModel &model, UserDefaults &defaults, Services services, QWidget *parent = nullptr);
    ~MainWindow() override;

    DownloadListModel &rows() const { return *m_rows; }
    DownloadListView *listView() const { return m_list; }
    SidebarView *sidebar() const { return m_sidebar; }
    EngineBanner *banner() const { return m_banner; }
    DropHighlight *dropHighlight() const { return m_highlight; }
    QWidget *detailColumn() const { return m_detail; }
    QLineEdit *searchField() const { return m_search; }
    QToolButton *sidebarToggle() const { return m_sidebarToggle; }
    QToolButton *removeFinishedButton() const { return m_removeFinished; }
    QLabel *subtitleLabel() const { return m_subtitle; }
    DownloadListActions &actions() const { return *m_actions; }
    // Shows the add-download sheet while the model asks for it.
    AddSheetPresenter &addSheet() const { return *m_addSheet; }

    // The subtitle text for a number of active downloads ("" for none).
    static QString subtitleText(int activeCount);
    bool isSidebarCollapsed() const;
    void toggleSidebar();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildToolbar();
    void refreshSummary();
    void refreshTitle();
    void restoreLayout();
    void saveLayout();

    AppModel &m_model;
    UserDefaults &m_defaults;
    Services m_services;
    std::unique_ptr<DownloadListModel> m_rows;
    std::unique_ptr<QueueSummary> m_summary;
    std::unique_ptr<ThumbnailLoader> m_thumbnails;
    std::unique_ptr<QuickLookCoordinator> m_quickLook;
    std::unique_ptr<DownloadListActions> m_actions;
    QSplitter *m_splitter = nullptr;
    SidebarView *m_sidebar = nullptr;
    QWidget *m_detail = nullptr;
    EngineBanner *m_banner = nullptr;
    DownloadListView *m_list = nullptr;
    DropHighlight *m_highlight = nullptr;
    WindowDropTarget *m_dropTarget = nullptr;
    AddSheetPresenter *m_addSheet = nullptr;
    QLineEdit *m_search = nullptr;
    QToolButton *m_sidebarToggle = nullptr;
    QToolButton *m_removeFinished = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    int m_sidebarWidth = 210;
};
