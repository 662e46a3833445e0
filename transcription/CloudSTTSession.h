#pragma once

#include "account/AuthModels.h"
#include "transcription/STTTrace.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

#include <deque>
#include <expected>
#include <functional>
#include <optional>

class AuthService;
class Clock;
class QWebSocket;

// The side of the meeting a recognition stream carries; "mic" or "system" on the wire.
enum class AudioSource { microphone, system };

struct CloudSTTError {
    enum class Kind { account, cancelled, badURL, insecureURL };
    Kind kind = Kind::badURL;
    AuthError account; // Kind::account only

    QString description() const;
    bool operator==(const CloudSTTError &) const = default;
};

// One live connection to the speech-to-text stream: fetches a ticket, opens the web socket with the
// meeting's mode and key terms, sends speech frames, turns the service's messages into transcript
// callbacks and reports a lost connection once, with the service's close code. A new object serves each
// connection attempt. Main thread only; callbacks are delivered later from the event loop, never from
// inside a call.
class CloudSTTSession : public QObject {
    Q_OBJECT
public:
    using TranscriptHandler = std::function<void(const QString &text, bool isFinal, std::optional<QString> segmentId)>;
    using DisconnectHandler = std::function<void(std::optional<int> closeCode)>;

    struct Options {
        QString modeId;
        QStringList keyterms;
        std::optional<AudioSource> source;
        QString clientSessionID;
    };

    // How long the service may take to answer the upgrade; past it the attempt counts as a lost
    // connection.
    static constexpr qint64 upgradeTimeoutMs = 60'000;

    // No transcript comes near this; the text of one is cut far below it (TranscriptBudget).
    static constexpr quint64 maxMessageBytes = 1024 * 1024;
    // The callbacks queued behind one another are delivered for at most this long at a time (on the session's
    // clock): a service that sends thousands of messages at once has them handed on over several passes of
    // the event loop, which draws and answers input between them.
    static constexpr qint64 deliverySliceMs = 8;

    CloudSTTSession(AuthService &auth, Clock &clock, QObject *parent = nullptr);
    ~CloudSTTSession() override;

    // Returns once the socket has been asked to connect.
    QCoro::Task<std::expected<void, CloudSTTError>> start(Options options, TranscriptHandler onTranscript,
                                                          std::function<void()> onConnected,
                                                          DisconnectHandler onDisconnect);
    bool isOpen() const;
    // False when the frame did not go out: no open socket, or the socket refused it (it is closing).
    bool sendFrameData(const QByteArray &frame);
    // How many of the frames sent last had not fully left for the network when the connection went: they
    // never reached the service.
    qsizetype unwrittenFrameCount() const { return qsizetype(m_unwritten.size()); }
    // Sends the end of the stream, waits up to 3 s for the service to confirm it, then stops.
    QCoro::Task<> finishAndStop();
    void stop();
    int streamEpoch() const { return m_streamEpoch; }

    static std::optional<QByteArray> vocabularyHeader(const QStringList &keyterms);
    // The stream's address on the service's base address; "wss" for https, the ticket only over wss or to
    // this machine.
    static std::expected<QUrl, CloudSTTError> streamURL(const QUrl &base, const QString &ticket,
                                                        const Options &options);
    static STTTraceInfoCode infoCode(const QJsonObject &message);

    // One message of the service, as the session acts on it.
    struct ServerMessage {
        enum class Kind { error, info, finished, transcript };
        Kind kind = Kind::error;
        STTTraceInfoCode info = STTTraceInfoCode::unknown; // Kind::info
        QString text;                                      // Kind::transcript: trimmed, never empty
        bool isFinal = false;
        std::optional<QString> segmentId; // a final transcript's id, when it is a well-formed one
    };
    // Nothing for bytes that are no JSON object, or a message the session ignores.
    static std::optional<ServerMessage> decodeMessage(const QByteArray &utf8);

signals:
    void finishResolved();

private:
    void handleEnvelope(const QByteArray &utf8);
    void handleClosed();
    void frameBytesWritten(qint64 written);
    static qint64 wireSize(qint64 payload);
    void notifyDisconnect(std::optional<int> closeCode);
    void resolveFinish();
    // Queues a callback behind those not yet delivered; they run in order from the event loop.
    void deliverLater(std::function<void()> callback);
    void deliverQueued();

    AuthService &m_auth;
    Clock &m_clock;
    STTTrace &m_trace;
    QPointer<QWebSocket> m_socket;
    TranscriptHandler m_onTranscript;
    std::function<void()> m_onConnected;
    DisconnectHandler m_onDisconnect;
    bool m_open = false;
    bool m_stopped = false;
    bool m_didNotifyDisconnect = false;
    bool m_finishing = false;
    bool m_socketErrored = false;
    quint64 m_finishTimeout = 0;
    quint64 m_upgradeDeadline = 0;
    std::deque<qint64> m_unwritten; // bytes still to write of each frame handed to the socket, oldest first
    std::deque<std::function<void()>> m_deliveries;
    bool m_deliveryPosted = false;
    int m_streamEpoch = 0;
    static inline int s_nextStreamEpoch = 1;
};
