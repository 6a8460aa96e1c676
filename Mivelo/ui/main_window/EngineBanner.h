#pragma once

#include "app/main_window/EngineBannerState.h"

#include <QTimer>
#include <QWidget>

class DraculaButton;
class EngineManager;
class QLabel;

// The strip above the download list that reports a tool being installed,
// missing or failed (EngineBannerState), with the button that installs it
// or a small spinner while an installation runs. Empty, and taking no room,
// while everything the downloads need is there. Follows the tool manager,
// and its buttons install through it.
class EngineBanner : public QWidget
{
    Q_OBJECT

public:
    explicit EngineBanner(EngineManager &engine, QWidget *parent = nullptr);

    const EngineBannerState::Content &content() const { return m_content; }
    DraculaButton *button() const { return m_button; }
    QLabel *message() const { return m_message; }
    bool showsSpinner() const;

private:
    void refresh();
    void install();

    EngineManager &m_engine;
    EngineBannerState::Content m_content;
    QLabel *m_icon;
    QLabel *m_message;
    DraculaButton *m_button;
    QWidget *m_spinner;
    QWidget *m_plate;
};
