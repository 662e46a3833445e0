/*
 * Keeps the meeting home's state for QML by combining the interview coordinator, the account and
 * the platform with the functions of MeetingHomeRules. Signals and setters lead to refresh(),
 * which rebuilds the three card lists, restarts the countdown and emits stateChanged; many other
 * properties are worked out afresh in their getters when QML reads them again. User actions go on
 * to the coordinator, the account, the platform or the navigation. None of these is owned here and
 * each may be missing, hence the null checks.
 */
#include "home/MeetingHomeModel.h"

#include "account/AuthService.h"
#include "home/MeetingHomePlatform.h"
#include "interview/InterviewCoordinator.h"
#include "overlay/OverlayNavigation.h"
#include "permissions/PermissionDiagnosticsService.h"
#include "records/MeetingPresentation.h"

using namespace MeetingHomeRules;

MeetingHomeModel::MeetingHomeModel(QObject *parent)
    : QObject(parent)
    , m_clock(MeetingHomePlatform::shared() ? &MeetingHomePlatform::shared()->clock() : &Clock::system())
    , m_zone(QTimeZone::systemTimeZone())
    , m_platform(MeetingHomePlatform::shared())
{
    // Set before setClock(), which ends in a refresh() that filters the cards by this date.
    m_selectedDate = m_clock->now();
    setClock(*m_clock);
    // New facts can change permissionFact() but no card, so passing on stateChanged is enough and
    // the lists are not rebuilt.
    if (m_platform && m_platform->diagnostics())
        connect(m_platform->diagnostics(), &PermissionDiagnosticsService::collected, this,
                &MeetingHomeModel::stateChanged);
}

MeetingHomeModel::~MeetingHomeModel() = default;

void MeetingHomeModel::setClock(Clock &clock)
{
    // Only the address is kept, so the clock must outlive its use here. The timer is bound to the
    // clock it was made with and is replaced, not retargeted; refresh() then starts the new one.
    // The selected date stays as it was.
    m_clock = &clock;
    delete m_countdown;
    m_countdown = new ClockTimer(clock, this);
    m_countdown->setInterval(countdownIntervalMs);
    connect(m_countdown, &ClockTimer::timeout, this, &MeetingHomeModel::refresh);
    refresh();
}

void MeetingHomeModel::setZone(const QTimeZone &zone, const QLocale &locale)
{
    m_zone = zone;
    m_locale = locale;
    refresh();
}

void MeetingHomeModel::setPlatform(MeetingHomePlatform *platform)
{
    m_platform = platform;
    refresh();
}

void MeetingHomeModel::setInterview(InterviewCoordinator *interview)
{
    if (m_interview == interview) return;
    // Drops all connections from the old coordinator to this model at once, the audio level
    // included, so it cannot cause a refresh after the swap.
    if (m_interview) disconnect(m_interview, nullptr, this, nullptr);
    m_interview = interview;
    if (interview) {
        // The list compiles only because these signals share one signature; a signal with other
        // parameters needs a connect of its own.
        for (auto signal : {&InterviewCoordinator::recordsChanged, &InterviewCoordinator::loadedChanged,
                            &InterviewCoordinator::setupChanged, &InterviewCoordinator::readinessChanged,
                            &InterviewCoordinator::storageErrorChanged, &InterviewCoordinator::recoveryChanged,
                            &InterviewCoordinator::currentChanged, &InterviewCoordinator::onboardingChanged,
                            &InterviewCoordinator::transitioningChanged})
            connect(interview, signal, this, &MeetingHomeModel::refresh);
        // Passed on through its own signal, so a change of level neither rebuilds the cards nor
        // makes QML read the rest of the state again.
        connect(interview, &InterviewCoordinator::audioLevelChanged, this, &MeetingHomeModel::audioLevelChanged);
    }
    emit inputsChanged();
    refresh();
}

void MeetingHomeModel::setAuth(AuthService *auth)
{
    if (m_auth == auth) return;
    if (m_auth) disconnect(m_auth, nullptr, this, nullptr);
    m_auth = auth;
    if (auth) connect(auth, &AuthService::isAuthenticatedChanged, this, &MeetingHomeModel::refresh);
    emit inputsChanged();
    refresh();
}

