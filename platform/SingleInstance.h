#pragma once

#include "support/Clock.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

// One running copy per user: the first copy listens on a user-only local socket; a later copy hands its
// message (a URL to open, or an action) to it and exits.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // refused: a copy runs but did not take the message (too long, or it did not answer in time).
    enum class Role { primary, forwarded, refused, failed };

    explicit SingleInstance(QString socketPath, Clock &clock = Clock::system(), QObject *parent = nullptr);
    ~SingleInstance() override;

    static QString defaultSocketPath();

    // The longest line a connection may send, its line feed included (a sign-in link is a few kB); a
    // connection that sends more without ending its line is dropped unread.
    static constexpr qint64 maxMessageBytes = 64 * 1024;
    // A connection whose line has not arrived this long after it opened is closed; a copy that forwards
    // writes its line at once.
    static constexpr qint64 lineDeadlineMs = 5000;
    // At most this many connections are open at once; a new one closes the oldest.
    static constexpr int maxConnections = 16;

    // Hands `message` to a running copy (Role::forwarded), or becomes the running copy (Role::primary).
    Role claim(const QByteArray &message);

signals:
    void messageReceived(const QByteArray &message);

private:
    enum class Delivery { delivered, nobodyListening, refused };
    Delivery forward(const QByteArray &message) const;
    bool listen();
    void acceptConnections();
    void readLine(QLocalSocket *socket);
    void takeLineOrDrop(QLocalSocket *socket, const char *why);
    void drop(QLocalSocket *socket);

    QString m_socketPath;
    Clock &m_clock;
    QLocalServer *m_server = nullptr;
    QList<QLocalSocket *> m_open; // oldest first; each is ours until it is done or dropped
    quint64 m_closedUnread = 0;
};
