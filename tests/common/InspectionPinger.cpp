/*
 * Measures how responsive the app is through blocking calls on a local socket, which need no event
 * loop in the sampling thread. The pinger's run loop asks, times the answer and appends it under
 * the lock that samples takes to copy the list.
 */
#include "InspectionPinger.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

QByteArray InspectionClient::ask(const QByteArray &command, int timeoutMs)
{
    if (m_socket.state() != QLocalSocket::ConnectedState) {
        m_socket.connectToServer(m_path);
        if (!m_socket.waitForConnected(1000)) return {};
    }
    m_socket.write(command + '\n');
    m_socket.flush();
    QElapsedTimer timer;
    timer.start();
    while (!m_socket.canReadLine()) {
        const int left = timeoutMs - int(timer.elapsed());
        if (left <= 0 || !m_socket.waitForReadyRead(left)) {
            // Dropping the connection keeps a late answer from being read as the reply to the next
            // command, which connects anew.
            m_socket.abort();
            return {};
        }
    }
    return m_socket.readLine().trimmed();
}

QJsonValue InspectionClient::property(const QByteArray &name)
{
    return QJsonDocument::fromJson(ask("property " + name)).object().value(QString::fromLatin1(name));
}

void InspectionPinger::stopSampling()
{
    // The flag is read only between pings, so the wait can last as long as an unanswered one.
    m_stop = true;
    wait();
}

QList<double> InspectionPinger::samples() const
{
    QMutexLocker lock(&m_lock);
    return m_samples;
}

void InspectionPinger::run()
{
    InspectionClient inspector(m_path);
    QElapsedTimer clock;
    clock.start();
    qint64 next = 0;
    while (!m_stop) {
        QElapsedTimer timer;
        timer.start();
        const bool answered = inspector.ask("ping", 10000) == "pong";
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        {
            QMutexLocker lock(&m_lock);
            m_samples.append(answered ? ms : 10000.0);
        }
        // A 20 ms answer leaves 30 ms to sleep; after one of 120 ms the schedule restarts at 120,
        // without a burst of overdue pings.
        next += 50;
        const qint64 wait = next - clock.elapsed();
        if (wait > 0)
            QThread::msleep(quint64(wait));
        else
            next = clock.elapsed();
    }
}
