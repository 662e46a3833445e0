/*
 * Plays the server side of the speech-to-text stream. accept() checks the ticket, records the
 * connection and then wires its messages in one of two ways: to receiveFrame(), which answers with
 * scripted lines after set numbers of frames, or to a RecognizerStream, which produces the text
 * itself. Both ways store the frames and announce them through frameArrived. The control route at
 * the end changes the script and reports what has arrived.
 */
#include "devcloud/STTRoutes.h"

#include "devcloud/AccountRoutes.h"
#include "devcloud/DevCloudLogging.h"
#include "devcloud/DevCloudServer.h"
#include "devcloud/RecognizerStream.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QUuid>
#include <QWebSocket>

namespace devcloud {

namespace {

void sendJson(QWebSocket *socket, const QJsonObject &message)
{
    socket->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

} // namespace

QList<QByteArray> STTStreamState::allFrames() const
{
    QList<QByteArray> frames;
    // Appends the list's elements, so the result is one flat list, connection after connection.
    for (const Connection &c : connections)
        frames.append(c.frames);
    return frames;
}

QJsonObject STTStreamState::summary() const
{
    QJsonArray list;
    qsizetype total = 0;
    for (const Connection &c : connections) {
        list.append(QJsonObject{{"frames", qint64(c.frames.size())},
                                {"finished", c.finished},
                                {"mode_id", c.upgrade.queryItem("mode_id")},
                                {"source", c.upgrade.queryItem("source")}});
        total += c.frames.size();
    }
    return QJsonObject{{"connections", list}, {"total_frames", qint64(total)}};
}

qint64 STTStreamState::recogniserBacklogMs() const
{
    qint64 total = 0;
    // A recogniser is deleted with its socket, which leaves a null pointer here until
    // recogniseFrames() next tidies the list.
    for (const QPointer<RecognizerStream> &stream : m_recognisers)
        if (stream) total += stream->backlogMs();
    return total;
}

QString STTStreamState::nextLine()
{
    ++m_lineNumber;
    return lines.isEmpty() ? QStringLiteral("Line %1").arg(m_lineNumber) : lines.takeFirst();
}

void STTStreamState::accept(QWebSocket *socket, const RecordedRequest &upgrade, const QSet<QString> *tickets)
{
    const QString ticket = upgrade.queryItem("ticket");
    // Without a ticket set, which is the case when the server has no account state, each
    // connection is refused. This comes before the scripted close, so a bad ticket does not use
    // that up. Neither kind of refusal is recorded or announced.
    if (!tickets || !tickets->contains(ticket)) {
        socket->close(QWebSocketProtocol::CloseCode(4401), QStringLiteral("invalid ticket"));
        return;
    }
    if (closeNextWith) {
        // Emptied as it is read, so just one connection gets the scripted close.
        socket->close(QWebSocketProtocol::CloseCode(*std::exchange(closeNextWith, std::nullopt)),
                      QStringLiteral("scripted close"));
        return;
    }
    // The handlers keep this index and not a reference, because appending may move the elements.
    // It stays right as long as entries are not removed while their sockets live.
    const qsizetype index = connections.size();
    connections.append(Connection{upgrade, {}, false});
    // Announced before any message handler is connected, so listeners know the connection before
    // its first frame.
    emit connectionOpened(socket, index);
    // Decided once per connection; changing recognise later affects only those accepted
    // afterwards.
    if (recognise) {
        recogniseFrames(socket, index);
        return;
    }
    connect(socket, &QWebSocket::binaryMessageReceived, this,
            [this, socket, index](const QByteArray &frame) { receiveFrame(socket, index, frame); });
    connect(socket, &QWebSocket::textMessageReceived, this, [this, socket, index](const QString &text) {
        // Text that is not a JSON object has an empty type and is ignored like any other message.
        if (QJsonDocument::fromJson(text.toUtf8()).object().value("type").toString() != QLatin1String("finish")) return;
        connections[index].finished = true;
        sendJson(socket, QJsonObject{{"type", "finished"}});
    });
}

void STTStreamState::sendFinal(QWebSocket *socket, const QString &text)
{
    sendJson(socket, QJsonObject{{"type", "final"},
                                 {"text", text},
                                 {"segment_id", QUuid::createUuid().toString(QUuid::WithoutBraces)}});
    emit finalSent(text);
}

void STTStreamState::recogniseFrames(QWebSocket *socket, qsizetype connection)
{
    auto *stream = new RecognizerStream(*clock, utteranceIdleMs, socket); // goes with its connection
    // Drops the pointers whose recogniser is gone, so the list does not grow with each past
    // connection.
    m_recognisers.removeAll(nullptr);
    m_recognisers.append(stream);
    connect(socket, &QWebSocket::binaryMessageReceived, stream,
            [this, socket, stream, connection](const QByteArray &frame) {
                connections[connection].frames.append(frame);
                stream->feed(frame);
                // Comes last, because a listener may end the connection on this frame, which by
                // now is stored and fed.
                emit frameArrived(socket, frame);
            });
    connect(socket, &QWebSocket::textMessageReceived, stream, [this, stream, connection](const QString &text) {
        if (QJsonDocument::fromJson(text.toUtf8()).object().value("type").toString() != QLatin1String("finish")) return;
        connections[connection].finished = true;
        // The client is not answered here: "finished" goes out when the recogniser emits its own
        // signal, so finals it emits before that reach the client first.
        stream->finish();
    });
    connect(stream, &RecognizerStream::partial, socket, [socket](const QString &text) {
        sendJson(socket, QJsonObject{{"type", "partial"}, {"text", text}});
    });
    connect(stream, &RecognizerStream::final, socket, [this, socket](const QString &text) { sendFinal(socket, text); });
    connect(stream, &RecognizerStream::flushed, this, &STTStreamState::recogniserFlushed);
    connect(stream, &RecognizerStream::finished, socket, [socket] {
        sendJson(socket, QJsonObject{{"type", "finished"}});
    });
    connect(stream, &RecognizerStream::unavailable, socket, [socket] {
        qCWarning(lcDevCloud) << "speech-to-text: the recogniser's model cannot be loaded";
        socket->close(QWebSocketProtocol::CloseCodeBadOperation, QStringLiteral("recogniser unavailable"));
    });
}

void STTStreamState::receiveFrame(QWebSocket *socket, qsizetype connection, const QByteArray &frame)
{
    connections[connection].frames.append(frame);
    // Runs on every way out of this method, the early return below included. A fault set off by
    // this frame thus follows the final that the frame earned.
    const auto arrived = qScopeGuard([&] { emit frameArrived(socket, frame); }); // after this frame's answer
    if (framesPerFinal <= 0) return;
    ++m_framesSinceFinal;
    // With framesPerFinal at 10, the partial goes out on frame 5 and the final on frame 10; with
    // 5, on frames 2 and 5.
    if (m_framesSinceFinal == framesPerFinal / 2 && framesPerFinal > 1) {
        // Only looks at the line and leaves it in the list for nextLine(): "Hello there" gives the
        // partial "Hello" and later the full final.
        const QString upcoming = lines.isEmpty() ? QStringLiteral("Line") : lines.first().section(u' ', 0, 0);
        sendJson(socket, QJsonObject{{"type", "partial"}, {"text", upcoming}});
    }
    if (m_framesSinceFinal >= framesPerFinal) {
        // The counter belongs to the state and not to a connection, so a half-finished count
        // carries over when a client reconnects.
        m_framesSinceFinal = 0;
        sendFinal(socket, nextLine());
    }
}

STTStreamState *installSTTRoutes(DevCloudServer &server)
{
    auto *state = new STTStreamState;
    // Besides ownership, this is what lets installSTTFaultRoutes() find the state among the
    // server's children.
    state->setParent(&server);
    server.routeWebSocket(QStringLiteral("/v1/stt/stream"),
                          [state, &server](QWebSocket *socket, const RecordedRequest &upgrade) {
                              // Looked up for each connection, so the account state may be added
                              // to the server after this route.
                              const auto *account = server.findChild<AccountState *>();
                              state->accept(socket, upgrade, account ? &account->tickets : nullptr);
                          });
    // {"lines": [...], "frames_per_final": n, "close_next_with": code, "recognise": bool,
    // "utterance_idle_ms": n}; every field optional. Answers the record: frames per connection.
    server.routeControl(QStringLiteral("stt"), [state](const RecordedRequest &request, ResponseWriter writer) {
        const QJsonObject script = request.json().toObject();
        if (script.contains("lines")) {
            // New lines replace those still waiting; an empty list brings back the numbered ones.
            state->lines.clear();
            for (const QJsonValue &line : script.value("lines").toArray())
                state->lines.append(line.toString());
        }
        if (script.contains("frames_per_final")) state->framesPerFinal = script.value("frames_per_final").toInt();
        if (script.contains("close_next_with")) state->closeNextWith = script.value("close_next_with").toInt();
        if (script.contains("recognise")) state->recognise = script.value("recognise").toBool();
        if (script.contains("utterance_idle_ms"))
            state->utteranceIdleMs = std::max(1, script.value("utterance_idle_ms").toInt());
        // Built after the changes, and fields left out change nothing, so an empty body simply
        // reads the record.
        writer.sendJson(200, state->summary());
    });
    return state;
}

} // namespace devcloud
