/*
 * Decides which external tools need attention and words the result for a dialog. engineProblem and
 * problem each reduce one tool to at most one Problem, makeIssues gathers these into an ordered
 * list, and message builds the text from title, label and summary. The rules only read the engine
 * they are given, and texts are translated anew at each call.
 */
#include "tools/ComponentCheck.h"

#include "tools/EngineManager.h"

#include <QCoreApplication>

namespace {

// Has no state, so the single instance behind none() can serve every caller.
class NoComponentCheck final : public ComponentCheck
{
public:
    void runIfNeeded() override {}
};

QString checkText(const char *text)
{
    // The lookup happens at run time, where the translation tools cannot see the literal. Callers
    // therefore mark it with QT_TRANSLATE_NOOP, whose context must match this one.
    return QCoreApplication::translate("ComponentCheck", text);
}

} // namespace

ComponentCheck::~ComponentCheck() = default;

ComponentCheck &ComponentCheck::none()
{
    // Created on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static NoComponentCheck check;
    return check;
}

// The first match wins, so the order ranks the problems: an engine that is not ready is missing
// whatever its location, and a copy from elsewhere is never called outdated.
std::optional<ComponentCheck::Problem> ComponentCheck::engineProblem(const EngineManager &engine)
{
    if (!engine.ytdlpStatus().is(EngineManager::Status::ready))
        return Problem::missing;
    if (!engine.ytdlpURL() || *engine.ytdlpURL() != EngineManager::managedYTDLPURL())
        return Problem::systemCopy;
    if (engine.updateAvailable())
        return Problem::outdated;
    return std::nullopt;
}

std::optional<ComponentCheck::Problem> ComponentCheck::problem(const EngineManager &engine, ManagedComponent component,
                                                               const std::optional<QString> &installedVersion)
{
    if (!engine.isAvailable(component))
        return Problem::missing;
    if (!engine.usesManagedCopy(component))
        return Problem::systemCopy;
    const auto latest = engine.componentLatest().constFind(component);
    // When either version is unknown there is nothing to compare, and the component counts as
    // having no problem.
    if (latest == engine.componentLatest().cend() || !installedVersion)
        return std::nullopt;
    // Compares for equality, not order: an installed "2.1" against a latest "2.0" is outdated as
    // well.
    if (*installedVersion != *latest)
        return Problem::outdated;
    return std::nullopt;
}

// The order of the tests fixes the order of the list, which message keeps. A missing engine and an
// outdated deno give engine, then youtube.
QList<ComponentCheck::Issue> ComponentCheck::makeIssues(std::optional<Problem> engine, std::optional<Problem> ffmpeg,
                                                        std::optional<Problem> deno)
{
    QList<Issue> issues;
    if (engine)
        issues.append({Part::engine, *engine});
    if (ffmpeg)
        issues.append({Part::media, *ffmpeg});
    if (deno)
        issues.append({Part::youtube, *deno});
    return issues;
}

QString ComponentCheck::title(Part part)
{
    switch (part) {
    case Part::engine:
        return checkText(QT_TRANSLATE_NOOP("ComponentCheck", "Motore di download"));
    case Part::media:
        return checkText(QT_TRANSLATE_NOOP("ComponentCheck", "Componente video e audio"));
    case Part::youtube:
        return checkText(QT_TRANSLATE_NOOP("ComponentCheck", "Componente per YouTube"));
    }
    // Reached only by a value outside the enum. With no default case, the compiler can warn when a
    // new Part lacks a text.
    return QString();
}

QString ComponentCheck::summary(Part part)
{
    switch (part) {
    case Part::engine:
        return checkText(QT_TRANSLATE_NOOP("ComponentCheck", "Trova i video in oltre 1800 siti e li scarica."));
    case Part::media:
        return checkText(QT_TRANSLATE_NOOP(
            "ComponentCheck", "Unisce video e audio, incorpora i sottotitoli e converte i video per i lettori più comuni."));
    case Part::youtube:
        return checkText(QT_TRANSLATE_NOOP("ComponentCheck", "Serve per leggere tutte le qualità dei video di YouTube."));
    }
    return QString();
}

QString ComponentCheck::label(Problem problem)
{
    switch (problem) {
    case Problem::missing:
        return checkText(QT_TRANSLATE_NOOP("ComponentCheck", "manca"));
    case Problem::outdated:
        return checkText(QT_TRANSLATE_NOOP("ComponentCheck", "c'è una versione più nuova"));
    case Problem::systemCopy:
        return checkText(QT_TRANSLATE_NOOP("ComponentCheck", "è una copia del sistema che Mivelo non aggiorna"));
    }
    return QString();
}

QString ComponentCheck::dialogTitle()
{
    return checkText(QT_TRANSLATE_NOOP("ComponentCheck", "Aggiorna i componenti di Mivelo"));
}

QString ComponentCheck::message(const QList<Issue> &issues)
{
    QStringList blocks;
    for (const Issue &issue : issues) {
        // A missing engine gives "• Motore di download — manca", with its summary indented on the
        // next line.
        blocks << QStringLiteral("• ") + title(issue.part) + QStringLiteral(" — ") + label(issue.problem)
                      + QStringLiteral("\n   ") + summary(issue.part);
    }
    // The introduction does not depend on the issues, so an empty list still yields it, followed
    // by the blank line.
    return checkText(QT_TRANSLATE_NOOP("ComponentCheck",
                                        "Per scaricare Mivelo usa alcuni componenti che tiene aggiornati da sé. Prima di "
                                        "iniziare conviene sistemare questi:"))
           + QStringLiteral("\n\n") + blocks.join(QStringLiteral("\n\n"));
}

QList<ChoiceDialog::Choice> ComponentCheck::choices()
{
    return {{checkText(QT_TRANSLATE_NOOP("ComponentCheck", "Aggiorna e mostra nelle Impostazioni")),
             ChoiceDialog::Choice::Style::prominent},
            {checkText(QT_TRANSLATE_NOOP("ComponentCheck", "Più tardi")), ChoiceDialog::Choice::Style::secondary}};
}
