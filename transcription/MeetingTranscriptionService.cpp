/*
 * Carries meeting audio from the capture to the speech service and turns the answers into a
 * transcript for the listeners. Buffers are converted and gated on the capture's delivery thread,
 * cross a ring to the main thread, wait in a spool and leave through the current cloud session. A
 * lost session is replaced after a delay while the spool keeps collecting; unwritten frames return
 * to it and the unfinished line is held aside. Everything but the capture path's delivery work
 * runs on the main thread, and listeners are called from the event loop. Work that outlives a
 * capture or session checks that it is still current before acting.
 */
#include "transcription/MeetingTranscriptionService.h"

#include "account/AuthService.h"
#include "platform/NetworkReachability.h"
#include "support/Clock.h"
#include "support/EventLoopPass.h"
#include "support/FrameChecksum.h"
#include "support/SpscRing.h"
#include "support/Text.h"
#include "transcription/InterviewAudioLevel.h"
#include "transcription/TranscriptSegments.h"

#include <QFile>
#include <QLoggingCategory>
#include <QMutex>
#include <QRandomGenerator>

#include <QCoroFuture>

#include <array>
#include <cstring>

// One line per speech frame sent, with its sequence number and checksum, for matching against what the
// service received. Off unless asked for.
Q_LOGGING_CATEGORY(lcSpeechFrames, "com.quillet.app.speechFrames", QtWarningMsg)

namespace {

Q_LOGGING_CATEGORY(lcTranscription, "com.quillet.app.transcription")

const QString listeningStatus = QStringLiteral("Listening — meeting audio.");
// More than a connection can hold unwritten: about eight seconds of frames.
constexpr std::size_t recentlySentCap = 256;

// A rebuild that failed and will be tried again is no reason to pause the meeting: the text names the
// outage without the words that mean a lost capture.
QString retryingStatus(const CaptureError &error)
{
    if (error.kind == CaptureError::Kind::serverLost)
        return QStringLiteral("Meeting audio unavailable — the audio server stopped; trying again…");
    return QStringLiteral("Meeting audio unavailable — ") + error.description() + QStringLiteral(" Trying again…");
}

} // namespace

// Everything the capture's delivery thread touches. Once detached (live false), buffers of that capture
// produce nothing and no call reaches the service any more. Speech frames cross to the main thread's
// spool through a lock-free ring of fixed slots: the delivery thread never waits for a lock the main
// thread holds while it sends. The lock guards `live` and `post` only: conversion and gating (whose first
// window may wait for the voice model to load) run outside it, so a stop on the main thread never waits
// for the model.
struct MeetingTranscriptionService::CapturePath {
    // Fixed size, so a frame is copied into a ring slot without allocating on the delivery thread.
    struct CapturedFrame {
        quint64 capturedAtMs = 0;
        std::array<char, frameBytes> pcm;
    };

    // Tells this capture's queued calls from those of a later one; see captureIsCurrent.
    QUuid id = QUuid::createUuid();
    QMutex lock;
    bool live = true;
    PCMConverter converter;
    SileroGate gate;
    // As many frames as the spool keeps: only a main thread stalled that long loses any.
    SpscRing<CapturedFrame> frames{qsizetype(spoolCapMs * 32 / frameBytes)};
    Clock *clock = nullptr;
    std::function<void(std::function<void()>)> post; // runs on the main thread, later
    // True while a pump is waiting on the main thread, so a burst of buffers queues one call
    // instead of many.
    std::atomic<bool> pumpQueued = false;
    std::optional<quint64> lastLevelMs;
    std::function<void(double)> onLevel; // on the main thread
    std::shared_ptr<AnalysisRecording> analysis;

    // Callable from the delivery thread. Holding the lock across `post` means a detach either
    // waits for this call to be queued or prevents it; `post` merely queues, so the wait is short.
    void postToMain(std::function<void()> action)
    {
        QMutexLocker locker(&lock);
        if (live && post) post(std::move(action));
    }

    explicit CapturePath(SileroGate gate)
        : gate(std::move(gate))
    {
    }

    bool isLive()
    {
        QMutexLocker locker(&lock);
        return live;
    }

