#include "platform/HandOffDelivery.h"

#include "platform/DetachedProgram.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>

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

// Whether the process exists and has not ended: one that has ended but was
// not yet collected by its parent (a zombie) counts as ended.
bool isAlive(qint64 pid)
{
    if (pid <= 0 || (::kill(pid_t(pid), 0) != 0 && errno != EPERM))
        return false;
    QFile status(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return true;
    // "PID (NAME) STATE …", the name may hold anything, parentheses too.
    const QByteArray line = status.read(4096);
    const qsizetype nameEnd = line.lastIndexOf(')');
    const char state = nameEnd >= 0 && nameEnd + 2 < line.size() ? line.at(nameEnd + 2) : '?';
    return state != 'Z' && state != 'X';
}

// The process that holds the instance lock, when it is alive.
std::optional<qint64> lockHolder(const QString &lockPath)
{
    qint64 pid = 0;
    QString host;
    QString application;
    if (!QLockFile(lockPath).getLockInfo(&pid, &host, &application) || !isAlive(pid))
        return std::nullopt;
    return pid;
}

// Starts the program without arguments and waits until the Mivelo it
// becomes (or another start that won the lock meanwhile) listens: the lock
// has a live holder and the socket was made after the start. A Mivelo that
// ran before made its socket earlier; only the one that listens now has a
// newer one. The reason, when the start fails, when the started process
// ends while nothing holds the lock, or after startWait.
std::optional<QString> startApplication(const QString &program, const QString &socketPath, const QString &lockPath)
{
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-fileClockSlack.count());
    std::optional<DetachedProgram::ErrorReader> started = DetachedProgram::ErrorReader::start(program, {});
    if (!started)
        return QCoreApplication::translate("HandOffDelivery", "Impossibile avviare Mivelo.");
    const QDeadlineTimer deadline(startWait);
    for (;;) {
        if (lockHolder(lockPath)) {
            const QFileInfo socket(socketPath);
            if (socket.exists() && socket.lastModified() >= before)
                return std::nullopt;
        } else if (!isAlive(started->id())) {
            // Why it ended, in its own words.
            const QString said = DetachedProgram::lastLine(started->errors());
            return said.isEmpty() ? QCoreApplication::translate("HandOffDelivery", "Mivelo si è chiuso appena avviato.")
                                  : said;
        }
        if (deadline.hasExpired())
            return QCoreApplication::translate("HandOffDelivery", "Mivelo non è ancora pronto %1 secondi dopo l'avvio.")
                .arg(std::chrono::duration_cast<std::chrono::seconds>(startWait).count());
        started->errors();
        QThread::msleep(50);
    }
}

} // namespace

bool applicationRuns(const QString &lockPath)
{
    return lockHolder(lockPath).has_value();
}

Result deliver(const QString &program, const QString &link)
{
    if (!link.startsWith(QLatin1String("mivelo://")))
        return Result{Outcome::notDelivered, QCoreApplication::translate("HandOffDelivery", "Impossibile avviare Mivelo.")};
    if (program.isEmpty())
        return Result{Outcome::notDelivered,
                      QCoreApplication::translate("HandOffDelivery", "Mivelo non si trova: il programma mivelo non è "
                                                                     "accanto a questo né nel percorso di ricerca.")};
    // A detached start runs the program in a session of its own: a browser
    // that ends its native host's process group once it has the answer does
    // not end the application with it.
    const QString socketPath = instanceSocketPath();
    const QString lockPath = socketPath + QStringLiteral(".lock");
    std::optional<qint64> running = lockHolder(lockPath);
    if (!running) {
        // Started with the link, a new Mivelo would open it only after its
        // window is built, and tell nobody: it is started plainly, and
        // given the link as a running one is once it listens.
        if (const std::optional<QString> reason = startApplication(program, socketPath, lockPath))
            return Result{Outcome::notDelivered, *reason};
        running = lockHolder(lockPath);
        if (!running)
            return Result{Outcome::notDelivered,
                          QCoreApplication::translate("HandOffDelivery", "Mivelo si è chiuso appena avviato.")};
    }
    QByteArray errors;
    const std::optional<int> status = DetachedProgram::startAndWait(program, {link}, answerWait, errors);
    if (!status) {
        // Still running: when the Mivelo that ran has ended meanwhile, this
        // start holds the lock now and is the application; otherwise it
        // waits for an answer that does not come.
        const std::optional<qint64> holder = lockHolder(lockPath);
        if (holder && holder != running)
            return {Outcome::handedOver, QString()};
        return Result{Outcome::notDelivered,
                      QCoreApplication::translate("HandOffDelivery", "Mivelo non ha risposto entro %1 secondi.")
                          .arg(std::chrono::duration_cast<std::chrono::seconds>(answerWait).count())};
    }
    if (*status == 0)
        return {Outcome::handedOver, QString()};
    // Its answer is the last line it wrote (Qt's own warnings may come
    // before it).
    const QString answer = DetachedProgram::lastLine(errors);
    if (*status > 0)
        return Result{Outcome::refused, answer.isEmpty() ? QCoreApplication::translate("HandOffDelivery",
                                                                                       "Mivelo non ha accettato "
                                                                                       "l'indirizzo.")
                                                         : answer};
    return Result{Outcome::notDelivered,
                  QCoreApplication::translate("HandOffDelivery", "Mivelo si è interrotto prima di rispondere.")};
}

} // namespace HandOffDelivery
