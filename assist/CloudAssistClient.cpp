/*
 * Sends a question to the answer service and turns the reply into text pieces and a final result.
 * complete() checks the capabilities, builds one body and sends it either as a single response or
 * through the retry loop, where streamAssist() makes one streamed attempt and singleResponse() is
 * the fallback. Within an attempt, StreamWatch wakes the loop, the line reader cuts bytes into
 * lines and the stream reader turns lines into deltas. Any wait or callback may see the client
 * deleted or the request stopped, so both are tested before work goes on.
 */
#include "assist/CloudAssistClient.h"

#include "account/AuthService.h"
#include "assist/AssistAnswerParsing.h"
#include "assist/AssistEventLineReader.h"
#include "assist/AssistResponseCheck.h"
#include "assist/AssistRetryPolicy.h"
#include "assist/AssistStreamReader.h"
#include "assist/ServerCapabilities.h"
#include "support/Clock.h"
#include "support/Http.h"
#include "support/Logging.h"
#include "support/SignalOrDestroyed.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <memory>

namespace {

using Outcome = CloudAssistClient::Outcome;

// Wakes the reading loop when the reply has news (head, data, end) and enforces the stream's two limits
// on the injected clock: no data for 90 s, or 180 s in all, aborts the reply. It wakes at most once per
// wait(): an awaited signal resumes through a queued call, and a second queued call would resume a
// coroutine that is no longer waiting.
class StreamWatch : public QObject {
    Q_OBJECT
public:
    StreamWatch(QNetworkReply *reply, Clock &clock)
        : m_reply(reply)
        , m_idle(clock, this)
        , m_total(clock, this)
    {
        connect(reply, &QNetworkReply::metaDataChanged, this, &StreamWatch::wake);
        connect(reply, &QNetworkReply::readyRead, this, &StreamWatch::wake);
        connect(reply, &QNetworkReply::finished, this, &StreamWatch::wake);
        // Arriving data restarts the idle limit, while the total limit runs on. With data at 80 s
        // and 160 s the idle limit moves to 250 s, yet the stream is aborted at 180 s.
        connect(reply, &QNetworkReply::readyRead, this, [this] { m_idle.start(); });
        const QPointer<QNetworkReply> target(reply);
        const auto expire = [this, target] {
            // Set before abort(), which ends the reply with the same error code as a user's stop;
            // the flag is what lets the reading loop report a time-out.
            timedOut = true;
            if (target) target->abort();
        };
        m_idle.setSingleShot(true);
        m_idle.setInterval(CloudAssistClient::streamIdleTimeoutMs);
        connect(&m_idle, &ClockTimer::timeout, this, expire);
        m_total.setSingleShot(true);
        m_total.setInterval(CloudAssistClient::streamTotalTimeoutMs);
        connect(&m_total, &ClockTimer::timeout, this, expire);
        m_idle.start();
        m_total.start();
    }

    bool timedOut = false;

    // The manager deletes its replies when it goes, at quit too: the reading loop then wakes at once, inside
    // the reply's destruction, and finds it gone; a queued wake-up would never run once the event loop is over.
    QCoro::Task<> wait()
    {
        // News that comes while nobody waits is dropped, so the caller must look at the reply's
        // state just before calling. Nothing is lost in between, because the signals arrive on
        // this same thread. With the reply gone this returns at once, and the caller must test for
        // that too.
        if (!m_reply) co_return;
        m_armed = true;
        SignalOrDestroyed news(this, &StreamWatch::progressed, m_reply.data());
        co_await news;
    }

