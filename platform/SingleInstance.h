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
    // refused: a copy runs but did not take the message (too long, or it did not answer in time).
    enum class Role { primary, forwarded, refused, failed };

    explicit SingleInstance(QString socketPath, QObject *parent = nullptr);
    ~SingleInstance() override;

    static QString defaultSocketPath();

    // The longest line a connection may send, its line feed included (a sign-in link is a few kB); a
    // connection that sends more without ending its line is dropped unread.
    static constexpr qint64 maxMessageBytes = 64 * 1024;

    // Hands `message` to a running copy (Role::forwarded), or becomes the running copy (Role::primary).
    Role claim(const QByteArray &message);

signals:
    void messageReceived(const QByteArray &message);

private:
    enum class Delivery { delivered, nobodyListening, refused };
    Delivery forward(const QByteArray &message) const;
    bool listen();
    void acceptConnections();

    QString m_socketPath;
    QLocalServer *m_server = nullptr;
};
