/*
 * Turns session events into numbered marks, each written to the user defaults before its upload is
 * tried, so that a mark outlives a failed request or a crash. Events pass through enqueue(), which
 * needs a session and a signed-in account, then append(), persist() and flush(). One upload runs
 * at a time, removes the marks it settled and starts the next. Beside the queue, a timer refreshes
 * a liveness record: start() must read the one left by the last run before writing its own, and
 * appWillTerminate() marks it clean.
 */
#include "account/UsageSessionReporter.h"

#include "account/AuthService.h"
#include "platform/NetworkReachability.h"
#include "platform/UserDefaults.h"
#include "settings/ModeStore.h"
#include "support/Clock.h"
#include "support/Http.h"
#include "support/JsonCoding.h"
#include "support/Logging.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSet>
#include <QTimer>

namespace {

UsageSessionReporter *sharedReporter = nullptr;

const QString queueKey = QStringLiteral("usage_session_mark_queue_v1");
const QString seqKey = QStringLiteral("usage_session_seq_v1");
const QString aliveKey = QStringLiteral("usage_session_alive_v1");
const QString deviceKey = QStringLiteral("usage_session_device_id_v1");
constexpr int uploadTimeoutMs = 15'000;

// Marks of other accounts wait for their own account; marks stored before owners were kept go with anyone.
bool uploadableBy(const UsageMark &mark, const std::optional<QString> &owner)
{
    // With no current owner, only marks without an owner match.
    return !mark.ownerID || mark.ownerID == owner;
}

} // namespace

UsageSessionReporter::UsageSessionReporter(AuthService &auth, ModeStore &modes, UserDefaults &defaults,
                                           QNetworkAccessManager &network, NetworkReachability &reachability,
                                           Clock &clock, QObject *parent)
    : QObject(parent)
    , m_auth(auth)
    , m_modes(modes)
    , m_defaults(defaults)
    , m_network(network)
    , m_reachability(reachability)
    , m_clock(clock)
{
    // The first instance becomes the shared one; a later instance neither replaces it nor clears
    // it when destroyed.
    if (!sharedReporter) sharedReporter = this;
}

UsageSessionReporter::~UsageSessionReporter()
{
    if (sharedReporter == this) sharedReporter = nullptr;
}

UsageSessionReporter *UsageSessionReporter::shared()
{
    return sharedReporter;
}

void UsageSessionReporter::start(const QString &sessionID, bool listening)
{
    if (m_started) return;
    m_started = true;
    // The queue is loaded before the recovery, which appends a mark and saves the whole list: the
    // other way round, the stored marks would be overwritten.
    m_queue = loadQueue();
    recoverFromPreviousRun();

    m_currentSessionID = sessionID.isEmpty() ? std::nullopt : std::optional<QString>(sessionID);
    m_currentModeID = m_modes.activeMode().id;
    // Signed out, enqueue() returns false and the flag stays clear; the sign-in handler below then
    // reports the start.
    if (!m_startReported) m_startReported = enqueue(QStringLiteral("start"), m_currentModeID);
    touchAlive(false);
    connect(&m_auth, &AuthService::isAuthenticatedChanged, this, [this] {
        if (!m_auth.isAuthenticated() || m_startReported || !m_currentSessionID) return;
        // Runs after the signal's other handlers have returned. The flag is tested again because
        // two quick changes can each queue a call.
        QTimer::singleShot(0, this, [this] {
            if (!m_startReported) m_startReported = enqueue(QStringLiteral("start"), m_currentModeID);
        });
    });
    // The deferred check compares with the mode last reported, so a switch from A to B and back to
    // A within one event loop pass records nothing.
    connect(&m_modes, &ModeStore::activeModeChanged, this,
            [this] { QTimer::singleShot(0, this, &UsageSessionReporter::modeMayHaveChanged); });
    // The inverted value gets past the equality test in noteListening(), so a start without
    // listening records a listen_stop.
    m_listening = !listening; // the current value is reported once at start
    noteListening(listening);

    m_online = m_reachability.isOnline();
    connect(&m_reachability, &NetworkReachability::onlineChanged, this, &UsageSessionReporter::networkChanged);
    m_heartbeat = new ClockTimer(m_clock, this);
    m_heartbeat->setInterval(livenessIntervalMs);
    connect(m_heartbeat, &ClockTimer::timeout, this, [this] { touchAlive(false); });
    m_heartbeat->start();
    flush();
}

void UsageSessionReporter::sessionChanged(const QString &sessionID)
{
    if (m_terminated || (m_currentSessionID && *m_currentSessionID == sessionID)) return;
    // Before start() the previous run's liveness record is still unread: touching it now would turn its
    // clean end into a crash to report. start() takes the session current at that point.
    if (!m_started) return;
    // The end must be queued while the old id is still current, since enqueue() stamps the mark
    // with m_currentSessionID.
    if (m_currentSessionID) enqueue(QStringLiteral("end"));
    m_currentSessionID = sessionID;
    m_currentModeID = m_modes.activeMode().id;
    // Reset without marks: the new session starts as neither listening nor paused, so the next
    // note of either is a change and gets recorded.
    m_listening = false;
    m_paused = false;
    m_startReported = enqueue(QStringLiteral("start"), m_currentModeID);
    touchAlive(false);
}