    // Resumes once the event loop has run what waits now: a stream that has much to read is read a piece
    // at a time, and the window answers between the pieces.
    QCoro::Task<> pause()
    {
        if (!m_reply) co_return;
        m_armed = true;
        // A signal of the reply may come before this queued wake. The leftover wake can then end a
        // later wait early, which does no harm because the reading loops test the reply's state
        // again after waking.
        QMetaObject::invokeMethod(this, &StreamWatch::wake, Qt::QueuedConnection);
        SignalOrDestroyed news(this, &StreamWatch::progressed, m_reply.data());
        co_await news;
    }

signals:
    void progressed();

private:
    void wake()
    {
        // The flag is cleared before the signal goes out, so readyRead and finished in quick
        // succession resume the waiting coroutine once.
        if (!std::exchange(m_armed, false)) return;
        emit progressed();
    }

    QPointer<QNetworkReply> m_reply;
    bool m_armed = false;
    ClockTimer m_idle;
    ClockTimer m_total;
};

// Owns a reply for one attempt, but never past its manager's life: the manager deletes its replies when
// it goes, possibly while the attempt waits.
class ReplyHandle {
public:
    explicit ReplyHandle(QNetworkReply *reply)
        : m_reply(reply)
    {
    }
    ReplyHandle(const ReplyHandle &) = delete;
    ReplyHandle &operator=(const ReplyHandle &) = delete;
    ~ReplyHandle()
    {
        // Deletion is left to the event loop, since a signal of the reply may still be on the call
        // stack. If the manager has already deleted the reply, the pointer is null and nothing is
        // left to do.
        if (m_reply) m_reply->deleteLater();
    }
    QNetworkReply *get() const { return m_reply.data(); }
    QNetworkReply *operator->() const { return m_reply.data(); }
    explicit operator bool() const { return !m_reply.isNull(); }

private:
    QPointer<QNetworkReply> m_reply;
};

const QString timedOutText = QStringLiteral("The answer took too long to arrive.");
// The most the network holds unread for one stream; a full buffer is taken in 16 pieces of 64 KiB.
constexpr qint64 streamReadBufferBytes = 1024 * 1024;
// A piece of a stream read at once: a fast stream of small events holds tens of thousands of them in a
// megabyte, and reading all that has arrived in one go held the window for as long as that took.
constexpr qint64 streamReadPieceBytes = 64 * 1024;
const QString overlongLineText = QStringLiteral("The answer stream broke its format (a line without end).");

const QString requestTimedOutText = QStringLiteral("The request timed out.");

// Qt ends a reply past its transfer timeout with the same code as an abort, so only our own token tells
// the user's cancellation from a time-out, which is a transport error like any other.
AssistFailure transportFailure(const HttpResult &answer, const CancelToken &token)
{
    if (token.isCancelled()) return AssistCancelled{};
    if (answer.error == QNetworkReply::OperationCanceledError)
        return AssistTransportError{QNetworkReply::TimeoutError, requestTimedOutText};
    return AssistTransportError{answer.error, answer.errorText};
}

// Keeps a missing header apart from an empty one: the first gives nullopt, the second an empty
// string.
std::optional<QString> optionalHeader(const QByteArray &value, bool present)
{
    if (!present) return std::nullopt;
    return QString::fromUtf8(value);
}

void deliver(const AssistStreamDelta &delta, const CloudAssistClient::Callbacks &callbacks)
{
    switch (delta.kind) {
    case AssistStreamDelta::Kind::plain:
        // Called without a test, unlike the structured callback: complete() streams only when
        // onDelta is set, and any new path to this function must keep to that.
        callbacks.onDelta(delta.text);
        break;
    case AssistStreamDelta::Kind::code:
        if (callbacks.onStructuredDelta) callbacks.onStructuredDelta(QStringLiteral("code"), delta.text);
        break;
    case AssistStreamDelta::Kind::prose:
        if (callbacks.onStructuredDelta) callbacks.onStructuredDelta(QStringLiteral("prose"), delta.text);
        break;
    }
}

} // namespace

CloudAssistClient::CloudAssistClient(AuthService &auth, QNetworkAccessManager &network, Clock &clock,
                                     ServerCapabilities &capabilities, QObject *parent)
    : QObject(parent)
    , m_auth(auth)
    , m_network(network)
    , m_clock(clock)
    , m_capabilities(capabilities)
{
}

