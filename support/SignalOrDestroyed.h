#pragma once

#include <QObject>
#include <QPointer>

#include <coroutine>

// Awaits one emission of `signal` from `sender`, like co_await qCoro(sender, signal), but also resumes when
// the sender is destroyed first (a network manager deleting its replies at quit, a socket torn down
// mid-wait). QCoro's own wait never resumes then, and every suspended frame up the chain, with all it
// holds, stays allocated for good. The signal resumes through a queued call, as with QCoro; the
// destruction resumes at once, inside the sender's destructor, because no event loop may run after it:
// callers re-check their owner after the await, as after any other. Resumes at once when the sender is
// already gone. Name it before awaiting: GCC 12 destroys temporaries of a co_await expression twice.
// `lifetime`, when given, is the object whose destruction ends the wait instead of the sender's (a watcher
// that relays a reply's signals ends its wait with the reply).
template <typename Sender, typename Signal> class SignalOrDestroyed {
public:
    SignalOrDestroyed(Sender *sender, Signal signal, QObject *lifetime = nullptr)
        : m_sender(sender)
        , m_signal(signal)
        , m_lifetime(lifetime ? lifetime : sender)
    {
    }
    SignalOrDestroyed(const SignalOrDestroyed &) = delete;
    SignalOrDestroyed &operator=(const SignalOrDestroyed &) = delete;
    ~SignalOrDestroyed() { disconnect(); }

    // The state stays in this named object; what the coroutine machinery holds (and may copy) is a reference.
    auto operator co_await() &
    {
        struct Awaiter {
            SignalOrDestroyed &wait;
            bool await_ready() const noexcept { return wait.m_sender.isNull() || wait.m_lifetime.isNull(); }
            void await_suspend(std::coroutine_handle<> waiting) { wait.suspend(waiting); }
            // True when the signal came, false when the sender went first.
            bool await_resume() const noexcept { return wait.m_signalled; }
        };
        return Awaiter{*this};
    }
    auto operator co_await() && = delete;

private:
    void suspend(std::coroutine_handle<> waiting)
    {
        // Neither slot touches this object after resuming: the frame holding it may be gone by then.
        m_emitted = QObject::connect(
            m_sender.data(), m_signal, m_sender.data(),
            [this, waiting] {
                disconnect();
                m_signalled = true;
                waiting.resume();
            },
            Qt::QueuedConnection);
        m_destroyed = QObject::connect(m_lifetime.data(), &QObject::destroyed, [this, waiting] {
            disconnect();
            waiting.resume();
        });
    }

    void disconnect()
    {
        QObject::disconnect(m_emitted);
        QObject::disconnect(m_destroyed);
    }

    QPointer<Sender> m_sender;
    Signal m_signal;
    QPointer<QObject> m_lifetime;
    QMetaObject::Connection m_emitted;
    QMetaObject::Connection m_destroyed;
    bool m_signalled = false;
};