    // On the capture's delivery thread, one buffer at a time.
    void append(const PCMBuffer &buffer, MeetingTranscriptionService *service)
    {
        // An early exit that saves the work. A detach after this point is still caught by
        // postToMain, which checks again.
        if (!isLive()) return;
        const auto now = quint64(clock->elapsedMs());
        // The first buffer is reported at once, later ones at least levelIntervalMs apart, so the
        // meter does not flood the main thread's event queue.
        if (onLevel && (!lastLevelMs || now >= *lastLevelMs + levelIntervalMs)) {
            lastLevelMs = now;
            postToMain([onLevel = onLevel, level = InterviewAudioLevel::normalized(buffer)] { onLevel(level); });
        }
        auto converted = converter.convert(buffer);
        if (!converted || converted->isEmpty()) return;
        // Recorded ahead of the gate, so the recording also holds audio that the gate does not
        // pass on for sending.
        if (analysis) analysis->write(*converted);
        const SileroGate::Output out = gate.process(*converted, now);
        if (out.framesToSend.isEmpty()) return;
        CapturedFrame captured;
        captured.capturedAtMs = now;
        for (const QByteArray &frame : out.framesToSend) {
            std::memcpy(captured.pcm.data(), frame.constData(), std::min<size_t>(frame.size(), frameBytes));
            frames.push(captured); // a full ring counts the frame as lost; the main thread reports it
        }
        // If the flag was already set, the pump that is waiting will take these frames too. The
        // raw `this` holds because the queued action runs only while the service still owns this
        // path.
        if (!pumpQueued.exchange(true))
            postToMain([this, service] {
                // Cleared before the ring is emptied: a frame pushed during the pump then queues
                // another one. Cleared afterwards, that frame could sit in the ring with no call
                // coming for it.
                pumpQueued = false;
                service->pumpSpool();
            });
    }
};

MeetingTranscriptionService::MeetingTranscriptionService(AuthService &auth, SettingsStore &settings,
                                                         NetworkReachability &reachability, Clock &clock,
                                                         SystemAudioCaptureFactory captureFactory, QObject *parent)
    : QObject(parent)
    , m_auth(auth)
    , m_settings(settings)
    , m_reachability(reachability)
    , m_clock(clock)
    , m_captureFactory(std::move(captureFactory))
{
}

MeetingTranscriptionService::~MeetingTranscriptionService()
{
    // Ends posting from the delivery thread before the members go away; cancelling the token below
    // releases a reconnect that is asleep.
    detachCapturePath();
    if (m_reconnectCancel) m_reconnectCancel->cancel();
}

quint64 MeetingTranscriptionService::nowMs() const
{
    return quint64(m_clock.elapsedMs());
}

void MeetingTranscriptionService::start(const STTVocabulary &vocabulary, Listeners listeners,
                                        const QString &clientSessionID, bool captureForAnalysis)
{
    m_listeners = std::move(listeners);
    m_vocabulary = vocabulary;
    m_clientSessionID = clientSessionID;
    m_captureForAnalysis = captureForAnalysis;
    // Must precede beginCapture, which opens the cloud session through startCloudSession, and that
    // does nothing while inactive.
    m_active = true;
    // Clears the old partial line before the teardown in beginCapture, which would otherwise
    // commit it to the new listeners.
    resetTranscriptState();
    m_isStopping = false;
    beginCapture();
}

