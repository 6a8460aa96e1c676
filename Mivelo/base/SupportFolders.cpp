#include "base/SupportFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool makePrivateFolder(const QString &path)
{
    QDir().mkpath(path);
    const QByteArray encoded = QFile::encodeName(path);
    struct stat status;
    if (::lstat(encoded.constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        return QFileInfo(path).isDir();
    if ((status.st_mode & 0777) != 0700)
        ::chmod(encoded.constData(), 0700);
    return true;
}

void makePrivateFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return;
    struct stat status;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & 0777) != 0600)
        ::fchmod(fd, 0600);
    ::close(fd);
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
