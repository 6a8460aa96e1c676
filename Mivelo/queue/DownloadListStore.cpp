#include "queue/DownloadListStore.h"

#include "base/StoredJson.h"
#include "base/SupportFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>

Q_LOGGING_CATEGORY(lcDownloadList, "mivelo.downloadlist")

namespace DownloadList {

QByteArray encode(const QList<DownloadItem::Record> &records)
{
    StoredJson::Writer writer;
    writer.reserve(records.size() * 1024);
    writer.write(records);
    return writer.take();
}

std::optional<Decoded> decode(const QByteArray &bytes)
{
    const std::optional<JsonTree> tree = JsonTree::parse(bytes);
    if (!tree || !tree->root().isArray())
        return std::nullopt;
    Decoded decoded;
    decoded.records.reserve(tree->root().size());
    for (const JsonTree::Value &element : tree->root()) {
        if (std::optional<DownloadItem::Record> record = StoredJson::tryRead<DownloadItem::Record>(element))
            decoded.records.append(std::move(*record));
        else
            decoded.complete = false;
    }
    return decoded;
}

} // namespace DownloadList

namespace {

bool writeAtomically(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    // Unbuffered: a write the system refuses (a full disk, a size limit)
    // fails here and is never committed as a shorter file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    // The list holds addresses that may carry a user's name and password.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// Removes a file, a link or a folder with its contents; a link is removed
// itself, never followed.
void removeEntry(const QFileInfo &entry)
{
    if (entry.isDir() && !entry.isSymLink())
        QDir(entry.absoluteFilePath()).removeRecursively();
    else
        QFile::remove(entry.absoluteFilePath());
}

} // namespace

DownloadListStore::DownloadListStore(Snapshot snapshot, QObject *parent)
    : DownloadListStore(std::move(snapshot), supportDirectory(), parent)
{
}

DownloadListStore::DownloadListStore(Snapshot snapshot, const QString &directory, QObject *parent)
    : QObject(parent)
    , m_snapshot(std::move(snapshot))
    , m_directory(directory)
{
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_saveTimer, &QTimer::timeout, this, [this] { save(); });
}

DownloadListStore::~DownloadListStore() = default;

QString DownloadListStore::listPath() const
{
    return m_directory + QStringLiteral("/downloads.json");
}

QString DownloadListStore::backupPath() const
{
    return m_directory + QStringLiteral("/downloads.json.bak");
}

QList<DownloadItem::Record> DownloadListStore::load()
{
    const QString path = listPath();
    if (!QFileInfo::exists(path))
        return {};
    makePrivateFile(path);

    QFile file(path);
    QByteArray bytes;
    bool readable = file.open(QIODevice::ReadOnly);
    if (readable) {
        bytes = file.readAll();
        readable = file.error() == QFileDevice::NoError;
    }
    if (!readable) {
        // The file is there but cannot be read: move it aside so that no
        // save replaces what may still be the user's list.
        qCWarning(lcDownloadList) << "cannot read" << path << file.errorString();
        m_pendingMove = true;
        ensureBackup();
        return {};
    }

    std::optional<DownloadList::Decoded> decoded = DownloadList::decode(bytes);
    if (!decoded || !decoded->complete) {
        if (decoded)
            qCWarning(lcDownloadList) << "records of" << path << "that do not read are dropped; the file is kept as" << backupPath();
        else
            qCWarning(lcDownloadList) << "cannot parse" << path << "; it is kept as" << backupPath();
        m_pendingBackupBytes = bytes;
        ensureBackup();
    }
    return decoded ? std::move(decoded->records) : QList<DownloadItem::Record>();
}

bool DownloadListStore::ensureBackup()
{
    if (m_pendingBackupBytes) {
        if (!writeAtomically(backupPath(), *m_pendingBackupBytes))
            return false;
        m_pendingBackupBytes.reset();
    }
    if (m_pendingMove) {
        const QFileInfo backup(backupPath());
        if (backup.exists() || backup.isSymLink())
            removeEntry(backup);
        if (!QDir().rename(listPath(), backup.absoluteFilePath()) && QFileInfo::exists(listPath()))
            return false;
        m_pendingMove = false;
    }
    return true;
}

bool DownloadListStore::save()
{
    m_saveTimer.stop();
    if (!ensureBackup()) {
        qCWarning(lcDownloadList) << "the damaged list cannot be kept in" << backupPath() << "; not saving";
        return false;
    }
    const QByteArray bytes = DownloadList::encode(m_snapshot ? m_snapshot() : QList<DownloadItem::Record>());
    if (!writeAtomically(listPath(), bytes)) {
        qCWarning(lcDownloadList) << "cannot write" << listPath();
        return false;
    }
    emit saved();
    return true;
}

void DownloadListStore::scheduleSave()
{
    m_saveTimer.start(m_saveDelay);
}

QString DownloadListStore::tempRootPath() const
{
    const QString path = m_directory + QStringLiteral("/Temp");
    QDir().mkpath(path);
    return path;
}

QUrl DownloadListStore::tempRoot() const
{
    return QUrl::fromLocalFile(tempRootPath() + u'/');
}

QUrl DownloadListStore::tempDirectory(const QUuid &id) const
{
    return QUrl::fromLocalFile(tempRootPath() + u'/' + StoredJson::uuidText(id) + u'/');
}

void DownloadListStore::sweepTemp(const QList<DownloadItem *> &items)
{
    QSet<QString> kept;
    for (const DownloadItem *item : items) {
        if (item->state().isBusy())
            kept.insert(StoredJson::uuidText(item->id()));
    }
    sweepTemp(kept);
}

void DownloadListStore::sweepTemp(const QSet<QString> &keptNames)
{
    const QDir root(tempRootPath());
    if (!root.exists())
        return;
    const QFileInfoList entries =
        root.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries) {
        if (!keptNames.contains(entry.fileName()))
            removeEntry(entry);
    }
}
