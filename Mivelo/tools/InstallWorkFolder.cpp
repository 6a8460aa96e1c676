#include "tools/InstallWorkFolder.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QUuid>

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

} // namespace

InstallWorkFolder::InstallWorkFolder()
    : m_path(QDir::tempPath() + QLatin1Char('/') + QLatin1String(prefix)
             + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
{
}

InstallWorkFolder::~InstallWorkFolder()
{
    QDir(m_path).removeRecursively();
}

bool InstallWorkFolder::create() const
{
    return QDir().mkpath(m_path);
}

int InstallWorkFolder::sweepStale(const QString &folder, const QDateTime &now)
{
    const QDateTime before = now.toUTC().addSecs(-std::chrono::duration_cast<std::chrono::seconds>(staleAge).count());
    const uint user = ::getuid();
    int removed = 0;
    const QFileInfoList candidates =
        QDir(folder).entryInfoList({QLatin1String(prefix) + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo &candidate : candidates) {
        if (candidate.isSymLink() || !candidate.isDir() || candidate.ownerId() != user)
            continue;
        if (lastTouched(candidate) >= before)
            continue;
        if (QDir(candidate.absoluteFilePath()).removeRecursively())
            ++removed;
    }
    return removed;
}

int InstallWorkFolder::sweepStale()
{
    return sweepStale(QDir::tempPath());
}