void MeetingTranscriptionService::beginCapture()
{
    tearDownAudio();
    // The teardown leaves this set, and while it is set, transcripts, connection reports and
    // sending are all ignored.
    m_isStopping = false;
    m_finishing = false;
    resetTranscriptState();

    m_spool = std::make_shared<STTAudioSpool>(spoolCapMs, spoolDrainRate, STTTrace::shared());
    m_recentlySent.clear();
    auto path = std::make_shared<CapturePath>(m_makeGate());
    path->clock = &m_clock;
    path->onLevel = m_listeners.onAudioLevel;
    if (m_captureForAnalysis) m_analysis = path->analysis = std::make_shared<AnalysisRecording>();
    // The second of two checks. `live` is tested when the action is posted, the id when it runs,
    // which drops actions that were queued before a detach. With `this` as context, Qt also
    // discards them once the service is destroyed.
    path->post = [this, id = path->id](std::function<void()> action) {
        QMetaObject::invokeMethod(
            this,
            [this, id, action = std::move(action)] {
                if (captureIsCurrent(id)) action();
            },
            Qt::QueuedConnection);
    };
    m_gateUsesModel = path->gate.usesModel();
    m_path = path;
    m_reconnectAttempts = {};
    m_recoveryPartial = {};
    m_failedAtMs.reset();

    publishStatus(QStringLiteral("Listening — connecting meeting audio…"));
    // Connecting begins before the capture does. Speech captured before the socket opens waits in
    // the spool and is sent by handleSessionConnected.
    startCloudSession();

    m_capture = m_captureFactory ? m_captureFactory() : nullptr;
    if (!m_capture) {
        publishStatus(QStringLiteral("Meeting audio failed — No audio capture is available."));
        notifyMeetingAudio(MeetingAudioNotice::failed);
        return;
    }
    // The capture's callbacks hold the path weakly, so they do not keep a detached one alive, and
    // go through postToMain, which moves them to the main thread and silences them after a detach.
    std::weak_ptr<CapturePath> weakPath = path;
    m_capture->onReconnecting = [this, weakPath](const QString &) {
        if (auto p = weakPath.lock())
            p->postToMain(
                [this] { publishStatus(QStringLiteral("Reconnecting meeting audio — output device changed…")); });
    };
    m_capture->onReconnected = [this, weakPath] {
        if (auto p = weakPath.lock())
            p->postToMain([this] {
                publishStatus(listeningStatus);
                notifyMeetingAudio(MeetingAudioNotice::started);
            });
    };
    m_capture->onRebuildFailed = [this, weakPath](const CaptureError &error) {
        if (auto p = weakPath.lock())
            p->postToMain([this, error] {
                publishStatus(error.retrying ? retryingStatus(error)
                                             : QStringLiteral("Meeting audio failed — ") + error.description());
                notifyMeetingAudio(MeetingAudioNotice::failed);
            });
    };
    runCaptureStart(m_capture, path);
}

bool MeetingTranscriptionService::captureIsCurrent(const QUuid &id) const
{
    return m_path && m_path->id == id;
}

// Afterwards a buffer still in progress on the delivery thread may finish its conversion, but it
// can post nothing. The weak pointer that thread has locked keeps the path in existence until it
// is done.
void MeetingTranscriptionService::detachCapturePath()
{
    if (!m_path) return;
    {
        QMutexLocker locker(&m_path->lock);
        m_path->live = false;
        m_path->post = {};
    }
    // Outside the block above, because this may destroy the path and its mutex must be unlocked by
    // then.
    m_path.reset();
}

QCoro::Task<> MeetingTranscriptionService::runCaptureStart(std::shared_ptr<SystemAudioCapturing> capture,
                                                           std::shared_ptr<CapturePath> path)
{
    QPointer self(this);
    const QUuid id = path->id;
    std::weak_ptr<CapturePath> weakPath = path;
    // The coroutine lives as long as the start takes; keeping a strong reference would hold a
    // detached path for that whole time.
    path.reset();
    SystemAudioCapturing::PCMHandler onPCM = [weakPath, service = this](const PCMBuffer &buffer) {
        if (auto p = weakPath.lock()) p->append(buffer, service);
    };
    auto starting = capture->start(std::move(onPCM));
    auto started = co_await std::move(starting);
    // The meeting was stopped or restarted during the wait. A capture that started late is stopped
    // here, through the coroutine's own reference, and its outcome is not announced over the newer
    // state.
    if (!self || !captureIsCurrent(id)) {
        if (started) co_await capture->stop();
        co_return;
    }
    if (started)
        publishStatus(listeningStatus);
    else
        publishStatus(QStringLiteral("Meeting audio failed — ") + started.error().description());
    notifyMeetingAudio(started ? MeetingAudioNotice::started : MeetingAudioNotice::failed);
}

QCoro::Task<> MeetingTranscriptionService::stopCapture(std::shared_ptr<SystemAudioCapturing> capture,
                                                       std::shared_ptr<QCoro::Task<>> previous)
{
    // Chains the stops: each waits for the one before, so awaiting the latest task covers all
    // earlier captures as well.
    if (previous) co_await *previous;
    co_await capture->stop();
    co_await capture->stop(); // a start that was still under way may have finished meanwhile
}

