#pragma once

#include "app/media_info/MediaInfoModel.h"
#include "tools/MediaInfo.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class EngineManager;
class FileManager;
class QAction;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolBar;
class QVBoxLayout;

// The media-information window of one local file: its technical details
// read with ffprobe, grouped in sections, with buttons to copy them as text,
// show the file in its folder and open it. While the file is read it shows
// "Lettura delle specifiche…"; when the details are not available it says
// why, and offers to install FFmpeg when ffprobe is missing.
//
// A thin view of its MediaInfoModel, which it owns; closing the window
// deletes both and stops a reading in progress.
//
//   QWidget *window = MediaInfoWindow::make(file, model.engine(), files,
//                                           MediaInfoModel::throughToolManager(model.engine()));
//   window->show();
class MediaInfoWindow final : public QWidget
{
    Q_OBJECT

public:
    static constexpr QSize minimumWindowSize{520, 420};
    static constexpr QSize initialWindowSize{620, 640};
    // Rows show at most this many lines of their value ("Descrizione" more).
    static constexpr int valueLines = 3;
    static constexpr int descriptionLines = 6;

    // A window over the model (made a child of the window). Reads nothing
    // by itself: call model().start(), or use open().
    explicit MediaInfoWindow(MediaInfoModel *model, QWidget *parent = nullptr);
    ~MediaInfoWindow() override;

    // Makes and starts the window of one file, with the desktop's file
    // manager (which must outlive the window); the caller places it and
    // shows it. The window deletes itself when it is closed.
    static MediaInfoWindow *make(const QUrl &file, EngineManager &engine, FileManager &files,
                                 MediaInfoModel::ComponentInstall install);

    MediaInfoModel &model() const { return *m_model; }

    // For tests and screenshots.
    QAction *copyAction() const { return m_copyAction; }
    QAction *revealAction() const { return m_revealAction; }
    QAction *openAction() const { return m_openAction; }
    QPushButton *installButton() const { return m_installButton; }
    QProgressBar *installProgress() const { return m_installProgress; }
    // The page that is shown: the reading, the failure or the details.
    QWidget *currentPage() const;
    QWidget *readingPage() const { return m_readingPage; }
    QWidget *failurePage() const { return m_failurePage; }
    QWidget *specificationsPage() const { return m_specificationsPage; }

private:
    void buildToolbar();
    QWidget *buildReadingPage();
    QWidget *buildFailurePage();
    QWidget *buildSpecificationsPage();
    void render();
    void showSpecifications(const MediaInfo &info);
    QWidget *headerGroup(const MediaInfo &info);
    QWidget *sectionWidget(const MediaInfo::Section &section);

    MediaInfoModel *m_model;

    QToolBar *m_toolbar = nullptr;
    QAction *m_copyAction = nullptr;
    QAction *m_revealAction = nullptr;
    QAction *m_openAction = nullptr;

    QStackedWidget *m_stack = nullptr;
    QWidget *m_readingPage = nullptr;
    QWidget *m_failurePage = nullptr;
    QWidget *m_specificationsPage = nullptr;

    QLabel *m_failureDescription = nullptr;
    QPushButton *m_installButton = nullptr;
    QProgressBar *m_installProgress = nullptr;

    QScrollArea *m_scroll = nullptr;
    // The details the specifications page shows now.
    std::optional<MediaInfo> m_shown;
};