void MeetingHomeModel::setAssistantSurface(bool assistantSurface)
{
    if (m_assistantSurface == assistantSurface) return;
    m_assistantSurface = assistantSurface;
    emit inputsChanged();
    refresh();
}

void MeetingHomeModel::setSelectedDate(const QDateTime &date)
{
    // An invalid date is ignored, which keeps the last good selection. An equal date returns
    // early, so a view that writes back what it has just read does not cause another refresh.
    if (!date.isValid() || date == m_selectedDate) return;
    m_selectedDate = date;
    refresh();
}

QString MeetingHomeModel::selectedDay() const
{
    // The day depends on the zone: 22:30 UTC is already the next day at UTC+2.
    return m_selectedDate.toTimeZone(m_zone).date().toString(Qt::ISODate);
}

void MeetingHomeModel::setSelectedDay(const QString &isoDay)
{
    // Text that is not an ISO day gives an invalid date and is ignored. Writing the day already
    // selected also does nothing, so the selection keeps its time of day instead of moving to
    // noon.
    const QDate day = QDate::fromString(isoDay, Qt::ISODate);
    // Noon stays inside the day whatever a daylight-saving change does to its edges.
    if (day.isValid() && isoDay != selectedDay()) setSelectedDate(QDateTime(day, QTime(12, 0), m_zone));
}

// Rebuilds everything that is stored rather than worked out in a getter. Without a coordinator
// `upcoming` stays empty, which clears the lists instead of leaving old cards in them.
void MeetingHomeModel::refresh()
{
    QList<InterviewRecord> upcoming;
    if (m_interview) upcoming = MeetingPresentation::upcoming(m_interview->interviews());
    // Read once, so the countdowns of one pass all count from the same moment.
    const QDateTime now = m_clock->now();
    const auto cards = [&](const QList<InterviewRecord> &records) {
        QList<Card> out;
        for (const InterviewRecord &record : records)
            out.append(card(record, m_assistantSurface, now, m_zone, m_locale));
        return out;
    };
    m_strip.setCards(cards(stripRecords(upcoming)));
    m_day.setCards(cards(dayRecords(upcoming, m_selectedDate, m_zone)));
    m_undated.setCards(cards(undatedRecords(upcoming)));
    m_showsViewAll = MeetingHomeRules::showsViewAll(upcoming.size());
    m_scheduledDates = MeetingHomeRules::scheduledDates(upcoming);
    // Countdowns are re-evaluated a minute after the cards were last built.
    if (m_countdown) m_countdown->start();
    emit stateChanged();
}

// --- derived state

Content MeetingHomeModel::content() const
{
    // QML may read this before it has set the coordinator, and nothing is known until then.
    if (!m_interview) return Content::Loading;
    // The fields are filled by position and all these values are bools, so a swapped pair would
    // still compile.
    return MeetingHomeRules::content({m_interview->loaded(), !m_interview->storageError().isEmpty(),
                                      m_interview->showSetup(), m_assistantSurface, m_interview->onboardingComplete()});
}

OnboardingPage MeetingHomeModel::onboardingPage() const
{
    // A missing object counts as "no": without an account the user is not signed in, which leads
    // to the welcome or the sign-in page.
    return MeetingHomeRules::onboardingPage(m_interview && m_interview->welcomeAccepted(),
                                            m_auth && m_auth->isAuthenticated(),
                                            m_interview && m_interview->permissionsVerified());
}

bool MeetingHomeModel::finishingWaits() const
{
    // A failure counts as told only if storageError() has text for the view, so this can differ
    // from asking the coordinator for its own error.
    return MeetingHomeRules::finishingWaits(m_interview && m_interview->finishingOnboarding(),
                                            !storageError().isEmpty());
}

QString MeetingHomeModel::storageError() const
{
    if (!m_interview) return {};
    // The step that sends the user to "Recover storage" is said only while the banner offers the button.
    return offersStorageRecovery() ? m_interview->storageError() : m_interview->storageErrorWithoutRecovery();
}

