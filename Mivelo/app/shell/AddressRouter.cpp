#include "app/shell/AddressRouter.h"

#include "app/shell/AppModel.h"
#include "app/shell/IncomingRequests.h"
#include "app/shell/WindowActions.h"
#include "app/shell/WindowManagement.h"
#include "app/updates/UpdateGate.h"
#include "base/ChoiceDialog.h"
#include "base/SupportFolders.h"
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
#include <QJsonObject>
#include <QMimeData>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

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

// A waiting text reads back when it is of bounded length, not blank, and
// holds no control character but the line breaks and tabs of a text.
bool isStorableText(const QString &text)
{
    if (text.trimmed().isEmpty() || text.size() > InstanceRequest::maximumTextLength)
        return false;
    QString flat = text;
    flat.replace(u'\n', u' ').replace(u'\r', u' ').replace(u'\t', u' ');
    return !IncomingRequests::hasControlCharacter(flat);
}

QString cannotKeepMessage(const QString &reason)
{
    return AddressRouter::tr("Mivelo non riesce a conservare l'indirizzo ricevuto: %1").arg(reason);
}

constexpr QLatin1StringView textKey("text");

bool isLink(const QString &path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISLNK(status.st_mode);
}

// Writes the bytes to a new file of mode 0600 beside the store, then renames
// it into the store's place: never through a link, never half written.
bool writeStore(const QString &path, const QByteArray &bytes, QString *error)
{
    const QString temporary = path + QStringLiteral(".new");
    const QByteArray temporaryName = QFile::encodeName(temporary);
    // A leftover of an interrupted save (or anything else by that name).
    ::unlink(temporaryName.constData());
    int failure = 0;
    if (!writeNewPrivateFile(temporary, bytes, &failure)) {
        *error = QString::fromLocal8Bit(std::strerror(failure));
        return false;
    }
    if (::rename(temporaryName.constData(), QFile::encodeName(path).constData()) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        ::unlink(temporaryName.constData());
        return false;
    }
    return true;
}

} // namespace

