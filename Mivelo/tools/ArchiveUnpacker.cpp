/*
 * Streams an archive once through libarchive and writes the requested programs into one folder.
 * extractPrograms drives the work: each entry's path, link target and declared size are checked
 * before its name is compared with the wanted ones, and a running byte total carries over from
 * entry to entry. An exception can come after a program was already written, so the folder's
 * contents count only once the function returns.
 */
#include "tools/ArchiveUnpacker.h"

#include "tools/InstallerFailure.h"

#include <QCoreApplication>
#include <QFile>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace {

// Lets unique_ptr free the libarchive handle on every way out of extractPrograms, including the
// throws.
struct ArchiveCloser
{
    void operator()(archive *handle) const { archive_read_free(handle); }
};

QString entryPath(archive_entry *entry)
{
    // The UTF-8 form is null when libarchive cannot convert the name; the raw bytes are then read
    // in the local encoding. With neither, the empty result fails isSafePath and the archive is
    // refused.
    if (const char *utf8 = archive_entry_pathname_utf8(entry))
        return QString::fromUtf8(utf8);
    if (const char *raw = archive_entry_pathname(entry))
        return QString::fromLocal8Bit(raw);
    return QString();
}

QString linkTarget(const char *utf8, const char *raw)
{
    if (utf8)
        return QString::fromUtf8(utf8);
    if (raw)
        return QString::fromLocal8Bit(raw);
    return QString();
}

QString lastPathPart(const QString &path)
{
    QString trimmed = path;
    // Folder entries may end in a slash: "bin/tool/" gives "tool" here, where the bare last
    // section would be empty.
    while (trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    return trimmed.section(QLatin1Char('/'), -1);
}

} // namespace

QString ArchiveUnpacker::UnsafeArchive::description() const
{
    return QCoreApplication::translate("ArchiveUnpacker",
                                       "L'archivio %1 contiene percorsi non sicuri: installazione annullata.")
        .arg(m_name);
}

QString ArchiveUnpacker::TooLarge::description() const
{
    return QCoreApplication::translate("ArchiveUnpacker",
                                       "L'archivio %1 è più grande del previsto: installazione annullata.")
        .arg(m_name);
}

bool ArchiveUnpacker::isSafePath(const QString &path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QChar(0)))
        return false;
    // A backslash is an ordinary character here, but an archive made on
    // another system may mean it as a separator: count its pieces too.
    const QStringList pieces = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    // Whole pieces are compared, so "a..b" passes while "a/../b" fails even though it would stay
    // inside.
    for (const QString &piece : pieces) {
        if (piece == QLatin1String(".."))
            return false;
    }
    return true;
}

// Follows the target by depth alone, without touching the disk. For a link at "lib/a/x" the depth
// starts at 2: "../../y" goes 1, 0, 1 and passes, while "../../../y" reaches -1 and fails.
bool ArchiveUnpacker::isSafeLink(const QString &path, const QString &target)
{
    if (!isSafePath(path) || target.isEmpty() || target.startsWith(QLatin1Char('/')))
        return false;
    // Walk from the link's folder; going above the root leaves the archive.
    QStringList folders = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // The last piece is the link itself; a relative target resolves from the folder that holds it.
    if (!folders.isEmpty())
        folders.removeLast();
    qsizetype depth = 0;
    for (const QString &piece : folders) {
        if (piece != QLatin1String("."))
            ++depth;
    }
    const QStringList steps = QString(target).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &step : steps) {
        if (step == QLatin1String("."))
            continue;
        if (step == QLatin1String("..")) {
            // Tested at every step, not at the end, so a target that leaves the root and comes
            // back in is refused too.
            if (--depth < 0)
                return false;
        } else {
            ++depth;
        }
    }
    return true;
}

