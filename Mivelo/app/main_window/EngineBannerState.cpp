/*
 * Chooses the one row of the banner from a snapshot of the tool manager. input() copies the
 * engine's status, the running installations and FFmpeg's state into a plain struct, row() ranks
 * them, and content() gives the winner its symbol, colour, message and action. Only input()
 * touches the manager; the other two depend on nothing but the struct, so the same input gives the
 * same row.
 */
#include "app/main_window/EngineBannerState.h"

#include "tools/EngineManager.h"

#include <QCoreApplication>


EngineBannerState::Input EngineBannerState::input(const EngineManager &engine)
{
    Input input;
    switch (engine.ytdlpStatus().kind()) {
    case EngineManager::Status::ready:
        input.engine = Input::Engine::ready;
        break;
    case EngineManager::Status::failed:
        input.engine = Input::Engine::failed;
        // The message is copied only for a failed engine and stays empty otherwise; content()
        // shows it as it is.
        input.engineFailure = engine.ytdlpStatus().failureMessage();
        break;
    case EngineManager::Status::unknown:
        input.engine = Input::Engine::unknown;
        break;
    case EngineManager::Status::missing:
        input.engine = Input::Engine::missing;
        break;
    case EngineManager::Status::installing:
        input.engine = Input::Engine::installing;
        break;
    }
    // Running means that the manager holds an install task, whatever the status says at that
    // moment.
    input.engineInstallationRunning = bool(engine.ytdlpInstallTask());
    input.componentsInstalling = !engine.installingComponents().isEmpty();
    input.mergingComponentAvailable = engine.isAvailable(ManagedComponent::ffmpeg);
    // No entry leaves the optional empty. row() looks only at whether it is set, so even an empty
    // error text means "failed" and not "missing".
    const auto error = engine.componentErrors().constFind(ManagedComponent::ffmpeg);
    if (error != engine.componentErrors().cend())
        input.mergingComponentError = *error;
    return input;
}

EngineBannerState::Row EngineBannerState::row(const Input &input)
{
    // Comes before every other case: while components are being installed, a missing or failed
    // engine is not reported.
    if (input.componentsInstalling)
        return Row::componentsInstalling;
    // The installation passes through "unknown" while it detects the tools
    // again, and may pass through "missing" before it reports its failure.
    if (input.engineInstallationRunning)
        return Row::engineInstalling;
    switch (input.engine) {
    case Input::Engine::installing:
        return Row::engineInstalling;
    case Input::Engine::missing:
        return Row::engineMissing;
    case Input::Engine::failed:
        return Row::engineFailed;
    // Before the first detection FFmpeg is not reported either, as this returns ahead of its
    // check.
    case Input::Engine::unknown:
        return Row::none;
    case Input::Engine::ready:
        break;
    }
    // Reached only with the engine ready, so engine trouble hides a missing FFmpeg: with both
    // missing the row is engineMissing, and componentMissing follows once the engine is ready.
    if (input.mergingComponentAvailable)
        return Row::none;
    return input.mergingComponentError ? Row::componentFailed : Row::componentMissing;
}

EngineBannerState::Content EngineBannerState::content(const Input &input)
{
    Content c;
    c.row = row(input);
    switch (c.row) {
    case Row::none:
        break;
    // The two installing rows leave the action at none, which is what makes showsSpinner() true
    // for them.
    case Row::componentsInstalling:
        c.symbol = QStringLiteral("arrow.down.circle");
        c.tint = Tint::green;
        c.message = tr("Installazione dei componenti di Mivelo in corso… Poi li terrà aggiornati da sé.");
        break;
    case Row::engineInstalling:
        c.symbol = QStringLiteral("arrow.down.circle");
        c.tint = Tint::green;
        c.message = tr("Installazione del motore di download in corso…");
        break;
    case Row::engineMissing:
        c.symbol = QStringLiteral("puzzlepiece.extension");
        c.tint = Tint::orange;
        c.message = tr("Installa il motore di download per supportare oltre 1800 siti (YouTube, Vimeo, social…). "
                       "Senza, Mivelo trova solo i video nel codice delle pagine.");
        c.buttonTitle = tr("Installa");
        c.prominentButton = true;
        c.action = Action::installEngine;
        break;
    // Retrying uses the same action as a first installation; only the title and the plain button
    // differ.
    case Row::engineFailed:
        c.symbol = QStringLiteral("exclamationmark.triangle");
        c.tint = Tint::red;
        c.message = input.engineFailure;
        c.buttonTitle = tr("Riprova");
        c.action = Action::installEngine;
        break;
    case Row::componentFailed:
        c.symbol = QStringLiteral("exclamationmark.triangle");
        c.tint = Tint::red;
        c.message = tr("Installazione del componente che unisce video e audio non riuscita: %1")
                        .arg(input.mergingComponentError.value_or(QString()));
        c.buttonTitle = tr("Riprova");
        c.action = Action::installMergingComponent;
        break;
    case Row::componentMissing:
        c.symbol = QStringLiteral("puzzlepiece.extension");
        c.tint = Tint::orange;
        c.message = tr("Manca il componente di Mivelo che unisce video e audio: senza, i video di siti come "
                       "YouTube non si possono scaricare.");
        c.buttonTitle = tr("Installa");
        c.prominentButton = true;
        c.action = Action::installMergingComponent;
        break;
    }
    return c;
}
