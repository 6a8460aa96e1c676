#pragma once

#include "app/main_window/EngineBannerState.h"

#include <QTimer>
#include <QWidget>

#include <functional>

class DraculaButton;
class EngineManager;
class QLabel;

// The strip above the download list that reports a tool being installed,
// missing or failed (EngineBannerState), with the button that installs it
// or a small spinner while an installation runs. Empty, and taking no room,
// while everything the downloads need is there. Follows the tool manager.
class EngineBanner : public QWidget
{
    Q_OBJECT

public:
    // What the buttons start; a button whose installer is missing is not shown.
    struct Installers
    {
        std::function<void()> installEngine;
        std::function<void()> installMergingComponent;
    };

    EngineBanner(EngineManager &engine, Installers installers, QWidget *parent = nullptr);

    const EngineBannerState::Content &content() const { return m_content; }
    DraculaButton *button() const { return m_button; }
    QLabel *message() const { return m_message; }
    bool showsSpinner() const;

private:
    void refresh();

    EngineManager &m_engine;
    Installers m_installers;
    EngineBannerState::Content m_content;
    QLabel *m_icon;
    QLabel *m_message;
    DraculaButton *m_button;
    QWidget *m_spinner;
    QWidget *m_plate;
};
