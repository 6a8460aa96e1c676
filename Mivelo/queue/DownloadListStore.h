#pragma once

#include "model/DownloadItem.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <functional>
#include <optional>

// The saved download list, `downloads.json` in the support folder: one
// compact JSON array of item records, first element the top row.
namespace DownloadList {

// The records as one JSON array (the stored-record rules, non-finite numbers
// as "inf", "-inf" and "nan").
QByteArray encode(const QList<DownloadItem::Record> &records);

// What a list file holds: every element that reads as a record, in file
// order, and whether every element did. A list cut off in the middle (or
// damaged further on) gives the whole records before the damage, and is not
// complete. Nothing when the bytes are not JSON or not an array.
struct Decoded
{
    QList<DownloadItem::Record> records;
    bool complete = true;
};
std::optional<Decoded> decode(const QByteArray &bytes);

} // namespace DownloadList

// Reads and writes the saved download list and keeps the working folders of
// the downloads, all in one folder (the support folder in the application, a
// temporary one in tests). The download queue owns one and runs it on the
// main thread.
//
// A list file that cannot be read as a whole, or that holds records that do
// not read, is kept as a backup before anything replaces it, under a name no
// earlier backup had ("downloads.json.<n>.bak", n one past the highest in
// use): the bytes of a damaged file are written there, an unreadable file is
// moved there. The newest keptBackups backups stay. When that backup cannot
// be made, saves leave the old file alone and try the backup again first.
// The list is the user's only (mode 0600).
class DownloadListStore : public QObject
{
    Q_OBJECT

public:
    // Gives the records of the list's items, in list order, when a save runs.
    using Snapshot = std::function<QList<DownloadItem::Record>()>;

    // A burst of save requests gives one write this long after the last one.
    static constexpr std::chrono::milliseconds defaultSaveDelay{400};

    explicit DownloadListStore(Snapshot snapshot, QObject *parent = nullptr);
    DownloadListStore(Snapshot snapshot, const QString &directory, QObject *parent = nullptr);
    ~DownloadListStore() override;

    QString directory() const { return m_directory; }
    QString listPath() const;   // downloads.json
    // The backup this store keeps of a damaged list: empty while the list
    // read whole.
    QString backupPath() const;
    // Every numbered backup in the folder, oldest first.
    QStringList backupPaths() const;
    static constexpr int keptBackups = 5;

    // Reads the list file once; the records that read, in file order. No
    // file gives an empty list and no backup.
    QList<DownloadItem::Record> load();

    // Writes the snapshot now, atomically; false when nothing was written.
    // A pending delayed save is dropped (this one covers it).
    bool save();
    // Asks for a save `saveDelay()` after the last request.
    void scheduleSave();
    bool hasPendingSave() const { return m_saveTimer.isActive(); }
    std::chrono::milliseconds saveDelay() const { return m_saveDelay; }
    void setSaveDelay(std::chrono::milliseconds delay) { m_saveDelay = delay; }

    // The folder of the working folders, "Temp", created when missing (a
    // failure is ignored).
    QUrl tempRoot() const;
    QString tempRootPath() const;
    // An item's working folder inside tempRoot(), named by its identifier in
    // upper case; not created here.
    QUrl tempDirectory(const QUuid &id) const;

    // Deletes every entry of the Temp folder that is not the working folder
    // of a busy item (names compared exactly). Links are removed, never
    // followed. Failures are ignored.
    void sweepTemp(const QList<DownloadItem *> &items);
    void sweepTemp(const QSet<QString> &keptNames);

signals:
    // A save wrote the list file.
    void saved();

private:
    bool ensureBackup();
    QString freshBackupPath() const;
    void dropOldBackups();

    Snapshot m_snapshot;
    QString m_directory;
    QTimer m_saveTimer;
    std::chrono::milliseconds m_saveDelay = defaultSaveDelay;
    // A backup that load() could not make yet: the bytes of a damaged file
    // to write, or the unreadable file to move aside.
    std::optional<QByteArray> m_pendingBackupBytes;
    bool m_pendingMove = false;
    QString m_backupPath;
};
