#pragma once

#include <QDBusConnection>
#include <QObject>

// Tells when the machine wakes from sleep: logind's PrepareForSleep(false) on the system bus. Without
// that bus (a container, a session without logind) nothing is reported.
class SleepWatcher : public QObject {
    Q_OBJECT
public:
    explicit SleepWatcher(QDBusConnection bus = QDBusConnection::systemBus(), QObject *parent = nullptr);

    bool isWatching() const { return m_watching; }

signals:
    void woke();

private slots:
    void prepareForSleep(bool sleeping);

private:
    bool m_watching = false;
};