// Ends the capture and the stream without waiting for either, keeping the text still pending. The
// path is detached first so that no new frames arrive, and m_isStopping is set before the session
// is dropped so that its closing does not start a reconnect. The transcript is published before
// the state is cleared at the end.
void MeetingTranscriptionService::tearDownAudio()
{
    m_cloudStart.reset(); // the session it starts is stopped below, which ends it
    detachCapturePath();
    m_isStopping = true;
    if (m_reconnectCancel) m_reconnectCancel->cancel();
    // A reconnect that wakes up later finds a different generation and ends.
    ++m_reconnectGeneration;
    // Zero means nothing is scheduled; the exchange resets the handle in the same step as the
    // cancel.
    if (m_drainCall) m_clock.cancel(std::exchange(m_drainCall, 0));
    if (m_watchdogCall) m_clock.cancel(std::exchange(m_watchdogCall, 0));
    if (m_stableCall) m_clock.cancel(std::exchange(m_stableCall, 0));
    // Text held since an outage was spoken before the current partial line, so it is committed
    // first.
    commitHeld(m_recoveryPartial.takeForCommit());
    commitPartialIfNeeded();
    publishTranscript();
    dropSession();
    if (m_capture) {
        // The previous stop is passed on as the one to wait for and then replaced. stopAndWait
        // awaits its own shared copy, so a later teardown cannot destroy the task under it.
        m_captureStop = std::make_shared<QCoro::Task<>>(stopCapture(std::exchange(m_capture, nullptr), m_captureStop));
    }
    finalizeAnalysis();
    resetTranscriptState();
}

void MeetingTranscriptionService::finalizeAnalysis()
{
    // Taking the recording out of the member makes a second call do nothing.
    const auto analysis = std::exchange(m_analysis, nullptr);
    if (!analysis) return;
    const std::optional<QString> path = analysis->finish();
    if (!path) return;
    if (auto listener = m_listeners.onAnalysisAudioReady; m_captureForAnalysis && listener)
        QMetaObject::invokeMethod(
            this, [listener, path = *path] { listener(path); }, Qt::QueuedConnection);
    else
        QFile::remove(*path); // meeting audio nobody receives is not left behind
}

void MeetingTranscriptionService::stop()
{
    // Comes before the fields below are cleared, because it still reads them to hand over the
    // recording and the last lines. Calls already queued carry their own copy of the listener and
    // still arrive.
    tearDownAudio();
    m_active = false;
    m_captureForAnalysis = false;
    m_listeners.onAnalysisAudioReady = {};
    m_listeners.onCommittedLine = {};
}

// The orderly end: stop the capture, send what is left, let the service finish, then tear down.
// Each wait returns to the event loop, where the service may be destroyed, hence the check of
// `self` after them.
QCoro::Task<> MeetingTranscriptionService::stopAndWait()
{
    QPointer self(this);
    // Makes handleDisconnect ignore the coming close, while m_isStopping stays false so that
    // remaining frames are still sent and final transcripts still accepted.
    m_finishing = true;
    if (m_reconnectCancel) m_reconnectCancel->cancel();
    // A session still fetching its ticket opens no socket now: its start ends, and is waited for.
    if (const auto starting = std::exchange(m_cloudStart, nullptr); starting && !starting->isReady()) {
        if (m_session) m_session->stop();
        co_await *starting;
        if (!self) co_return;
    }
    if (auto capture = m_capture) {
        co_await capture->stop();
        if (!self) co_return;
    }
    // With the capture stopped, this moves the last frames from the ring to the spool, so that the
    // backlog measured below includes them.
    takeCapturedFrames();
    const quint64 drainStart = nowMs();
    // The spool releases frames at its own pace, so one pump may not empty it. Without an open
    // socket the backlog does not shrink, and the limit of one second ends the wait. A stop()
    // called meanwhile ends it too.
    while (!m_isStopping && m_spool && m_spool->backlogMs() > 0 && nowMs() - drainStart < 1000) {
        pumpSpool();
        auto pause = m_clock.sleep(20, CancelToken());
        co_await std::move(pause);
        if (!self) co_return;
    }
    if (QPointer<CloudSTTSession> session = m_session.get()) {
        co_await session->finishAndStop();
        if (!self) co_return;
    }
    // Let every line and transcript queued so far reach the listeners first: a call queued behind them
    // runs after them.
    co_await EventLoopPass::queuedCallsRan(this);
    if (!self) co_return;
    stop();
    // Returns once the capture itself has stopped, not just been told to.
    if (auto pending = m_captureStop) co_await *pending;
}

