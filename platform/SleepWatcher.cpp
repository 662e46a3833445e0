/*
 * Follows logind's sleep announcements and holds a delay lock while inhibiting is on. An announced
 * sleep leaves the lock in place, so the owner has to call release after aboutToSleep once its
 * work is done; the wake takes a lock again if inhibiting is still on. Inhibit calls are
 * asynchronous, and m_request helps decide whether a late answer may still become m_lock.
 */
#include "platform/SleepWatcher.h"

#include "support/Logging.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

const QString logindService = QStringLiteral("org.freedesktop.login1");
const QString logindPath = QStringLiteral("/org/freedesktop/login1");
const QString logindManager = QStringLiteral("org.freedesktop.login1.Manager");

} // namespace

SleepWatcher::SleepWatcher(QDBusConnection bus, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
    if (!m_bus.isConnected()) return;
    m_watching = m_bus.connect(logindService, logindPath, logindManager, QStringLiteral("PrepareForSleep"), this,
                               SLOT(prepareForSleep(bool)));
}

void SleepWatcher::setInhibiting(bool inhibiting)
{
    if (m_inhibiting == inhibiting) return;
    m_inhibiting = inhibiting;
    // Turned on during sleep, only the flag is set; prepareForSleep(false) takes the lock on
    // waking.
    if (inhibiting && !m_asleep)
        takeLock();
    else if (!inhibiting)
        dropLock();
}

void SleepWatcher::release()
{
    dropLock();
}

void SleepWatcher::prepareForSleep(bool sleeping)
{
    m_asleep = sleeping;
    if (sleeping) {
        emit aboutToSleep();
        return;
    }
    if (m_inhibiting) takeLock();
    emit woke();
}

void SleepWatcher::takeLock()
{
    // Without the PrepareForSleep subscription nothing would say when to let go, so no lock is
    // requested.
    if (!m_watching || m_lock.isValid()) return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(logindService, logindPath, logindManager, QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QStringLiteral("Quillet")
         << QStringLiteral("Saving the live meeting before the computer sleeps") << QStringLiteral("delay");
    const quint64 request = ++m_request;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, request] {
        watcher->deleteLater();
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
        // An answer that arrives after the lock was given up is dropped with it.
        if (request != m_request || !m_inhibiting || m_asleep) return;
        if (reply.isError()) {
            qCWarning(lcApp) << "sleep is not delayed for the live meeting:" << reply.error().message();
            return;
        }
        m_lock = reply.value();
    });
}

void SleepWatcher::dropLock()
{
    ++m_request; // an answer still on its way is not kept
    if (!m_lock.isValid()) return;
    m_lock = QDBusUnixFileDescriptor();
}
