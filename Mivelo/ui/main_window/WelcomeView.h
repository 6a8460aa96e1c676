#pragma once

#include <QWidget>

#include <functional>

class DraculaButton;

// The empty list's welcome: how to start (paste a link, analyse a page,
// drop a file) and two buttons, a new download and the technical details of
// a video file on this computer.
class WelcomeView : public QWidget
{
    Q_OBJECT

public:
    // newDownload: the new-download command; analyzeFile: asks for a media
    // file and opens its details.
    WelcomeView(std::function<void()> newDownload, std::function<void()> analyzeFile, QWidget *parent = nullptr);

    DraculaButton *downloadButton() const { return m_download; }
    DraculaButton *analyzeButton() const { return m_analyze; }

private:
    DraculaButton *m_download;
    DraculaButton *m_analyze;
};
