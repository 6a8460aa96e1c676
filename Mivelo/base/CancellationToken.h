#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

// A small cancellation token handed to every operation that can be paused,
// cancelled or stopped at quit. Copies share one state: cancelling any copy
// cancels them all. Callbacks run once, on the thread that cancels, and never
// while the token's own lock is held.
class CancellationToken
{
public:
    using Callback = std::function<void()>;

    CancellationToken();

    // A token that nobody cancels unless it holds a copy.
    static CancellationToken none() { return CancellationToken(); }

    // A new token that is cancelled when this one is (and can also be
    // cancelled on its own without touching this one).
    CancellationToken child() const;

    bool isCancelled() const;
    void cancel() const;

    // Throws CancellationError when the token is cancelled.
    void throwIfCancelled() const;

    // Registers a callback that runs once on cancel. When the token is
    // already cancelled the callback runs at once and 0 is returned.
    quint64 onCancel(Callback callback) const;
    void removeCallback(quint64 id) const;

    // Keeps a callback registered for the lifetime of the object.
    class Registration
    {
    public:
        Registration() = default;
        Registration(const CancellationToken &token, Callback callback);
        ~Registration();
        Registration(Registration &&other) noexcept;
        Registration &operator=(Registration &&other) noexcept;
        Registration(const Registration &) = delete;
        Registration &operator=(const Registration &) = delete;
        void reset();

    private:
        std::shared_ptr<struct CancellationState> m_state;
        quint64 m_id = 0;
    };

    bool operator==(const CancellationToken &other) const { return d == other.d; }

private:
    explicit CancellationToken(std::shared_ptr<struct CancellationState> state);
    std::shared_ptr<struct CancellationState> d;
    friend class Registration;
};
