#pragma once

#include "app/settings/EnginePaneRules.h"
#include "tools/ManagedComponent.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class EngineManager;
class FailureLabel;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class ToggleSwitch;
class UserDefaults;

// The settings' engine pane: the download engine (yt-dlp) and the two
// managed components (FFmpeg, the JavaScript runtime) with their state and
// the one action each offers (install, retry, update, switch between the
// managed and the system copy), the daily automatic updates and a custom
// ffmpeg. Everything shown is the tool manager's state (EnginePaneRules);
// every button starts one operation of the tool manager, which runs to its
// end even when the window closes.
class EnginePane : public QWidget
{
    Q_OBJECT

public:
    EnginePane(EngineManager &engine, UserDefaults &defaults, QWidget *parent = nullptr);

    // What a row shows now (tests and screenshots).
    struct RowView
    {
        QString label;
        QString status;
        bool busy = false;
        bool failure = false;
        QString button;
    };
    RowView engineRow() const;
    RowView componentRow(ManagedComponent component) const;
    QPushButton *engineButton() const;
    QPushButton *componentButton(ManagedComponent component) const;
    QLabel *pathLabel() const;
    QWidget *pathRow() const { return m_pathRow; }
    QLineEdit *ffmpegPathField() const { return m_ffmpegPath; }
    QPushButton *verifyButton() const { return m_verify; }
    FailureLabel *engineFailure() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Row;

    void refresh();
    void showRow(Row &row, const EnginePaneRules::Status &status, const EnginePaneRules::Button &button);
    void press(const EnginePaneRules::Button &button, std::optional<ManagedComponent> component);
    QCoro::Task<void> lookUpLatestVersions();

    EngineManager &m_engine;
    UserDefaults &m_defaults;
    std::unique_ptr<Row> m_engineRow;
    std::unique_ptr<Row> m_ffmpegRow;
    std::unique_ptr<Row> m_runtimeRow;
    QWidget *m_pathRow = nullptr;
    QLabel *m_path = nullptr;
    ToggleSwitch *m_autoUpdate = nullptr;
    QLineEdit *m_ffmpegPath = nullptr;
    QPushButton *m_verify = nullptr;
    std::function<void(bool)> m_showPathRow;
    bool m_lookingUp = false;

public:
    ~EnginePane() override;
};
