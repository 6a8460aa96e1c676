#include "tools/StagedInstall.h"

#include "base/Errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace {

const QString stagedSuffix = QStringLiteral(".new");

void syncFolder(const QString &folder)
{
    const int handle = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
        return;
    ::fsync(handle);
    ::close(handle);
}

[[noreturn]] void fail(const QString &what, const QString &path)
{
    throw GenericError(QCoreApplication::translate("StagedInstall", "%1: %2").arg(what, QDir::toNativeSeparators(path)));
}

bool renameInPlace(const QString &from, const QString &to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace

StagedInstall::StagedInstall(QString engineFolder) : m_folder(std::move(engineFolder))
{
}

StagedInstall::~StagedInstall()
{
    discard();
}

QString StagedInstall::journalName()
{
    return QStringLiteral(".install-pending");
}

QStringList StagedInstall::toolNames()
{
    return {QStringLiteral("yt-dlp"), QStringLiteral("ffmpeg"), QStringLiteral("ffprobe"), QStringLiteral("deno"),
            QStringLiteral("ffmpeg.release"), QStringLiteral("deno.release")};
}

QString StagedInstall::stagedPath(const QString &name) const
{
    return m_folder + QLatin1Char('/') + name + stagedSuffix;
}

void StagedInstall::stage(const QString &name, const QString &source)
{
    if (!QDir().mkpath(m_folder))
        fail(QCoreApplication::translate("StagedInstall", "Impossibile creare la cartella"), m_folder);
    const QString target = stagedPath(name);
    QFile::remove(target);
    m_staged.removeAll(name);
    m_staged << name;

    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw GenericError(in.errorString());
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw GenericError(out.errorString());
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1024 * 1024);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            throw GenericError(in.errorString());
        if (out.write(chunk) != chunk.size())
            throw GenericError(out.errorString());
    }
    if (!out.flush() || ::fsync(out.handle()) != 0)
        throw GenericError(out.errorString());
    out.close();
    const QFile::Permissions executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                          | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    if (!QFile::setPermissions(target, executable))
        fail(QCoreApplication::translate("StagedInstall", "Impossibile rendere eseguibile"), target);
}

void StagedInstall::stageData(const QString &name, const QByteArray &data)
{
    if (!QDir().mkpath(m_folder))
        fail(QCoreApplication::translate("StagedInstall", "Impossibile creare la cartella"), m_folder);
    const QString target = stagedPath(name);
    m_staged.removeAll(name);
    m_staged << name;
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(data) != data.size() || !out.flush()
        || ::fsync(out.handle()) != 0)
        throw GenericError(out.errorString());
}

void StagedInstall::commit()
{
    if (m_staged.isEmpty())
        return;
    syncFolder(m_folder);
    QSaveFile journal(m_folder + QLatin1Char('/') + journalName());
    if (!journal.open(QIODevice::WriteOnly))
        throw GenericError(journal.errorString());
    journal.write(m_staged.join(QLatin1Char('\n')).toUtf8());
    if (!journal.commit())
        throw GenericError(journal.errorString());
    syncFolder(m_folder);
    // From here on the new files win: what is not renamed now is renamed
    // by recover() at the next start.
    for (const QString &name : std::as_const(m_staged))
        renameInPlace(stagedPath(name), m_folder + QLatin1Char('/') + name);
    syncFolder(m_folder);
    QFile::remove(m_folder + QLatin1Char('/') + journalName());
    syncFolder(m_folder);
    m_staged.clear();
}

void StagedInstall::discard()
{
    for (const QString &name : std::as_const(m_staged))
        QFile::remove(stagedPath(name));
    m_staged.clear();
}

void StagedInstall::recover(const QString &engineFolder)
{
    const QString journalPath = engineFolder + QLatin1Char('/') + journalName();
    QFile journal(journalPath);
    if (journal.open(QIODevice::ReadOnly)) {
        const QStringList names = QString::fromUtf8(journal.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        journal.close();
        for (const QString &name : names) {
            // Only the installers' own names: the journal is ours, but a
            // name must never reach outside the folder.
            if (!toolNames().contains(name))
                continue;
            const QString staged = engineFolder + QLatin1Char('/') + name + stagedSuffix;
            if (QFile::exists(staged))
                renameInPlace(staged, engineFolder + QLatin1Char('/') + name);
        }
        syncFolder(engineFolder);
        QFile::remove(journalPath);
        syncFolder(engineFolder);
    }
    for (const QString &name : toolNames())
        QFile::remove(engineFolder + QLatin1Char('/') + name + stagedSuffix);
}