QNetworkRequest CloudAssistClient::withAttempt(QNetworkRequest request, int attempt)
{
    request.setRawHeader("X-Quillet-Attempt", QByteArray::number(attempt));
    // Each attempt leaves once: the stack's own silent resend would repeat the service's work under the
    // same attempt number.
    return Http::sentOnce(request);
}

void CloudAssistClient::setTransferTimeouts(int capabilitiesMs, int requestMs)
{
    // Read when a request is built, so one that has already left keeps its limit.
    m_capabilitiesTimeoutMs = capabilitiesMs;
    m_requestTimeoutMs = requestMs;
}

void CloudAssistClient::cancelActiveStream()
{
    if (!m_activeStream) return;
    m_activeStream->cancel();
    // The slot is free at once, while the stopped call ends in its own time. Its release then
    // finds the slot empty, or finds a newer generation and leaves it alone.
    m_activeStream.reset();
}

QCoro::Task<Outcome> CloudAssistClient::complete(Request request, Callbacks callbacks)
{
    QPointer self(this);
    // Streaming needs both the wish and a receiver; without onDelta the body asks for a single
    // response even if request.stream is set.
    const bool streamed = request.stream && bool(callbacks.onDelta);
    // A streamed answer owns the slot from its first step: a stop during the capability check reaches it,
    // and an older answer that resumes later can no longer cancel this one.
    const CancelToken token = callbacks.cancel;
    quint64 generation = 0;
    if (streamed) {
        if (m_activeStream) m_activeStream->cancel();
        m_activeStream = token;
        generation = ++m_activeStreamToken;
    }
    // The generation tells whose slot it is. If request 1 is replaced by request 2, the late end
    // of request 1 compares 2 with 1 and leaves the newer handle in place; otherwise a stop could
    // no longer reach request 2.
    const auto release = [&self, streamed, &generation] {
        if (self && streamed && self->m_activeStreamToken == generation) self->m_activeStream.reset();
    };

    // Read once, so the capability check and the request go to the same address even if the
    // setting changes during the wait.
    const QUrl baseURL = m_auth.baseURL();
    const auto negotiated = co_await negotiateCapabilities(baseURL);
    // Tested before the negotiation's own error, so a stopped request ends as cancelled and not as
    // a failure.
    if (!self || token.isCancelled()) {
        release();
        co_return std::unexpected(AssistFailure(AssistCancelled{}));
    }
    if (!negotiated) {
        release();
        co_return std::unexpected(negotiated.error());
    }

    // Built after the negotiation because its content depends on what the service supports. The
    // streamed attempts all send these same bytes.
    const QJsonObject bodyObject = AssistRequestBody::build(request, streamed, m_capabilities.supportsEvidence(),
                                                            m_capabilities.supportsFullDocuments());
    const QByteArray body = QJsonDocument(bodyObject).toJson(QJsonDocument::Compact);
    QNetworkRequest http(Http::join(baseURL, QStringLiteral("v1/assist")));
    http.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));

    if (!streamed) {
        http.setTransferTimeout(m_requestTimeoutMs);
        // A single response is tried once, without the retry loop. It gets empty callbacks because
        // its text travels in the result; only the fallback hands text out.
        co_return co_await singleResponse(http, body, 1, Callbacks(), token, false);
    }
    Outcome outcome = co_await streamAssistWithRetry(http, body, callbacks, token);
    release(); // a newer request has replaced the handle by now: leave it alone
    co_return outcome;
}

