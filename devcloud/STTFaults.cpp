/*
 * Follows the connections of the speech-to-text stream through two of its signals, writes each
 * frame to the ledger and breaks connections on command. A fault enters through inject(), is set
 * up by arm() and ends in carryOut(), at once, from a timer or from frameReceived() when its count
 * runs out. If no connection is open it waits in m_forNext until opened() takes it. The control
 * routes at the end put all this within reach of a client.
 */
#include "devcloud/STTFaults.h"

#include "devcloud/DevCloudServer.h"
#include "devcloud/STTRoutes.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QtEndian>

namespace devcloud {

namespace {

// A server's close frame (unmasked): opcode 8, the code in network order, then the reason.
QByteArray closeFrame(int code, const QString &reason)
{
    QByteArray payload(2, '\0');
    qToBigEndian<quint16>(quint16(code), payload.data());
    // A control frame may carry 125 bytes at most, and the code takes two of them. It also keeps
    // the length below 126, so it fits the single byte written below. Code 1000 without a reason
    // gives 88 02 03 E8.
    payload.append(reason.toUtf8().left(123));
    QByteArray frame;
    frame.append(char(0x88));
    frame.append(char(payload.size()));
    frame.append(payload);
    return frame;
}

// How long a client has to answer our close frame before the socket is aborted.
constexpr int closeHandshakeMs = 2000;

} // namespace

STTFaults::STTFaults(DevCloudServer &server, STTStreamState &stream)
    : QObject(&server)
    , m_server(server)
{
    connect(&stream, &STTStreamState::connectionOpened, this, &STTFaults::opened);
    connect(&stream, &STTStreamState::frameArrived, this, &STTFaults::frameReceived);
}

bool STTFaults::Open::isOpen() const
{
    return !faulted && socket && socket->state() == QAbstractSocket::ConnectedState;
}

int STTFaults::openConnections() const
{
    return int(std::count_if(m_open.begin(), m_open.end(), [](const Open &open) { return open.isOpen(); }));
}

void STTFaults::inject(const Fault &fault)
{
    // Entries whose socket has been deleted are dropped before the list is used.
    m_open.removeIf([](const Open &open) { return !open.socket; });
    if (openConnections() == 0) {
        // One fault at most waits for the next connection; a second one replaces it.
        m_forNext = fault;
        return;
    }
    for (Open &open : m_open)
        if (open.isOpen()) arm(open, fault);
}

void STTFaults::opened(QWebSocket *socket, qsizetype)
{
    m_open.removeIf([](const Open &open) { return !open.socket; });
    // The ledger hands out the index that record() needs later, so the one that comes with the
    // signal is left unused.
    m_open.append(Open{socket, m_ledger.openConnection(), -1, std::nullopt});
    // Taken out of m_forNext as it is used, so that it hits this connection and not the ones after
    // it.
    if (auto fault = std::exchange(m_forNext, std::nullopt)) arm(m_open.last(), *fault);
}

void STTFaults::arm(Open &open, const Fault &fault)
{
    // A frame count goes before a time: if both are given, afterMs is ignored. With neither, the
    // fault is carried out within this call.
    if (fault.afterFrames > 0) {
        open.armed = fault;
        open.framesLeft = fault.afterFrames;
    } else if (fault.afterMs > 0) {
        // The socket is the timer's context, so the fault lapses if the socket is deleted first.
        QTimer::singleShot(fault.afterMs, open.socket,
                           [this, socket = open.socket.data(), fault] { carryOut(socket, fault); });
    } else {
        carryOut(open.socket, fault);
    }
}

void STTFaults::frameReceived(QWebSocket *socket, const QByteArray &frame)
{
    const auto open =
        std::find_if(m_open.begin(), m_open.end(), [socket](const Open &o) { return o.socket == socket; });
    if (open == m_open.end()) return;
    // Recorded before the countdown, so the frame that sets off a fault is in the ledger as well.
    m_ledger.record(open->connection, frame);
    // With 2 frames left, the first arrival lowers the count to 1 and returns; the second lowers
    // it to 0 and goes on to the fault. At -1 none is armed and the count is not touched.
    if (open->framesLeft < 0 || --open->framesLeft > 0) return;
    open->framesLeft = -1;
    carryOut(socket, *std::exchange(open->armed, std::nullopt));
}

void STTFaults::carryOut(QWebSocket *socket, const Fault &fault)
{
    // A delayed fault may find its connection already closed; then it is neither counted nor
    // announced.
    if (!socket || socket->state() != QAbstractSocket::ConnectedState) return;
    for (Open &open : m_open) {
        if (open.socket != socket) continue;
        open.framesLeft = -1;
        // The socket can stay up for a while after a close frame, but stops counting as open now,
        // so the next inject() passes over it.
        open.faulted = true;
    }
    ++m_injected;
    QTcpSocket *transport = transportOf(socket);
    if (fault.closeCode) {
        if (!transport) {
            socket->close(static_cast<QWebSocketProtocol::CloseCode>(*fault.closeCode), fault.reason);
        } else {
            // The close frame goes out on its own and the socket goes on reading until the client answers
            // it, as the protocol's closing handshake has it: frames the client sent before it saw the close
            // still arrive. (QWebSocket::close() stops reading at once.)
            transport->write(closeFrame(*fault.closeCode, fault.reason));
            // Bound to the socket, so nothing happens if the connection has ended and the socket
            // is deleted by then.
            QTimer::singleShot(closeHandshakeMs, socket, [socket] { socket->abort(); });
        }
    } else {
        // What has already reached this side is read first (after the frame being handled now; the socket
        // hands its input on through a queued call), then the connection is gone without a word.
        QTimer::singleShot(0, socket, [socket, transport = QPointer<QTcpSocket>(transport)] {
            // A timeout of zero takes what is already there without waiting. The next line then
            // delivers the calls queued for the socket, so those frames are handled before the
            // abort.
            if (transport) transport->waitForReadyRead(0);
            QCoreApplication::sendPostedEvents(socket, QEvent::MetaCall);
            socket->abort();
        });
    }
    emit faultCarriedOut(fault.closeCode);
}

QTcpSocket *STTFaults::transportOf(QWebSocket *socket) const
{
    // The TCP socket may be a child of the web socket or of the server; in the second case the
    // pair of port numbers picks it out.
    if (auto *own = socket->findChild<QTcpSocket *>()) return own;
    for (QTcpSocket *candidate : m_server.findChildren<QTcpSocket *>())
        if (candidate->peerPort() == socket->peerPort() && candidate->localPort() == socket->localPort() &&
            candidate->state() == QAbstractSocket::ConnectedState)
            return candidate;
    return nullptr;
}

STTFaults *installSTTFaultRoutes(DevCloudServer &server)
{
    // The stream state must already be a child of the server, so installSTTRoutes() has to run
    // first; otherwise no route is added and the result is null.
    auto *stream = server.findChild<STTStreamState *>();
    if (!stream) return nullptr;
    auto *faults = new STTFaults(server, *stream);
    server.routeControl(QStringLiteral("stt_fault"), [faults](const RecordedRequest &request, ResponseWriter writer) {
        const QJsonObject json = request.json().toObject();
        STTFaults::Fault fault;
        // Only a JSON number counts as a code; anything else leaves it absent, which means a drop.
        if (json.value("close_code").isDouble()) fault.closeCode = json.value("close_code").toInt();
        fault.reason = json.value("reason").toString();
        fault.afterFrames = std::max(0, json.value("after_frames").toInt());
        fault.afterMs = std::max(0, json.value("after_ms").toInt());
        faults->inject(fault);
        // Read after inject(): with one connection up, an immediate fault answers "open" 0 and has
        // already raised "injected". A fault that still waits has not.
        writer.sendJson(200, QJsonObject{{"open", faults->openConnections()}, {"injected", faults->injected()}});
    });
    server.routeControl(QStringLiteral("stt_frames"), [faults](const RecordedRequest &request, ResponseWriter writer) {
        const QJsonObject json = request.json().toObject();
        if (!json.contains("sent")) {
            writer.sendJson(200, faults->ledger().toJson());
            return;
        }
        QList<quint32> sent;
        // toInteger() keeps checksums above the range of int, for which toInt() would give 0.
        for (const QJsonValue &checksum : json.value("sent").toArray())
            sent.append(quint32(checksum.toInteger()));
        writer.sendJson(200, faults->ledger().compare(sent).toJson());
    });
    return faults;
}

} // namespace devcloud