QHash<QString, QString> ArchiveUnpacker::extractPrograms(const QString &archivePath, const QString &archiveName,
                                                         const QStringList &programs, const QString &folder,
                                                         qint64 maximumUnpackedBytes)
{
    const std::unique_ptr<archive, ArchiveCloser> reader(archive_read_new());
    archive_read_support_format_all(reader.get());
    archive_read_support_filter_all(reader.get());
    if (archive_read_open_filename(reader.get(), QFile::encodeName(archivePath).constData(), 64 * 1024) != ARCHIVE_OK)
        throw InstallerFailure(InstallerFailure::missingBinary, archiveName);

    QHash<QString, QString> found;
    // Programs whose name was seen on something that is not a regular file.
    QStringList refused;
    qint64 total = 0;
    int entries = 0;
    for (;;) {
        archive_entry *entry = nullptr;
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        // A warning still delivers a usable entry; any other status ends the extraction.
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
            throw InstallerFailure(InstallerFailure::missingBinary, archiveName);
        ++entries;

        const QString path = entryPath(entry);
        if (!isSafePath(path))
            throw UnsafeArchive(archiveName);
        // A hard link names its target from the archive's root, not from its own folder, so the
        // plain path rule applies instead of isSafeLink.
        if (const char *hard = archive_entry_hardlink(entry); hard || archive_entry_hardlink_utf8(entry)) {
            if (!isSafePath(linkTarget(archive_entry_hardlink_utf8(entry), hard)))
                throw UnsafeArchive(archiveName);
        }
        const mode_t type = archive_entry_filetype(entry);
        if (type == AE_IFLNK) {
            const QString target = linkTarget(archive_entry_symlink_utf8(entry), archive_entry_symlink(entry));
            if (!isSafeLink(path, target))
                throw UnsafeArchive(archiveName);
        }

        // Entries that are never written count as well, so the limit covers the whole archive.
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0)
            total += archive_entry_size(entry);
        if (total > maximumUnpackedBytes)
            throw TooLarge(archiveName);

        const QString name = lastPathPart(path);
        // The first entry with a program's name decides: once found or refused, later entries of
        // that name are skipped. The next header call passes over the unread data.
        if (!programs.contains(name) || found.contains(name) || refused.contains(name))
            continue;
        const bool isHardLink = archive_entry_hardlink(entry) || archive_entry_hardlink_utf8(entry);
        // A hard link can carry the regular file type, so the type alone does not rule it out.
        if (type != AE_IFREG || isHardLink) {
            refused << name;
            continue;
        }

        const QString target = folder + QLatin1Char('/') + name;
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw GenericError(out.errorString());
        // Counted as written: a size in the header may lie.
        const qint64 declared = archive_entry_size_is_set(entry) ? std::max<qint64>(0, archive_entry_size(entry)) : 0;
        qint64 written = 0;
        char buffer[64 * 1024];
        for (;;) {
            const la_ssize_t read = archive_read_data(reader.get(), buffer, sizeof buffer);
            if (read == 0)
                break;
            if (read < 0)
                throw InstallerFailure(InstallerFailure::missingBinary, archiveName);
            written += read;
            // The total already holds the declared size, so it is taken out before the real count
            // goes in. With a limit of 1000, a total of 600 and 100 declared, this entry may write
            // 500 bytes. The test precedes the write, so the block that crosses the limit is not
            // written.
            if (total - declared + written > maximumUnpackedBytes)
                throw TooLarge(archiveName);
            if (out.write(buffer, read) != read)
                throw GenericError(out.errorString());
        }
        // Adds only what exceeded the declaration: 100 declared and 150 written add 50. An entry
        // shorter than declared gives nothing back.
        total += std::max<qint64>(0, written - declared);
        out.close();
        found.insert(name, target);
    }
    // Without this, an archive with no entries would be reported under a program's name, or pass
    // when no programs were asked for.
    if (entries == 0)
        throw InstallerFailure(InstallerFailure::missingBinary, archiveName);
    // Refused names end up here too, as they were never added to found. The first one missing in
    // the caller's order is named.
    for (const QString &program : programs) {
        if (!found.contains(program))
            throw InstallerFailure(InstallerFailure::missingBinary, program);
    }
    return found;
}