void UsageSessionReporter::noteChatLatency(std::optional<qint64> firstDeltaMs, qint64 totalMs, const QString &source,
                                           const QString &outcome, const QString &mode)
{
    if (!m_currentSessionID || !m_auth.isLoggedIn()) return;
    // Built here and not by enqueue(), which leaves the latency fields empty. The mode is the
    // caller's, which may differ from the current one.
    UsageMark mark{*m_currentSessionID,
                   QStringLiteral("chat_latency"),
                   mode,
                   JsonCoding::iso8601(m_clock.now(), true),
                   deviceID(),
                   JsonCoding::newUuidText(),
                   nextSeq(),
                   firstDeltaMs,
                   totalMs,
                   source,
                   outcome,
                   m_auth.userID()};
    append(mark);
    flush();
}

void UsageSessionReporter::noteTextInput()
{
    enqueue(QStringLiteral("text_input"));
}

void UsageSessionReporter::noteListening(bool listening)
{
    if (listening == m_listening) return;
    m_listening = listening;
    enqueue(listening ? QStringLiteral("listen_start") : QStringLiteral("listen_stop"));
}

void UsageSessionReporter::notePaused(bool paused)
{
    if (paused == m_paused) return;
    m_paused = paused;
    enqueue(paused ? QStringLiteral("pause") : QStringLiteral("resume"));
}

void UsageSessionReporter::noteCaptureSolveStarted()
{
    enqueue(QStringLiteral("capture_solve"));
}

void UsageSessionReporter::appWillTerminate()
{
    if (m_terminated) return;
    if (m_listening) enqueue(QStringLiteral("listen_stop"));
    enqueue(QStringLiteral("end"));
    // Has to come before m_terminated is set, as touchAlive() does nothing after that. Marks whose
    // upload does not finish before the exit stay in the stored queue for the next launch.
    touchAlive(true);
    persist();
    // The quit is asynchronous: the event loop runs a little longer, and a liveness tick or a late session
    // change must not turn the clean end back into a crash for the next launch to report.
    m_terminated = true;
    if (m_heartbeat) m_heartbeat->stop();
}

void UsageSessionReporter::modeMayHaveChanged()
{
    const QString id = m_modes.activeMode().id;
    if (m_currentModeID == id) return;
    m_currentModeID = id;
    enqueue(QStringLiteral("mode_change"), id);
}

bool UsageSessionReporter::enqueue(const QString &kind, std::optional<QString> mode)
{
    if (!m_currentSessionID || !m_auth.isLoggedIn()) return false;
    // Only these two kinds fall back to the current mode; other kinds carry a mode only if the
    // caller passes one.
    if (!mode && (kind == QLatin1String("start") || kind == QLatin1String("mode_change"))) mode = m_currentModeID;
    append(UsageMark{*m_currentSessionID, kind, mode, JsonCoding::iso8601(m_clock.now(), true), deviceID(),
                     JsonCoding::newUuidText(), nextSeq(), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                     m_auth.userID()});
    flush();
    return true;
}

void UsageSessionReporter::append(const UsageMark &mark)
{
    m_queue.append(mark);
    // Trimming can also remove marks that are being uploaded, so the upload later matches its
    // marks by id and not by position.
    m_queue = UsageMarks::trimmed(m_queue, maxQueued);
    persist();
}

void UsageSessionReporter::persist()
{
    QJsonArray marks;
    for (const UsageMark &mark : m_queue)
        marks.append(mark.toStoredJson());
    m_defaults.setValue(queueKey, QJsonDocument(marks).toJson(QJsonDocument::Compact));
}

QList<UsageMark> UsageSessionReporter::loadQueue() const
{
    const auto data = m_defaults.dataValue(queueKey);
    if (!data) return {};
    const QJsonDocument document = QJsonDocument::fromJson(*data);
    if (!document.isArray()) return {};
    QList<UsageMark> marks;
    for (const QJsonValue &value : document.array()) {
        auto mark = UsageMark::fromStoredJson(value.toObject());
        // One unreadable mark discards the whole stored queue, not just itself.
        if (!mark) return {};
        marks.append(*mark);
    }
    return marks;
}

