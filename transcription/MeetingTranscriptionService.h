#pragma once

#include "support/CancelToken.h"
#include "transcription/AnalysisRecording.h"
#include "transcription/CloudSTTSession.h"
#include "transcription/PCMConverter.h"
#include "transcription/STTAudioSpool.h"
#include "transcription/STTReconnectPolicy.h"
#include "transcription/STTRecoveryPartial.h"
#include "transcription/STTVocabulary.h"
#include "transcription/SileroGate.h"
#include "transcription/SystemAudioCapturing.h"
#include "transcription/TranscriptBudget.h"

#include <QObject>
#include <QStringList>
#include <QUuid>

#include <QCoroTask>

#include <atomic>
#include <deque>
#include <memory>
#include <optional>

class AuthService;
class Clock;
class NetworkReachability;
class SettingsStore;

// Runs one listening session: starts the meeting-audio capture, gates the audio into speech frames,
// spools them and streams them to the speech-to-text service, recovers from outages, and reports status
// texts, committed lines and the rolling "Remote: " transcript. Main thread, except the capture path,
// which runs on the capture's delivery thread; every listener is called later on the main thread.
class MeetingTranscriptionService : public QObject {
    Q_OBJECT
public:
    using LineHandler = std::function<void(const QString &line)>;
    using TranscriptHandler = std::function<void(const QString &transcript, const QString &latestLine)>;
    using StatusHandler = std::function<void(const QString &status)>;
    // Meeting audio began to flow (the capture started or came back) or stopped flowing for good or for
    // now (the capture failed, or the stream gave up so nothing of it is heard).
    enum class MeetingAudioNotice { started, failed };
    using MeetingAudioHandler = std::function<void(MeetingAudioNotice)>;
    using LevelHandler = std::function<void(double level)>;

    struct Listeners {
        LineHandler onCommittedLine;
        TranscriptHandler onTranscript;
        StatusHandler onStatus;
        MeetingAudioHandler onMeetingAudio;
        LevelHandler onAudioLevel; // at most one level (0 to 1) per levelIntervalMs
        // With captureForAnalysis: the WAV file of the capture's speech-format audio, once it has ended.
        // The file is the receiver's from then on.
        std::function<void(const QString &path)> onAnalysisAudioReady;
    };

    static constexpr int maxCommittedLines = 80;
    static constexpr quint64 spoolCapMs = 8000;
    static constexpr double spoolDrainRate = 1.25;
    static constexpr quint64 levelIntervalMs = 250;
    static constexpr size_t frameBytes = 1024; // one speech frame: 512 16-bit samples, 32 ms

    MeetingTranscriptionService(AuthService &auth, SettingsStore &settings, NetworkReachability &reachability,
                                Clock &clock, SystemAudioCaptureFactory captureFactory, QObject *parent = nullptr);
    ~MeetingTranscriptionService() override;

    void start(const STTVocabulary &vocabulary, Listeners listeners, const QString &clientSessionID = {},
               bool captureForAnalysis = false);
    void stop();
    // Ends the stream politely: stops the capture, sends what is spooled for up to a second, waits for the
    // service to confirm the end, then stops.
    QCoro::Task<> stopAndWait();

    // Reading for tests and the app state.
    QStringList committedLines() const { return m_committedLines; }
    bool gateUsesModel() const { return m_gateUsesModel; }
    bool isConnected() const { return m_session && m_session->isOpen(); }
    // What the capture records, in words ("all system audio", an application's name); empty before it says.
    QString heardSource() const { return m_capture ? m_capture->heardSource() : QString(); }

    static QString normalizedForDedup(const QString &line);
    static QString prefixed(const QString &line) { return QStringLiteral("Remote: ") + line; }

private:
    friend class LiveTranscriptionTest; // drives the transcript side without a stream

    void beginCapture();
    void tearDownAudio();
    void startCloudSession();
    QCoro::Task<> runCloudStart(QPointer<CloudSTTSession> session, CloudSTTSession::Options options);
    void handleSessionConnected(CloudSTTSession *session);
    void handleTranscript(const QString &text, bool isFinal, const std::optional<QString> &segmentId);
    void handleDisconnect(CloudSTTSession *session, bool sessionNamed, std::optional<int> closeCode);
    QCoro::Task<> runReconnect(quint64 delayMs, quint64 generation);
    // `closeCode`: that of the failure that ended recovery; none when the connection was lost or timed out.
    void giveUpRecovery(std::optional<int> closeCode = std::nullopt);
    void dropSession();
    void reclaimUnwrittenFrames();

    struct CapturePath;
    void detachCapturePath();
    void finalizeAnalysis();
    bool captureIsCurrent(const QUuid &id) const;
    void takeCapturedFrames(); // from the capture's ring into the spool
    void pumpSpool();
    QCoro::Task<> runCaptureStart(std::shared_ptr<SystemAudioCapturing> capture, std::shared_ptr<CapturePath> path);
    static QCoro::Task<> stopCapture(std::shared_ptr<SystemAudioCapturing> capture,
                                     std::shared_ptr<QCoro::Task<>> previous);

    bool appendCommittedLine(const QString &text, const std::optional<QString> &segmentId);
    void notifyCommittedLine(const QString &line);
    void commitHeld(std::optional<QString> held);
    void commitHeldAgainst(const QString &final);
    void commitPartialIfNeeded();
    void publishTranscript();
    void publishStatus(const QString &status);
    void notifyMeetingAudio(MeetingAudioNotice notice);
    void resetTranscriptState();
    quint64 nowMs() const;

    AuthService &m_auth;
    SettingsStore &m_settings;
    NetworkReachability &m_reachability;
    Clock &m_clock;
    SystemAudioCaptureFactory m_captureFactory;

    Listeners m_listeners;
    TranscriptBudget m_finalBudget{TranscriptBudget::finals};
    TranscriptBudget m_partialBudget{TranscriptBudget::partials};
    STTVocabulary m_vocabulary;
    QString m_clientSessionID;
    bool m_active = false; // between start and stop: sessions may be opened
    bool m_captureForAnalysis = false;
    std::shared_ptr<AnalysisRecording> m_analysis; // the current capture's, with captureForAnalysis
    std::atomic<bool> m_isStopping = false;
    bool m_finishing = false;

    std::unique_ptr<CloudSTTSession> m_session;
    std::shared_ptr<QCoro::Task<>> m_cloudStart; // the latest session's start: its ticket, then the socket
    std::shared_ptr<SystemAudioCapturing> m_capture;
    std::shared_ptr<QCoro::Task<>> m_captureStop;

    // Conversion and gate of the current capture, which the capture's delivery thread works on, and the
    // spool its frames are taken into on the main thread.
    std::shared_ptr<CapturePath> m_path;
    std::shared_ptr<STTAudioSpool> m_spool;
    std::deque<STTAudioSpool::Frame> m_recentlySent; // the last frames handed to the session, oldest first
    bool m_gateUsesModel = false;
    std::function<SileroGate()> m_makeGate = &SileroGate::make;

    quint64 m_drainCall = 0;
    quint64 m_watchdogCall = 0;
    quint64 m_stableCall = 0; // gives the retry budget back once a reconnect has held
    quint64 m_reconnectGeneration = 0;
    std::shared_ptr<CancelToken> m_reconnectCancel;
    STTReconnectAttempts m_reconnectAttempts;
    STTRecoveryPartial m_recoveryPartial;
    std::optional<quint64> m_failedAtMs;

    QStringList m_committedLines;
    QString m_systemPartial;
    std::optional<QString> m_lastCommittedSegmentId;
};
