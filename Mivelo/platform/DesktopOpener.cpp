/*
 * Runs the opener program once per request and turns its fate into a single answered() signal.
 * Each open() creates its own process, and three events compete to settle the result: its end, a
 * failed start and a timer. The first one wins through a shared flag, so requests can overlap
 * without mixing their outcomes.
 */
#include "platform/DesktopOpener.h"

#include <QPointer>
#include <QProcess>
#include <QTimer>

#include <memory>

#include <unistd.h>

DesktopOpener::DesktopOpener(QString program, QObject *parent) : QObject(parent), m_program(std::move(program))
{
}

DesktopOpener::~DesktopOpener() = default;

void DesktopOpener::setAnswerWait(std::chrono::milliseconds wait)
{
    m_answerWait = wait;
}

QString DesktopOpener::argument(const QUrl &url)
{
    if (url.isLocalFile())
        return url.toLocalFile();
    return url.toString(QUrl::FullyEncoded);
}

void DesktopOpener::open(const QUrl &url)
{
    const QString target = url.isValid() && !url.isEmpty() ? argument(url) : QString();
    if (target.isEmpty() || m_program.isEmpty()) {
        // Queued so that the signal comes after open() has returned, even for a request refused at
        // once.
        QMetaObject::invokeMethod(this, [this, url] { emit answered(url, false); }, Qt::QueuedConnection);
        return;
    }

    auto *process = new QProcess(this);
    process->setProgram(m_program);
    process->setArguments({target});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // A session of its own: the application it starts is not ours to stop.
    process->setChildProcessModifier([] { ::setsid(); });

    // The outcome is told once: when the opener ends or fails to start
    // within the wait, else as opened when the wait is over.
    auto pending = std::make_shared<bool>(true);
    // Each handler holds a copy of this lambda, so the flag has to be shared. An opener that exits
    // with 3 after one second answers false; one still running at 5000 ms answers true, and its
    // later exit status is ignored.
    const auto answer = [this, url, pending](bool opened) {
        if (!*pending)
            return;
        *pending = false;
        emit answered(url, opened);
    };
    connect(process, &QProcess::finished, this, [process, answer](int status, QProcess::ExitStatus how) {
        answer(how == QProcess::NormalExit && status == 0);
        process->deleteLater();
    });
    // After a failed start finished() does not come, so the process is released here. Other
    // errors, such as a crash, are left to the finished handler.
    connect(process, &QProcess::errorOccurred, this, [process, answer](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        answer(false);
        process->deleteLater();
    });
    // The process is the timer's context, so the timer lapses when the process object is deleted
    // earlier.
    QTimer::singleShot(m_answerWait, process, [answer] { answer(true); });
    process->start();
}
