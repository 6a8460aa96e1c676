#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace TestSupport {

// One entry of an archive made by writeArchive().
struct ArchiveEntry
{
    enum class Type { file, folder, symlink, hardlink };

    Type type = Type::file;
    QString path;
    QByteArray data;        // a file's contents
    QString target;         // what a link points at
    int mode = 0755;

    static ArchiveEntry file(QString path, QByteArray data, int mode = 0755);
    static ArchiveEntry folder(QString path);
    static ArchiveEntry symlink(QString path, QString target);
    static ArchiveEntry hardlink(QString path, QString target);
};

enum class ArchiveFormat { zip, tarXz };

// Writes an archive with exactly these entries, in this order (paths are
// written as given, "..", absolute paths and all), with libarchive.
void writeArchive(const QString &path, const QList<ArchiveEntry> &entries, ArchiveFormat format = ArchiveFormat::zip);

// A zip of one executable script named `name` that prints `versionLine`
// for any argument.
QByteArray programArchive(const QString &name, const QByteArray &versionLine, ArchiveFormat format = ArchiveFormat::zip);

// A shell script that prints the line and exits with 0.
QByteArray versionScript(const QByteArray &versionLine);

// The SHA-256 of bytes as 64 lower-case hexadecimal digits.
QByteArray sha256Hex(const QByteArray &bytes);

} // namespace TestSupport