bool MeetingHomeModel::offersStorageRecovery() const
{
    // Asks the coordinator for the error, not storageError() of this class: that one calls this
    // method to choose its wording, and the two would call each other without end.
    return m_interview &&
           MeetingHomeRules::offersStorageRecovery(!m_interview->storageError().isEmpty(), m_interview->loaded(),
                                                   m_interview->saveFailed(), m_interview->profileSealedElsewhere());
}

QString MeetingHomeModel::storageRecoveryLine() const
{
    return MeetingHomeRules::storageRecoveryLine(m_interview && m_interview->storageKeyNeeded());
}

bool MeetingHomeModel::recoveringStorage() const
{
    return m_interview && m_interview->waitingForKeyring();
}

bool MeetingHomeModel::meetingLive() const
{
    return m_interview && m_interview->isActive();
}

bool MeetingHomeModel::showsResumeAlert() const
{
    return m_interview &&
           MeetingHomeRules::showsResumeAlert(m_interview->recoveryID().has_value(), m_interview->onboardingComplete(),
                                              m_interview->showSetup());
}

QString MeetingHomeModel::resumeMessage() const
{
    // The offer is only an id. If no record with that id is in the coordinator's list, the message
    // stays empty.
    const std::optional<InterviewRecord> offered =
        m_interview && m_interview->recoveryID() ? record(m_interview->recoveryID()->toString()) : std::nullopt;
    return offered ? MeetingHomeRules::resumeMessage(*offered) : QString();
}

QString MeetingHomeModel::deleteTitle() const
{
    // An id that is no longer in the list counts as not scheduled and gets the general wording.
    const std::optional<InterviewRecord> named = m_deletingID ? record(m_deletingID->toString()) : std::nullopt;
    return MeetingHomeRules::deleteTitle(named && named->isScheduled());
}

QString MeetingHomeModel::deleteMessage() const
{
    const std::optional<InterviewRecord> named = m_deletingID ? record(m_deletingID->toString()) : std::nullopt;
    return MeetingHomeRules::deleteMessage(named && named->isScheduled());
}

QString MeetingHomeModel::dayHeading() const
{
    return MeetingHomeRules::dayHeading(m_selectedDate, m_clock->now(), m_zone, m_locale);
}

QString MeetingHomeModel::headerDate() const
{
    return MeetingHomeRules::headerDate(m_selectedDate, m_zone, m_locale);
}

QVariantList MeetingHomeModel::scheduledDates() const
{
    QVariantList dates;
    for (const QDateTime &date : m_scheduledDates)
        dates.append(date);
    return dates;
}

bool MeetingHomeModel::checking() const
{
    return m_interview && m_interview->checking();
}

bool MeetingHomeModel::canContinueAfterTest() const
{
    // While a check runs the button stays off, even if the permissions have already passed.
    return m_interview && m_interview->readiness().permissionsPassed() && !m_interview->checking();
}

QString MeetingHomeModel::permissionFact() const
{
    // Says nothing until a first collection is done. After that at most one fact is shown, and one
    // about audio comes before the screen notice.
    if (!m_platform || !m_platform->diagnostics() || !m_platform->diagnostics()->hasCollected()) return {};
    const PermissionDiagnosticsService &diagnostics = *m_platform->diagnostics();
    if (const auto audio = PermissionsHelper::audioFactText(diagnostics.diagnostics().audio)) return *audio;
    // Listen works here; only Capture & Solve cannot.
    if (diagnostics.sessionFacts().screenAloneMissing) return PermissionSetupResolver::screenUnavailableNotice();
    return {};
}

double MeetingHomeModel::audioLevel() const
{
    return m_interview ? m_interview->audioLevel() : 0.0;
}

std::optional<InterviewRecord> MeetingHomeModel::record(const QString &id) const
{
    // QUuid turns text it cannot parse into a null id, so a bad id from QML finds no record. The
    // match is returned as a copy, which stays valid when the coordinator's list changes.
    const QUuid uuid(id);
    if (!m_interview || uuid.isNull()) return std::nullopt;
    for (const InterviewRecord &entry : m_interview->interviews())
        if (entry.id == uuid) return entry;
    return std::nullopt;
}

// --- onboarding

void MeetingHomeModel::acceptWelcome()
{
    if (m_interview) m_interview->acceptWelcome();
}