QCoro::Task<std::expected<void, AssistFailure>> CloudAssistClient::negotiateCapabilities(QUrl baseURL)
{
    if (!m_capabilities.needsNegotiation(baseURL)) co_return {};
    QPointer self(this);
    const QNetworkRequest http =
        Http::jsonRequest(Http::join(baseURL, QStringLiteral("v1/assist/capabilities")), m_capabilitiesTimeoutMs);
    // No cancel token goes along, so a stop during the check takes effect when the check ends and
    // complete() tests its token. For the same reason a blank token is passed to
    // transportFailure() below, and an OperationCanceledError here is reported as a time-out.
    const auto answer = co_await m_auth.authorizedData(http, "GET");
    if (!self) co_return std::unexpected(AssistFailure(AssistCancelled{}));
    if (!answer) co_return std::unexpected(AssistFailure(AssistOtherError{answer.error().description()}));
    if (!answer->isHttp()) co_return std::unexpected(transportFailure(*answer, CancelToken()));
    // A service without this endpoint is no error: nullopt is stored for the address and the
    // request goes on.
    if (answer->status == 404 || answer->status == 405) {
        m_capabilities.replaceCapabilities(std::nullopt, baseURL);
        co_return {};
    }
    if (!answer->isSuccess())
        co_return std::unexpected(AssistFailure(
            CloudAssistError::http(answer->status, QStringLiteral("Could not negotiate Assist API capabilities."))));
    const QJsonDocument document = QJsonDocument::fromJson(answer->body);
    if (!document.isObject() || !document.object().value(QLatin1String("capabilities")).isArray())
        co_return std::unexpected(
            AssistFailure(CloudAssistError::server(QStringLiteral("The Assist API returned invalid capabilities."))));
    const QJsonArray names = document.object().value(QLatin1String("capabilities")).toArray();
    // An empty array passes this test, while a single entry that is not a string refuses the whole
    // answer. The capabilities are replaced only after all checks, so a malformed answer leaves
    // the stored ones as they were.
    if (!std::all_of(names.begin(), names.end(), [](const QJsonValue &name) { return name.isString(); }))
        co_return std::unexpected(
            AssistFailure(CloudAssistError::server(QStringLiteral("The Assist API returned invalid capabilities."))));
    m_capabilities.replaceCapabilities(document.object(), baseURL);
    co_return {};
}

QCoro::Task<Outcome> CloudAssistClient::streamAssistWithRetry(QNetworkRequest http, QByteArray body,
                                                              Callbacks callbacks, CancelToken token)
{
    QPointer self(this);
    int attempt = 0;
    int transientRepeats = 0;
    int conflictRepeats = 0;
    for (;;) {
        // The text of the failed attempt is dropped before new text can arrive. The tests follow
        // the callback because it may itself stop the request or delete the client.
        if (attempt > 0 && callbacks.onStreamReset) callbacks.onStreamReset();
        if (!self || token.isCancelled()) co_return std::unexpected(AssistFailure(AssistCancelled{}));
        ++attempt;
        Outcome outcome = co_await streamAssist(withAttempt(http, attempt), body, callbacks, token);
        if (!self) co_return std::unexpected(AssistFailure(AssistCancelled{}));
        if (outcome) {
            outcome->retried = attempt > 1;
            co_return outcome;
        }
        // The two counters keep the kinds of repeat apart, so repeats after a short wait in
        // milliseconds do not use up those after a wait in seconds. The policy sees how many of
        // each kind came before this failure.
        const AssistRetryPolicy::Action action =
            AssistRetryPolicy::shouldRetry(outcome.error(), transientRepeats, conflictRepeats);
        using Kind = AssistRetryPolicy::Action::Kind;
        switch (action.kind) {
        case Kind::giveUp:
            co_return outcome;
        // The attempt number runs on: if streamed attempt 3 led here, this request leaves as
        // number 4. The transfer limit is set only now, since streamed attempts are bounded by
        // StreamWatch instead. A failure of the fallback is final.
        case Kind::fallBackToNonStream: {
            http.setTransferTimeout(m_requestTimeoutMs);
            co_return co_await singleResponse(http, body, attempt + 1, callbacks, token, true);
        }
        case Kind::retryAfterMilliseconds:
        case Kind::retryAfterSeconds: {
            const bool seconds = action.kind == Kind::retryAfterSeconds;
            qCInfo(lcAssist, "[CloudAssistClient] retrying attempt=%d after=%d%s", attempt, action.amount,
                   seconds ? "s" : "ms");
            // The clock takes milliseconds, so an action of 2 seconds sleeps for 2000. A false
            // result means the wait was cut short by the token, and no further attempt is made.
            const bool waited = co_await m_clock.sleep(seconds ? action.amount * 1000 : action.amount, token);
            if (!self || !waited) co_return std::unexpected(AssistFailure(AssistCancelled{}));
            ++(seconds ? conflictRepeats : transientRepeats);
            break;
        }
        }
    }
}

