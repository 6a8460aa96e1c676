/*
 * Shares one cancelled flag and a map of callbacks between the copies of a token. cancel() sets
 * the flag and empties the map under the lock, then runs the callbacks outside it; add() runs a
 * callback itself when the flag is already set. A child is a separate state whose cancel() is
 * registered as a callback in its parent, so cancellation goes down and not up.
 */
#include "base/CancellationToken.h"

#include "base/Errors.h"

#include <QMutex>

#include <map>
#include <vector>

struct CancellationState
{
    QMutex lock;
    bool cancelled = false;
    // Starts at 1 because 0 stands for a callback that isn't registered, which remove() ignores.
    quint64 nextId = 1;
    std::map<quint64, CancellationToken::Callback> callbacks;
    // A child token keeps its link in its parent only while it lives.
    std::weak_ptr<CancellationState> parent;
    quint64 parentId = 0;

    ~CancellationState()
    {
        if (auto state = parent.lock())
            state->remove(parentId);
    }

    quint64 add(CancellationToken::Callback callback)
    {
        {
            QMutexLocker locker(&lock);
            if (!cancelled) {
                const quint64 id = nextId++;
                callbacks.emplace(id, std::move(callback));
                return id;
            }
        }
        // Outside the lock, since QMutex isn't recursive and the callback may use this same token.
        callback();
        return 0;
    }

    void remove(quint64 id)
    {
        if (id == 0)
            return;
        QMutexLocker locker(&lock);
        callbacks.erase(id);
    }

    void cancel()
    {
        std::vector<CancellationToken::Callback> toRun;
        {
            QMutexLocker locker(&lock);
            if (cancelled)
                return;
            cancelled = true;
            // Ids ascend, so callbacks run in the order they were added: if 2 of 1, 2, 3 was
            // removed, 1 runs, then 3.
            for (auto &entry : callbacks)
                toRun.push_back(std::move(entry.second));
            callbacks.clear();
        }
        for (auto &callback : toRun)
            callback();
    }
};

CancellationToken::CancellationToken()
    : d(std::make_shared<CancellationState>())
{
}

CancellationToken::CancellationToken(std::shared_ptr<CancellationState> state)
    : d(std::move(state))
{
}

CancellationToken CancellationToken::child() const
{
    CancellationToken result;
    std::weak_ptr<CancellationState> weakChild = result.d;
    result.d->parent = d;
    // Holding the child weakly keeps the parent from prolonging its life. If the parent is already
    // cancelled, this call cancels the child at once and parentId is 0.
    result.d->parentId = d->add([weakChild] {
        if (auto state = weakChild.lock())
            state->cancel();
    });
    return result;
}

bool CancellationToken::isCancelled() const
{
    QMutexLocker locker(&d->lock);
    return d->cancelled;
}

void CancellationToken::cancel() const
{
    d->cancel();
}

void CancellationToken::throwIfCancelled() const
{
    if (isCancelled())
        throw CancellationError();
}

quint64 CancellationToken::onCancel(Callback callback) const
{
    return d->add(std::move(callback));
}

void CancellationToken::removeCallback(quint64 id) const
{
    d->remove(id);
}

CancellationToken::Registration::Registration(const CancellationToken &token, Callback callback)
    : m_state(token.d)
{
    m_id = m_state->add(std::move(callback));
}

CancellationToken::Registration::~Registration()
{
    reset();
}

CancellationToken::Registration::Registration(Registration &&other) noexcept
    : m_state(std::move(other.m_state)), m_id(other.m_id)
{
    other.m_id = 0;
}

CancellationToken::Registration &CancellationToken::Registration::operator=(Registration &&other) noexcept
{
    if (this != &other) {
        // Drops the callback held so far, which would otherwise stay registered with no id left to
        // remove it.
        reset();
        m_state = std::move(other.m_state);
        m_id = other.m_id;
        other.m_id = 0;
    }
    return *this;
}

void CancellationToken::Registration::reset()
{
    if (m_state)
        m_state->remove(m_id);
    m_state.reset();
    m_id = 0;
}
