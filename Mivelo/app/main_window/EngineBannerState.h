#pragma once

#include <QCoreApplication>
#include <QString>

#include <optional>

class EngineManager;

// The row the banner above the download list shows, at most one: a tool
// being installed, the download engine missing or failed, or the component
// that joins video and audio (FFmpeg) missing or failed. Nothing while the
// engine is ready with FFmpeg present, and nothing while the engine's state
// is still unknown before its first detection. An engine installation keeps
// its row until it has ended, through the detection that closes it, so the
// banner never empties for a moment between "installing" and the outcome.
// Pure; the banner observes the tool manager and asks again on every change.
class EngineBannerState
{
    Q_DECLARE_TR_FUNCTIONS(EngineBannerState)

public:
    enum class Row {
        none,
        componentsInstalling,
        engineInstalling,
        engineMissing,
        engineFailed,
        componentFailed,
        componentMissing,
    };

    enum class Tint { green, orange, red };
    enum class Action { none, installEngine, installMergingComponent };

    struct Content
    {
        Row row = Row::none;
        QString symbol;
        Tint tint = Tint::green;
        QString message;
        // With a button: its title, whether it is the prominent kind, and its
        // action; without one a small spinner shows.
        QString buttonTitle;
        bool prominentButton = false;
        Action action = Action::none;

        bool showsSpinner() const { return row != Row::none && action == Action::none; }
        bool operator==(const Content &) const = default;
    };

    // What the tool manager reports, as far as the banner reads it.
    struct Input
    {
        enum class Engine { ready, failed, unknown, missing, installing };
        Engine engine = Engine::unknown;
        QString engineFailure;
        // An engine installation is running, its closing detection included.
        bool engineInstallationRunning = false;
        bool componentsInstalling = false;
        bool mergingComponentAvailable = false;
        std::optional<QString> mergingComponentError;
    };

    EngineBannerState() = delete;

    static Input input(const EngineManager &engine);
    static Row row(const Input &input);
    static Content content(const Input &input);
};
