/*
 * Runs a live transcription connection over a WebSocket: it fetches a ticket, builds the address,
 * sends audio as binary frames and turns the service's JSON messages into callbacks. A successful
 * start only means that the socket is opening; the connected callback tells when frames can be
 * sent. Transcripts and the disconnect notice share one queue, emptied from the event loop, so
 * they arrive in order. A session ends at once through stop, or through finishAndStop, which first
 * asks the service to finish and waits for a bounded time. Socket handlers compare their socket
 * with m_socket, so one that was let go is no longer heard.
 */
#include "transcription/CloudSTTSession.h"

#include "account/AuthService.h"
#include "support/Clock.h"
#include "support/Http.h"
#include "support/SignalOrDestroyed.h"
#include "support/Text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkRequest>
#include <QSet>
#include <QStringDecoder>
#include <QUrlQuery>
#include <QWebSocket>

namespace {
Q_LOGGING_CATEGORY(lcTranscription, "com.quillet.app.transcription")
} // namespace

QString CloudSTTError::description() const
{
    switch (kind) {
    case Kind::account:
        return account.description();
    case Kind::cancelled:
        return QStringLiteral("Cancelled.");
    case Kind::badURL:
        return QStringLiteral("Invalid cloud STT URL.");
    case Kind::insecureURL:
        return QStringLiteral("Live transcription needs a secure connection to the cloud.");
    }
    return {};
}

