/*
 * Opens a finished file once, checks that open descriptor and hands it to the move together with
 * the path, so that the check and the move concern the same file even if the path changes in
 * between. moveToDestination() makes the folder, places the main file through moveAvoidingClash(),
 * then sends the matching subtitles the same way under the base name the main file really got. All
 * of this blocks its thread; placeFile() carries such work to a worker thread and brings the
 * result or the exception back.
 */
#include "download/FilePlacement.h"

#include "base/Errors.h"
#include "base/TextHelpers.h"
#include "platform/FileMoves.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QtConcurrent>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int moveAttempts = 6;

// The static is built on first use, so the order in which files are initialised does not matter.
// No lock guards it: set the hook before a placement starts on another thread.
std::function<void(const QString &)> &beforeMoveHook()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

GenericError moveError(const QString &source, int error)
{
    return GenericError(QCoreApplication::translate("FilePlacement", "Impossibile spostare il file «%1»: %2")
                            .arg(QFileInfo(source).fileName(), FileMoves::errorText(error)));
}

bool isRegularFileNotLink(const QString &path)
{
    // lstat() describes a link itself; stat() would follow it and accept a link to a regular file.
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

GenericError notPlaceable(const QString &path)
{
    return GenericError(QCoreApplication::translate("FilePlacement",
                                                    "Il file «%1» non è stato spostato: non è un file ordinario con "
                                                    "un solo nome.")
                            .arg(QFileInfo(path).fileName()));
}

// The folder that holds the open file now, as the system names it.
QString folderOfOpenFile(int fd)
{
    // The kernel shows an open descriptor as a link to the file's present path, so the answer
    // holds for the file that was opened, whatever the original path names now. An empty answer
    // makes the containment check fail.
    const QString link = QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(fd));
    return link.isEmpty() ? QString() : QFileInfo(link).absolutePath();
}

// An open descriptor of the file to place: never through a link, only a
// regular file with a single name (a hard link to a file elsewhere would
// carry that file along), and, when `insideFolder` is given, only one that
// lies within that folder.
struct OpenedFile
{
    int fd = -1;
    OpenedFile(const QString &path, const QString &insideFolder)
    {
        // O_NOFOLLOW refuses a link only as the last part of the path; links among the folders
        // above it are resolved by the comparison with `insideFolder`. O_NONBLOCK keeps the open
        // from waiting on a FIFO without a writer.
        fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat status;
        bool usable = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink == 1;
        if (usable && !insideFolder.isEmpty()) {
            const QString folder = QFileInfo(insideFolder).canonicalFilePath();
            const QString actual = folderOfOpenFile(fd);
            // The added slash keeps out siblings with a longer name: for /tmp/job, a file in
            // /tmp/job/a passes and one in /tmp/job2 does not.
            usable = !folder.isEmpty() && (actual == folder || actual.startsWith(folder + u'/'));
        }
        if (!usable) {
            ::close(fd);
            // Tells the caller of the refusal, and keeps the destructor from closing a number that
            // may belong to another file by then.
            fd = -1;
        }
    }
    ~OpenedFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // A copy would close the same descriptor twice.
    OpenedFile(const OpenedFile &) = delete;
    OpenedFile &operator=(const OpenedFile &) = delete;
};

} // namespace

const QSet<QString> &subtitleExtensions()
{
    static const QSet<QString> extensions{
        QStringLiteral("vtt"),  QStringLiteral("srt"),  QStringLiteral("ass"),  QStringLiteral("ssa"),
        QStringLiteral("ttml"), QStringLiteral("srv1"), QStringLiteral("srv2"), QStringLiteral("srv3"),
        QStringLiteral("json3"), QStringLiteral("lrc"),
    };
    return extensions;
}

QUrl moveAvoidingClash(const QUrl &source, const QUrl &target, const QString &insideFolder)
{
    const QString sourcePath = source.toLocalFile();
    const OpenedFile file(sourcePath, insideFolder);
    if (file.fd < 0)
        throw notPlaceable(sourcePath);
    int lastError = EEXIST;
    for (int attempt = 0; attempt < moveAttempts; ++attempt) {
        // The name is free only until someone else takes it, so each attempt asks again. Only a
        // taken target leads to another attempt; any other failure ends the loop and its error is
        // reported.
        const QUrl free = uniqueFileURL(target);
        if (const auto &hook = beforeMoveHook())
            hook(free.toLocalFile());
        const FileMoves::Result result = FileMoves::moveOpenFile(file.fd, sourcePath, free.toLocalFile(), 0644);
        if (result.outcome == FileMoves::Outcome::moved)
            return free;
        lastError = result.error;
        if (result.outcome != FileMoves::Outcome::targetExists)
            break;
    }
    throw moveError(sourcePath, lastError);
}

