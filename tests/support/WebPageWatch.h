#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <vector>

class QWebEnginePage;

namespace TestSupport {

// What a test row of web pages leaves behind, followed until it has gone:
// the objects that hold pages (windows, browser models), the pages, and the
// renderer processes that showed them. A row's cleanup ends what it made
// and waits here until all of it has gone, so that nothing of one row (a
// failed one least of all) still runs, or still holds the engine, when the
// next one starts. The wait is on the events of the going: each object's
// destroyed(), and the end of each process, which its pidfd reports; a
// renderer process is pinned by its pidfd from the moment its page names
// it, so that a number used again later by another process is never taken
// for it.
//
//   m_pages.followPage(model->page());     // as each page is made
//   ...                                    // cleanup: close the row's windows
//   QVERIFY(m_pages.waitUntilGone());
class WebPageWatch : public QObject
{
    Q_OBJECT

public:
    // How long the end of a row's pages may take by default: a page left
    // amid much work (a page of 70 frames) ends that work first, and a
    // machine with four times as much work as cores gives the engine's
    // processes a fraction of a core each.
    static constexpr std::chrono::milliseconds endLimit = std::chrono::minutes(3);

    explicit WebPageWatch(QObject *parent = nullptr);
    ~WebPageWatch() override;

    // Follows an object whose end is awaited.
    void follow(QObject *object);
    // Follows a page as follow() does, and each renderer process that
    // shows it (its top frame's, as the page names it at each step of its
    // loads; the application's process is never one).
    void followPage(QWebEnginePage *page);

    // Whether every object followed has been destroyed and every renderer
    // process followed has ended.
    bool allGone() const;
    // What is left: objects by class, processes by number.
    QStringList left() const;
    // Waits, the event loop running, until all has gone, or until `limit`
    // passes first (false, with a warning naming what is left). What has
    // gone is forgotten either way.
    bool waitUntilGone(std::chrono::milliseconds limit = endLimit);

signals:
    // An object followed was destroyed, or a process followed ended.
    void went();

private:
    class Process;

    void followProcess(qint64 pid);
    void forgetGone();

    QList<QPointer<QObject>> m_objects;
    QStringList m_objectClasses;
    std::vector<std::unique_ptr<Process>> m_processes;
};

} // namespace TestSupport