CloudSTTSession::CloudSTTSession(AuthService &auth, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_auth(auth)
    , m_clock(clock)
    , m_trace(STTTrace::shared())
{
}

CloudSTTSession::~CloudSTTSession()
{
    stop();
}

// Keeps the host and port of the base and replaces its scheme, path and query. Any scheme but
// https becomes ws, and the credentials check at the end decides whether such an address is
// allowed. start also calls this with an empty ticket, purely for the errors.
std::expected<QUrl, CloudSTTError> CloudSTTSession::streamURL(const QUrl &base, const QString &ticket,
                                                              const Options &options)
{
    if (!base.isValid() || base.host().isEmpty()) return std::unexpected(CloudSTTError{CloudSTTError::Kind::badURL});
    QUrl url(base);
    url.setScheme(base.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? QStringLiteral("wss")
                                                                                          : QStringLiteral("ws"));
    url.setPath(QStringLiteral("/v1/stt/stream"));
    url.setFragment({});
    url.setUserInfo({});
    QUrlQuery query;
    // Encoded by hand because QUrlQuery leaves a plus sign as it is, and servers commonly read
    // that as a space: the ticket "a+b" goes out as "a%2Bb".
    query.addQueryItem(QStringLiteral("ticket"), QString::fromLatin1(QUrl::toPercentEncoding(ticket)));
    if (!options.modeId.isEmpty())
        query.addQueryItem(QStringLiteral("mode_id"), QString::fromLatin1(QUrl::toPercentEncoding(options.modeId)));
    if (options.source)
        query.addQueryItem(QStringLiteral("source"), *options.source == AudioSource::microphone
                                                         ? QStringLiteral("mic")
                                                         : QStringLiteral("system"));
    // Cut to 64 graphemes before encoding, so the cut can't fall inside a percent escape.
    if (!options.clientSessionID.isEmpty())
        query.addQueryItem(
            QStringLiteral("client_session_id"),
            QString::fromLatin1(QUrl::toPercentEncoding(Text::graphemePrefix(options.clientSessionID, 64))));
    url.setQuery(query);
    if (!url.isValid()) return std::unexpected(CloudSTTError{CloudSTTError::Kind::badURL});
    if (!Http::allowsCredentials(url)) return std::unexpected(CloudSTTError{CloudSTTError::Kind::insecureURL});
    return url;
}

// Gives the terms as base64 of a compact JSON array, which keeps any script within the plain ASCII
// of a header. Earlier terms take precedence: both the limit on the count and the limit on the
// size drop from the end. When no term is left there is no header at all.
std::optional<QByteArray> CloudSTTSession::vocabularyHeader(const QStringList &keyterms)
{
    QStringList kept;
    QSet<QString> seen;
    for (const QString &term : keyterms) {
        const QString t = term.trimmed();
        // Both limits apply: 22 characters of three UTF-8 bytes each are well under 50 graphemes
        // but take 66 bytes, so the term is skipped whole, not shortened.
        if (t.isEmpty() || Text::graphemeCount(t) > 50 || t.toUtf8().size() > 64) continue;
        if (std::any_of(t.begin(), t.end(), [](QChar c) { return c.category() == QChar::Other_Control; })) continue;
        // Terms that differ only in case count as one, and the first spelling is the one sent.
        const QString key = Text::lowercased(t);
        if (seen.contains(key)) continue;
        seen.insert(key);
        kept.append(t);
        if (kept.size() == 24) break;
    }
    while (!kept.isEmpty()) {
        const QByteArray json = QJsonDocument(QJsonArray::fromStringList(kept)).toJson(QJsonDocument::Compact);
        // The limit is on the JSON, before encoding; 1536 bytes become 2048 in base64.
        if (json.size() <= 1536) return json.toBase64();
        kept.removeLast();
    }
    return std::nullopt;
}

STTTraceInfoCode CloudSTTSession::infoCode(const QJsonObject &message)
{
    // The status is looked at first, so a message with both a degraded status and a provider
    // counts as degraded. "degrad" matches "degraded" as well as "degradation".
    const QJsonValue status = message.value(QLatin1String("status"));
    if (status.isString()) {
        const QString lower = Text::lowercased(status.toString());
        if (lower.contains(QLatin1String("fallback")) || lower.contains(QLatin1String("degrad")))
            return STTTraceInfoCode::dualDegraded;
    }
    if (message.contains(QLatin1String("provider"))) return STTTraceInfoCode::providerNotice;
    return STTTraceInfoCode::unknown;
}

QCoro::Task<std::expected<void, CloudSTTError>> CloudSTTSession::start(Options options, TranscriptHandler onTranscript,
                                                                       std::function<void()> onConnected,
                                                                       DisconnectHandler onDisconnect)
{
    // Handlers and flags are set before the first suspension. A stop during the wait for the
    // ticket sets m_stopped again, and the check after the wait depends on finding it.
    m_onTranscript = std::move(onTranscript);
    m_onConnected = std::move(onConnected);
    m_onDisconnect = std::move(onDisconnect);
    m_finishing = false;
    m_didNotifyDisconnect = false;
    m_stopped = false;

    // Refuse an address the ticket may not travel to before asking for a ticket at all.
    const QUrl base = m_auth.baseURL();
    if (auto probe = streamURL(base, QString(), options); !probe) co_return std::unexpected(probe.error());

    // The session may be destroyed while the ticket is fetched. After the wait, self is tested
    // before any member is read.
    QPointer self(this);
    auto ticket = co_await m_auth.fetchSTTTicket();
    if (!self || m_stopped) co_return std::unexpected(CloudSTTError{CloudSTTError::Kind::cancelled});
    if (!ticket) co_return std::unexpected(CloudSTTError{CloudSTTError::Kind::account, ticket.error()});
    auto url = streamURL(base, *ticket, options);
    if (!url) co_return std::unexpected(url.error());

    QNetworkRequest request(*url);
    if (auto header = vocabularyHeader(options.keyterms)) request.setRawHeader("X-Quillet-STT-Keyterms", *header);

    m_streamEpoch = s_nextStreamEpoch++;
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    m_socket = socket;
    // A message past the bound ends the connection (close code 1009) before it is held whole.
    socket->setMaxAllowedIncomingFrameSize(maxMessageBytes);
    socket->setMaxAllowedIncomingMessageSize(maxMessageBytes);
    connect(socket, &QWebSocket::connected, this, [this, socket] {
        if (socket != m_socket) return;
        // Zero stands for no timer, here and for m_finishTimeout, so the id is cleared as it is
        // cancelled.
        if (m_upgradeDeadline != 0) m_clock.cancel(std::exchange(m_upgradeDeadline, 0));
        m_open = true;
        // Connected only once the socket is open, so bytes reported before that aren't taken off
        // the audio frames in m_unwritten.
        connect(socket, &QWebSocket::bytesWritten, this, [this, socket](qint64 written) {
            if (socket == m_socket) frameBytesWritten(written);
        });
        m_trace.recordConnected(m_streamEpoch);
        if (m_onConnected) m_onConnected();
    });
    connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &text) {
        if (socket == m_socket) handleEnvelope(text.toUtf8());
    });
    connect(socket, &QWebSocket::binaryMessageReceived, this, [this, socket](const QByteArray &bytes) {
        if (socket != m_socket) return;
        // A binary message is treated like a text one if it is valid UTF-8, and dropped otherwise.
        // Stateless decoding makes a sequence cut off at the end count as an error too.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder(bytes);
        if (!decoder.hasError()) handleEnvelope(bytes);
    });
    // Only noted here; handleClosed reads it to tell a dropped connection from a proper close.
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this, socket] {
        if (socket == m_socket) m_socketErrored = true;
    });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        if (socket == m_socket) handleClosed();
    });
    // The socket itself puts no limit on the upgrade: a service that takes the connection and never
    // answers would leave it connecting for good.
    m_upgradeDeadline = m_clock.schedule(upgradeTimeoutMs, this, [this, socket] {
        m_upgradeDeadline = 0;
        if (socket != m_socket || m_open) return;
        // Disconnected before the abort, which could otherwise report the same failure a second
        // time through handleClosed.
        socket->disconnect(this);
        socket->abort();
        m_trace.recordLaneFailed(STTTraceReason::receiveError, std::nullopt);
        notifyDisconnect(std::nullopt);
    });
    socket->open(request);
    co_return {};
}

