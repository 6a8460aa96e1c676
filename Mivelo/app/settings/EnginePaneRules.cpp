/*
 * Maps the tool manager's current state to what each row of the engine pane shows. Status and
 * button are computed by separate functions that test the same conditions in a matching order, so
 * a row showing a failure also offers the retry. A change to the order in one function has to be
 * made in its partner too. Nothing is cached: each call reads the manager again.
 */
#include "app/settings/EnginePaneRules.h"

#include "tools/EngineManager.h"

#include <QCoreApplication>

// The comparison works on translated text, so context and source string must equal the installer's
// exactly, trailing space included. If either differs, the prefix stays and the details repeat the
// title. With the prefix followed by "timeout", the result is "timeout".
QString EnginePaneRules::withoutEnginePrefix(const QString &message)
{
    // The same text, translated the same way, as the installer's.
    const QString prefix =
        QCoreApplication::translate("EngineInstaller", "Installazione del motore di download non riuscita: ");
    if (message.startsWith(prefix))
        return message.mid(prefix.size());
    return message;
}

EnginePaneRules::Status EnginePaneRules::engineStatus(const EngineManager &engine)
{
    const EngineManager::Status &status = engine.ytdlpStatus();
    switch (status.kind()) {
    case EngineManager::Status::unknown:
        return {Status::Look::secondary, QCoreApplication::translate("EngineSettings", "Verifica…"), std::nullopt};
    case EngineManager::Status::missing:
        return {Status::Look::attention, QCoreApplication::translate("EngineSettings", "Non installato"), std::nullopt};
    case EngineManager::Status::installing:
        return {Status::Look::progress, QString(), std::nullopt};
    case EngineManager::Status::failed:
        return {Status::Look::failure, QString(),
                Failure{QCoreApplication::translate("EngineSettings", "Installazione di yt-dlp non riuscita"),
                        withoutEnginePrefix(status.failureMessage())}};
    // Only a ready engine goes past the switch, where a failed update and an available one are
    // told apart.
    case EngineManager::Status::ready:
        break;
    }
    // A failed update is tested before an available one because both can hold at once. The
    // installed version stays in the text, since the engine is still ready.
    if (engine.ytdlpUpdateError())
        return {Status::Look::failure, status.version(),
                Failure{QCoreApplication::translate("EngineSettings", "Aggiornamento di yt-dlp non riuscito"),
                        withoutEnginePrefix(*engine.ytdlpUpdateError())}};
    // Both conditions are needed: the second guards the dereference of the optional below.
    if (engine.updateAvailable() && engine.latestAvailableVersion())
        return {Status::Look::attention,
                QCoreApplication::translate("EngineSettings", "%1 → %2 disponibile")
                    .arg(status.version(), *engine.latestAvailableVersion()),
                std::nullopt};
    return {Status::Look::secondary, status.version(), std::nullopt};
}

// Follows engineStatus() case by case. While the state is unknown or an installation runs, the
// default Button with Action::none is returned, so no second installation can be started from the
// row.
EnginePaneRules::Button EnginePaneRules::engineButton(const EngineManager &engine)
{
    using Action = Button::Action;
    const EngineManager::Status &status = engine.ytdlpStatus();
    switch (status.kind()) {
    case EngineManager::Status::missing:
        return {Action::installEngine, QCoreApplication::translate("EngineSettings", "Installa"), QString()};
    case EngineManager::Status::failed:
        return {Action::installEngine, QCoreApplication::translate("EngineSettings", "Riprova"), QString()};
    case EngineManager::Status::unknown:
    case EngineManager::Status::installing:
        return {};
    case EngineManager::Status::ready:
        break;
    }
    if (engine.ytdlpUpdateError())
        return {Action::installEngine, QCoreApplication::translate("EngineSettings", "Riprova"), QString()};
    if (engine.updateAvailable() && engine.latestAvailableVersion())
        return {Action::installEngine, QCoreApplication::translate("EngineSettings", "Aggiorna a %1").arg(*engine.latestAvailableVersion()), QString()};
    return {};
}