void MeetingHomeModel::signIn()
{
    // One sign-in at a time. The coroutine runs at once up to its first co_await, so m_signingIn
    // is already true when this call returns and a second click stops here.
    if (m_signingIn || !m_auth) return;
    runSignIn();
}

QCoro::Task<> MeetingHomeModel::runSignIn()
{
    // The model can be destroyed while the browser is open. `self` shows that after the wait, and
    // no member may be touched before it has been checked.
    QPointer self(this);
    QPointer auth(m_auth);
    m_signingIn = true;
    emit stateChanged();
    const auto outcome = co_await auth->loginWithBrowser();
    if (!self) co_return;
    // A new attempt keeps the last failure until it fails in turn.
    if (!outcome) m_authError = outcome.error().description();
    // Reached after success and failure alike, so another attempt is possible either way.
    m_signingIn = false;
    emit stateChanged();
}

void MeetingHomeModel::grantPermissions()
{
    if (m_platform) m_platform->openPermissionSetup();
}

void MeetingHomeModel::runLiveTest()
{
    if (!m_interview) return;
    // Asks for the machine's facts again with each test, so permissionFact() need not rest on an
    // older collection.
    refreshDiagnostics();
    m_interview->runReadiness(true);
}

void MeetingHomeModel::refreshDiagnostics()
{
    if (m_platform && m_platform->diagnostics()) m_platform->diagnostics()->refresh();
}

void MeetingHomeModel::playTestSound()
{
    if (m_interview) m_interview->playTestSound();
}

void MeetingHomeModel::continueWithoutAudio()
{
    if (m_interview) m_interview->completeTextOnlySetup();
}

void MeetingHomeModel::continueAfterTest()
{
    if (m_interview) m_interview->completePermissionTest();
}

void MeetingHomeModel::retryFinishing()
{
    if (m_interview) m_interview->saveProfile(true);
}

// --- storage and recovery

void MeetingHomeModel::retryStorage()
{
    if (m_interview) m_interview->retryStorage();
}

void MeetingHomeModel::recover()
{
    if (m_interview) m_interview->recover();
}

void MeetingHomeModel::finishRecovered()
{
    if (m_interview) m_interview->finishRecovered();
}

void MeetingHomeModel::postponeRecovery()
{
    if (m_interview) m_interview->postponeRecovery();
}

// --- cards

void MeetingHomeModel::startMeeting(const QString &id)
{
    // m_interview needs no check of its own here: record() finds nothing without a coordinator.
    if (const std::optional<InterviewRecord> found = record(id)) m_interview->requestSetup(*found, false);
}

void MeetingHomeModel::editMeeting(const QString &id)
{
    if (const std::optional<InterviewRecord> found = record(id)) m_interview->requestSetup(*found, true);
}

void MeetingHomeModel::requestDelete(const QString &id)
{
    // Only remembers which meeting is meant and lets the view ask; nothing is deleted before
    // confirmDelete(). The id is not looked up, just checked for being a UUID.
    const QUuid uuid(id);
    if (uuid.isNull()) return;
    m_deletingID = uuid;
    emit stateChanged();
}

void MeetingHomeModel::confirmDelete()
{
    // Taking the id and clearing it in one step closes the question before the deletion starts.
    // Whatever reacts to the deletion sees nothing pending, and a second confirm finds no id and
    // deletes nothing.
    const std::optional<QUuid> id = std::exchange(m_deletingID, std::nullopt);
    if (id && m_interview) m_interview->deleteMeeting(*id);
    emit stateChanged();
}

void MeetingHomeModel::cancelDelete()
{
    m_deletingID.reset();
    emit stateChanged();
}

// --- workspace

void MeetingHomeModel::showWorkspace()
{
    if (m_navigation) m_navigation->show(OverlayNavigation::Destination::Meetings);
}

void MeetingHomeModel::returnToMeeting()
{
    if (m_navigation) m_navigation->back();
}

void MeetingHomeModel::moveSelectedDay(int days)
{
    // Moves by calendar days and not by blocks of 24 hours, so the time of day is kept across a
    // daylight-saving change where that time exists. A negative number goes back.
    setSelectedDate(m_selectedDate.addDays(days));
}
