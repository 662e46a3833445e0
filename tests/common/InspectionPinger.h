#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QLocalSocket>
#include <QMutex>
#include <QString>
#include <QThread>

#include <atomic>

// One command at a time on the app's inspection socket, answered by the app's event loop.
class InspectionClient {
public:
    explicit InspectionClient(QString path)
        : m_path(std::move(path))
    {
    }
    // The answer's line, or empty when none came within `timeoutMs`.
    QByteArray ask(const QByteArray &command, int timeoutMs = 5000);
    QJsonValue property(const QByteArray &name);

private:
    QString m_path;
    QLocalSocket m_socket;
};

// Pings the app every 50 ms from a thread of its own, so that the caller's own work never delays a sample:
// how long the app's event loop took to answer each ping, in milliseconds (10,000 for none within 10 s).
class InspectionPinger : public QThread {
public:
    explicit InspectionPinger(QString path)
        : m_path(std::move(path))
    {
    }
    ~InspectionPinger() override { stopSampling(); }
    void stopSampling();
    QList<double> samples() const;

protected:
    void run() override;

private:
    QString m_path;
    std::atomic<bool> m_stop = false;
    mutable QMutex m_lock;
    QList<double> m_samples;
};
