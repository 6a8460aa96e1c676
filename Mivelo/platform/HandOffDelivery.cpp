#include "platform/HandOffDelivery.h"

#include "platform/DetachedProgram.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

#include <cerrno>
#include <optional>

#include <signal.h>

namespace HandOffDelivery {

namespace {

const QLatin1String programName("mivelo");

} // namespace

QString applicationProgram(const QString &besideFolder)
{
    if (!besideFolder.isEmpty()) {
        const QFileInfo beside(QDir(besideFolder).filePath(programName));
        if (beside.isFile() && beside.isExecutable())
            return beside.absoluteFilePath();
    }
    return QStandardPaths::findExecutable(programName);
}

QString instanceSocketPath()
{
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = QDir::tempPath();
    return QDir(runtime).filePath(QStringLiteral("mivelo-instance"));
}

namespace {

// The process that holds the instance lock, when it is alive.
std::optional<qint64> lockHolder(const QString &lockPath)
{
    qint64 pid = 0;
    QString host;
    QString application;
    if (!QLockFile(lockPath).getLockInfo(&pid, &host, &application) || pid <= 0)
        return std::nullopt;
    if (::kill(pid_t(pid), 0) != 0 && errno != EPERM)
        return std::nullopt;
    return pid;
}

} // namespace

bool applicationRuns(const QString &lockPath)
{
    return lockHolder(lockPath).has_value();
}

Outcome deliver(const QString &program, const QString &link)
{
    if (program.isEmpty() || !link.startsWith(QLatin1String("mivelo://")))
        return Outcome::notDelivered;
    // A detached start runs the program in a session of its own: a browser
    // that ends its native host's process group once it has the answer does
    // not end the application with it.
    const QString lockPath = instanceSocketPath() + QStringLiteral(".lock");
    const std::optional<qint64> running = lockHolder(lockPath);
    if (!running)
        return DetachedProgram::start(program, {link}) ? Outcome::handedOver : Outcome::notDelivered;
    const std::optional<int> status = DetachedProgram::startAndWait(program, {link}, answerWait);
    if (!status) {
        // Still running: when the Mivelo that ran has ended meanwhile, this
        // start holds the lock now and is the application; otherwise it
        // waits for an answer that does not come.
        const std::optional<qint64> holder = lockHolder(lockPath);
        return holder && holder != running ? Outcome::handedOver : Outcome::notDelivered;
    }
    if (*status == 0)
        return Outcome::handedOver;
    return *status > 0 ? Outcome::refused : Outcome::notDelivered;
}

} // namespace HandOffDelivery