QCoro::Task<std::expected<QNetworkRequest, AssistFailure>>
CloudAssistClient::authorizedAssistRequest(QNetworkRequest http)
{
    // The address is judged before the access token is asked for, so a refused address ends here
    // with no credentials attached.
    if (!Http::allowsCredentials(http.url()))
        co_return std::unexpected(
            AssistFailure(AssistOtherError{QStringLiteral("The Quillet Cloud address must use https.")}));
    const auto token = co_await m_auth.validAccessToken();
    if (!token) co_return std::unexpected(AssistFailure(AssistOtherError{token.error().description()}));
    // The request is this function's own copy. The caller's one stays without the header, so the
    // next pass after a refresh picks up the new token.
    http.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    co_return http;
}

QCoro::Task<Outcome> CloudAssistClient::streamAssist(QNetworkRequest http, QByteArray body, Callbacks callbacks,
                                                     CancelToken token)
{
    QPointer self(this);
    // Taken before the access token is fetched, so the times measured from here include
    // authorization and a possible refresh. A repeat by the retry loop starts from a new value.
    const qint64 startMs = m_clock.elapsedMs();
    http.setRawHeader("Accept", "text/event-stream");
    http.setRawHeader("Cache-Control", "no-cache");
    http.setAttribute(QNetworkRequest::HttpPipeliningAllowedAttribute, true);
    // Redirects are followed, but not from https down to http.
    http.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    bool refreshed = false;
    for (;;) {
        const auto authorized = co_await authorizedAssistRequest(http);
        if (!self || token.isCancelled()) co_return std::unexpected(AssistFailure(AssistCancelled{}));
        if (!authorized) co_return std::unexpected(authorized.error());

        ReplyHandle reply(Http::start(m_network, *authorized, "POST", body));
        // A stop aborts the reply, and its finished signal then wakes whichever wait below is
        // pending.
        token.abortOnCancel(reply.get());
        // The network waits while this much is unread, so what the stream holds stays bounded by the line
        // reader's bound however fast the server sends.
        reply->setReadBufferSize(streamReadBufferBytes);
        // Both limits start here and so cover the wait for the response head as well. The second
        // pass after a 401 gets a new watch with full limits.
        StreamWatch watch(reply.get(), m_clock);
        const auto statusOf = [&] { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute); };
        while (!reply->isFinished() && !statusOf().isValid()) {
            co_await watch.wait();
            if (!self || !reply) co_return std::unexpected(AssistFailure(AssistCancelled{}));
        }
        // An absent status converts to 0, which means that the reply ended before any HTTP head
        // came. A stop and an expired limit both abort the reply, so they are told apart first;
        // what remains is an error of the connection.
        const int status = statusOf().toInt();
        if (status == 0) {
            if (token.isCancelled()) co_return std::unexpected(AssistFailure(AssistCancelled{}));
            if (watch.timedOut)
                co_return std::unexpected(
                    AssistFailure(AssistTransportError{QNetworkReply::TimeoutError, timedOutText}));
            co_return std::unexpected(AssistFailure(AssistTransportError{reply->error(), reply->errorString()}));
        }
        // One refresh is allowed per attempt. A second 401 goes on to the general error path
        // below, which keeps a rejected account from looping here.
        if (status == 401 && !refreshed) {
            refreshed = true;
            reply->abort();
            const auto renewed = co_await m_auth.refresh(QStringLiteral("unknown"));
            if (!self || token.isCancelled()) co_return std::unexpected(AssistFailure(AssistCancelled{}));
            if (!renewed) co_return std::unexpected(AssistFailure(AssistOtherError{renewed.error().description()}));
            continue;
        }
        if (status < 200 || status > 299) {
            // The error text needs the whole body, so the reply is read only once it has ended; an
            // expired limit ends this wait too. The dereference below relies on errorFor() giving
            // an error for all statuses outside 200 to 299.
            while (!reply->isFinished()) {
                co_await watch.wait();
                if (!self || !reply) co_return std::unexpected(AssistFailure(AssistCancelled{}));
            }
            if (token.isCancelled()) co_return std::unexpected(AssistFailure(AssistCancelled{}));
            co_return std::unexpected(AssistFailure(
                *AssistResponseCheck::errorFor(status, reply->readAll(), reply->rawHeader("Retry-After"))));
        }

        const std::optional<QString> flyRegion =
            optionalHeader(reply->rawHeader("fly-region"), reply->hasRawHeader("fly-region"));
        // The stream reader gathers the answer and the line reader keeps a line that is still
        // incomplete between two reads. Both are new for each pass, so nothing from an earlier
        // attempt gets into this one.
        AssistStreamReader reader(startMs);
        AssistEventLineReader lines;
        bool done = false;
        bool tooLong = false;
        // Hands out one batch of lines; false when the reading must stop ("[DONE]").
        const auto readLines = [&](const QList<QByteArray> &batch) {
            for (const QByteArray &line : batch) {
                AssistStreamReader::LineOutcome outcome = reader.readLine(line, m_clock.elapsedMs());
                // Recorded before the deltas go out, because a callback may delete the client and
                // its members could then no longer be used.
                if (outcome.finalEvent) m_capabilities.record(outcome.finalEvent);
                for (const AssistStreamDelta &delta : outcome.deltas) {
                    deliver(delta, callbacks);
                    if (!self || token.isCancelled()) return false;
                }
                // The end mark is tested before the length, so a line that brings both counts as a
                // finished answer. The line's deltas have been delivered by then in either case.
                if (outcome.stop) {
                    done = true;
                    return false;
                }
                if (reader.isTooLong()) {
                    tooLong = true;
                    return false;
                }
            }
            return true;
        };
        for (;;) {
            // Unread data comes before the test for the end, so what a finished reply still holds
            // is not lost. With 150 KiB waiting and no more arriving, the loop reads 64, 64 and 22
            // KiB and pauses twice.
            if (reply->bytesAvailable() > 0) {
                const bool goOn = readLines(lines.feed(reply->read(streamReadPieceBytes)));
                // This must come before goOn is looked at: readLines also returns false after a
                // stop or deletion, and the code behind the loop would treat that as an ended
                // stream.
                if (!self || !reply || token.isCancelled()) co_return std::unexpected(AssistFailure(AssistCancelled{}));
                if (!goOn) break;
                // Tested after the batch, so the complete lines that came before the overlong one
                // have already been handed out.
                if (lines.isOverlong()) {
                    qCWarning(lcAssist) << "the answer stream sent a line longer than"
                                        << AssistEventLineReader::defaultMaxLineBytes << "bytes; stream ended";
                    reply->abort();
                    // A broken format is no passing fault of the network: no repeat, the text so far stands.
                    co_return std::unexpected(AssistFailure(reader.fullText().isEmpty()
                                                                ? CloudAssistError::server(overlongLineText)
                                                                : reader.readFailure(overlongLineText)));
                }
                if (reply->bytesAvailable() > 0) {
                    co_await watch.pause();
                    if (!self || !reply || token.isCancelled())
                        co_return std::unexpected(AssistFailure(AssistCancelled{}));
                }
                continue;
            }
            if (reply->isFinished()) {
                // What the line reader still holds is used only if the reply ended without an
                // error; after a broken connection it could be half an event. The return value is
                // not needed, as the loop ends here anyway and the flags tell how.
                if (reply->error() == QNetworkReply::NoError) readLines(lines.finish());
                if (!self || !reply || token.isCancelled()) co_return std::unexpected(AssistFailure(AssistCancelled{}));
                break;
            }
            co_await watch.wait();
            if (!self || !reply) co_return std::unexpected(AssistFailure(AssistCancelled{}));
        }
        if (tooLong) {
            // The server may still be sending, and the rest is no longer wanted.
            reply->abort();
            co_return std::unexpected(AssistFailure(CloudAssistError::tooLong()));
        }
        // Once the end mark has been read, a later connection error no longer matters and the
        // answer is kept. Without it, the error goes through the reader, which knows the text
        // received so far.
        if (!done && reply->error() != QNetworkReply::NoError) {
            if (token.isCancelled()) co_return std::unexpected(AssistFailure(AssistCancelled{}));
            co_return std::unexpected(
                AssistFailure(reader.readFailure(watch.timedOut ? timedOutText : reply->errorString())));
        }
        // A stream that ended without an error but also without the end mark comes here too, and
        // finish() decides whether it makes a result.
        const auto result = reader.finish(m_clock.elapsedMs(), flyRegion);
        if (!result) co_return std::unexpected(AssistFailure(result.error()));
        co_return Outcome(*result);
    }
}

