#pragma once

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTest>

namespace TestSupport {

// A stand-in for the application that records how it was started: a shell
// script at `path` that adds one line to `log` per start, holding the number
// of its arguments and then each argument, each followed by "|"
// ("2|--flag|mivelo://x|"). Fails the test when it cannot be written.
inline void writeLaunchRecorder(const QString &path, const QString &log)
{
    QFile script(path);
    QVERIFY2(script.open(QIODevice::WriteOnly), qPrintable(path));
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" >> '%1'\necho >> '%1'\n").arg(log).toUtf8());
    script.close();
    QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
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
