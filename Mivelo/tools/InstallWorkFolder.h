#pragma once

#include <QDateTime>
#include <QString>

#include <chrono>

// The working folder of one installation: "mivelo-install-<random>" in the
// temporary folder, removed with everything in it when this object goes,
// whatever the outcome.
//
// The installation that made the folder owns it through a lock on the file
// ".owner" inside it, taken when the folder is made and held until the
// folder goes. The system drops the lock when its process ends in any way:
// a folder whose lock nobody holds was left by an installation that was
// killed or crashed, and the next launch sweeps it at once, while the
// folders of installations still running (in another session of the same
// user, say) stay.
class InstallWorkFolder
{
public:
    static constexpr const char *prefix = "mivelo-install-";
    static constexpr const char *ownerFileName = ".owner";
    // A folder without an owner file (made by an older version, or cut off
    // between its making and its owner file) counts as abandoned once
    // nothing has touched it for this long.
    static constexpr std::chrono::hours staleAge{6};

    // A folder in the temporary folder; `parent` names another place (tests).
    InstallWorkFolder();
    explicit InstallWorkFolder(const QString &parent);
    ~InstallWorkFolder();
    InstallWorkFolder(const InstallWorkFolder &) = delete;
    InstallWorkFolder &operator=(const InstallWorkFolder &) = delete;

    const QString &path() const { return m_path; }
    // Makes the folder and takes its ownership; false when the folder cannot
    // be made or owned.
    bool create();

    // Removes the working folders in `folder` that belong to this user, are
    // real folders (not links) and that no running process owns (a folder
    // without an owner file: when it was last touched before now − staleAge).
    // Returns how many went.
    static int sweepAbandoned(const QString &folder, const QDateTime &now = QDateTime::currentDateTimeUtc());
    // The same in the temporary folder.
    static int sweepAbandoned();

private:
    QString m_path;
    int m_owner = -1; // the locked owner file while the folder exists
};