// Stream side.

void MeetingTranscriptionService::startCloudSession()
{
    if (!m_active) return;
    dropSession();
    m_session = std::make_unique<CloudSTTSession>(m_auth, m_clock);
    CloudSTTSession::Options options{m_vocabulary.modeId, m_vocabulary.contextualStrings, AudioSource::system,
                                     m_clientSessionID};
    // Kept so that stopAndWait can wait for a start that is still under way.
    m_cloudStart = std::make_shared<QCoro::Task<>>(runCloudStart(m_session.get(), options));
}

QCoro::Task<> MeetingTranscriptionService::runCloudStart(QPointer<CloudSTTSession> session,
                                                         CloudSTTSession::Options options)
{
    QPointer self(this);
    CloudSTTSession *raw = session.data();
    // The captured address is compared with the current session's and not followed, so a
    // transcript from a session already replaced is dropped.
    CloudSTTSession::TranscriptHandler onTranscript = [this, raw](const QString &text, bool isFinal,
                                                                  std::optional<QString> segmentId) {
        if (raw == m_session.get()) handleTranscript(text, isFinal, segmentId);
    };
    std::function<void()> onConnected = [this, raw] { handleSessionConnected(raw); };
    CloudSTTSession::DisconnectHandler onDisconnect = [this, raw](std::optional<int> code) {
        handleDisconnect(raw, true, code);
    };
    auto starting =
        session->start(std::move(options), std::move(onTranscript), std::move(onConnected), std::move(onDisconnect));
    auto started = co_await std::move(starting);
    // After a successful start the handlers report everything further. A failed start takes the
    // same retry path as a lost connection, without a close code.
    if (!self || !session || started) co_return;
    handleDisconnect(session.data(), true, std::nullopt);
}

void MeetingTranscriptionService::dropSession()
{
    if (!m_session) return;
    m_session->stop();
    // Deleted from the event loop because the call may come from one of the session's own
    // callbacks. Releasing it now makes its remaining reports stale.
    m_session.release()->deleteLater();
}

// Frames still waiting in the socket when the connection went never reached the service: they go back to
// the head of the spool, in order, for the next connection.
void MeetingTranscriptionService::reclaimUnwrittenFrames()
{
    const qsizetype unwritten = m_session ? m_session->unwrittenFrameCount() : 0;
    // Goes from the newest frame backwards, each one placed at the head. With 5, 6 and 7 sent and
    // two unwritten, 7 goes back first, then 6, and the spool continues with 6, 7.
    for (qsizetype i = 0; i < unwritten && !m_recentlySent.empty() && m_spool; ++i) {
        STTAudioSpool::Frame frame = std::move(m_recentlySent.back());
        m_recentlySent.pop_back();
        qCDebug(lcSpeechFrames).noquote() << QStringLiteral("returned frame %1").arg(frame.captureSeq);
        m_spool->putBack(std::move(frame));
    }
    // The rest belong to the lost connection; left here, they could be counted among the next
    // one's unwritten frames.
    m_recentlySent.clear();
}

void MeetingTranscriptionService::handleSessionConnected(CloudSTTSession *session)
{
    if (m_isStopping || session != m_session.get()) return;
    // Set only during an outage, so the first connection of a capture skips this part.
    if (m_failedAtMs) {
        STTTrace::shared().record(STTTraceEvent::Kind::reconnectSucceeded);
        m_failedAtMs.reset();
        if (m_watchdogCall) m_clock.cancel(std::exchange(m_watchdogCall, 0));
        // The attempts are forgiven only after the connection has held for a while. If it drops
        // sooner, handleDisconnect cancels this call and the count goes on, so a connection that
        // keeps flapping does not start afresh each time.
        m_stableCall = m_clock.schedule(qint64(STTReconnectPolicy::stableConnectionMs), this, [this] {
            m_stableCall = 0;
            m_reconnectAttempts.succeeded();
        });
        publishStatus(listeningStatus);
    }
    pumpSpool();
}

