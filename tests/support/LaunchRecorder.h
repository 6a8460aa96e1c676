#pragma once

#include "platform/HandOffDelivery.h"

#include <QFile>
#include <QLockFile>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTest>

#include <csignal>

#include <unistd.h>

namespace TestSupport {

// A stand-in for the application that records how it was started: a shell
// script at `path` that adds one line to `log` per start, holding the number
// of its arguments and then each argument, each followed by "|"
// ("2|--flag|mivelo://x|"). Fails the test when it cannot be written.
//
// With arguments it ends at once with the status `answer`, as a later start
// ends with the running Mivelo's answer. Without arguments it is a Mivelo
// that starts: it writes its process id into the instance lock, makes the
// socket file (a plain file) and stays a while (end it with
// endStandInApplication()); with `starts` false it ends with status 1
// instead, as a Mivelo that cannot open its window. What it ends with
// otherwise than 0 (a refusal, a start that cannot start), it writes `said`
// on its error output first, as Mivelo writes its reason there.
inline void writeLaunchRecorder(const QString &path, const QString &log, int answer = 0, bool starts = true,
                                const QString &said = QString())
{
    // The programs that start it may search an empty path.
    const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    QVERIFY(!sleep.isEmpty());
    QString quoted = said;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    const QString tell = said.isEmpty() ? QString() : QStringLiteral("printf '%s\\n' '%1' >&2\n").arg(quoted);
    const QString start = starts ? QStringLiteral("echo $$ > '%1.lock'\n: > '%1'\nexec '%2' 20\n")
                                       .arg(HandOffDelivery::instanceSocketPath(), sleep)
                                 : tell + QStringLiteral("exit 1\n");
    const QString answered = answer != 0 ? tell : QString();
    QFile script(path);
    QVERIFY2(script.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" >> '%1'\necho >> '%1'\n"
                                "if [ $# -eq 0 ]; then\n%2fi\n%3exit %4\n")
                     .arg(log, start, answered)
                     .arg(answer)
                     .toUtf8());
    script.close();
    QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}

// Ends a stand-in started without arguments, and removes its instance lock
// and socket file: the next start finds no Mivelo running.
inline void endStandInApplication()
{
    const QString socket = HandOffDelivery::instanceSocketPath();
    qint64 pid = 0;
    QString host;
    QString application;
    if (QLockFile(socket + QStringLiteral(".lock")).getLockInfo(&pid, &host, &application) && pid > 0
        && pid != qint64(::getpid()))
        ::kill(pid_t(pid), SIGKILL);
    QFile::remove(socket + QStringLiteral(".lock"));
    QFile::remove(socket);
}

// The starts such a stand-in recorded in `log`, one line each. Waits up to
// ten seconds for `expected` of them (a program may start it detached); with
// none expected, waits a little for a start that must not come.
inline QStringList recordedLaunches(const QString &log, int expected)
{
    QStringList lines;
    const auto read = [&] {
        QFile file(log);
        lines.clear();
        if (file.open(QIODevice::ReadOnly))
            lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
        return lines.size();
    };
    if (expected > 0)
        (void)QTest::qWaitFor([&] { return read() >= expected; }, 10000);
    else
        QTest::qWait(300);
    read();
    return lines;
}

} // namespace TestSupport
