#pragma once

#include <QDateTime>
#include <QString>

#include <chrono>

// The working folder of one installation: "mivelo-install-<random>" in the
// temporary folder, removed with everything in it when this object goes,
// whatever the outcome. A process that ends without its clean-up (killed,
// crashed) leaves its folder behind: the next launch sweeps such folders.
class InstallWorkFolder
{
public:
    static constexpr const char *prefix = "mivelo-install-";
    // A folder nothing has touched for this long belongs to no running
    // installation (another session of the same user may be installing).
    static constexpr std::chrono::hours staleAge{6};

    InstallWorkFolder();
    ~InstallWorkFolder();
    InstallWorkFolder(const InstallWorkFolder &) = delete;
    InstallWorkFolder &operator=(const InstallWorkFolder &) = delete;

    const QString &path() const { return m_path; }
    // Makes the folder; false when it cannot be made.
    bool create() const;

    // Removes the working folders in `folder` that belong to this user, are
    // real folders (not links) and were last touched before now − staleAge.
    // Returns how many went.
    static int sweepStale(const QString &folder, const QDateTime &now = QDateTime::currentDateTimeUtc());
    // The same in the temporary folder.
    static int sweepStale();

private:
    QString m_path;
};
