#pragma once

#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

// A speech service that misbehaves on purpose, on 127.0.0.1: it hands out stream tickets like the real
// one, then takes every stream upgrade and either never answers it, or completes it and breaks the
// stream at once. Any other request is answered 404.
class HostileSpeechServer : public QObject {
    Q_OBJECT
public:
    enum class Behaviour {
        silentUpgrade,  // the connection is held open, nothing is ever sent
        unknownOpcode,  // the upgrade succeeds, then a frame no web socket may send
        errorAfterOpen, // the upgrade succeeds, then an "error" message
    };

    explicit HostileSpeechServer(Behaviour behaviour);

    QString baseUrl() const;
    int upgrades() const { return m_upgrades; }
    int tickets() const { return m_tickets; }

private:
    void serve(QTcpSocket *socket);
    void answerUpgrade(QTcpSocket *socket, const QByteArray &head);

    Behaviour m_behaviour;
    QTcpServer m_server;
    int m_upgrades = 0;
    int m_tickets = 0;
};
