#pragma once

#include "account/FeatureAccess.h"
#include "app/AppServices.h"
#include "app/CaptureSolveState.h"
#include "app/ChatSession.h"
#include "app/ListeningState.h"
#include "app/QuestionsState.h"
#include "interview/InterviewHost.h"
#include "records/InterviewRecord.h"
#include "records/LiveMeetingNotes.h"
#include "records/MeetingNotesExporter.h"
#include "screen/ScreenContextPackage.h"
#include "screen/ScreenWatchService.h"
#include "support/FreeMemoryRelease.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

#include <QCoroTask>

class MainWindowController;

// The one main-thread state object through which the overlay and the services meet. It owns one object
// per concern, which views bind to; it keeps the status line, the feature gate and the protected
// switches, and sequences what crosses concerns (a change of account, clearing the chat).
class AppState : public InterviewHost {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("AppState is created once at launch")
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(ChatSession *chat READ chatObject CONSTANT)
    Q_PROPERTY(ListeningState *listening READ listeningObject CONSTANT)
    Q_PROPERTY(QuestionsState *questions READ questionsObject CONSTANT)
    Q_PROPERTY(CaptureSolveState *captureSolve READ captureSolveObject CONSTANT)
    Q_PROPERTY(LiveMeetingNotes *liveNotes READ liveNotes CONSTANT)
public:
    using Services = AppServices;

    AppState(Services services, QObject *parent = nullptr);
    ~AppState() override;

    static AppState *shared();
    // The feature gate's refusal before the onboarding's live setup checks have passed.
    static inline const QString liveSetupFirstMessage =
        QStringLiteral("Complete the live setup checks before using the tool.");

    ChatSession &chat() { return m_chat; }
    const ChatSession &chat() const { return m_chat; }
    ListeningState &listening() { return m_listening; }
    const ListeningState &listening() const { return m_listening; }
    QuestionsState &questions() { return m_questions; }
    const QuestionsState &questions() const { return m_questions; }
    CaptureSolveState &captureSolve() { return m_capture; }
    const CaptureSolveState &captureSolve() const { return m_capture; }

    QString status() const override { return m_status; }
    // A writer's line: what happened, what is under way, what went wrong. While a meeting stays open after its
    // End failed, the line goes on to say so.
    void setStatus(const QString &status) override;
    // The line a writer leaves once it has nothing more to say (an answer done, a capture given up): while a
    // meeting stays open after its End failed, that is said in its place.
    void setRestingStatus(const QString &status);
    // A line the app offers on its own (a launch hint): it leaves a line that reports what the user did (a link's
    // outcome, a capture under way) standing, as long as the same account is signed in.
    void offerStatus(const QString &status);
    // The account check (a new account, or signing out, starts a new chat session), then the base
    // status line: a listening meeting's own line, else the ready line for the current account. Called when
    // the caller's own action has come to rest (a sign-in link taken, listening stopped, the chat cleared):
    // its line makes way.
    void refreshStatus() { refreshAccountAndStatus(false); }
    // The same, when the app refreshes by itself (its start, the account's own checks, coming to the front
    // again): a line that reports what the user did stays until that action's next state, unless the account
    // changed under it.
    void refreshStatusOnItsOwn() { refreshAccountAndStatus(true); }
    // Starts usage reporting for the chat's session, with listening as it stands now.
    void startUsageReporting();
    // What a meeting asks of listening.
    bool meetingMode() const override { return m_listening.meetingMode(); }
    QCoro::Task<> toggleAudioCapture() override { return m_listening.toggleAudioCapture(); }
    QCoro::Task<> finishMeetingCapture() override { return m_listening.finishMeetingCapture(); }
    bool showRecordingConsentAlert() const override { return m_listening.showRecordingConsentAlert(); }
    std::optional<QString> chatOwnerID() const override { return m_chat.assistContextOwnerID(); }
    // Brings back a stored meeting's chat, transcript and client session; a new meeting starts empty.
    void restoreInterview(const InterviewRecord &record) override;
    void endedMeetingStored(const QUuid &recordID) override;
    void setSessionElapsedSeconds(int seconds) override { m_listening.setSessionElapsedSeconds(seconds); }
    void syncScreenWatch() override;
    QString activeModeId() const override;
    bool offersMode(const QString &modeID) const override;
    std::optional<QString> sessionModeID() const override;
    void setSessionModeID(const std::optional<QString> &modeID) override;
    // The answer in flight and the question drain loop, when an interview ends or the app quits.
    void cancelInterviewAssist() override;

