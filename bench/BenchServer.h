#pragma once

// The test server of the benchmarks, on a thread of its own.

#include "support/TestHttpServer.h"

#include <QObject>
#include <QThread>
#include <QUrl>

#include <functional>

// A TestHttpServer that runs on its own thread, so that the work measured on
// the benchmark's thread does not share an event loop with it. `setUp` gives
// it its routes, on that thread, before the constructor returns.
class BenchServer
{
public:
    explicit BenchServer(const std::function<void(TestSupport::TestHttpServer &)> &setUp)
    {
        m_thread.start();
        m_context.moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            &m_context,
            [this, &setUp] {
                m_server = new TestSupport::TestHttpServer;
                setUp(*m_server);
            },
            Qt::BlockingQueuedConnection);
    }

    ~BenchServer()
    {
        QMetaObject::invokeMethod(&m_context, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    BenchServer(const BenchServer &) = delete;
    BenchServer &operator=(const BenchServer &) = delete;

    QUrl url(const QString &path) const { return m_server->url(path); }

private:
    QThread m_thread;
    QObject m_context;
    TestSupport::TestHttpServer *m_server = nullptr;
};
