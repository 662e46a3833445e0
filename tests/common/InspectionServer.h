#pragma once

#include <QObject>

class QLocalServer;

// Test builds only: answers "state" on a local socket with the app's observable state as JSON, so
// tests that run the real app as a process can read what it shows.
class InspectionServer : public QObject {
    Q_OBJECT
public:
    InspectionServer(const QString &socketPath, QObject *parent = nullptr);

private:
    QLocalServer *m_server = nullptr;
};
