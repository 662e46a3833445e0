#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>

// Tells when the machine is about to sleep and when it wakes: logind's PrepareForSleep(true/false) on the
// system bus. While inhibiting, it holds a logind delay lock, so the sleep waits (for logind's bounded
// time) until release() says the work before sleep is done; after the wake the lock is taken again.
// Without that bus (a container, a session without logind) nothing is reported and nothing is held.
class SleepWatcher : public QObject {
    Q_OBJECT
public:
    explicit SleepWatcher(QDBusConnection bus = QDBusConnection::systemBus(), QObject *parent = nullptr);

    bool isWatching() const { return m_watching; }

    void setInhibiting(bool inhibiting);
    // Lets an announced sleep go ahead: the lock is dropped until the wake.
    void release();
    bool holdsLock() const { return m_lock.isValid(); }

signals:
    void aboutToSleep();
    void woke();

private slots:
    void prepareForSleep(bool sleeping);

private:
    void takeLock();
    void dropLock();

    QDBusConnection m_bus;
    bool m_watching = false;
    bool m_inhibiting = false;
    bool m_asleep = false;          // between PrepareForSleep(true) and (false)
    quint64 m_request = 0;          // the lock request whose answer still counts
    QDBusUnixFileDescriptor m_lock; // closing the last copy of it ends the lock
};