bool CloudSTTSession::isOpen() const
{
    return m_open && m_socket;
}

bool CloudSTTSession::sendFrameData(const QByteArray &frame)
{
    if (!isOpen()) return false;
    // A socket that received the service's close is still flushing: it takes no frame, and its close,
    // with the service's code, is reported when it has gone.
    if (m_socket->state() != QAbstractSocket::ConnectedState) return false;
    if (m_socket->sendBinaryMessage(frame) != frame.size()) {
        m_trace.recordLaneFailed(STTTraceReason::sendError, std::nullopt);
        notifyDisconnect(std::nullopt);
        return false;
    }
    // One entry per frame, oldest first, holding the bytes of it that the socket has yet to write.
    m_unwritten.push_back(wireSize(frame.size()));
    return true;
}

// Must match what the socket reports as written, header included: a payload of 100 bytes makes 2 +
// 0 + 4 + 100 = 106, one of 3200 makes 2 + 2 + 4 + 3200 = 3208, and one of 70000 makes 2 + 8 + 4 +
// 70000 = 70014.
qint64 CloudSTTSession::wireSize(qint64 payload)
{
    // A client's frame: two header bytes, the extended length, the four-byte mask, the payload.
    const qint64 extended = payload < 126 ? 0 : payload <= 0xFFFF ? 2 : 8;
    return 2 + extended + 4 + payload;
}

// Takes written bytes off the oldest frames first. With two frames of 3208 waiting, 4000 written
// bytes remove the first and leave 2416 of the second. Bytes beyond the queued frames are ignored.
void CloudSTTSession::frameBytesWritten(qint64 written)
{
    while (written > 0 && !m_unwritten.empty()) {
        const qint64 taken = std::min(written, m_unwritten.front());
        m_unwritten.front() -= taken;
        written -= taken;
        if (m_unwritten.front() == 0) m_unwritten.pop_front();
    }
}

