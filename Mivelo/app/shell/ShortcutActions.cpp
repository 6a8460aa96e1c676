/*
 * Carries out the requests that come from outside the windows and answers each with a result. The
 * actions that take an address pass through one check first and stop with its error; after that
 * they hand the address to the queue, the sheet or the browser. Pausing and resuming skip the
 * check. No state is kept here besides the reference to the model, which must outlive this object.
 */
#include "app/shell/ShortcutActions.h"

#include "app/shell/AddressRouter.h"
#include "app/shell/AppModel.h"
#include "app/updates/UpdateGate.h"
#include "app/shell/WindowActions.h"
#include "base/WebAddress.h"
#include "queue/DownloadManager.h"

ShortcutActions::ShortcutActions(AppModel &model) : m_model(model)
{
}

QString ShortcutActions::downloadAddedMessage()
{
    return tr("Download aggiunto a Mivelo.");
}

QString ShortcutActions::pausedAllMessage()
{
    return tr("Download messi in pausa.");
}

QString ShortcutActions::resumedAllMessage()
{
    return tr("Download ripresi.");
}

// Exactly one of the two fields is filled: an address with an empty error, or an error without an
// address. Callers test the address before they dereference it.
ShortcutActions::Validated ShortcutActions::validatedIntentURL(const QString &address) const
{
    // The gate comes first, so while it is closed even a malformed address gets the update
    // message.
    if (m_model.updateGate().isClosed())
        return {std::nullopt, tr("Prima aggiorna Mivelo: è disponibile un aggiornamento obbligatorio.")};
    std::optional<QString> normalized = AppModel::normalizedAddress(address);
    if (!normalized)
        return {std::nullopt, tr("Non è l'indirizzo di una pagina web.")};
    return {std::move(normalized), {}};
}

ShortcutActions::Result ShortcutActions::downloadVideo(const QString &address)
{
    const Validated validated = validatedIntentURL(address);
    if (!validated.address)
        return {false, validated.error};
    DownloadManager &downloads = m_model.downloads();
    // The result of adding is not looked at, which is why a page already in the list gets the same
    // answer.
    downloads.addURL(WebAddress(*validated.address));
    // In the saved list before the answer.
    downloads.save();
    return {true, downloadAddedMessage()};
}

ShortcutActions::Result ShortcutActions::chooseDownload(const QString &address)
{
    const Validated validated = validatedIntentURL(address);
    if (!validated.address)
        return {false, validated.error};
    WindowActions &windows = m_model.windows();
    // The window is requested and shown before the sheet is opened on it.
    windows.setMainWindowRequested(true);
    windows.showMainWindow();
    // The road of every address for the sheet: a sheet in use keeps what
    // it shows, and this one waits its turn (kept on disk).
    m_model.addresses().openSheet(*validated.address);
    // A default Result is a success with an empty message: there is nothing to tell, as the window
    // itself is the answer.
    return {};
}

ShortcutActions::Result ShortcutActions::openInBrowser(const QString &address)
{
    const Validated validated = validatedIntentURL(address);
    if (!validated.address)
        return {false, validated.error};
    // Tolerant parsing repairs small slips, such as a stray "%", instead of giving an invalid
    // QUrl.
    m_model.windows().openBrowser(QUrl(*validated.address, QUrl::TolerantMode), true);
    return {};
}

ShortcutActions::Result ShortcutActions::pauseAll()
{
    // Answers with success without asking whether anything was running.
    m_model.downloads().pauseAll();
    return {true, pausedAllMessage()};
}

ShortcutActions::Result ShortcutActions::resumeAll()
{
    m_model.downloads().resumeAll();
    return {true, resumedAllMessage()};
}
