/*
 * Creates folders and files that only the user can read, and opens files without following a link
 * at the end of the path. The logs folder is built on the support folder, which is created first.
 * The file functions check and change the open descriptor instead of the path, so the file they
 * tested is the one they act on.
 */
#include "base/SupportFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool makePrivateFolder(const QString &path)
{
    QDir().mkpath(path);
    const QByteArray encoded = QFile::encodeName(path);
    struct stat status;
    // lstat sees a link itself, not its target, so a linked folder is accepted as it is and the
    // mode of its target stays unchanged.
    if (::lstat(encoded.constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        return QFileInfo(path).isDir();
    if ((status.st_mode & 0777) != 0700)
        ::chmod(encoded.constData(), 0700);
    return true;
}

void makePrivateFile(const QString &path)
{
    const int fd = openRegularFile(path);
    if (fd < 0)
        return;
    struct stat status;
    if (::fstat(fd, &status) == 0 && (status.st_mode & 0777) != 0600)
        ::fchmod(fd, 0600);
    ::close(fd);
}

int openRegularFile(const QString &path)
{
    // O_NONBLOCK keeps the open from waiting on a named pipe that has no writer; the type check
    // below then turns the pipe away.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool writeNewPrivateFile(const QString &path, const QByteArray &bytes, int *error)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (error)
            *error = errno;
        return false;
    }
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
    // A short write without an errno is a full disk.
    const int failure = written == bytes.size() ? 0 : (errno ? errno : ENOSPC);
    // The write error is already saved, since close may change errno; close itself can report a
    // write that failed late.
    const bool closed = ::close(fd) == 0;
    if (failure != 0 || !closed) {
        if (error)
            *error = failure != 0 ? failure : errno;
        ::unlink(name.constData());
        return false;
    }
    return true;
}

QString supportDirectory()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Mivelo");
    makePrivateFolder(path);
    return path;
}

QString logsDirectory()
{
    const QString path = supportDirectory() + QStringLiteral("/Logs");
    QDir().mkpath(path);
    return path;
}