std::optional<CloudSTTSession::ServerMessage> CloudSTTSession::decodeMessage(const QByteArray &utf8)
{
    const QJsonDocument document = QJsonDocument::fromJson(utf8);
    if (!document.isObject()) return std::nullopt;
    const QJsonObject message = document.object();
    // A string under "error" decides the matter whatever the type says; an error of null or
    // another kind doesn't count.
    if (message.value(QLatin1String("error")).isString()) return ServerMessage{ServerMessage::Kind::error};
    const QJsonValue type = message.value(QLatin1String("type"));
    if (!type.isString()) return std::nullopt;
    const QString kind = type.toString();
    if (kind == QLatin1String("info")) return ServerMessage{ServerMessage::Kind::info, infoCode(message)};
    if (kind == QLatin1String("finished")) return ServerMessage{ServerMessage::Kind::finished};
    if (kind != QLatin1String("partial") && kind != QLatin1String("final")) return std::nullopt;
    ServerMessage transcript{ServerMessage::Kind::transcript};
    transcript.text = message.value(QLatin1String("text")).toString().trimmed();
    // Blank text is dropped even when it is final, so handlers don't see an empty transcript.
    if (transcript.text.isEmpty()) return std::nullopt;
    transcript.isFinal = kind == QLatin1String("final");
    if (transcript.isFinal) {
        // Read for finals only. An id that isn't a string is treated as absent.
        const QJsonValue id = message.value(QLatin1String("segment_id"));
        transcript.segmentId =
            STTTrace::sanitizedSegmentId(id.isString() ? std::optional(id.toString()) : std::nullopt);
    }
    return transcript;
}

// Errors, notices and the finish take effect immediately, while transcripts go through the queue.
// Input that doesn't decode is ignored and the connection stays up.
void CloudSTTSession::handleEnvelope(const QByteArray &utf8)
{
    const auto message = decodeMessage(utf8);
    if (!message) return;
    switch (message->kind) {
    case ServerMessage::Kind::error:
        m_trace.recordLaneFailed(STTTraceReason::serverError, std::nullopt);
        notifyDisconnect(std::nullopt);
        return;
    case ServerMessage::Kind::info:
        m_trace.recordInfo(message->info);
        return;
    case ServerMessage::Kind::finished:
        resolveFinish();
        return;
    case ServerMessage::Kind::transcript:
        break;
    }
    deliverLater([this, text = message->text, isFinal = message->isFinal, segmentId = message->segmentId] {
        if (m_onTranscript) m_onTranscript(text, isFinal, segmentId);
    });
}

void CloudSTTSession::deliverLater(std::function<void()> callback)
{
    m_deliveries.push_back(std::move(callback));
    // One posted pass empties the whole queue, so no other is posted while it is pending.
    if (std::exchange(m_deliveryPosted, true)) return;
    QMetaObject::invokeMethod(this, &CloudSTTSession::deliverQueued, Qt::QueuedConnection);
}

void CloudSTTSession::deliverQueued()
{
    // Cleared before the callbacks run, so that one which queues more can post a pass. If this
    // loop gets to the new entry first, that pass finds the queue empty and does nothing.
    m_deliveryPosted = false;
    QPointer self(this);
    const qint64 sliceStart = m_clock.elapsedMs();
    while (!m_deliveries.empty()) {
        if (m_clock.elapsedMs() - sliceStart >= deliverySliceMs) {
            // The rest in a later pass, after what else the event loop has waiting.
            m_deliveryPosted = true;
            QMetaObject::invokeMethod(this, &CloudSTTSession::deliverQueued, Qt::QueuedConnection);
            return;
        }
        // Moved out and popped before the call, because the callback may add to the queue or
        // destroy the session along with it.
        const std::function<void()> callback = std::move(m_deliveries.front());
        m_deliveries.pop_front();
        callback();
        if (!self) return; // a callback ended the session
    }
}

