/*
 * Turns a request from outside into an immediate reply and, where something has to open, work
 * queued for the event loop. handle() checks the bounds and branches on the kind: named actions
 * are looked up in a table and run before the reply, while addresses pass through screen() and
 * later reach open(). The window work here goes through later(). Addresses and text bound for the
 * router's store are received, then routed, then settled; settling earlier would drop the stored
 * copy while the work could still be lost.
 */
#include "app/shell/IncomingRequests.h"

#include "app/shell/AddressRouter.h"
#include "app/shell/AppModel.h"
#include "app/shell/ShortcutActions.h"
#include "app/updates/UpdateGate.h"
#include "app/shell/WindowActions.h"
#include "app/shell/WindowManagement.h"
#include "queue/DownloadManager.h"

#include <QDir>
#include <QPointer>
#include <QTimer>

namespace {

bool isFileAddress(const QString &text)
{
    return text.startsWith(QLatin1String("file:"), Qt::CaseInsensitive);
}

} // namespace

IncomingRequests::IncomingRequests(AppModel &model, QObject *parent)
    : QObject(parent)
    , m_model(model)
{
    setAction(QStringLiteral("text"), [this](const QStringList &parameters) {
        // This count check also makes constFirst() below valid, which needs a non-empty list.
        if (parameters.size() != 1)
            return InstanceReply::failure(tr("L'azione \"text\" vuole un testo."));
        const QString text = parameters.constFirst();
        if (m_model.updateGate().isClosed())
            return InstanceReply::failure(tr("Mivelo va aggiornato prima di accettare nuovi indirizzi."));
        // Kept on disk before the answer, until the work has taken it.
        const AddressRouter::Receipt receipt = m_model.addresses().receiveText(text);
        // A refusal returns before later(), so the window is not raised for text that was not
        // taken.
        if (!receipt.ok)
            return InstanceReply::failure(receipt.refusal);
        // Text and receipt are captured by value, because the request's parameters may be gone
        // when this runs.
        later([this, text, receipt] {
            WindowActions &windows = m_model.windows();
            windows.setMainWindowRequested(true);
            windows.showMainWindow();
            m_model.addresses().handleText(text);
            m_model.addresses().settle(receipt);
        });
        return InstanceReply::success();
    });
    setAction(QStringLiteral("pause-all"), [this](const QStringList &) {
        m_model.downloads().pauseAll();
        return InstanceReply::success(ShortcutActions::pausedAllMessage());
    });
    setAction(QStringLiteral("resume-all"), [this](const QStringList &) {
        m_model.downloads().resumeAll();
        return InstanceReply::success(ShortcutActions::resumedAllMessage());
    });
}

IncomingRequests::~IncomingRequests() = default;

void IncomingRequests::setAction(const QString &name, Action action)
{
    m_actions.insert(name, std::move(action));
}

bool IncomingRequests::hasControlCharacter(QStringView text)
{
    // The test runs on UTF-16 units. Characters beyond U+FFFF arrive as surrogates (0xD800 and
    // up), outside these ranges, so emoji and rare scripts pass.
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        // The bidirectional embeddings, overrides and isolates reorder what
        // is shown: an address could read as another.
        return u < 0x20 || (u >= 0x7f && u <= 0x9f) || (u >= 0x202a && u <= 0x202e) || (u >= 0x2066 && u <= 0x2069);
    });
}

IncomingRequests::Screened IncomingRequests::screen(const QStringList &uris)
{
    Screened screened;
    for (const QString &text : uris) {
        // Checked on the raw text before any parsing; an empty entry counts as refused, not as
        // absent.
        if (text.isEmpty() || text.size() > InstanceRequest::maximumTextLength || hasControlCharacter(text)) {
            ++screened.refused;
            continue;
        }
        if (isFileAddress(text)) {
            const QUrl url(text, QUrl::StrictMode);
            if (url.isValid() && url.isLocalFile() && url.host().isEmpty() && QDir::isAbsolutePath(url.toLocalFile())
                && !hasControlCharacter(url.toLocalFile()))
                screened.files.append(url);
            else
                ++screened.refused;
            continue;
        }
        // The normalized page serves only for these checks; the text as written is what gets
        // passed on, so the router does its own reading of it.
        const std::optional<QString> page = AppModel::normalizedAddress(text);
        if (!page || page->size() > InstanceRequest::maximumTextLength || hasControlCharacter(*page)) {
            ++screened.refused;
            continue;
        }
        screened.addresses.append(text);
    }
    return screened;
}