void MeetingTranscriptionService::takeCapturedFrames()
{
    if (!m_path || !m_spool) return;
    CapturePath::CapturedFrame captured;
    while (m_path->frames.pop(captured))
        m_spool->enqueue(QByteArray(captured.pcm.data(), frameBytes), captured.capturedAtMs);
    // Lost audio is recorded as time, at 32 bytes a millisecond: 3200 lost bytes count as 100 ms.
    if (const quint64 lost = m_path->frames.takeOverruns())
        STTTrace::shared().record(STTTraceEvent::Kind::spoolOverflow,
                                  [&](STTTraceEvent &e) { e.durationMs = lost * frameBytes / 32; });
}

// Runs when frames are captured, when a session connects, when the drain call falls due and while
// stopAndWait empties the spool.
void MeetingTranscriptionService::pumpSpool()
{
    // Done even without a session, so that the ring does not fill up during an outage.
    takeCapturedFrames();
    // Frames wait in the spool until a socket is open: taken earlier they would be lost.
    if (m_isStopping || !m_spool || !m_session || !m_session->isOpen()) return;
    while (auto frame = m_spool->dequeueSendable(nowMs())) {
        if (!m_session->sendFrameData(frame->pcm)) {
            // The socket is closing: the frame waits for the next connection instead of being lost.
            m_spool->putBack(std::move(*frame));
            return;
        }
        // Remembered only after the socket took it, so that a frame put back above is not returned
        // a second time by reclaimUnwrittenFrames.
        m_recentlySent.push_back(*frame);
        if (m_recentlySent.size() > recentlySentCap) m_recentlySent.pop_front();
        if (lcSpeechFrames().isDebugEnabled())
            qCDebug(lcSpeechFrames).noquote() << QStringLiteral("sent frame %1 checksum %2 stream %3")
                                                     .arg(frame->captureSeq)
                                                     .arg(frameChecksum(frame->pcm))
                                                     .arg(m_session->streamEpoch());
    }
    // One drain call at a time; it looks for the next due frame itself when it runs.
    if (m_drainCall != 0) return;
    if (const auto next = m_spool->nextEligibleAtMs()) {
        const quint64 now = nowMs();
        // Due at 1040 with the clock at 1000 waits 40 ms; due at 990 waits 0. The comparison keeps
        // the unsigned subtraction from wrapping.
        m_drainCall = m_clock.schedule(qint64(*next > now ? *next - now : 0), this, [this] {
            m_drainCall = 0;
            pumpSpool();
        });
    }
}

void MeetingTranscriptionService::handleDisconnect(CloudSTTSession *session, bool sessionNamed,
                                                   std::optional<int> closeCode)
{
    if (m_isStopping || m_finishing) return;
    // Reports of a stopped or replaced session are stale.
    if (sessionNamed && (session == nullptr || session != m_session.get())) return;

    // The lost session will not finish this line. It is held until a final of the next session
    // settles it, or until recovery is given up or the audio torn down.
    m_recoveryPartial.freeze(m_systemPartial);
    m_systemPartial.clear();
    publishTranscript();
    // Has to come before dropSession, since the count of unwritten frames is read from the
    // session.
    reclaimUnwrittenFrames();
    dropSession();
    if (m_watchdogCall) m_clock.cancel(std::exchange(m_watchdogCall, 0));
    if (m_stableCall) m_clock.cancel(std::exchange(m_stableCall, 0));
    // Further failures in the same outage keep the first time, so the budget covers the whole
    // outage and not each attempt.
    if (!m_failedAtMs) {
        m_failedAtMs = nowMs();
        STTTrace::shared().record(STTTraceEvent::Kind::reconnectStarted);
    }
    // A random 0 to 250 ms.
    const auto jitter = quint64(QRandomGenerator::global()->bounded(251));
    const auto decision = m_reconnectAttempts.decide(closeCode, nowMs(), jitter);
    if (std::holds_alternative<STTReconnectAttempts::GiveUp>(decision)) {
        giveUpRecovery(closeCode);
        return;
    }
    const auto retry = std::get<STTReconnectAttempts::Retry>(decision);
    STTTrace::shared().record(STTTraceEvent::Kind::reconnectAttempt, [&](STTTraceEvent &e) {
        e.attempt = retry.attempt;
        e.backoffMs = retry.delayMs;
    });
    publishStatus(QStringLiteral("Reconnecting live transcription…"));
    // At most one reconnect stays valid: the older one is cancelled and its generation is
    // outdated.
    if (m_reconnectCancel) m_reconnectCancel->cancel();
    runReconnect(retry.delayMs, ++m_reconnectGeneration);
}

