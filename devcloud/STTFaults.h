#pragma once

#include "devcloud/STTFrameLedger.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class QTcpSocket;
class QWebSocket;

namespace devcloud {

class DevCloudServer;
class STTStreamState;

// Faults of the speech-to-text stream on command: a connection dropped without a close frame, or closed
// with any close code, now, after a number of frames or after a time; and the frame ledger that shows
// whether a client lost or repeated frames across them.
class STTFaults : public QObject {
    Q_OBJECT
public:
    struct Fault {
        std::optional<int> closeCode; // absent: drop the connection without a close frame
        QString reason;
        int afterFrames = 0; // after this many more frames of the connection
        int afterMs = 0;     // or after this long
    };

    STTFaults(DevCloudServer &server, STTStreamState &stream);

    // Applies to every open connection, or to the next one to open when none is.
    void inject(const Fault &fault);
    // Connections that are up and not already being closed by a fault.
    int openConnections() const;
    STTFrameLedger &ledger() { return m_ledger; }
    const STTFrameLedger &ledger() const { return m_ledger; }
    int injected() const { return m_injected; }

signals:
    void faultCarriedOut(std::optional<int> closeCode);

private:
    struct Open {
        QPointer<QWebSocket> socket;
        qsizetype connection = 0;
        int framesLeft = -1; // frames until the armed fault; -1: none armed
        std::optional<Fault> armed;
        bool faulted = false; // closing or gone: no longer counts as open
        bool isOpen() const;
    };

    void opened(QWebSocket *socket, qsizetype connection);
    void frameReceived(QWebSocket *socket, const QByteArray &frame);
    void arm(Open &open, const Fault &fault);
    void carryOut(QWebSocket *socket, const Fault &fault);
    QTcpSocket *transportOf(QWebSocket *socket) const;

    DevCloudServer &m_server;
    STTFrameLedger m_ledger;
    QList<Open> m_open;
    std::optional<Fault> m_forNext;
    int m_injected = 0;
};

// The control commands "stt_fault" ({"close_code"?, "reason"?, "after_frames"?, "after_ms"?}; no close code:
// a drop) and "stt_frames" (the ledger; with {"sent": [checksums]} its comparison with them).
STTFaults *installSTTFaultRoutes(DevCloudServer &server);

} // namespace devcloud
