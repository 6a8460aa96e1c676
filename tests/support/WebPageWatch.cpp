/*
 * Follows test objects and renderer processes until they have ended, and lets a test block on
 * that. Following an object stores a guarded pointer; following a page also asks it for its
 * renderer's process number, at once and again at each of its load signals. Each process is
 * watched through a pidfd that turns readable when it ends. Both kinds of ending arrive as went(),
 * on which the waiting loop checks again whether anything is left. All of it needs a running event
 * loop.
 */
#include "support/WebPageWatch.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <QWebEnginePage>

#include <algorithm>

#include <sys/syscall.h>
#include <unistd.h>

namespace TestSupport {

// A renderer process, followed through its pidfd: readable once the
// process has ended.
class WebPageWatch::Process
{
public:
    Process(qint64 pid, int fd, WebPageWatch *watch) : pid(pid), m_fd(fd), m_notifier(fd, QSocketNotifier::Read)
    {
        // end() comes before the signal, so that a listener calling allGone() from went() already
        // finds this process ended.
        QObject::connect(&m_notifier, &QSocketNotifier::activated, watch, [this, watch] {
            end();
            emit watch->went();
        });
    }
    ~Process() { end(); }
    Process(const Process &) = delete;
    Process &operator=(const Process &) = delete;

    bool ended() const { return m_fd < 0; }

    const qint64 pid;

private:
    // Can run twice, from the notifier and from the destructor. The -1 left in m_fd stops a second
    // close, which could hit an unrelated file that has been given the same number.
    void end()
    {
        if (m_fd < 0)
            return;
        // An ended process keeps its pidfd readable, so the notifier would fire again and again,
        // and it must not watch a descriptor that is closed.
        m_notifier.setEnabled(false);
        ::close(m_fd);
        m_fd = -1;
    }

    int m_fd;
    QSocketNotifier m_notifier;
};

WebPageWatch::WebPageWatch(QObject *parent) : QObject(parent)
{
}

WebPageWatch::~WebPageWatch() = default;

void WebPageWatch::follow(QObject *object)
{
    if (!object)
        return;
    // The two lists run in parallel: entry i of one belongs to entry i of the other, and whatever
    // removes from one must remove from both.
    m_objects.append(object);
    m_objectClasses.append(QString::fromLatin1(object->metaObject()->className()));
    connect(object, &QObject::destroyed, this, &WebPageWatch::went);
}

void WebPageWatch::followPage(QWebEnginePage *page)
{
    if (!page)
        return;
    follow(page);
    // The engine does not always report a new process of a page (its
    // signal of one may never come): the page is asked at each step of its
    // loads, which come once a process shows them.
    const auto askPage = [this, page] { followProcess(page->renderProcessPid()); };
    askPage();
    connect(page, &QWebEnginePage::renderProcessPidChanged, this, &WebPageWatch::followProcess);
    connect(page, &QWebEnginePage::loadStarted, this, askPage);
    connect(page, &QWebEnginePage::loadProgress, this, askPage);
    connect(page, &QWebEnginePage::loadFinished, this, askPage);
    connect(page, &QWebEnginePage::urlChanged, this, askPage);
    connect(page, &QWebEnginePage::titleChanged, this, askPage);
}

void WebPageWatch::followProcess(qint64 pid)
{
    if (pid <= 0 || pid == QCoreApplication::applicationPid())
        return;
    // An ended entry does not count as a match, so a number the system has given out again gets an
    // entry of its own.
    const auto followed = [pid](const std::unique_ptr<Process> &process) {
        return process->pid == pid && !process->ended();
    };
    if (std::any_of(m_processes.cbegin(), m_processes.cend(), followed))
        return;
    // Opened while the page names the process, which therefore still is
    // that process: one that has ended already is not followed.
    const int fd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    if (fd < 0)
        return;
    m_processes.push_back(std::make_unique<Process>(pid, fd, this));
}

bool WebPageWatch::allGone() const
{
    return std::all_of(m_objects.cbegin(), m_objects.cend(), [](const QPointer<QObject> &object) { return !object; })
        && std::all_of(m_processes.cbegin(), m_processes.cend(),
                       [](const std::unique_ptr<Process> &process) { return process->ended(); });
}

QStringList WebPageWatch::left() const
{
    QStringList left;
    for (qsizetype i = 0; i < m_objects.size(); ++i) {
        if (m_objects[i])
            left.append(m_objectClasses[i]);
    }
    for (const std::unique_ptr<Process> &process : m_processes) {
        if (!process->ended())
            left.append(QStringLiteral("renderer process %1").arg(process->pid));
    }
    return left;
}

bool WebPageWatch::waitUntilGone(std::chrono::milliseconds limit)
{
    if (!allGone()) {
        QEventLoop loop;
        // Qt clears the guarded pointers to an object before it emits destroyed(), so allGone()
        // already sees that object as gone here.
        connect(this, &WebPageWatch::went, &loop, [&] {
            if (allGone())
                loop.quit();
        });
        QTimer::singleShot(limit, &loop, &QEventLoop::quit);
        // Objects let go with deleteLater() go in this loop.
        loop.exec();
    }
    const bool gone = allGone();
    if (!gone)
        qWarning("still there after %lld ms: %s", qlonglong(limit.count()),
                 qPrintable(left().join(QStringLiteral(", "))));
    forgetGone();
    return gone;
}

void WebPageWatch::forgetGone()
{
    // Backwards, because a removal shifts only the entries after i, which have been looked at
    // already.
    for (qsizetype i = m_objects.size() - 1; i >= 0; --i) {
        if (!m_objects[i]) {
            m_objects.removeAt(i);
            m_objectClasses.removeAt(i);
        }
    }
    m_processes.erase(std::remove_if(m_processes.begin(), m_processes.end(),
                                     [](const std::unique_ptr<Process> &process) { return process->ended(); }),
                      m_processes.end());
}

} // namespace TestSupport
