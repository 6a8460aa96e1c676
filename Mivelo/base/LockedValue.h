#pragma once

#include <QMutex>
#include <QMutexLocker>

#include <utility>

// One value behind a mutex. Every read and every write takes the mutex for
// that single access; nothing is called while it is held.
template<typename T>
class LockedValue
{
public:
    LockedValue() = default;
    explicit LockedValue(T value) : m_value(std::move(value)) {}

    T get() const
    {
        QMutexLocker locker(&m_lock);
        return m_value;
    }

    void set(T value)
    {
        QMutexLocker locker(&m_lock);
        m_value = std::move(value);
    }

private:
    mutable QMutex m_lock;
    T m_value{};
};