void IncomingRequests::later(std::function<void()> work)
{
    // With this object as the timer's context, work still pending when it is destroyed is dropped
    // instead of running on a dangling pointer. The signal follows the work, so a listener sees
    // its effects.
    QTimer::singleShot(0, this, [this, work = std::move(work)] {
        work();
        emit handled();
    });
}

InstanceReply IncomingRequests::handle(const InstanceRequest &request)
{
    // Bounds come first, so an oversized request is neither screened nor stored.
    if (!request.isWithinBounds())
        return InstanceReply::failure(tr("La richiesta è troppo grande: al massimo %1 indirizzi di %2 caratteri "
                                         "ciascuno.")
                                          .arg(InstanceRequest::maximumURIs)
                                          .arg(InstanceRequest::maximumTextLength));
    switch (request.kind) {
    case InstanceRequest::Kind::activate:
        later([this] {
            WindowActions &windows = m_model.windows();
            windows.setMainWindowRequested(true);
            windows.showMainWindow();
        });
        return InstanceReply::success();
    case InstanceRequest::Kind::action:
        return runAction(request);
    case InstanceRequest::Kind::open:
        break;
    }

    const Screened screened = screen(request.uris);
    const bool nothingLeft = screened.files.isEmpty() && screened.addresses.isEmpty();
    // Only web addresses and links depend on the update gate; a request of files alone opens even
    // while it is closed.
    const bool updateRequired = !screened.addresses.isEmpty() && m_model.updateGate().isClosed();
    // A "mivelo://browse" link takes the request to the built-in browser:
    // nothing of it waits for the add sheet.
    const bool browsing = AddressRouter::browsePage(screened.addresses).has_value();
    // The addresses are on disk before the answer says they were taken, and
    // stay there until the work has put them where they go.
    AddressRouter::Receipt receipt;
    if (!screened.addresses.isEmpty() && !updateRequired && !browsing) {
        receipt = m_model.addresses().receiveAddresses(screened.addresses);
        // Leaving here, ahead of later(), also keeps the request's files from opening: a full
        // store refuses the whole request.
        if (!receipt.ok)
            return InstanceReply::failure(receipt.refusal);
    }
    // For files alone or a browse link the receipt is still the default one, and settle() is
    // called with it all the same.
    if (!nothingLeft) {
        later([this, screened, receipt] {
            open(screened);
            m_model.addresses().settle(receipt);
        });
    }
    // An empty list of addresses has nothing left and nothing refused, so it falls through to
    // success with no work scheduled and no handled() signal.
    if (nothingLeft && screened.refused > 0)
        return InstanceReply::failure(tr("Nessun indirizzo valido: Mivelo apre pagine http e https, link mivelo:// "
                                         "e file locali."));
    // A failure here does not mean nothing happens: of three addresses with one invalid, the other
    // two are already scheduled and the reply counts 1. This message also takes precedence over
    // the update one.
    if (screened.refused > 0)
        return InstanceReply::failure(tr("%n indirizzi non validi sono stati ignorati.", nullptr, screened.refused));
    if (updateRequired)
        return InstanceReply::failure(tr("Mivelo va aggiornato prima di accettare nuovi indirizzi."));
    return InstanceReply::success();
}

InstanceReply IncomingRequests::runAction(const InstanceRequest &request)
{
    // An unregistered name gets the distinct unknown reply, not a plain failure. A found action
    // runs right here, so a slow one would hold up the caller.
    const auto action = m_actions.constFind(request.action);
    if (action == m_actions.cend())
        return InstanceReply::unknown(tr("Mivelo non conosce l'azione \"%1\".").arg(request.action));
    return (*action)(request.parameters);
}

void IncomingRequests::open(const Screened &screened)
{
    WindowActions &windows = m_model.windows();
    for (const QUrl &file : screened.files)
        windows.openMediaInfo(file);
    // Web addresses and "mivelo" links together, as the application model
    // takes them: a browse link takes the request; one address opens the
    // add sheet (or waits for it) when "analyzeBeforeDownload" is on;
    // otherwise every address is queued.
    WindowManagement::routeIncomingURLs(m_model, screened.addresses);
}
