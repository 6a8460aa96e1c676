/*
 * Builds small archives for tests through libarchive, from a plain list of entries that may
 * include links and odd paths. The factory functions fill an ArchiveEntry, writeArchive() turns
 * the list into a zip or an xz-compressed tar on disk, and programArchive() packs a one-script
 * archive in a temporary folder and returns its bytes. Failures to open the output or write a
 * header come out as std::runtime_error.
 */
#include "support/TestArchive.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <archive.h>
#include <archive_entry.h>

#include <stdexcept>

namespace TestSupport {

// Leaves type at its default, Type::file. The mode reaches the archive as given, so 0644 makes a
// file that is not executable.
ArchiveEntry ArchiveEntry::file(QString path, QByteArray data, int mode)
{
    ArchiveEntry entry;
    entry.path = std::move(path);
    entry.data = std::move(data);
    entry.mode = mode;
    return entry;
}

ArchiveEntry ArchiveEntry::folder(QString path)
{
    ArchiveEntry entry;
    entry.type = Type::folder;
    entry.path = std::move(path);
    return entry;
}

ArchiveEntry ArchiveEntry::symlink(QString path, QString target)
{
    ArchiveEntry entry;
    entry.type = Type::symlink;
    entry.path = std::move(path);
    entry.target = std::move(target);
    return entry;
}

// The target is the path of another entry in the same archive, not a path on disk.
ArchiveEntry ArchiveEntry::hardlink(QString path, QString target)
{
    ArchiveEntry entry;
    entry.type = Type::hardlink;
    entry.path = std::move(path);
    entry.target = std::move(target);
    return entry;
}

void writeArchive(const QString &path, const QList<ArchiveEntry> &entries, ArchiveFormat format)
{
    archive *writer = archive_write_new();
    if (format == ArchiveFormat::zip) {
        archive_write_set_format_zip(writer);
    } else {
        // Restricted pax writes plain ustar headers and adds pax records where an entry needs
        // them, such as for a long path.
        archive_write_set_format_pax_restricted(writer);
        archive_write_add_filter_xz(writer);
    }
    if (archive_write_open_filename(writer, QFile::encodeName(path).constData()) != ARCHIVE_OK)
        throw std::runtime_error(archive_error_string(writer));
    for (const ArchiveEntry &item : entries) {
        archive_entry *entry = archive_entry_new();
        const QByteArray name = item.path.toUtf8();
        archive_entry_set_pathname(entry, name.constData());
        // A fixed time keeps entries independent of when the test runs.
        archive_entry_set_mtime(entry, 1700000000, 0);
        const QByteArray target = item.target.toUtf8();
        switch (item.type) {
        case ArchiveEntry::Type::file:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, item.mode);
            archive_entry_set_size(entry, item.data.size());
            break;
        case ArchiveEntry::Type::folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, 0755);
            break;
        case ArchiveEntry::Type::symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_perm(entry, 0777);
            archive_entry_set_symlink(entry, target.constData());
            break;
        case ArchiveEntry::Type::hardlink:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0755);
            archive_entry_set_hardlink(entry, target.constData());
            // A hard link carries no data of its own: its contents are those of the target entry.
            archive_entry_set_size(entry, 0);
            break;
        }
        if (archive_write_header(writer, entry) != ARCHIVE_OK) {
            // The error text belongs to the writer, so it is copied before archive_write_free()
            // releases it.
            const std::string message = archive_error_string(writer);
            archive_entry_free(entry);
            archive_write_free(writer);
            throw std::runtime_error(message);
        }
        // The header has already announced data.size() bytes, and exactly those follow. Other
        // entry types have no data part.
        if (item.type == ArchiveEntry::Type::file && !item.data.isEmpty())
            archive_write_data(writer, item.data.constData(), size_t(item.data.size()));
        archive_entry_free(entry);
    }
    // Closing writes what ends the archive, such as the central directory of a zip.
    archive_write_close(writer);
    archive_write_free(writer);
}

QByteArray versionScript(const QByteArray &versionLine)
{
    // The line is an argument to '%s', so a percent sign in it prints as it is. It stands between
    // single quotes and must not contain one itself.
    return "#!/bin/sh\nprintf '%s\\n' '" + versionLine + "'\nexit 0\n";
}

QByteArray programArchive(const QString &name, const QByteArray &versionLine, ArchiveFormat format)
{
    // The folder and the archive in it are deleted on return, so the bytes are read into memory
    // first.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("archive"));
    writeArchive(path, {ArchiveEntry::file(name, versionScript(versionLine))}, format);
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

QByteArray sha256Hex(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

} // namespace TestSupport
