#pragma once

#include "account/AuthService.h"
#include "home/MeetingHomeRules.h"
#include "home/ScheduledMeetingListModel.h"
#include "interview/InterviewCoordinator.h"
#include "overlay/OverlayNavigation.h"
#include "support/Clock.h"

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QTimeZone>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

class MeetingHomePlatform;

// The meeting home of one host (the assistant surface or the workspace): which content it shows, the
// onboarding page, the confirmation alerts and the card lists, all derived from the interview
// coordinator and the account; the view's own state is the selected day, the pending deletion and the
// browser sign-in in progress. Card countdowns are re-evaluated every minute. Main thread.
class MeetingHomeModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(InterviewCoordinator *interview READ interview WRITE setInterview NOTIFY inputsChanged)
    Q_PROPERTY(AuthService *auth READ auth WRITE setAuth NOTIFY inputsChanged)
    Q_PROPERTY(OverlayNavigation *navigation MEMBER m_navigation NOTIFY inputsChanged)
    Q_PROPERTY(bool assistantSurface READ assistantSurface WRITE setAssistantSurface NOTIFY inputsChanged)
    Q_PROPERTY(QDateTime selectedDate READ selectedDate WRITE setSelectedDate NOTIFY stateChanged)
    // The selected day in the home's time zone as an ISO date, as the month calendar reads and writes it.
    Q_PROPERTY(QString selectedDay READ selectedDay WRITE setSelectedDay NOTIFY stateChanged)

    Q_PROPERTY(MeetingHomeRules::Content content READ content NOTIFY stateChanged)
    Q_PROPERTY(MeetingHomeRules::OnboardingPage onboardingPage READ onboardingPage NOTIFY stateChanged)
    // The onboarding's last page: saving (its spinner turns) or, once a failure is told, offering a retry.
    Q_PROPERTY(bool finishingWaits READ finishingWaits NOTIFY stateChanged)
    Q_PROPERTY(QString storageError READ storageError NOTIFY stateChanged)
    Q_PROPERTY(bool offersStorageRecovery READ offersStorageRecovery NOTIFY stateChanged)
    // What the content area says while a storage error keeps the meetings from loading; empty for nothing.
    Q_PROPERTY(QString storageRecoveryLine READ storageRecoveryLine NOTIFY stateChanged)
    // A recovery waits for the keyring's unlock prompt: the banner says so and its button rests.
    Q_PROPERTY(bool recoveringStorage READ recoveringStorage NOTIFY stateChanged)
    Q_PROPERTY(bool meetingLive READ meetingLive NOTIFY stateChanged)
    Q_PROPERTY(bool showsResumeAlert READ showsResumeAlert NOTIFY stateChanged)
    Q_PROPERTY(QString resumeMessage READ resumeMessage NOTIFY stateChanged)
    Q_PROPERTY(bool deletePending READ deletePending NOTIFY stateChanged)
    Q_PROPERTY(QString deleteTitle READ deleteTitle NOTIFY stateChanged)
    Q_PROPERTY(QString deleteMessage READ deleteMessage NOTIFY stateChanged)

    Q_PROPERTY(ScheduledMeetingListModel *strip READ strip CONSTANT)
    Q_PROPERTY(ScheduledMeetingListModel *day READ day CONSTANT)
    Q_PROPERTY(ScheduledMeetingListModel *undated READ undated CONSTANT)
    Q_PROPERTY(bool showsViewAll READ showsViewAll NOTIFY stateChanged)
    Q_PROPERTY(QString dayHeading READ dayHeading NOTIFY stateChanged)
    Q_PROPERTY(QString headerDate READ headerDate NOTIFY stateChanged)
    Q_PROPERTY(QVariantList scheduledDates READ scheduledDates NOTIFY stateChanged)

    Q_PROPERTY(bool signingIn READ signingIn NOTIFY stateChanged)
    Q_PROPERTY(QString authError READ authError NOTIFY stateChanged)
    Q_PROPERTY(bool checking READ checking NOTIFY stateChanged)
    Q_PROPERTY(bool canContinueAfterTest READ canContinueAfterTest NOTIFY stateChanged)
    Q_PROPERTY(QString permissionFact READ permissionFact NOTIFY stateChanged)
    Q_PROPERTY(double audioLevel READ audioLevel NOTIFY audioLevelChanged)