QString EnginePaneRules::componentDisplayName(const EngineManager &engine, ManagedComponent component)
{
    if (component == ManagedComponent::ffmpeg)
        return QStringLiteral("ffmpeg");
    if (!engine.jsRuntime())
        return QCoreApplication::translate("EngineSettings", "Runtime JavaScript");
    return QCoreApplication::translate("EngineSettings", "Runtime JavaScript (%1)").arg(engine.jsRuntime()->name);
}

std::optional<QString> EnginePaneRules::installedVersion(const EngineManager &engine, ManagedComponent component)
{
    return component == ManagedComponent::ffmpeg ? engine.ffmpegVersion() : engine.jsRuntimeVersion();
}

bool EnginePaneRules::isOutOfDate(const EngineManager &engine, ManagedComponent component)
{
    // A system copy never counts as out of date, and neither does a component whose latest version
    // is not known.
    if (!engine.usesManagedCopy(component) || !engine.componentLatest().contains(component))
        return false;
    const std::optional<QString> installed = installedVersion(engine, component);
    // Versions are compared for equality, not order: installed "7.1" against latest "7.0" also
    // gives true. A managed copy whose version cannot be read counts as out of date, so an update
    // is offered.
    return !installed || *installed != engine.componentLatest().value(component);
}

EnginePaneRules::Status EnginePaneRules::componentStatus(const EngineManager &engine, ManagedComponent component)
{
    // Tested first so that a running retry shows progress even if an error from an earlier attempt
    // is still recorded.
    if (engine.installingComponents().contains(component))
        return {Status::Look::progress, QCoreApplication::translate("EngineSettings", "Installazione…"), std::nullopt};
    if (engine.componentErrors().contains(component))
        return {Status::Look::failure, QString(),
                Failure{QCoreApplication::translate("EngineSettings", "Installazione di %1 non riuscita").arg(componentDisplayName(engine, component)),
                        engine.componentErrors().value(component)}};
    if (engine.isAvailable(component)) {
        QStringList pieces;
        // An absent or empty version is left out, so the text never starts with a separator.
        // Version "7.1" of a managed copy gives "7.1 · gestito da Mivelo"; without a version only
        // the origin remains.
        if (const std::optional<QString> version = installedVersion(engine, component); version && !version->isEmpty())
            pieces << *version;
        pieces << (engine.usesManagedCopy(component) ? QCoreApplication::translate("EngineSettings", "gestito da Mivelo") : QCoreApplication::translate("EngineSettings", "di sistema"));
        return {Status::Look::secondary, pieces.join(QStringLiteral(" · ")), std::nullopt};
    }
    return {Status::Look::attention, QCoreApplication::translate("EngineSettings", "Non installato"), std::nullopt};
}

EnginePaneRules::Button EnginePaneRules::componentButton(const EngineManager &engine, ManagedComponent component)
{
    using Action = Button::Action;
    if (engine.installingComponents().contains(component))
        return {};
    // An error comes before availability: a component that works but whose last installation
    // failed offers the retry, in step with componentStatus().
    if (engine.componentErrors().contains(component))
        return {Action::installComponent, QCoreApplication::translate("EngineSettings", "Riprova"), QString()};
    if (!engine.isAvailable(component))
        return {Action::installComponent, QCoreApplication::translate("EngineSettings", "Installa"), QString()};
    // Must come before the system-copy choice below, so an outdated managed copy offers its update
    // first. The status text does not mention the update; only this button does.
    if (isOutOfDate(engine, component))
        return {Action::installComponent, QCoreApplication::translate("EngineSettings", "Aggiorna a %1").arg(engine.componentLatest().value(component)), QString()};
    if (!engine.usesManagedCopy(component))
        return {Action::installComponent, QCoreApplication::translate("EngineSettings", "Usa versione gestita"),
                QCoreApplication::translate("EngineSettings", "Installa la versione che Mivelo aggiorna automaticamente e usala al posto di quella di sistema")};
    // Reached only with an available, managed copy that is not known to be outdated, so switching
    // back is offered only when a system copy exists to take over.
    if (engine.systemCopies().contains(component))
        return {Action::useSystemCopy, QCoreApplication::translate("EngineSettings", "Usa versione di sistema"),
                QCoreApplication::translate("EngineSettings", "Rimuove la copia di Mivelo e torna a usare quella installata nel sistema")};
    return {};
}
