#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QLocalServer;

// One running copy per user: the first copy listens on a user-only local socket; a later copy hands its
// message (a URL to open, or an action) to it and exits.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role { primary, forwarded, failed };

    explicit SingleInstance(QString socketPath, QObject *parent = nullptr);
    ~SingleInstance() override;

    static QString defaultSocketPath();

    // Hands `message` to a running copy (Role::forwarded), or becomes the running copy (Role::primary).
    Role claim(const QByteArray &message);

signals:
    void messageReceived(const QByteArray &message);

private:
    bool forward(const QByteArray &message) const;
    bool listen();
    void acceptConnections();

    QString m_socketPath;
    QLocalServer *m_server = nullptr;
};
