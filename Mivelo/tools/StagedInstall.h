#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Puts new copies of tools into the "Engine" folder so that a failure or a
// crash at any moment leaves working tools behind. Each new file is first
// staged beside the old one as "<name>.new" (written, made executable and
// synced to disk); commit() then writes a small journal naming the staged
// files, renames each into place (a rename replaces a file atomically) and
// removes the journal. A commit that a crash interrupts is finished by
// recover() at the next start, so files replaced together (FFmpeg and
// ffprobe) end up together; staged files without a journal are dropped.
class StagedInstall
{
public:
    explicit StagedInstall(QString engineFolder);
    // Removes whatever is still staged (nothing after a commit).
    ~StagedInstall();
    StagedInstall(const StagedInstall &) = delete;
    StagedInstall &operator=(const StagedInstall &) = delete;

    // Copies the file to "<name>.new" with mode 0755 and syncs it. Creates
    // the folder when missing. Throws GenericError.
    void stage(const QString &name, const QString &source);
    // Stages a small file of data (mode 0644). Throws GenericError.
    void stageData(const QString &name, const QByteArray &data);
    // Where a staged file lies.
    QString stagedPath(const QString &name) const;

    // Renames every staged file into place. Throws GenericError when the
    // journal cannot be written (nothing is replaced then).
    void commit();
    // Removes the staged files. Never fails.
    void discard();

    // Finishes a commit that was interrupted and removes stray staged files
    // of the tools. Never fails.
    static void recover(const QString &engineFolder);

    // The journal's file name.
    static QString journalName();
    // The names the installers stage.
    static QStringList toolNames();

private:
    QString m_folder;
    QStringList m_staged;
};
