#pragma once

#include "analysis/StreamDetails.h"
#include "browser/MediaGroup.h"

#include <QWidget>

class AppModel;
class BrowserModel;
class DraculaButton;
class EmptyStateView;
class InspectorBox;
class QToolButton;
class VideoBox;
class QLabel;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

// The caught-videos panel at the right of a browser panel: what the page's
// players loaded, grouped into videos with their downloadable formats, the
// small files and fragments apart, and a notice on pages that play
// DRM-protected video. Downloads and the page analysis go to the
// application model; everything shown is read from the window model.
class MediaInspector : public QWidget
{
    Q_OBJECT

public:
    enum class State {
        protectedVideo, // nothing caught, the page plays protected video
        empty,          // nothing caught
        list,
    };

    MediaInspector(BrowserModel &browser, AppModel *app, QWidget *parent = nullptr);

    static State stateFor(bool mediaEmpty, bool protectedPlayback);
    State state() const { return m_state; }
    static QString protectedNotice();

    // The analyse button of the state shown (tests).
    DraculaButton *analyzeButton() const;
    QWidget *listContent() const { return m_listContent; }
    QList<VideoBox *> videoBoxes() const { return m_videoBoxes; }
    // The fragments box and its disclosure, when there are fragments.
    InspectorBox *fragmentsBox() const { return m_fragmentsBox; }
    QToolButton *fragmentsToggle() const { return m_fragmentsToggle; }
    bool showsFragments() const { return m_showsFragments; }
    // Closes the fragments box (the panel shown anew starts with it closed).
    void collapseFragments();
    // The name of the video at a place of the list: its own, else "Video n".
    static QString videoName(const MediaGroup &group, qsizetype index);

    // Downloads a format of a video, or a fragment (the boxes' actions).
    void download(const MediaGroup &group, const VideoFormat &format);
    void downloadFragment(const SniffedMedia &fragment);
    // Opens the rename sheet of a video.
    void rename(const MediaGroup &group);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    void rebuildList();
    void analyze();
    DraculaButton *makeAnalyzeButton(QWidget *parent);

    BrowserModel &m_browser;
    AppModel *m_app;
    State m_state = State::empty;
    QStackedLayout *m_stack;
    EmptyStateView *m_protected;
    QWidget *m_emptyPage;
    DraculaButton *m_emptyAnalyze;
    QScrollArea *m_listPage;
    QWidget *m_listContent = nullptr;
    DraculaButton *m_listAnalyze = nullptr;
    QWidget *m_drmBanner = nullptr;
    QVBoxLayout *m_boxes = nullptr;
    QList<VideoBox *> m_videoBoxes;
    InspectorBox *m_fragmentsBox = nullptr;
    QToolButton *m_fragmentsToggle = nullptr;
    bool m_showsFragments = false;
    // What the list shows now: a regroup that changes nothing keeps the rows.
    std::optional<QList<MediaGroup>> m_shownGroups;
    QList<SniffedMedia> m_shownFragments;
    QList<std::optional<StreamDetails>> m_shownDetails;
};
