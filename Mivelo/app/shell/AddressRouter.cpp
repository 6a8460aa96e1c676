#include "app/shell/AddressRouter.h"

#include "app/shell/AppModel.h"
#include "app/shell/IncomingRequests.h"
#include "app/shell/WindowActions.h"
#include "app/shell/WindowManagement.h"
#include "app/updates/UpdateGate.h"
#include "base/ChoiceDialog.h"
#include "model/DownloadItem.h"
#include "model/Settings.h"
#include "platform/InstanceRequest.h"
#include "platform/UserDefaults.h"
#include "queue/DownloadManager.h"
#include "tools/ComponentCheck.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeData>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>

namespace {

const QMimeData *clipboardContents()
{
    if (!qGuiApp)
        return nullptr;
    return QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
}

// An address kept for the sheet reads back only as what a request may hand
// over: a web page address (or a link to one) of bounded length without a
// control character.
bool isStorableAddress(const QString &text)
{
    if (text.isEmpty() || text.size() > InstanceRequest::maximumTextLength || IncomingRequests::hasControlCharacter(text))
        return false;
    const std::optional<QString> page = AppModel::normalizedAddress(text);
    return page && page->size() <= InstanceRequest::maximumTextLength && !IncomingRequests::hasControlCharacter(*page);
}

} // namespace