public:
    static constexpr qint64 countdownIntervalMs = 60'000;

    explicit MeetingHomeModel(QObject *parent = nullptr);
    ~MeetingHomeModel() override;

    // Tests give their own clock, zone, locale and platform; the app uses the system's and the shared one.
    void setClock(Clock &clock);
    void setZone(const QTimeZone &zone, const QLocale &locale);
    void setPlatform(MeetingHomePlatform *platform);

    InterviewCoordinator *interview() const { return m_interview; }
    void setInterview(InterviewCoordinator *interview);
    AuthService *auth() const { return m_auth; }
    void setAuth(AuthService *auth);
    bool assistantSurface() const { return m_assistantSurface; }
    void setAssistantSurface(bool assistantSurface);
    QDateTime selectedDate() const { return m_selectedDate; }
    QString selectedDay() const;
    void setSelectedDay(const QString &isoDay);
    void setSelectedDate(const QDateTime &date);

    MeetingHomeRules::Content content() const;
    MeetingHomeRules::OnboardingPage onboardingPage() const;
    bool finishingWaits() const;
    QString storageError() const;
    bool offersStorageRecovery() const;
    QString storageRecoveryLine() const;
    bool recoveringStorage() const;
    bool meetingLive() const;
    bool showsResumeAlert() const;
    QString resumeMessage() const;
    bool deletePending() const { return m_deletingID.has_value(); }
    QString deleteTitle() const;
    QString deleteMessage() const;
    std::optional<QUuid> deletingID() const { return m_deletingID; }

    ScheduledMeetingListModel *strip() { return &m_strip; }
    ScheduledMeetingListModel *day() { return &m_day; }
    ScheduledMeetingListModel *undated() { return &m_undated; }
    bool showsViewAll() const { return m_showsViewAll; }
    QString dayHeading() const;
    QString headerDate() const;
    QVariantList scheduledDates() const;

    bool signingIn() const { return m_signingIn; }
    QString authError() const { return m_authError; }
    bool checking() const;
    bool canContinueAfterTest() const;
    QString permissionFact() const;
    double audioLevel() const;

    // Onboarding.
    Q_INVOKABLE void acceptWelcome();
    Q_INVOKABLE void signIn();
    Q_INVOKABLE void grantPermissions();
    Q_INVOKABLE void runLiveTest();
    Q_INVOKABLE void playTestSound();
    Q_INVOKABLE void continueWithoutAudio();
    Q_INVOKABLE void continueAfterTest();
    Q_INVOKABLE void retryFinishing();
    // Storage and recovery.
    Q_INVOKABLE void retryStorage();
    Q_INVOKABLE void recover();
    Q_INVOKABLE void finishRecovered();
    Q_INVOKABLE void postponeRecovery();
    // Cards.
    Q_INVOKABLE void startMeeting(const QString &id);
    Q_INVOKABLE void editMeeting(const QString &id);
    Q_INVOKABLE void requestDelete(const QString &id);
    Q_INVOKABLE void confirmDelete();
    Q_INVOKABLE void cancelDelete();
    // Workspace.
    Q_INVOKABLE void showWorkspace();
    Q_INVOKABLE void returnToMeeting();
    Q_INVOKABLE void moveSelectedDay(int days);

signals:
    void inputsChanged();
    void stateChanged();
    void audioLevelChanged();

private:
    QCoro::Task<> runSignIn();
    std::optional<InterviewRecord> record(const QString &id) const;
    void refresh();
    void refreshDiagnostics();

    Clock *m_clock;
    QTimeZone m_zone;
    QLocale m_locale;
    QPointer<InterviewCoordinator> m_interview;
    QPointer<AuthService> m_auth;
    QPointer<OverlayNavigation> m_navigation;
    QPointer<MeetingHomePlatform> m_platform;
    bool m_assistantSurface = false;
    QDateTime m_selectedDate;
    std::optional<QUuid> m_deletingID;
    bool m_signingIn = false;
    QString m_authError;
    ScheduledMeetingListModel m_strip;
    ScheduledMeetingListModel m_day;
    ScheduledMeetingListModel m_undated;
    bool m_showsViewAll = false;
    QList<QDateTime> m_scheduledDates;
    ClockTimer *m_countdown = nullptr;
};
