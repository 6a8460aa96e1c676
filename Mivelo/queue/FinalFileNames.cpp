#include "queue/FinalFileNames.h"

#include "base/Errors.h"
#include "base/StoredJson.h"
#include "base/TextHelpers.h"
#include "download/FilePlacement.h"
#include "model/DownloadItem.h"
#include "platform/FileMoves.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QUuid>

#include <sys/stat.h>

#include <cerrno>

Q_LOGGING_CATEGORY(lcNames, "mivelo.queue")

namespace {

// A file name cut into its base name and its extension (after the last dot;
// empty when there is none, and for a name whose only dot leads it).
struct NameParts
{
    QString base;
    QString extension;
};

NameParts splitName(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0 || dot == name.size() - 1)
        return {name, QString()};
    return {name.left(dot), name.mid(dot + 1)};
}

// Whether both paths name one and the same file (as on a file system that
// ignores letter case).
bool isSameFile(const QString &a, const QString &b)
{
    struct stat first;
    struct stat second;
    return ::stat(QFile::encodeName(a).constData(), &first) == 0
        && ::stat(QFile::encodeName(b).constData(), &second) == 0 && first.st_dev == second.st_dev
        && first.st_ino == second.st_ino;
}

GenericError renameError(const QString &path, int error)
{
    return GenericError(QCoreApplication::translate("FinalFileNames", "Impossibile rinominare il file «%1»: %2")
                            .arg(QFileInfo(path).fileName(), FileMoves::errorText(error)));
}

// Renames to the free form of `target` (the name with " (n)" when it is
// taken) without ever replacing a file; a name taken meanwhile is tried
// again with a fresh free name. Returns the new path or the errno.
constexpr int renameAttempts = 6;

std::pair<QString, int> renameToFreeName(const QString &source, const QString &target)
{
    int error = EEXIST;
    for (int attempt = 0; attempt < renameAttempts && error == EEXIST; ++attempt) {
        const QString free = uniqueFileURL(QUrl::fromLocalFile(target)).toLocalFile();
        error = FileMoves::renameNoReplace(source, free);
        if (error == 0)
            return {free, 0};
    }
    return {QString(), error};
}

} // namespace

QString FinalFileNames::baseName(const QString &fileName)
{
    return splitName(fileName).base;
}

bool FinalFileNames::hasCustomNameForm(const QString &baseName, const QString &customName)
{
    if (!baseName.startsWith(customName))
        return false;
    QStringView rest = QStringView(baseName).mid(customName.size());
    while (!rest.isEmpty()) {
        if (!rest.startsWith(u" ("))
            return false;
        const qsizetype close = rest.indexOf(u')');
        if (close < 0)
            return false;
        const QStringView group = rest.mid(2, close - 2);
        bool passes = group == u"HEVC";
        if (!passes && !group.isEmpty()) {
            passes = true;
            for (QChar c : group)
                passes = passes && c.isNumber();
        }
        if (!passes)
            return false;
        rest = rest.mid(close + 1);
    }
    return true;
}

QUrl FinalFileNames::finalFileURL(const QUrl &file, const DownloadItem *item)
{
    const std::optional<QString> &customName = item->customName();
    if (!customName)
        return file;
    if (hasCustomNameForm(splitName(QFileInfo(file.toLocalFile()).fileName()).base, *customName))
        return file;
    try {
        return renameFile(file, *customName);
    } catch (const MiveloError &error) {
        qCWarning(lcNames) << "the finished file keeps its name:" << error.description();
        return file;
    }
}

QUrl FinalFileNames::renameFile(const QUrl &file, const QString &name)
{
    const QString path = file.toLocalFile();
    const QFileInfo info(path);
    const QDir folder = info.absoluteDir();
    const NameParts old = splitName(info.fileName());

    const QString safe = safeFileName(name, QStringLiteral("video"));
    const QString targetName = old.extension.isEmpty() ? safe : safe + u'.' + old.extension;
    if (targetName == info.fileName())
        return file;

    QString targetPath = folder.filePath(targetName);
    // Two steps through a hidden name only where the new name is this very
    // file (a file system that ignores letter case). Anywhere else a new
    // letter case is an ordinary rename that never replaces another file.
    if (targetName.toLower() == info.fileName().toLower() && isSameFile(path, targetPath)) {
        const QString hidden = folder.filePath(QStringLiteral(".mivelo-") + StoredJson::uuidText(QUuid::createUuid()));
        if (const int error = FileMoves::renameNoReplace(path, hidden); error != 0)
            throw renameError(path, error);
        if (const int error = FileMoves::renameNoReplace(hidden, targetPath); error != 0) {
            // Back to the visible old name, so the file is not lost from view.
            FileMoves::renameNoReplace(hidden, path);
            throw renameError(path, error);
        }
    } else {
        const auto [placed, error] = renameToFreeName(path, targetPath);
        if (error != 0)
            throw renameError(path, error);
        targetPath = placed;
    }

    // The subtitle files "<old base>.<ext>" and "<old base>.<language>.<ext>" follow.
    const QString oldPrefix = old.base + u'.';
    const QString newPrefix = splitName(QFileInfo(targetPath).fileName()).base + u'.';
    const QStringList names =
        folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &companion : names) {
        if (!companion.startsWith(oldPrefix))
            continue;
        const NameParts parts = splitName(companion);
        if (!subtitleExtensions().contains(parts.extension.toLower()))
            continue;
        const qsizetype middleLength = companion.size() - oldPrefix.size() - parts.extension.size() - 1;
        const QString middle = middleLength > 0 ? companion.mid(oldPrefix.size(), middleLength) : QString();
        if (middle.contains(u'.'))
            continue;
        renameToFreeName(folder.filePath(companion), folder.filePath(newPrefix + companion.mid(oldPrefix.size())));
    }
    return QUrl::fromLocalFile(targetPath);
}
