#pragma once

#include "account/UsageMark.h"

#include <QObject>

#include <QCoroTask>

class AuthService;
class Clock;
class ClockTimer;
class ModeStore;
class NetworkReachability;
class QNetworkAccessManager;
class UserDefaults;

// Records usage-session marks of the signed-in user, keeps them in a queue in the user defaults and
// uploads them in batches. A usage session is the chat's client session id. Main thread only.
class UsageSessionReporter : public QObject {
    Q_OBJECT
public:
    static constexpr int maxQueued = 500;
    static constexpr int batchSize = 50;
    static constexpr qint64 livenessIntervalMs = 15'000;

    UsageSessionReporter(AuthService &auth, ModeStore &modes, UserDefaults &defaults, QNetworkAccessManager &network,
                         NetworkReachability &reachability, Clock &clock, QObject *parent = nullptr);
    ~UsageSessionReporter() override;

    static UsageSessionReporter *shared();

    // Once per process: reports an unclean previous run, starts watching, uploads what is queued.
    void start(const QString &sessionID, bool listening);
    void sessionChanged(const QString &sessionID);
    void noteChatLatency(std::optional<qint64> firstDeltaMs, qint64 totalMs, const QString &source,
                         const QString &outcome, const QString &mode);
    void noteTextInput();
    void noteListening(bool listening);
    void notePaused(bool paused);
    void noteCaptureSolveStarted();
    void appWillTerminate();

    QList<UsageMark> queue() const { return m_queue; }
    bool isFlushing() const { return m_flushing; }

signals:
    void flushFinished();

private:
    bool enqueue(const QString &kind, std::optional<QString> mode = std::nullopt);
    void append(const UsageMark &mark);
    void persist();
    QList<UsageMark> loadQueue() const;
    void recoverFromPreviousRun();
    void touchAlive(bool clean);
    void networkChanged(bool online);
    void modeMayHaveChanged();
    qint64 nextSeq();
    QString deviceID();
    void flush();
    QCoro::Task<> upload(QList<UsageMark> batch);

    AuthService &m_auth;
    ModeStore &m_modes;
    UserDefaults &m_defaults;
    QNetworkAccessManager &m_network;
    NetworkReachability &m_reachability;
    Clock &m_clock;
    ClockTimer *m_heartbeat = nullptr;

    QList<UsageMark> m_queue;
    std::optional<QString> m_currentSessionID;
    std::optional<QString> m_currentModeID;
    bool m_listening = false;
    bool m_paused = false;
    bool m_flushing = false;
    bool m_online = true;
    bool m_started = false;
    bool m_startReported = false;
    bool m_terminated = false; // the run has ended cleanly: nothing more is recorded
};