QCoro::Task<> MeetingTranscriptionService::runReconnect(quint64 delayMs, quint64 generation)
{
    QPointer self(this);
    auto token = std::make_shared<CancelToken>();
    m_reconnectCancel = token;
    Clock &clock = m_clock;
    // Tested after each wait. `self` comes first because the later conditions read members.
    auto current = [&] {
        return self && !token->isCancelled() && generation == m_reconnectGeneration && !m_isStopping;
    };

    auto backoff = clock.sleep(qint64(delayMs), *token);
    if (!co_await std::move(backoff) || !current()) co_return;
    // Wait for a usable network, but not past the outage budget.
    while (!m_reachability.isOnline()) {
        if (m_failedAtMs && nowMs() - *m_failedAtMs >= STTReconnectPolicy::outageBudgetMs) break;
        auto poll = clock.sleep(250, *token);
        if (!co_await std::move(poll) || !current()) co_return;
    }
    const auto remaining = STTReconnectPolicy::remainingEpisodeMs(m_failedAtMs, nowMs());
    if (!remaining) co_return;
    // The outage has used up its budget, possibly while waiting for the network, so no further
    // session is opened.
    if (*remaining == 0) {
        giveUpRecovery();
        co_return;
    }
    startCloudSession();
    // Covers an attempt that neither connects nor fails in the time left. A connection or a
    // reported disconnect cancels it.
    m_watchdogCall = m_clock.schedule(qint64(*remaining), this, [this] {
        m_watchdogCall = 0;
        if (!m_failedAtMs || m_isStopping) return;
        dropSession();
        giveUpRecovery();
    });
}

void MeetingTranscriptionService::giveUpRecovery(std::optional<int> closeCode)
{
    // Ends the outage, so that a later connection or watchdog does not treat it as still running.
    m_failedAtMs.reset();
    if (m_watchdogCall) m_clock.cancel(std::exchange(m_watchdogCall, 0));
    STTTrace::shared().record(STTTraceEvent::Kind::reconnectFailed);
    // No later final can settle the held text now, so it becomes a line of its own. The transcript
    // is published again only if that line was added.
    if (auto held = m_recoveryPartial.takeForCommit(); held && appendCommittedLine(*held, std::nullopt)) {
        notifyCommittedLine(*held);
        publishTranscript();
    }
    publishStatus(STTReconnectPolicy::giveUpStatus(closeCode));
    // Nothing of the meeting is heard any more, although the capture itself goes on.
    notifyMeetingAudio(MeetingAudioNotice::failed);
}

// Transcript side.

void MeetingTranscriptionService::handleTranscript(const QString &text, bool isFinal,
                                                   const std::optional<QString> &segmentId)
{
    if (m_isStopping) return;
    // Finals and partials draw on separate budgets, so a flood of partial updates does not use up
    // what finals need.
    const TranscriptBudget::Admission admitted =
        (isFinal ? m_finalBudget : m_partialBudget).admit(text, m_clock.elapsedMs());
    if (!admitted.log.isEmpty()) qCWarning(lcTranscription).noquote() << admitted.log;
    if (!admitted.text) return;
    const QString cleaned = TranscriptSegments::normalizeTechnicalTerms(admitted.text->trimmed());
    if (cleaned.trimmed().isEmpty()) return;
    if (isFinal) {
        // Text from before the outage goes in ahead of the final that followed it.
        commitHeldAgainst(cleaned);
        if (appendCommittedLine(cleaned, segmentId)) notifyCommittedLine(cleaned);
        m_systemPartial.clear();
    } else {
        // Each partial replaces the one before instead of being appended.
        m_systemPartial = cleaned;
    }
    publishTranscript();
}

void MeetingTranscriptionService::commitHeldAgainst(const QString &final)
{
    if (auto held = m_recoveryPartial.resolve(final); held && appendCommittedLine(*held, std::nullopt))
        notifyCommittedLine(*held);
}

void MeetingTranscriptionService::commitHeld(std::optional<QString> held)
{
    if (held && appendCommittedLine(*held, std::nullopt)) notifyCommittedLine(*held);
}

