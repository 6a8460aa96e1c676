#pragma once

#include "base/ChoiceDialog.h"
#include "tools/ManagedComponent.h"

#include <QList>
#include <QString>

#include <optional>

class EngineManager;

// The one-time check of the external tools that runs the first time the user
// gives the application work: it verifies the download engine, FFmpeg and the
// JavaScript runtime, offers to install or update what is missing, outdated
// or a copy of the system's, and then sets "componentCheckDone".
//
// runIfNeeded() returns at once. It does nothing when "componentCheckDone" is
// set, when a check is already running or while a required update is
// pending; otherwise it starts the check in a task on the main thread. This
// class is what callers see and holds the check's pure rules and texts; the
// application's check is StartupComponentCheck.
class ComponentCheck
{
public:
    // The component an issue is about, in this order.
    enum class Part {
        engine,  // the download engine
        media,   // FFmpeg with ffprobe
        youtube, // the JavaScript runtime (deno)
    };
    enum class Problem {
        missing,
        outdated,
        systemCopy, // a copy found on the system, which the application does not update
    };
    struct Issue
    {
        Part part;
        Problem problem;
        bool operator==(const Issue &other) const = default;
    };

    ComponentCheck() = default;
    virtual ~ComponentCheck();
    ComponentCheck(const ComponentCheck &) = delete;
    ComponentCheck &operator=(const ComponentCheck &) = delete;

    virtual void runIfNeeded() = 0;

    // A check that does nothing, for where no check with its questions can
    // be offered.
    static ComponentCheck &none();

    // --- Rules ---------------------------------------------------------------

    // The engine's problem: missing unless ready; a copy of the system's
    // unless the managed one is in use; outdated when the newest release
    // differs.
    static std::optional<Problem> engineProblem(const EngineManager &engine);
    // A managed component's problem, with the version its managed copy
    // reports (none when it is not in use or cannot be read).
    static std::optional<Problem> problem(const EngineManager &engine, ManagedComponent component,
                                          const std::optional<QString> &installedVersion);
    // The issues in the order engine, media, youtube; parts without a problem
    // are left out.
    static QList<Issue> makeIssues(std::optional<Problem> engine, std::optional<Problem> ffmpeg,
                                   std::optional<Problem> deno);

    // --- Texts -----------------------------------------------------------------

    static QString title(Part part);
    static QString summary(Part part);
    static QString label(Problem problem);
    static QString dialogTitle();
    // The introduction, then one block per issue: "• title — label", a line
    // break, three spaces and the summary; blocks apart by an empty line.
    static QString message(const QList<Issue> &issues);
    // "Aggiorna e mostra nelle Impostazioni" (prominent), "Più tardi".
    static QList<ChoiceDialog::Choice> choices();
};
