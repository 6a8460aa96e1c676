#pragma once

#include "base/Errors.h"

#include <QHash>
#include <QString>
#include <QStringList>

// Takes programs out of a downloaded tool archive (zip, tar.xz and the other
// formats libarchive reads) without trusting it: every entry is looked at
// first, and an archive is refused as a whole when an entry has an absolute
// path or a ".." component, when a link points outside the archive, or when
// its contents add up to more than the stated limit. Only the programs asked
// for are written, each as a plain file under its own name in the target
// folder; nothing else of the archive reaches the disk.
//
// A program is the first entry, in archive order, whose last path component
// is its name (case-sensitive); it must be a regular file. Synchronous and
// free of shared state, so it may run on a worker thread.
class ArchiveUnpacker
{
public:
    ArchiveUnpacker() = delete;

    // The archive holds an entry that could write outside the target.
    class UnsafeArchive : public MiveloError
    {
    public:
        explicit UnsafeArchive(QString archiveName) : m_name(std::move(archiveName)) {}
        QString description() const override;

    private:
        QString m_name;
    };

    // The archive expands past the limit.
    class TooLarge : public MiveloError
    {
    public:
        explicit TooLarge(QString archiveName) : m_name(std::move(archiveName)) {}
        QString description() const override;

    private:
        QString m_name;
    };

    static constexpr qint64 defaultMaximumUnpackedBytes = 2LL * 1024 * 1024 * 1024;

    // Writes each program of `programs` found in the archive to
    // `folder`/<program> and returns the paths by program name. Throws
    // UnsafeArchive or TooLarge as above, the installers' missingBinary
    // failure with the archive's name when it cannot be read and with the
    // program's name when a program is missing or no regular file, and
    // GenericError when a file cannot be written. `archiveName` names the
    // archive in messages.
    static QHash<QString, QString> extractPrograms(const QString &archivePath, const QString &archiveName,
                                                   const QStringList &programs, const QString &folder,
                                                   qint64 maximumUnpackedBytes = defaultMaximumUnpackedBytes);

    // Whether an entry path stays inside the archive's root: relative, with
    // no ".." component.
    static bool isSafePath(const QString &path);
    // Whether a symbolic link at `path` pointing at `target` stays inside.
    static bool isSafeLink(const QString &path, const QString &target);
};