// Returns true only if the line was added, which callers use to decide whether to announce it.
// With a segment id, the id alone decides, so the same words under a new id are kept. Without one,
// the text is compared with recent lines.
bool MeetingTranscriptionService::appendCommittedLine(const QString &text, const std::optional<QString> &segmentId)
{
    const QString line = text.trimmed();
    if (line.isEmpty()) return false;
    if (segmentId) {
        if (segmentId == m_lastCommittedSegmentId) return false;
        m_lastCommittedSegmentId = segmentId;
    } else {
        if (!m_committedLines.isEmpty() && m_committedLines.last() == line) return false;
        // Shorter lines, such as a repeated "Yes", are compared with the last line only, since
        // they can well recur in a conversation. Longer ones are checked against the last three,
        // ignoring case and outer punctuation.
        if (Text::graphemeCount(line) >= 12) {
            const QString key = normalizedForDedup(line);
            // With ten lines this looks at indexes 9, 8 and 7; with two, at 1 and 0.
            for (qsizetype i = m_committedLines.size() - 1; i >= 0 && i >= m_committedLines.size() - 3; --i)
                if (normalizedForDedup(m_committedLines.at(i)) == key) return false;
        }
    }
    m_committedLines.append(line);
    while (m_committedLines.size() > maxCommittedLines)
        m_committedLines.removeFirst();
    return true;
}

// Lowercases and trims both ends: "— So, we ship Friday…" becomes "so, we ship friday".
// Punctuation inside the line stays and still counts as a difference.
QString MeetingTranscriptionService::normalizedForDedup(const QString &line)
{
    static const QString trimSet = QStringLiteral(" .,!?;:…-—–");
    const QString lower = Text::lowercased(line);
    qsizetype begin = 0;
    qsizetype end = lower.size();
    while (begin < end && trimSet.contains(lower.at(begin)))
        ++begin;
    while (end > begin && trimSet.contains(lower.at(end - 1)))
        --end;
    return lower.mid(begin, end - begin);
}

void MeetingTranscriptionService::commitPartialIfNeeded()
{
    const QString partial = m_systemPartial.trimmed();
    if (partial.isEmpty()) return;
    if (appendCommittedLine(partial, std::nullopt)) notifyCommittedLine(partial);
    // Cleared even when the line was refused as a repetition, so it is not shown as pending any
    // longer.
    m_systemPartial.clear();
}

void MeetingTranscriptionService::notifyCommittedLine(const QString &line)
{
    // The queued call holds its own copy of the listener and the line, so it stays valid if the
    // listeners are replaced before it runs.
    if (auto listener = m_listeners.onCommittedLine)
        QMetaObject::invokeMethod(
            this, [listener, line] { listener(line); }, Qt::QueuedConnection);
}

// Sends the whole transcript each time, not a change to it. The latest line is the partial when
// one is shown, otherwise the last committed line.
void MeetingTranscriptionService::publishTranscript()
{
    QStringList lines;
    lines.reserve(m_committedLines.size() + 1);
    for (const QString &line : m_committedLines)
        lines.append(prefixed(line));
    const QString partial = m_systemPartial.trimmed();
    // Left out when it repeats the last committed line, which would otherwise appear twice.
    if (!partial.isEmpty() && (lines.isEmpty() || lines.last() != prefixed(partial))) lines.append(prefixed(partial));
    const QString transcript = lines.join(u'\n');
    const QString latest = lines.isEmpty() ? QString() : lines.last();
    if (auto listener = m_listeners.onTranscript)
        QMetaObject::invokeMethod(
            this, [listener, transcript, latest] { listener(transcript, latest); }, Qt::QueuedConnection);
}

void MeetingTranscriptionService::publishStatus(const QString &status)
{
    if (auto listener = m_listeners.onStatus)
        QMetaObject::invokeMethod(
            this, [listener, status] { listener(status); }, Qt::QueuedConnection);
}

void MeetingTranscriptionService::notifyMeetingAudio(MeetingAudioNotice notice)
{
    if (auto listener = m_listeners.onMeetingAudio)
        QMetaObject::invokeMethod(
            this, [listener, notice] { listener(notice); }, Qt::QueuedConnection);
}

// Leaves the text held for recovery alone; that has its own reset in beginCapture.
void MeetingTranscriptionService::resetTranscriptState()
{
    m_committedLines.clear();
    m_systemPartial.clear();
    m_lastCommittedSegmentId.reset();
}