AddressRouter::AddressRouter(AppModel &model, const QString &storePath, QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_storePath(storePath)
{
    if (!m_storePath.isEmpty()) {
        m_waiting = readStore(m_storePath);
        m_waitingSet = QSet<QString>(m_waiting.cbegin(), m_waiting.cend());
        if (m_waiting.isEmpty() && (QFileInfo::exists(m_storePath) || isLink(m_storePath))) {
            // Nothing reads in it (or it is a link): kept aside rather than
            // written over. A link is moved, what it points to stays as it is.
            const QString asidePath = m_storePath + QStringLiteral(".unreadable");
            const QByteArray aside = QFile::encodeName(asidePath);
            ::unlink(aside.constData());
            ::rename(QFile::encodeName(m_storePath).constData(), aside.constData());
            qWarning("The file of the addresses waiting for the add sheet does not read as one; it is kept as %s.",
                     qPrintable(asidePath));
        }
    }
    connect(&m_sheet, &AddSheetState::addressChanged, this, &AddressRouter::sheetChanged);
    connect(&model.updateGate(), &UpdateGate::requiredChanged, this, [this] {
        if (!m_model.updateGate().isClosed()) {
            resume();
            return;
        }
        // A required update takes the place of the main window's content,
        // the sheet included: what the sheet showed waits for its turn.
        if (m_sheet.address()) {
            setAsideShown(QString());
            m_sheet.close();
        }
    });
}

AddressRouter::~AddressRouter() = default;

// --- The intake ----------------------------------------------------------------

void AddressRouter::handleURLs(const QStringList &addresses)
{
    if (m_model.updateGate().isClosed())
        return;
    m_model.componentCheck().runIfNeeded();

    if (const std::optional<QUrl> page = browsePage(addresses)) {
        m_model.windows().openBrowser(page, true);
        return;
    }

    QStringList normalized;
    for (const QString &address : addresses) {
        if (std::optional<QString> text = AppModel::normalizedAddress(address))
            normalized.append(*text);
    }
    if (normalized.isEmpty())
        return;

    if (normalized.size() == 1 && m_model.defaults().boolean(SettingsKey::analyzeBeforeDownload)) {
        openSheet(normalized.constFirst());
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
    // On disk before whoever handed them over is done with them.
    if (!confirmed.isEmpty())
        m_model.downloads().save();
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
    openSheet(text);
}

void AddressRouter::openSheet(const QString &text, const std::optional<QUuid> &replacing)
{
    if (m_model.updateGate().isClosed())
        return;
    const std::optional<QString> &open = m_sheet.address();
    // Nothing to keep: an empty sheet at most.
    if (text.trimmed().isEmpty()) {
        if (!open)
            m_sheet.open(text);
        return;
    }
    // An open sheet with something in it keeps it: the text waits its turn
    // instead of taking the place of what the user is typing or choosing
    // there. A blank one takes it at once.
    if (open && !m_sheet.isBlank()) {
        if (isQueuedForSheet(text)) {
            if (replacing && m_waitingSet.contains(text))
                m_replacing.insert(text, *replacing);
            return;
        }
        if (!fits(m_presented, m_waiting + QStringList{text}, m_received)) {
            tellRefused();
            return;
        }
        wait(text, replacing);
        return;
    }
    if (!fits(text, m_waiting, m_received)) {
        tellRefused();
        return;
    }
    present(text, replacing);
}

void AddressRouter::openPick(const AppModel::BrowserPick &pick)
{
    const QString page = AppModel::fullText(pick.candidate.pageURL);
    // The pick is what the user chose just now: the sheet takes it, and
    // what it showed waits first in line.
    if (m_sheet.address() && !m_sheet.isBlank() && !setAsideShown(page)) {
        tellRefused();
        return;
    }
    m_sheet.setBrowserPick(pick);
    if (!m_sheet.address())
        m_sheet.open(page);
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
    handleText(*text);
}

void AddressRouter::newDownload()
{
    newDownload(clipboardContents());
}

void AddressRouter::newDownload(const QMimeData *pasteboard)
{
    if (m_sheet.address())
        return;
    m_model.componentCheck().runIfNeeded();
    const QStringList addresses = AppModel::addressesInText(AppModel::pasteboardText(pasteboard).value_or(QString()));
    m_sheet.open(addresses.isEmpty() ? QString() : addresses.constFirst());
}

void AddressRouter::closeSheet()
{
    m_sheet.close();
}

std::optional<QUrl> AddressRouter::browsePage(const QStringList &addresses)
{
    for (const QString &address : addresses) {
        if (!WindowManagement::isBrowseLink(address))
            continue;
        // Only the first such link counts; one without a target is passed over.
        return AppModel::normalizedURL(address);
    }
    return std::nullopt;
}

// --- The open sheet ------------------------------------------------------------------

void AddressRouter::editSheet(const QString &text)
{
    if (m_sheet.address())
        m_sheet.setText(text);
}

std::optional<AppModel::BrowserPick> AddressRouter::takeBrowserPick()
{
    const std::optional<AppModel::BrowserPick> pick = m_sheet.browserPick();
    if (!pick)
        return std::nullopt;
    m_sheet.setBrowserPick(std::nullopt);
    if (m_sheet.address())
        m_sheet.setText(AppModel::fullText(pick->candidate.pageURL));
    return pick;
}

void AddressRouter::forgetReplacedItem()
{
    m_sheet.setReplacingItemID(std::nullopt);
}

void AddressRouter::reportSheetAtWork(bool atWork)
{
    m_sheet.setAtWork(atWork);
}

// --- The addresses waiting for the sheet -----------------------------------------

bool AddressRouter::isQueuedForSheet(const QString &text) const
{
    return m_sheet.address() == text || m_presented == text || m_waitingSet.contains(text);
}

void AddressRouter::wait(const QString &address, const std::optional<QUuid> &replacing)
{
    m_waiting.append(address);
    m_waitingSet.insert(address);
    if (replacing)
        m_replacing.insert(address, *replacing);
    save();
    emit waitingAddressesChanged();
}

void AddressRouter::present(const QString &address, const std::optional<QUuid> &replacing)
{
    m_presented = address;
    m_sheet.setReplacingItemID(replacing);
    // A blank open sheet may have been opened on this very text and
    // cleared since: it is filled again.
    m_sheet.open(address);
    save();
}

bool AddressRouter::setAsideShown(const QString &except)
{
    // The field as the user left it; the handed-over address when the
    // sheet says nothing of it.
    const QString shown = m_sheet.text();
    const QString kept = shown.trimmed().isEmpty() ? m_presented.value_or(QString()) : shown;
    // Nothing to keep, or the sheet goes on showing that page.
    if (kept.trimmed().isEmpty() || kept == except)
        return true;
    if (!m_waitingSet.contains(kept)) {
        if (!fits(std::nullopt, QStringList{kept} + m_waiting, m_received))
            return false;
        m_waiting.prepend(kept);
        m_waitingSet.insert(kept);
        emit waitingAddressesChanged();
    }
    // The item it would have replaced goes with it.
    if (const std::optional<QUuid> replacing = m_sheet.replacingItemID()) {
        m_replacing.insert(kept, *replacing);
        m_sheet.setReplacingItemID(std::nullopt);
    }
    // What the sheet was opened on waits now.
    m_presented.reset();
    save();
    return true;
}

void AddressRouter::sheetChanged()
{
    if (m_sheet.address() || m_ending)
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
    if (m_ending || m_sheet.address() || m_waiting.isEmpty() || m_model.updateGate().isClosed())
        return;
    const QString next = m_waiting.takeFirst();
    m_waitingSet.remove(next);
    const std::optional<QUuid> replacing =
        m_replacing.contains(next) ? std::optional<QUuid>(m_replacing.take(next)) : std::nullopt;
    present(next, replacing);
    emit waitingAddressesChanged();
}

void AddressRouter::tellRefused()
{
    // After the door's own work, as a question of its own.
    QTimer::singleShot(0, this, [this] {
        m_model.choiceDialog().run(tr("Indirizzo non accettato"), fullStoreMessage(),
                                   {{tr("OK"), ChoiceDialog::Choice::Style::prominent}});
    });
}

// --- Requests from outside ------------------------------------------------------------

QString AddressRouter::fullStoreMessage()
{
    return tr("Ci sono già troppi indirizzi in attesa della finestra di aggiunta: questo non è stato accettato. "
              "Riprova dopo aver esaminato quelli in attesa.");
}

AddressRouter::Receipt AddressRouter::receiveAddresses(const QStringList &addresses)
{
    QStringList pages;
    for (const QString &address : addresses) {
        if (std::optional<QString> page = AppModel::normalizedAddress(address))
            pages.append(*page);
    }
    return receive(pages);
}

AddressRouter::Receipt AddressRouter::receiveText(const QString &text)
{
    const QStringList addresses = AppModel::addressesInText(text);
    if (!addresses.isEmpty())
        return receive(addresses);
    // A blank text opens an empty sheet at most: nothing to keep.
    if (text.trimmed().isEmpty())
        return {};
    return receive({text});
}

AddressRouter::Receipt AddressRouter::receive(const QStringList &entries)
{
    for (const QString &text : entries) {
        if (!entry(text).storable)
            return {false, tr("Il testo è troppo lungo o contiene caratteri di controllo: Mivelo non lo accetta."), {}};
    }
    const qsizetype before = m_received.size();
    m_received.append(entries);
    QString error;
    if (!save(&error)) {
        m_received.resize(before);
        return {false, error, {}};
    }
    return {true, QString(), entries};
}

void AddressRouter::settle(const Receipt &receipt)
{
    bool changed = false;
    for (const QString &entry : receipt.entries)
        changed = m_received.removeOne(entry) || changed;
    if (changed)
        save();
}

void AddressRouter::keepForNextStart()
{
    m_ending = true;
}

// --- The store ----------------------------------------------------------------------

QStringList AddressRouter::readStore(const QString &path)
{
    const int fd = openRegularFile(path);
    if (fd < 0)
        return {};
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    // Larger than any store this router writes: not ours.
    if (file.size() > storeByteLimit)
        return {};
    const QJsonArray values = QJsonDocument::fromJson(file.read(storeByteLimit)).array();
    // The newest come last: read from the end, up to the limit.
    QStringList newestFirst;
    QSet<QString> seen;
    for (qsizetype i = values.size() - 1; i >= 0 && newestFirst.size() < storeReadLimit; --i) {
        const QJsonValue value = values.at(i);
        QString text;
        if (value.isString() && isStorableAddress(value.toString())) {
            text = value.toString();
        } else if (value.isObject()) {
            const QJsonValue held = value.toObject().value(textKey);
            if (!held.isString() || !isStorableText(held.toString()))
                continue;
            text = held.toString();
        } else {
            continue;
        }
        // An entry kept twice counts once, at its newest place.
        if (seen.contains(text))
            continue;
        seen.insert(text);
        newestFirst.append(text);
    }
    std::reverse(newestFirst.begin(), newestFirst.end());
    return newestFirst;
}

const AddressRouter::Entry &AddressRouter::entry(const QString &text) const
{
    const auto found = m_entries.constFind(text);
    if (found != m_entries.cend())
        return *found;
    Entry measured;
    measured.address = isStorableAddress(text);
    measured.storable = measured.address || isStorableText(text);
    if (measured.storable) {
        measured.value = measured.address ? QJsonValue(text) : QJsonValue(QJsonObject{{textKey, text}});
        // Its bytes inside the array, without the brackets.
        measured.bytes = QJsonDocument(QJsonArray{measured.value}).toJson(QJsonDocument::Compact).size() - 2;
    }
    return *m_entries.insert(text, measured);
}

QStringList AddressRouter::storeEntries(const std::optional<QString> &presented, const QStringList &waiting,
                                        const QStringList &received) const
{
    QStringList kept;
    QSet<QString> seen;
    const auto keep = [this, &kept, &seen](const QString &text) {
        // What the reader would leave out is not written.
        if (seen.contains(text) || !entry(text).storable)
            return;
        seen.insert(text);
        kept.append(text);
    };
    if (presented)
        keep(*presented);
    for (const QString &text : waiting)
        keep(text);
    for (const QString &text : received)
        keep(text);
    return kept;
}

bool AddressRouter::fits(const std::optional<QString> &presented, const QStringList &waiting,
                         const QStringList &received) const
{
    return withinBounds(storeEntries(presented, waiting, received));
}

bool AddressRouter::withinBounds(const QStringList &kept) const
{
    if (kept.size() > storeReadLimit)
        return false;
    // "[", the entries with a comma between them, "]".
    qint64 bytes = 2 + std::max<qint64>(kept.size() - 1, 0);
    for (const QString &text : kept)
        bytes += entry(text).bytes;
    return bytes <= storeByteLimit;
}

bool AddressRouter::save(QString *error)
{
    const QStringList kept = storeEntries(m_presented, m_waiting, m_received);
    // Every other change was measured against the bounds before it was
    // made; a request's addresses are measured here.
    if (!withinBounds(kept)) {
        if (error)
            *error = fullStoreMessage();
        else
            qWarning("The addresses waiting for the add sheet are not saved: they are beyond the bounds of their file.");
        return false;
    }
    // Only what the store holds is remembered.
    QHash<QString, Entry> measured;
    for (const QString &text : kept)
        measured.insert(text, entry(text));
    m_entries = std::move(measured);
    if (m_storePath.isEmpty() || kept == m_written)
        return true;
    // What is in its place is neither followed nor replaced.
    if (isLink(m_storePath)) {
        qWarning("The addresses waiting for the add sheet are not saved: their file is a symbolic link.");
        if (error)
            *error = cannotKeepMessage(tr("al suo posto c'è un collegamento simbolico"));
        return false;
    }
    if (kept.isEmpty()) {
        QFile::remove(m_storePath);
        m_written.clear();
        return true;
    }
    QJsonArray array;
    for (const QString &text : kept)
        array.append(m_entries.value(text).value);
    QDir().mkpath(QFileInfo(m_storePath).absolutePath());
    // Addresses may carry a user's name and password: the file is the
    // user's only.
    QString failure;
    if (!writeStore(m_storePath, QJsonDocument(array).toJson(QJsonDocument::Compact), &failure)) {
        qWarning("The addresses waiting for the add sheet could not be saved: %s", qPrintable(failure));
        if (error)
            *error = cannotKeepMessage(failure);
        return false;
    }
    m_written = kept;
    return true;
}
