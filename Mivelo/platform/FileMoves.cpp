#include "platform/FileMoves.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileMoves {

namespace {

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// The file system refuses the rename flag (some network and FUSE file systems).
bool flagRefused(int error)
{
    return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP;
}

// The file system has no hard links.
bool linksRefused(int error)
{
    return error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK;
}

int renameNoReplace(const QByteArray &from, const QByteArray &to, bool *viaLink);

int retryingClose(int fd)
{
    return ::close(fd) == 0 || errno == EINTR ? 0 : errno;
}

// Runs a kernel copy (copy_file_range, sendfile) until the end of the
// file: 0 at the end, -1 when it does not work between these files (the
// caller falls back), or the errno of another failure.
template<typename Copy>
int kernelCopy(Copy copy, std::initializer_list<int> unsupported)
{
    for (;;) {
        const ssize_t sent = copy();
        if (sent > 0)
            continue;
        if (sent == 0)
            return 0;
        if (errno == EINTR)
            continue;
        for (int error : unsupported) {
            if (errno == error)
                return -1;
        }
        return errno;
    }
}

// Copies the whole of one open file into another. 0 or the errno.
int copyContents(int from, int to)
{
    constexpr size_t piece = 1 << 30;
    int result = kernelCopy([&] { return ::copy_file_range(from, nullptr, to, nullptr, piece, 0); },
                            {EXDEV, ENOSYS, EINVAL, EOPNOTSUPP});
    if (result < 0)
        result = kernelCopy([&] { return ::sendfile(to, from, nullptr, piece); }, {EINVAL, ENOSYS});
    if (result >= 0)
        return result;
    static constexpr size_t bufferSize = 1 << 20;
    std::unique_ptr<char[]> buffer(new char[bufferSize]);
    for (;;) {
        const ssize_t got = ::read(from, buffer.get(), bufferSize);
        if (got == 0)
            return 0;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        for (ssize_t written = 0; written < got;) {
            const ssize_t put = ::write(to, buffer.get() + written, size_t(got - written));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            written += put;
        }
    }
}

// Copies the source into a new file at `target`, created exclusively with
// mode 0600, then given `mode` through its descriptor when there is one; the
// new file is removed again on failure. 0 or the errno.
int copyIntoNewFile(int source, const QByteArray &target, std::optional<mode_t> mode = std::nullopt)
{
    const int out = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0)
        return errno;
    int error = copyContents(source, out);
    if (!error && mode && ::fchmod(out, *mode) != 0)
        error = errno;
    if (!error && ::fsync(out) != 0 && errno != EINVAL)
        error = errno;
    const int closeError = retryingClose(out);
    if (!error)
        error = closeError;
    if (error)
        ::unlink(target.constData());
    return error;
}

int openRegularFile(const QByteArray &path, int *fd)
{
    *fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (*fd < 0)
        return errno == ELOOP ? EINVAL : errno;
    struct stat status;
    if (::fstat(*fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(*fd);
        *fd = -1;
        return EINVAL;
    }
    return 0;
}

// A file system without hard links: the target name is taken exclusively
// and filled with a copy. Never replaces; not atomic for readers.
Result copyToExclusiveName(const QByteArray &source, const QByteArray &target)
{
    int in = -1;
    if (const int error = openRegularFile(source, &in))
        return {Outcome::failed, error};
    const int error = copyIntoNewFile(in, target);
    ::close(in);
    if (error == EEXIST)
        return {Outcome::targetExists, EEXIST};
    if (error)
        return {Outcome::failed, error};
    ::unlink(source.constData());
    return {Outcome::moved, 0};
}

// Across file systems: a hidden copy beside the target, renamed into place
// without replacing.
Result copyAcross(const QByteArray &source, const QString &target)
{
    int in = -1;
    if (const int error = openRegularFile(source, &in))
        return {Outcome::failed, error};
    const QFileInfo info(target);
    QByteArray hidden = encoded(info.absolutePath() + QStringLiteral("/.") + info.fileName()
                                + QStringLiteral(".mivelo-XXXXXX"));
    const int out = ::mkostemp(hidden.data(), O_CLOEXEC);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return {Outcome::failed, error};
    }
    int error = copyContents(in, out);
    ::close(in);
    if (!error && ::fsync(out) != 0 && errno != EINVAL)
        error = errno;
    const int closeError = retryingClose(out);
    if (!error)
        error = closeError;
    if (error) {
        ::unlink(hidden.constData());
        return {Outcome::failed, error};
    }
    const QByteArray targetPath = encoded(target);
    bool viaLink = false;
    error = renameNoReplace(hidden, targetPath, &viaLink);
    if (error && viaLink && linksRefused(error)) {
        // No way to rename without replacing here: fill a name taken
        // exclusively from the hidden copy instead.
        const Result copied = copyToExclusiveName(hidden, targetPath);
        ::unlink(hidden.constData());
        if (copied.outcome != Outcome::moved)
            return copied;
        error = 0;
    }
    if (error) {
        ::unlink(hidden.constData());
        return {error == EEXIST ? Outcome::targetExists : Outcome::failed, error};
    }
    ::unlink(source.constData());
    return {Outcome::moved, 0};
}