void setBeforePlacementMove(std::function<void(const QString &target)> hook)
{
    beforeMoveHook() = std::move(hook);
}

QUrl moveToDestination(const QUrl &file, const QUrl &destination, bool moveSubtitles, const QString &insideFolder,
                       const QString &placedName)
{
    const QString folder = destination.toLocalFile();
    if (!QDir().mkpath(folder)) {
        throw GenericError(
            QCoreApplication::translate("FilePlacement", "Impossibile creare la cartella «%1».").arg(folder));
    }
    const QFileInfo fileInfo(file.toLocalFile());
    const QUrl placed =
        moveAvoidingClash(file, QUrl::fromLocalFile(QDir(folder).filePath(placedName.isEmpty() ? fileInfo.fileName()
                                                                                                : placedName)),
                          insideFolder);
    if (!moveSubtitles)
        return placed;

    // With clip.mp4 placed as "clip (2).mp4" the prefixes are "clip." and "clip (2).", so
    // clip.it.vtt becomes "clip (2).it.vtt" and still matches its video.
    const QString oldPrefix = fileInfo.completeBaseName() + u'.';
    const QString newPrefix = QFileInfo(placed.toLocalFile()).completeBaseName() + u'.';
    const QDir sourceFolder = fileInfo.absoluteDir();
    // The names are collected before the first move, so taking files out of the folder does not
    // disturb the loop.
    const QStringList names = sourceFolder.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &name : names) {
        if (!name.startsWith(oldPrefix))
            continue;
        const QString extension = QFileInfo(name).suffix();
        if (!subtitleExtensions().contains(extension.toLower()))
            continue;
        // For clip.it.vtt this is 11 - 5 - 3 - 1 = 2, the length of "it"; for clip.vtt it is 8 - 5
        // - 3 - 1 = -1, and the file is left alone.
        const qsizetype languageLength = name.size() - oldPrefix.size() - extension.size() - 1;
        if (languageLength <= 0)
            continue;
        const QString language = name.mid(oldPrefix.size(), languageLength);
        // A further dot may mean a longer base name: clip.part.it.vtt can belong to clip.part.mp4.
        if (language.contains(u'.'))
            continue;
        const QString path = sourceFolder.filePath(name);
        // Only the engine's own files: a link could point anywhere.
        if (!isRegularFileNotLink(path))
            continue;
        const QString newName = newPrefix + name.mid(oldPrefix.size());
        try {
            moveAvoidingClash(QUrl::fromLocalFile(path), QUrl::fromLocalFile(QDir(folder).filePath(newName)),
                              insideFolder);
        } catch (const MiveloError &) {
            // stays behind in the working folder
        }
    }
    return placed;
}

std::optional<QString> regularFileInside(const QString &path, const QString &folder)
{
    // canonicalFilePath() is empty for a path that does not exist, so a missing file or folder
    // gives nothing.
    const QString resolvedFolder = QFileInfo(folder).canonicalFilePath();
    const QFileInfo info(path);
    const QString resolved = info.canonicalFilePath();
    if (resolvedFolder.isEmpty() || resolved.isEmpty() || !info.isAbsolute())
        return std::nullopt;
    if (!resolved.startsWith(resolvedFolder + u'/'))
        return std::nullopt;
    struct stat status;
    if (::lstat(QFile::encodeName(resolved).constData(), &status) != 0 || !S_ISREG(status.st_mode)
        || status.st_nlink != 1)
        return std::nullopt;
    // A path, not a descriptor: it describes the file at this moment only, and moveAvoidingClash()
    // checks again when it opens the file.
    return resolved;
}

QCoro::Task<QUrl> placeFile(std::function<QUrl()> work)
{
    struct Result
    {
        QUrl url;
        std::exception_ptr error;
    };
    // The future is made in a statement of its own: temporaries inside a
    // co_await expression are not safe with every compiler.
    QFuture<Result> future = QtConcurrent::run([work = std::move(work)] {
        Result outcome;
        try {
            outcome.url = work();
        } catch (...) {
            // Kept as an exception_ptr so that the coroutine rethrows the original type;
            // QtConcurrent would hand over an exception not derived from QException as
            // QUnhandledException.
            outcome.error = std::current_exception();
        }
        return outcome;
    });
    const Result result = co_await future;
    if (result.error)
        std::rethrow_exception(result.error);
    co_return result.url;
}
