#include "tools/InstallWorkFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The latest change of the folder or of anything directly in it: a
// download in progress keeps touching its file.
QDateTime lastTouched(const QFileInfo &folder)
{
    QDateTime latest = folder.lastModified().toUTC();
    QDirIterator entries(folder.absoluteFilePath(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        entries.next();
        const QDateTime touched = entries.fileInfo().lastModified().toUTC();
        if (touched > latest)
            latest = touched;
    }
    return latest;
}

int openNoInterrupt(const QByteArray &path, int flags, mode_t mode = 0)
{
    int fd;
    do {
        fd = ::open(path.constData(), flags | O_CLOEXEC | O_NOFOLLOW, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Whether the lock is taken now, without waiting.
bool lockWithoutWaiting(int fd)
{
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

// What the sweep finds of a folder's owner.
enum class Ownership {
    owned,     // a running process holds the lock
    abandoned, // the lock is free: its process has ended
    unmarked,  // no owner file to tell
};

// Looks at the owner file; an abandoned folder's lock is held in `lockFd`
// (to close after the removal), so that nothing can take it meanwhile.
Ownership ownershipOf(const QString &folder, int &lockFd)
{
    lockFd = -1;
    const QByteArray owner = QFile::encodeName(folder + u'/' + QLatin1String(InstallWorkFolder::ownerFileName));
    const int fd = openNoInterrupt(owner, O_RDONLY);
    if (fd < 0)
        return Ownership::unmarked;
    if (!lockWithoutWaiting(fd)) {
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return held ? Ownership::owned : Ownership::unmarked;
    }
    lockFd = fd;
    return Ownership::abandoned;
}

} // namespace

InstallWorkFolder::InstallWorkFolder()
    : InstallWorkFolder(QDir::tempPath())
{
}

InstallWorkFolder::InstallWorkFolder(const QString &parent)
    : m_path(parent + QLatin1Char('/') + QLatin1String(prefix)
             + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
{
}

InstallWorkFolder::~InstallWorkFolder()
{
    // Removed before the lock goes: no sweep finds the folder unowned.
    QDir(m_path).removeRecursively();
    if (m_owner >= 0)
        ::close(m_owner);
}

bool InstallWorkFolder::create()
{
    if (!QDir().mkpath(m_path))
        return false;
    if (m_owner >= 0)
        return true;
    // The owner file is locked under a name the sweep does not read, and
    // only then given its name: a sweep never finds it without its lock.
    const QString owner = m_path + u'/' + QLatin1String(ownerFileName);
    const QByteArray pending = QFile::encodeName(owner + QStringLiteral(".new"));
    const int fd = openNoInterrupt(pending, O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        return false;
    if (!lockWithoutWaiting(fd) || ::rename(pending.constData(), QFile::encodeName(owner).constData()) != 0) {
        ::unlink(pending.constData());
        ::close(fd);
        return false;
    }
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    if (::write(fd, pid.constData(), size_t(pid.size())) < 0) {
        // The process number only helps a person who looks; the lock is what counts.
    }
    m_owner = fd;
    return true;
}

int InstallWorkFolder::sweepAbandoned(const QString &folder, const QDateTime &now)
{
    const QDateTime before = now.toUTC().addSecs(-std::chrono::duration_cast<std::chrono::seconds>(staleAge).count());
    const uint user = ::getuid();
    int removed = 0;
    const QFileInfoList candidates =
        QDir(folder).entryInfoList({QLatin1String(prefix) + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo &candidate : candidates) {
        if (candidate.isSymLink() || !candidate.isDir() || candidate.ownerId() != user)
            continue;
        int lockFd = -1;
        const Ownership ownership = ownershipOf(candidate.absoluteFilePath(), lockFd);
        bool abandoned = ownership == Ownership::abandoned;
        if (ownership == Ownership::unmarked)
            abandoned = lastTouched(candidate) < before;
        if (abandoned && QDir(candidate.absoluteFilePath()).removeRecursively())
            ++removed;
        if (lockFd >= 0)
            ::close(lockFd);
    }
    return removed;
}

int InstallWorkFolder::sweepAbandoned()
{
    return sweepAbandoned(QDir::tempPath());
}