    void setWindowController(MainWindowController *controller);
    // Shows the first-run permission setup, brought forward, when it is due; true when it shows. Features
    // that need a meeting wait behind it.
    void setPermissionSetupGate(std::function<bool()> gate) { m_permissionSetupGate = std::move(gate); }
    Q_INVOKABLE void bringOverlayToFront();
    // "Open System Settings" on the meeting-audio banners: the permission setup window in repair form at
    // its screen and system audio card (the app gives the opener; the system's own settings never open).
    void setPrivacySettingsOpener(std::function<void()> opener) { m_openPrivacySettings = std::move(opener); }
    Q_INVOKABLE void openPrivacySettings()
    {
        if (m_openPrivacySettings) m_openPrivacySettings();
    }
    // Nothing starts a screen watch yet: every decision about it ends in stop().
    ScreenWatchService &screenWatch() { return m_screenWatch; }
    // The latest screen-context package, if any. Nothing fills it yet: answer requests carry their own
    // screen context.
    const std::optional<ScreenContextPackage> &lastScreenPackage() const { return m_lastScreenPackage; }
    void setLastScreenPackage(const std::optional<ScreenContextPackage> &package);

    // The feature gate and the protected switches.
    bool canUseAppFeatures() const override;
    bool requireAppFeatures(AppFeature feature);
    void enforceAppFeatureAccess();
    void setStealthFromScreenShare(bool on);
    Q_INVOKABLE void toggleStealthFromScreenShare();
    QCoro::Task<> stopListeningForStealth();
    Q_INVOKABLE void toggleUsesScreen();
    Q_INVOKABLE void clearChat();
    // The heap's free pages go back to the system after an answer, a cleared chat, a meeting's end.
    const FreeMemoryRelease &memoryRelease() const { return m_memoryRelease; }

    // Notes export and saved answers.
    LiveMeetingNotes *liveNotes() const;
    void finishLiveNotes();
    bool liveNotesFinishing() const { return m_liveNotesFinish.has_value(); }
    // The chat as the live meeting's record keeps it.
    QList<InterviewRecord::Message> recordMessages() const override;
    QSet<QUuid> withdrawnRecordMessages() const override;
    Q_INVOKABLE void exportMeetingNotes(const QString &format);
    void exportPreferredMeetingNotes();
    Q_INVOKABLE void exportAndDismissPrompt();
    Q_INVOKABLE void saveLastExchangeAsOverride(const QString &messageID);

signals:
    void statusChanged();
    // A feature needs a live meeting: the meetings page is where one starts.
    void meetingsWorkspaceRequested();
    // The live notes' last request after listening stopped has ended (or was called off).
    void liveNotesFinished();
    void lastScreenPackageChanged();

private:
    ChatSession *chatObject() { return &m_chat; }
    ListeningState *listeningObject() { return &m_listening; }
    QuestionsState *questionsObject() { return &m_questions; }
    CaptureSolveState *captureSolveObject() { return &m_capture; }
    void forceDisableProtectedState();
    // The status line with nothing to report: ready, or asking to sign in.
    QString baseStatus() const;
    // `offered`: the app's own line, not the user's action's.
    void showStatus(const QString &line, bool resting, bool offered);
    void refreshAccountAndStatus(bool offered);
    // The live notes: their hooks, their finishing after listening stops, the export that waits for it.
    void installLiveNotesHooks();
    QCoro::Task<> runLiveNotesFinish(CancelToken token, quint64 serial);
    void cancelLiveNotesFinish();
    QCoro::Task<> runNotesExport(MeetingExportFormat format);
    void releaseRenderings();
    struct LiveNotesFinish {
        CancelToken token;
        quint64 serial = 0;
    };
    std::optional<LiveNotesFinish> m_liveNotesFinish;
    quint64 m_liveNotesFinishSerial = 0;

    Services m_services;
    QPointer<MainWindowController> m_windowController;
    std::function<void()> m_openPrivacySettings;
    std::function<bool()> m_permissionSetupGate;
    LiveMeetingNotes *m_liveNotes = nullptr;
    FreeMemoryRelease m_memoryRelease;
    // The ended meeting whose chat was given back at its end: the notes export reads its conversation there.
    std::optional<QUuid> m_storedChatRecord;
    ScreenWatchService m_screenWatch;
    std::optional<ScreenContextPackage> m_lastScreenPackage;
    QString m_status;
    QString m_failedEndShown; // what a failed End said on the line as it was last written
    // Whether the line on screen reports what the user did, and under which account (none: signed out).
    bool m_showsActionLine = false;
    std::optional<QString> m_actionLineAccount;
    // Each is given the siblings its flows reach; they are children of this object.
    ChatSession m_chat;
    ListeningState m_listening;
    QuestionsState m_questions;
    CaptureSolveState m_capture;
};