void UsageSessionReporter::recoverFromPreviousRun()
{
    const auto data = m_defaults.dataValue(aliveKey);
    if (!data) return;
    const QJsonObject alive = QJsonDocument::fromJson(*data).object();
    if (!alive.value("sessionID").isString() || !alive.value("lastAlive").isString() ||
        !alive.value("cleanEnd").isBool())
        return;
    if (alive.value("cleanEnd").toBool()) return;
    const auto text = [&alive](const char *key) {
        return alive.value(QLatin1String(key)).isString()
                   ? std::optional<QString>(alive.value(QLatin1String(key)).toString())
                   : std::nullopt;
    };
    // Takes the time, mode and owner from the old record, not from the present: with a tick every
    // 15 s, a crash 40 s after the start is reported as of about 30 s. It calls append() directly
    // because enqueue() would use the current session and demand a sign-in.
    append(UsageMark{alive.value("sessionID").toString(), QStringLiteral("recovered"), text("modeID"),
                     alive.value("lastAlive").toString(), deviceID(), JsonCoding::newUuidText(), nextSeq(),
                     std::nullopt, std::nullopt, std::nullopt, std::nullopt, text("ownerID")});
    // Without a session touchAlive() writes no new record, and the old one would be reported again
    // at the next launch.
    m_defaults.remove(aliveKey);
}

void UsageSessionReporter::touchAlive(bool clean)
{
    if (!m_currentSessionID || m_terminated) return;
    QJsonObject alive{{"sessionID", *m_currentSessionID},
                      {"lastAlive", JsonCoding::iso8601(m_clock.now(), true)},
                      {"cleanEnd", clean}};
    if (m_currentModeID) alive.insert("modeID", *m_currentModeID);
    if (const auto owner = m_auth.userID()) alive.insert("ownerID", *owner);
    m_defaults.setValue(aliveKey, QJsonDocument(alive).toJson(QJsonDocument::Compact));
}

void UsageSessionReporter::networkChanged(bool online)
{
    if (online == m_online) return;
    // Set before the mark is queued: going offline, the flush inside enqueue() then does nothing;
    // coming online, it may send at once.
    m_online = online;
    enqueue(online ? QStringLiteral("net_reconnect") : QStringLiteral("net_disconnect"));
    // Still needed when no session is current, as enqueue() then returns before its own flush.
    if (online) flush();
}

qint64 UsageSessionReporter::nextSeq()
{
    const qint64 seq = m_defaults.plainInteger(seqKey) + 1;
    // The counter is stored before the number is used, so numbering continues across launches and
    // sessions.
    m_defaults.setValue(seqKey, seq);
    return seq;
}

QString UsageSessionReporter::deviceID()
{
    if (const auto stored = m_defaults.stringValue(deviceKey); stored && !stored->isEmpty()) return *stored;
    const QString id = JsonCoding::newUuidText();
    m_defaults.setValue(deviceKey, id);
    return id;
}

void UsageSessionReporter::flush()
{
    if (!m_online || m_flushing || m_queue.isEmpty() || !m_auth.isLoggedIn()) return;
    QList<UsageMark> eligible;
    const std::optional<QString> owner = m_auth.userID();
    for (const UsageMark &mark : m_queue)
        if (uploadableBy(mark, owner)) eligible.append(mark);
    const QList<UsageMark> batch = UsageMarks::nextBatch(eligible, batchSize);
    if (batch.isEmpty()) return;
    // Set before the call because the coroutine runs at once up to its first suspension, and
    // clears the flag itself when done.
    m_flushing = true;
    upload(batch);
}

// The batch is taken by value: the caller's list is gone by the time the coroutine resumes.
QCoro::Task<> UsageSessionReporter::upload(QList<UsageMark> batch)
{
    QPointer self(this);
    QJsonArray marks;
    for (const UsageMark &mark : batch)
        marks.append(mark.toWireJson());
    const QByteArray body = QJsonDocument(QJsonObject{{"marks", marks}}).toJson(QJsonDocument::Compact);
    QNetworkRequest request = Http::jsonRequest(
        Http::join(m_auth.baseURL(), QStringLiteral("v1/usage/session-marks/batch")), uploadTimeoutMs);
    // A plain send with the current token: a refused upload keeps its marks and never signs the user out.
    const auto token = co_await m_auth.validAccessToken();
    // The reporter may be destroyed during a wait, so no member is touched after one until this
    // check.
    if (!self) co_return;
    std::optional<HttpResult> answer;
    // Without a token, or for an address that may not carry credentials, nothing is sent; the
    // empty answer then counts as a failed flush and the marks stay.
    if (token && Http::allowsCredentials(request.url())) {
        request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
        answer = co_await Http::send(m_network, request, "POST", body);
        if (!self) co_return;
    }
    bool removed = false;
    if (!answer || !answer->isHttp()) {
        qCDebug(lcUsage) << "session mark flush failed; will retry";
    } else if (answer->isSuccess() || answer->status == 422) {
        QSet<QString> sent;
        for (const UsageMark &mark : batch)
            sent.insert(mark.clientEventID);
        m_queue.removeIf([&sent](const UsageMark &mark) { return sent.contains(mark.clientEventID); });
        persist();
        removed = true;
    } else if (answer->status == 429) {
        qCDebug(lcUsage) << "session marks rate-limited; will retry later";
    }
    m_flushing = false;
    emit flushFinished();
    // Goes on only after progress; a failed upload waits for the next event instead of looping.
    // With 120 marks of one class and owner, the batches are 50, 50 and 20.
    if (removed && !m_queue.isEmpty()) flush();
}
