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
            const QByteArray aside = QFile::encodeName(m_storePath + QStringLiteral(".unreadable"));
            ::unlink(aside.constData());
            ::rename(QFile::encodeName(m_storePath).constData(), aside.constData());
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

void AddressRouter::openSheet(const QString &text)
{
    if (m_model.updateGate().isClosed())
        return;
    const std::optional<QString> &open = m_model.addSheetText();
    // Nothing to keep: an empty sheet at most.
    if (text.trimmed().isEmpty()) {
        if (!open) {
            m_model.setReplacingItemID(std::nullopt);
            m_model.setAddSheetText(text);
        }
        return;
    }
    // An open sheet with something in it keeps it: the text waits its turn
    // instead of taking the place of what the user is typing or choosing
    // there. A blank one takes it at once.
    if (open && !m_model.isAddSheetBlank()) {
        if (!isQueuedForSheet(text))
            wait(text);
        return;
    }
    present(text);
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

bool AddressRouter::isQueuedForSheet(const QString &text) const
{
    return m_model.addSheetText() == text || m_presented == text || m_waitingSet.contains(text);
}

void AddressRouter::wait(const QString &address)
{
    m_waiting.append(address);
    m_waitingSet.insert(address);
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
    m_waitingSet.remove(next);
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
    const int fd = openRegularFile(path);
    if (fd < 0)
        return {};
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    // A store holds at most a few addresses; a file far larger is not ours.
    constexpr qint64 largestStore = 4 * 1024 * 1024;
    if (file.size() > largestStore)
        return {};
    const QJsonArray entries = QJsonDocument::fromJson(file.readAll()).array();
    // The newest come last: read from the end, up to the limit.
    QStringList newestFirst;
    QSet<QString> seen;
    for (qsizetype i = entries.size() - 1; i >= 0 && newestFirst.size() < storeReadLimit; --i) {
        const QJsonValue value = entries.at(i);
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

void AddressRouter::save()
{
    if (m_storePath.isEmpty())
        return;
    // What is in its place is neither followed nor replaced.
    if (isLink(m_storePath)) {
        qWarning("The addresses waiting for the add sheet are not saved: their file is a symbolic link.");
        return;
    }
    QJsonArray kept;
    QSet<QString> written;
    const auto keep = [&kept, &written](const QString &text) {
        if (written.contains(text))
            return;
        written.insert(text);
        if (isStorableAddress(text))
            kept.append(text);
        else
            kept.append(QJsonObject{{textKey, text}});
    };
    if (m_presented)
        keep(*m_presented);
    for (const QString &address : std::as_const(m_waiting))
        keep(address);
    if (kept.isEmpty()) {
        QFile::remove(m_storePath);
        return;
    }
    QDir().mkpath(QFileInfo(m_storePath).absolutePath());
    // Addresses may carry a user's name and password: the file is the
    // user's only.
    QString error;
    if (!writeStore(m_storePath, QJsonDocument(kept).toJson(QJsonDocument::Compact), &error))
        qWarning("The addresses waiting for the add sheet could not be saved: %s", qPrintable(error));
}