AddressRouter::AddressRouter(AppModel &model, const QString &storePath, QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_storePath(storePath)
{
    if (!m_storePath.isEmpty()) {
        m_waiting = readStore(m_storePath);
        if (m_waiting.isEmpty() && QFileInfo::exists(m_storePath)) {
            // Nothing reads in it: kept aside rather than written over.
            const QString aside = m_storePath + QStringLiteral(".unreadable");
            QFile::remove(aside);
            QFile::rename(m_storePath, aside);
        }
    }
    connect(&model, &AppModel::addSheetTextChanged, this, &AddressRouter::sheetChanged);
    connect(&model.updateGate(), &UpdateGate::requiredChanged, this, [this] {
        if (!m_model.updateGate().isClosed())
            resume();
    });
}

AddressRouter::~AddressRouter() = default;

// --- The intake ----------------------------------------------------------------

void AddressRouter::handleURLs(const QStringList &addresses)
{
    if (m_model.updateGate().isClosed())
        return;
    m_model.componentCheck().runIfNeeded();

    for (const QString &address : addresses) {
        if (!WindowManagement::isBrowseLink(address))
            continue;
        // Only the first such link counts; one without a target is passed over.
        if (const std::optional<QUrl> target = AppModel::normalizedURL(address)) {
            m_model.windows().openBrowser(target, true);
            return;
        }
        break;
    }

    QStringList normalized;
    for (const QString &address : addresses) {
        if (std::optional<QString> text = AppModel::normalizedAddress(address))
            normalized.append(*text);
    }
    if (normalized.isEmpty())
        return;

    if (normalized.size() == 1 && m_model.defaults().boolean(SettingsKey::analyzeBeforeDownload)) {
        const QString &address = normalized.constFirst();
        const std::optional<QString> &open = m_model.addSheetText();
        // An open sheet with something in it keeps it: this address waits
        // its turn instead of taking the place of what the user is typing or
        // choosing there. A blank one takes the address at once.
        if (open && !m_model.isAddSheetBlank()) {
            if (*open != address && m_presented != address && !m_waiting.contains(address))
                wait(address);
            return;
        }
        present(address);
        return;
    }

    // Every question first, then the items, each address as it was written.
    QList<WebAddress> confirmed;
    for (const QString &text : std::as_const(normalized)) {
        if (confirmDuplicate(WebAddress(text)))
            confirmed.append(WebAddress(text));
    }
    for (const WebAddress &address : std::as_const(confirmed))
        m_model.downloads().addURL(address);
}

bool AddressRouter::confirmDuplicate(const WebAddress &address)
{
    DownloadManager &downloads = m_model.downloads();
    DownloadItem *item = downloads.completedItem(address);
    if (!item)
        return true;
    QPointer<DownloadItem> held(item);
    const int answer = m_model.choiceDialog().run(
        tr("Hai già scaricato questo video."), item->title(),
        {{tr("Scarica di nuovo"), ChoiceDialog::Choice::Style::prominent},
         {tr("Mostra nella cartella"), ChoiceDialog::Choice::Style::secondary},
         {tr("Annulla"), ChoiceDialog::Choice::Style::secondary}});
    if (answer == 0)
        return true;
    // The item may have gone while the question was open.
    if (answer == 1 && held)
        downloads.revealInFinder({held.data()});
    return false;
}

void AddressRouter::handleText(const QString &text)
{
    const QStringList addresses = AppModel::addressesInText(text);
    if (!addresses.isEmpty()) {
        handleURLs(addresses);
        return;
    }
    m_model.setReplacingItemID(std::nullopt);
    m_model.setAddSheetText(text);
}

void AddressRouter::paste()
{
    paste(clipboardContents());
}

void AddressRouter::paste(const QMimeData *pasteboard)
{
    if (pasteboard) {
        const QStringList addresses = AppModel::pasteboardURIs(pasteboard);
        if (!addresses.isEmpty()) {
            handleURLs(addresses);
            return;
        }
    }
    const std::optional<QString> text = AppModel::pasteboardText(pasteboard);
    if (!text) {
        m_model.windows().beep();
        return;
    }
    const QStringList addresses = AppModel::addressesInText(*text);
    if (addresses.isEmpty()) {
        m_model.setReplacingItemID(std::nullopt);
        m_model.setAddSheetText(*text);
    } else {
        handleURLs(addresses);
    }
}

void AddressRouter::newDownload()
{
    newDownload(clipboardContents());
}

void AddressRouter::newDownload(const QMimeData *pasteboard)
{
    if (m_model.addSheetText())
        return;
    m_model.componentCheck().runIfNeeded();
    const QStringList addresses = AppModel::addressesInText(AppModel::pasteboardText(pasteboard).value_or(QString()));
    m_model.setAddSheetText(addresses.isEmpty() ? QString() : addresses.constFirst());
}

// --- The addresses waiting for the sheet -----------------------------------------

void AddressRouter::wait(const QString &address)
{
    m_waiting.append(address);
    save();
    emit waitingAddressesChanged();
}

void AddressRouter::present(const QString &address)
{
    m_presented = address;
    m_model.setReplacingItemID(std::nullopt);
    // A blank open sheet may have been opened on this very text and
    // cleared since: it is filled again.
    if (m_model.addSheetText())
        m_model.fillAddSheet(address);
    else
        m_model.setAddSheetText(address);
    save();
}

void AddressRouter::sheetChanged()
{
    if (m_model.addSheetText() || m_ending)
        return;
    // The sheet has gone: what it was opened on has been dealt with.
    if (m_presented) {
        m_presented.reset();
        save();
    }
    // The next address that waited comes up on the next turn (the sheet
    // that went finishes its own work first).
    if (!m_waiting.isEmpty())
        QTimer::singleShot(0, this, &AddressRouter::resume);
}

void AddressRouter::resume()
{
    if (m_ending || m_model.addSheetText() || m_waiting.isEmpty() || m_model.updateGate().isClosed())
        return;
    const QString next = m_waiting.takeFirst();
    present(next);
    emit waitingAddressesChanged();
}

void AddressRouter::keepForNextStart()
{
    m_ending = true;
}

// --- The store ----------------------------------------------------------------------

QStringList AddressRouter::readStore(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A store holds at most a few addresses; a file far larger is not ours.
    constexpr qint64 largestStore = 4 * 1024 * 1024;
    if (file.size() > largestStore)
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    QStringList addresses;
    for (const QJsonValue &value : document.array()) {
        const QString text = value.toString();
        if (value.isString() && isStorableAddress(text) && !addresses.contains(text))
            addresses.append(text);
    }
    return addresses;
}

void AddressRouter::save()
{
    if (m_storePath.isEmpty())
        return;
    QStringList kept;
    if (m_presented)
        kept.append(*m_presented);
    for (const QString &address : std::as_const(m_waiting)) {
        if (!kept.contains(address))
            kept.append(address);
    }
    if (kept.isEmpty()) {
        QFile::remove(m_storePath);
        return;
    }
    QDir().mkpath(QFileInfo(m_storePath).absolutePath());
    QSaveFile file(m_storePath);
    const QByteArray bytes = QJsonDocument(QJsonArray::fromStringList(kept)).toJson(QJsonDocument::Compact);
    bool written = file.open(QIODevice::WriteOnly);
    if (written) {
        // Addresses may carry a user's name and password.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        written = file.write(bytes) == bytes.size() && file.commit();
    }
    if (!written)
        qWarning("The addresses waiting for the add sheet could not be saved: %s", qPrintable(file.errorString()));
}
