#include "queue/DownloadListStore.h"

#include "base/StoredJson.h"
#include "base/SupportFolders.h"
#include "platform/FileMoves.h"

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

namespace {

// The ends of the array's elements in a text that begins an array: the
// place of every comma between two elements, and the end of the text
// (where a cut-off list without its last bracket may end).
QList<qsizetype> elementEnds(const QByteArray &bytes, qsizetype open)
{
    QList<qsizetype> ends;
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (qsizetype i = open + 1; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"': inString = true; break;
        case '{': case '[': ++depth; break;
        case '}': case ']':
            if (--depth < 0)
                return ends; // the array's own end
            break;
        case ',':
            if (depth == 0)
                ends.append(i);
            break;
        default: break;
        }
    }
    ends.append(bytes.size());
    return ends;
}

// The longest run of whole elements a damaged array starts with, as an
// array of its own; nothing when not even the start reads.
std::optional<JsonTree> wholeElementsBeforeTheDamage(const QByteArray &bytes)
{
    qsizetype open = 0;
    while (open < bytes.size() && QChar::isSpace(uchar(bytes.at(open))))
        ++open;
    if (open == bytes.size() || bytes.at(open) != '[')
        return std::nullopt;
    const QList<qsizetype> ends = elementEnds(bytes, open);
    const auto prefix = [&](qsizetype end) { return JsonTree::parse(bytes.left(end) + ']'); };
    // A prefix that reads makes every shorter one read: the longest is
    // found by halving.
    std::optional<JsonTree> best = JsonTree::parse(QByteArray("[]"));
    qsizetype low = 0;
    qsizetype high = ends.size();
    while (low < high) {
        const qsizetype middle = (low + high) / 2;
        if (std::optional<JsonTree> tree = prefix(ends.at(middle)); tree && tree->root().isArray()) {
            best = std::move(tree);
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return best;
}

} // namespace

std::optional<Decoded> decode(const QByteArray &bytes)
{
    Decoded decoded;
    std::optional<JsonTree> tree = JsonTree::parse(bytes);
    if (!tree) {
        // A list cut off in the middle: the records before the damage.
        tree = wholeElementsBeforeTheDamage(bytes);
        if (!tree || tree->root().size() == 0)
            return std::nullopt;
        decoded.complete = false;
    }
    if (!tree->root().isArray())
        return std::nullopt;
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
    return m_backupPath;
}

QStringList DownloadListStore::backupPaths() const
{
    QList<std::pair<qint64, QString>> numbered;
    const QStringList names = QDir(m_directory).entryList({QStringLiteral("downloads.json.*.bak")},
                                                          QDir::AllEntries | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        bool ok = false;
        const qint64 number = name.mid(15, name.size() - 19).toLongLong(&ok);
        if (ok && number > 0)
            numbered.append({number, m_directory + u'/' + name});
    }
    std::sort(numbered.begin(), numbered.end());
    QStringList paths;
    for (const auto &[number, path] : numbered)
        paths.append(path);
    return paths;
}

// A name no backup has had: one past the highest number in use.
QString DownloadListStore::freshBackupPath() const
{
    qint64 highest = 0;
    for (const QString &path : backupPaths()) {
        const QString name = QFileInfo(path).fileName();
        highest = std::max(highest, name.mid(15, name.size() - 19).toLongLong());
    }
    return m_directory + QStringLiteral("/downloads.json.%1.bak").arg(highest + 1);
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
        m_backupPath = freshBackupPath();
        qCWarning(lcDownloadList) << "cannot read" << path << file.errorString() << "; it is moved to" << m_backupPath;
        m_pendingMove = true;
        ensureBackup();
        return {};
    }

    std::optional<DownloadList::Decoded> decoded = DownloadList::decode(bytes);
    if (!decoded || !decoded->complete) {
        m_backupPath = freshBackupPath();
        if (decoded)
            qCWarning(lcDownloadList) << "records of" << path << "that do not read are dropped; the file is kept as" << m_backupPath;
        else
            qCWarning(lcDownloadList) << "cannot parse" << path << "; it is kept as" << m_backupPath;
        m_pendingBackupBytes = bytes;
        ensureBackup();
    }
    return decoded ? std::move(decoded->records) : QList<DownloadItem::Record>();
}

bool DownloadListStore::ensureBackup()
{
    if (m_pendingBackupBytes) {
        if (QFileInfo(m_backupPath).exists() || QFileInfo(m_backupPath).isSymLink())
            m_backupPath = freshBackupPath();
        if (!writeAtomically(m_backupPath, *m_pendingBackupBytes))
            return false;
        m_pendingBackupBytes.reset();
        dropOldBackups();
    }
    if (m_pendingMove) {
        if (QFileInfo(m_backupPath).exists() || QFileInfo(m_backupPath).isSymLink())
            m_backupPath = freshBackupPath();
        if (FileMoves::renameNoReplace(listPath(), m_backupPath) != 0 && QFileInfo::exists(listPath()))
            return false;
        m_pendingMove = false;
        dropOldBackups();
    }
    return true;
}

// Keeps the newest keptBackups backups.
void DownloadListStore::dropOldBackups()
{
    const QStringList paths = backupPaths();
    for (qsizetype i = 0; i + keptBackups < paths.size(); ++i)
        removeEntry(QFileInfo(paths.at(i)));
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