QCoro::Task<Outcome> CloudAssistClient::singleResponse(QNetworkRequest http, QByteArray body, int attempt,
                                                       Callbacks callbacks, CancelToken token, bool fallback)
{
    QPointer self(this);
    // The fallback receives a body built for streaming and must have it rewritten first. A direct
    // call has a body already built for a single response and sends it unchanged.
    const auto retargeted =
        fallback ? AssistRetryPolicy::retargetPayloadForNonStream(body) : std::expected<QByteArray, QString>(body);
    if (!retargeted) co_return std::unexpected(AssistFailure(AssistOtherError{retargeted.error()}));
    const qint64 startMs = m_clock.elapsedMs();
    const auto answer = co_await m_auth.authorizedData(withAttempt(http, attempt), "POST", *retargeted, token);
    if (!self) co_return std::unexpected(AssistFailure(AssistCancelled{}));
    if (!answer) co_return std::unexpected(AssistFailure(AssistOtherError{answer.error().description()}));
    // Without an HTTP answer there is no status to judge, so transport errors are sorted out
    // first. errorFor() then returns nothing for an answer that may be read on.
    if (!answer->isHttp()) co_return std::unexpected(transportFailure(*answer, token));
    if (auto error = AssistResponseCheck::errorFor(answer->status, answer->body, answer->header("Retry-After")))
        co_return std::unexpected(AssistFailure(*error));
    const qint64 clientMs = m_clock.elapsedMs() - startMs;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(answer->body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        co_return std::unexpected(AssistFailure(AssistOtherError{parseError.errorString()}));
    // Valid JSON that is not an object, such as an array, is no parse error; it goes on as
    // nullopt.
    const std::optional<QJsonObject> object = document.isObject() ? std::optional(document.object()) : std::nullopt;
    m_capabilities.record(object);
    const QByteArray region = answer->header("fly-region");
    // A null byte array stands for a missing region header here, while an empty one that is not
    // null counts as present.
    AssistResult result =
        AssistAnswerParsing::singleResponseResult(object, clientMs, optionalHeader(region, !region.isNull()));
    if (fallback) {
        result.retried = true;
        // The partial text of the failed stream is cleared and the whole answer follows as one
        // plain delta. An empty answer triggers neither callback. The client is tested between the
        // two, since the first may stop the request.
        if (!result.text.isEmpty()) {
            if (callbacks.onStreamReset) callbacks.onStreamReset();
            if (!self || token.isCancelled()) co_return std::unexpected(AssistFailure(AssistCancelled{}));
            callbacks.onDelta(result.text);
        }
    }
    co_return Outcome(result);
}

#include "CloudAssistClient.moc"
