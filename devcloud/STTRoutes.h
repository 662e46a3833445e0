#pragma once

#include "devcloud/RecordedRequest.h"
#include "support/Clock.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <optional>

class QWebSocket;

namespace devcloud {

class DevCloudServer;
class RecognizerStream;

// The stand-in's speech-to-text stream. With `recognise` set, each new connection is decoded by a speech
// recogniser of its own (partials while an utterance runs, a final when it ends). Otherwise it answers
// scripted transcripts: one final line per `framesPerFinal` speech frames received (with a partial
// half-way), texts taken from `lines` in order, then "Line <n>". It keeps every frame of every connection
// so that tests can check that nothing was lost or sent twice.
class STTStreamState : public QObject {
    Q_OBJECT
public:
    struct Connection {
        RecordedRequest upgrade;
        QList<QByteArray> frames;
        bool finished = false; // the client sent the end of the stream
    };

    bool recognise = false;
    qint64 utteranceIdleMs = 700; // a recognised utterance also ends after this long without frames
    Clock *clock = &Clock::system();
    int framesPerFinal = 50;
    QStringList lines;
    std::optional<int> closeNextWith; // the next connection is closed with this code once it opens

    QList<Connection> connections;
    QList<QByteArray> allFrames() const;
    QJsonObject summary() const;
    // Audio the open recognised connections have received and not yet decoded.
    qint64 recogniserBacklogMs() const;

signals:
    // Right after a final line went out on the socket; timing harnesses measure from here.
    void finalSent(const QString &text);
    // A recognised connection has decoded every frame it received and, after a pause, ended its utterance.
    void recogniserFlushed();
    // Fault injection and the frame ledger follow each connection and frame from here.
    void connectionOpened(QWebSocket *socket, qsizetype connection);
    void frameArrived(QWebSocket *socket, const QByteArray &frame);

private:
    friend STTStreamState *installSTTRoutes(DevCloudServer &server);
    void accept(QWebSocket *socket, const RecordedRequest &upgrade, const QSet<QString> *tickets);
    void receiveFrame(QWebSocket *socket, qsizetype connection, const QByteArray &frame);
    void recogniseFrames(QWebSocket *socket, qsizetype connection);
    void sendFinal(QWebSocket *socket, const QString &text);
    QString nextLine();

    QList<QPointer<RecognizerStream>> m_recognisers;
    qsizetype m_framesSinceFinal = 0;
    int m_lineNumber = 0;
};

// GET /v1/stt/stream (web socket) and the control command "stt" (script and record).
STTStreamState *installSTTRoutes(DevCloudServer &server);

} // namespace devcloud
