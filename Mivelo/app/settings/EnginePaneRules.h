#pragma once

#include "tools/ManagedComponent.h"

#include <QString>

#include <optional>

class EngineManager;

// What the settings' engine pane shows for the tool manager's state: the
// status and the button of the download engine's row and of each managed
// component's row. Pure functions of the manager's observable fields; the
// pane draws them again whenever one of those fields changes.
class EnginePaneRules
{
public:
    EnginePaneRules() = delete;

    // A failure shown as "Non riuscito" with a question mark that opens its
    // title and details.
    struct Failure
    {
        QString title;
        QString details;
        bool operator==(const Failure &) const = default;
    };

    struct Status
    {
        enum class Look {
            secondary, // text in the secondary style
            attention, // text in orange
            progress,  // a small busy indicator, then the text (when any) secondary
            failure,   // the text (when any) secondary, then the failure
        };
        Look look = Look::secondary;
        QString text;
        std::optional<Failure> failure;
        bool operator==(const Status &) const = default;
    };

    struct Button
    {
        enum class Action {
            none,
            installEngine,    // EngineManager::installYTDLP
            installComponent, // EngineManager::install of the row's component
            useSystemCopy,    // EngineManager::useSystemCopy of the row's component
        };
        Action action = Action::none;
        QString title;
        QString toolTip;
        bool operator==(const Button &) const = default;
    };

    static Status engineStatus(const EngineManager &engine);
    static Button engineButton(const EngineManager &engine);

    // The component row's label: "ffmpeg", or "Runtime JavaScript" with the
    // runtime in use in parentheses when there is one.
    static QString componentDisplayName(const EngineManager &engine, ManagedComponent component);
    static std::optional<QString> installedVersion(const EngineManager &engine, ManagedComponent component);
    // The managed copy is older than (or differs from) the latest version known.
    static bool isOutOfDate(const EngineManager &engine, ManagedComponent component);
    static Status componentStatus(const EngineManager &engine, ManagedComponent component);
    static Button componentButton(const EngineManager &engine, ManagedComponent component);

    // An engine failure message without the installer's own prefix
    // ("Installazione del motore di download non riuscita: "), which the
    // title says already; a message without it is kept whole.
    static QString withoutEnginePrefix(const QString &message);
};