// A rename without replacing. `viaLink` tells whether the file system
// refused the flag, so that the hard-link fallback gave the error.
int renameNoReplace(const QByteArray &from, const QByteArray &to, bool *viaLink)
{
    *viaLink = false;
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    const int error = errno;
    if (!flagRefused(error))
        return error;
    // The flag is refused: a hard link fails when the target exists.
    *viaLink = true;
    if (::link(from.constData(), to.constData()) != 0)
        return errno;
    ::unlink(from.constData());
    return 0;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes the source name once its file has been copied, only while the
// name still holds that file.
void removeSourceOf(const QByteArray &source, const struct stat &opened)
{
    struct stat now;
    if (::lstat(source.constData(), &now) == 0 && sameFile(now, opened))
        ::unlink(source.constData());
}

// Copies the open file into a new file at `target`, created exclusively,
// with `mode` set through its descriptor. 0 or the errno.
int copyOpenFileToNewName(int in, const QByteArray &target, mode_t mode)
{
    if (::lseek(in, 0, SEEK_SET) != 0)
        return errno;
    return copyIntoNewFile(in, target, mode);
}

} // namespace

Result moveOpenFile(int fd, const QString &source, const QString &target, unsigned mode)
{
    struct stat opened;
    if (::fstat(fd, &opened) != 0)
        return {Outcome::failed, errno};
    if (!S_ISREG(opened.st_mode))
        return {Outcome::failed, EINVAL};
    const QByteArray from = encoded(source);
    const QByteArray to = encoded(target);
    bool viaLink = false;
    const int error = renameNoReplace(from, to, &viaLink);
    if (error == 0) {
        struct stat placed;
        if (::lstat(to.constData(), &placed) != 0 || !sameFile(placed, opened)) {
            // The name held another file by the time it was moved: that
            // file goes back, and nothing is placed.
            bool back = false;
            if (renameNoReplace(to, from, &back) != 0)
                ::unlink(to.constData());
            return {Outcome::failed, ESTALE};
        }
        ::fchmod(fd, mode_t(mode));
        return {Outcome::moved, 0};
    }
    if (error == EEXIST)
        return {Outcome::targetExists, EEXIST};
    if (error == EXDEV) {
        // A hidden copy beside the target, renamed into place without
        // replacing.
        const QFileInfo info(target);
        QByteArray hidden = encoded(info.absolutePath() + QStringLiteral("/.") + info.fileName()
                                    + QStringLiteral(".mivelo-XXXXXX"));
        const int reserved = ::mkostemp(hidden.data(), O_CLOEXEC);
        if (reserved < 0)
            return {Outcome::failed, errno};
        ::close(reserved);
        ::unlink(hidden.constData());
        if (const int copyError = copyOpenFileToNewName(fd, hidden, mode_t(mode)))
            return {Outcome::failed, copyError};
        bool hiddenViaLink = false;
        int renameError = renameNoReplace(hidden, to, &hiddenViaLink);
        if (renameError && hiddenViaLink && linksRefused(renameError))
            renameError = copyOpenFileToNewName(fd, to, mode_t(mode));
        ::unlink(hidden.constData());
        if (renameError)
            return {renameError == EEXIST ? Outcome::targetExists : Outcome::failed, renameError};
        removeSourceOf(from, opened);
        return {Outcome::moved, 0};
    }
    if (viaLink && linksRefused(error)) {
        // No hard links here: the target name is taken exclusively and
        // filled with a copy.
        const int copyError = copyOpenFileToNewName(fd, to, mode_t(mode));
        if (copyError == EEXIST)
            return {Outcome::targetExists, EEXIST};
        if (copyError)
            return {Outcome::failed, copyError};
        removeSourceOf(from, opened);
        return {Outcome::moved, 0};
    }
    return {Outcome::failed, error};
}

int renameNoReplace(const QString &source, const QString &target)
{
    bool viaLink = false;
    return renameNoReplace(encoded(source), encoded(target), &viaLink);
}

Result moveNoReplace(const QString &source, const QString &target)
{
    bool viaLink = false;
    const int error = renameNoReplace(encoded(source), encoded(target), &viaLink);
    if (error == 0)
        return {Outcome::moved, 0};
    if (error == EEXIST)
        return {Outcome::targetExists, EEXIST};
    if (error == EXDEV)
        return copyAcross(encoded(source), target);
    if (viaLink && linksRefused(error))
        return copyToExclusiveName(encoded(source), encoded(target));
    return {Outcome::failed, error};
}

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace FileMoves
