#pragma once

#include "assist/AssistErrorPolicy.h"
#include "assist/AssistRequest.h"
#include "assist/AssistResult.h"
#include "support/CancelToken.h"

#include <QNetworkRequest>
#include <QObject>

#include <QCoroTask>

#include <expected>
#include <functional>
#include <optional>

class AuthService;
class Clock;
class QNetworkAccessManager;
class ServerCapabilities;

// The one way the app obtains an answer from the cloud answer service: it negotiates what the service
// supports, sends one request, reads the answer as it streams and hands each piece of text to the caller,
// repeats an attempt when the service is busy or the connection breaks, and returns the finished answer
// with its metrics. A newer streamed request cancels the older one. Main thread only.
class CloudAssistClient : public QObject {
    Q_OBJECT
public:
    using Request = AssistRequest;
    using Result = AssistResult;
    using Outcome = std::expected<AssistResult, AssistFailure>;

    // Called on the main thread, in stream order. Without onDelta the answer comes as one response.
    struct Callbacks {
        std::function<void(const QString &text)> onDelta;
        std::function<void(const QString &kind, const QString &text)> onStructuredDelta; // kind "code" or "prose"
        std::function<void()> onStreamReset; // before a repeat: drop the text shown so far
        CancelToken cancel;                  // the caller's stop: nothing leaves once it is cancelled
    };

    static constexpr int capabilitiesTimeoutMs = 12'000;
    static constexpr int requestTimeoutMs = 120'000;
    static constexpr qint64 streamIdleTimeoutMs = 90'000;
    static constexpr qint64 streamTotalTimeoutMs = 180'000;

    CloudAssistClient(AuthService &auth, QNetworkAccessManager &network, Clock &clock, ServerCapabilities &capabilities,
                      QObject *parent = nullptr);

    // Qt's own transfer limits of the capability check and of a whole answer; tests shorten them.
    void setTransferTimeouts(int capabilitiesMs, int requestMs);

    QCoro::Task<Outcome> complete(Request request, Callbacks callbacks);
    void cancelActiveStream();
    bool hasActiveStream() const { return m_activeStream.has_value(); }

    static QNetworkRequest withAttempt(QNetworkRequest request, int attempt);

private:
    QCoro::Task<std::expected<void, AssistFailure>> negotiateCapabilities(QUrl baseURL);
    QCoro::Task<Outcome> streamAssistWithRetry(QNetworkRequest http, QByteArray body, Callbacks callbacks,
                                               CancelToken token);
    QCoro::Task<Outcome> streamAssist(QNetworkRequest http, QByteArray body, Callbacks callbacks, CancelToken token);
    // One whole answer without streaming; `fallback`: the last resort of a stream, which hands its text out.
    QCoro::Task<Outcome> singleResponse(QNetworkRequest http, QByteArray body, int attempt, Callbacks callbacks,
                                        CancelToken token, bool fallback);
    QCoro::Task<std::expected<QNetworkRequest, AssistFailure>> authorizedAssistRequest(QNetworkRequest http);

    AuthService &m_auth;
    QNetworkAccessManager &m_network;
    Clock &m_clock;
    ServerCapabilities &m_capabilities;
    std::optional<CancelToken> m_activeStream;
    quint64 m_activeStreamToken = 0;
    int m_capabilitiesTimeoutMs = capabilitiesTimeoutMs;
    int m_requestTimeoutMs = requestTimeoutMs;
};