void CloudSTTSession::handleClosed()
{
    m_open = false;
    const int code = m_socket ? int(m_socket->closeCode()) : 0;
    if (code == QWebSocketProtocol::CloseCodeTooMuchData)
        qCWarning(lcTranscription) << "a speech message past" << maxMessageBytes
                                   << "bytes was refused; connection closed";
    // A dropped connection carries no close frame; Qt then reports its default code.
    const bool closeFrame = !(m_socketErrored && (code == 1000 || code == 1006));
    // After a socket error, 1000 or 1006 is reported as a receive error without a code. The same
    // 1000 without an error is a real close and is passed on, as is another code such as 1009 even
    // after an error.
    m_trace.recordLaneFailed(closeFrame ? STTTraceReason::wsClosed : STTTraceReason::receiveError,
                             closeFrame ? std::optional(code) : std::nullopt);
    notifyDisconnect(closeFrame ? std::optional(code) : std::nullopt);
}

void CloudSTTSession::notifyDisconnect(std::optional<int> closeCode)
{
    // A failure can come in twice, such as a server error followed by the closing of the socket;
    // only the first reaches the handler. During a finish none do: the loss of the connection just
    // ends the wait.
    const bool already = std::exchange(m_didNotifyDisconnect, true);
    if (m_finishing) {
        resolveFinish();
        return;
    }
    if (already || m_stopped) return;
    // Behind the transcripts that came before it.
    deliverLater([this, closeCode] {
        if (m_onDisconnect) m_onDisconnect(closeCode);
    });
}

QCoro::Task<> CloudSTTSession::finishAndStop()
{
    // With no open connection, including one still in its upgrade, there is nobody to ask for a
    // finish.
    if (!isOpen()) {
        stop();
        co_return;
    }
    QPointer self(this);
    m_finishing = true;
    // A second call during the wait sends nothing and starts no timer; it waits for the same
    // signal as the first.
    if (m_finishTimeout == 0) {
        m_finishTimeout = m_clock.schedule(3000, this, [this] {
            m_finishTimeout = 0;
            resolveFinish();
        });
        if (m_socket->sendTextMessage(QStringLiteral(R"({"type":"finish"})")) <= 0) {
            // Nothing to wait for; let the awaiter below start listening first.
            QMetaObject::invokeMethod(this, &CloudSTTSession::resolveFinish, Qt::QueuedConnection);
        }
    }
    // Destroyed meanwhile (at quit, or its meeting torn down), the session ends this wait at once: its
    // destructor's own resolution would resume through a queued call that never runs.
    SignalOrDestroyed resolved(this, &CloudSTTSession::finishResolved);
    co_await resolved;
    // If the session was destroyed during the wait, nothing of it may be touched any more.
    if (self) stop();
}

void CloudSTTSession::resolveFinish()
{
    // The timer's own callback zeroes the id before coming here, so only a timer still pending is
    // cancelled.
    if (m_finishTimeout != 0) m_clock.cancel(std::exchange(m_finishTimeout, 0));
    emit finishResolved();
}

void CloudSTTSession::stop()
{
    // Set first, so that a notifyDisconnect from here on queues no notice and a start still
    // waiting for its ticket ends as cancelled. Calling stop again is harmless, as the timers and
    // the socket are cleared on the way.
    m_stopped = true;
    m_open = false;
    if (m_upgradeDeadline != 0) m_clock.cancel(std::exchange(m_upgradeDeadline, 0));
    // Releases a finishAndStop that is still waiting, which would otherwise have lost its timer
    // and its socket.
    if (m_finishTimeout != 0 || m_finishing) resolveFinish();
    if (QWebSocket *socket = m_socket.data()) {
        // Cleared and disconnected before closing, so a close asked for here isn't reported as a
        // lost connection.
        m_socket.clear();
        socket->disconnect(this);
        socket->close(QWebSocketProtocol::CloseCodeGoingAway);
        // Deferred because stop can be reached from within one of the socket's own signals, for
        // instance from the connected callback.
        socket->deleteLater();
    }
}
