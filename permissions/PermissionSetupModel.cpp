/*
 * Turns the cached diagnostics into the two setup cards and carries out the primary button's
 * action. Diagnostics and prompt flags are gathered into m_input and m_session, the resolver
 * derives the resolution from them on demand, and updateCards() pushes the result into the card
 * models. A refresh has two halves: the cached snapshot is taken at once, and the collected signal
 * brings the fresh one later. State is stored first, then the cards are updated, and
 * resolutionChanged comes last, so its listeners see cards that already match.
 */
#include "permissions/PermissionSetupModel.h"

#include "permissions/PermissionActions.h"
#include "permissions/PermissionDiagnosticsService.h"
#include "settings/SettingsStore.h"
#include "support/Clock.h"

#include <QGuiApplication>
#include <QPointer>

PermissionSetupModel::PermissionSetupModel(Doors doors, PermissionSetupPresentation presentation,
                                           std::optional<PermissionSetupCard> focus, QObject *parent)
    : QObject(parent)
    , m_doors(std::move(doors))
    , m_presentation(presentation)
    , m_poll(new ClockTimer(m_doors.clock, this))
    , m_screenCard(
          new PermissionCardModel(PermissionSetupCard::screenAndSystemAudio, PermissionCardLook::Style::setup, this))
    , m_accessibilityCard(
          new PermissionCardModel(PermissionSetupCard::accessibility, PermissionCardLook::Style::setup, this))
{
    // Only starts a background collection; the lines below read whatever snapshot is cached now.
    // The prompt flags come from the settings this once, and later from m_input.
    m_doors.diagnostics.refresh();
    m_input = PermissionSetupInput::from(m_doors.diagnostics.diagnostics(), PermissionsHelper::isTranslocated(),
                                         m_doors.settings.screenRecordingPromptShown(),
                                         m_doors.settings.accessibilityPromptShown());
    m_input.selectedCard = focus;
    m_session = m_doors.diagnostics.sessionFacts();
    // Needs m_input and m_session, since resolution() is computed from both.
    updateCards();
    m_poll->setInterval(pollIntervalMs);
    connect(m_poll, &ClockTimer::timeout, this, &PermissionSetupModel::refresh);
    // Each finished background collection is the second half of a refresh.
    connect(&m_doors.diagnostics, &PermissionDiagnosticsService::collected, this,
            &PermissionSetupModel::takeDiagnostics);
}

PermissionSetupModel::~PermissionSetupModel()
{
    // The timer is a child object that the QObject base deletes later, so it still exists here.
    stopObserving();
}

PermissionSetupResolution PermissionSetupModel::resolution() const
{
    // Computed anew on each call and never stored, so it cannot lag behind m_input and m_session.
    return PermissionSetupResolver::resolve(m_input, m_presentation, m_session);
}

bool PermissionSetupModel::requestShown(PermissionSetupCard card) const
{
    return card == PermissionSetupCard::screenAndSystemAudio ? m_input.screenRequestShown
                                                             : m_input.accessibilityRequestShown;
}

bool PermissionSetupModel::isObserving() const
{
    return m_poll->isActive();
}

void PermissionSetupModel::startObserving()
{
    // A second start would overwrite m_activation, and the first connection could then no longer
    // be cut by stopObserving().
    if (m_poll->isActive()) return;
    m_poll->start();
    // Coming back from the desktop's settings updates the cards at once.
    m_activation =
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive) refresh();
        });
    refresh();
}

void PermissionSetupModel::stopObserving()
{
    m_poll->stop();
    disconnect(m_activation);
}

void PermissionSetupModel::refresh()
{
    m_doors.diagnostics.refresh();
    takeDiagnostics();
}

void PermissionSetupModel::takeDiagnostics()
{
    // The prompt flags stay as this window knows them; the selection is carried over.
    const PermissionSetupInput input =
        PermissionSetupInput::from(m_doors.diagnostics.diagnostics(), PermissionsHelper::isTranslocated(),
                                   m_input.screenRequestShown, m_input.accessibilityRequestShown, m_input);
    const PermissionSessionFacts session = m_doors.diagnostics.sessionFacts();
    const bool changed = input != m_input || session != m_session;
    m_input = input;
    m_session = session;
    // The facts under the cards can change while neither does (another reason for the same gap).
    updateCards();
    // Polls arrive every second and mostly bring the same facts. Returning here keeps the last
    // action's problem on screen and spares the views a needless signal.
    if (!changed) return;
    // What an action could not open belongs to the state it was asked in.
    report({});
    emit resolutionChanged();
}

void PermissionSetupModel::publish(const PermissionSetupInput &input)
{
    // Compares the whole input, so selecting the card that is already selected emits nothing.
    if (input == m_input) return;
    m_input = input;
    updateCards();
    emit resolutionChanged();
}

void PermissionSetupModel::updateCards()
{
    const PermissionSetupResolution resolved = resolution();
    for (PermissionCardModel *model : {m_screenCard, m_accessibilityCard}) {
        const PermissionSetupCard card = model->card();
        PermissionCardLook::Inputs in;
        in.card = card;
        in.state = resolved.state(card);
        in.emphasis = resolved.emphasis(card);
        in.requestShown = requestShown(card);
        in.presentation = m_presentation;
        in.style = PermissionCardLook::Style::setup;
        in.hasOnSelect = true;
        in.session = m_session;
        // Read straight from the service and not from m_input, which is why a new text can appear
        // under a card whose state is the same.
        in.factText = m_doors.diagnostics.factText(card);
        model->setLook(PermissionCardLook::of(in));
    }
}

void PermissionSetupModel::select(std::optional<PermissionSetupCard> card)
{
    // An id that fromId() does not know arrives here as nullopt and leaves the selection as it
    // was.
    if (!card) return;
    PermissionSetupInput next = m_input;
    next.selectedCard = card;
    publish(next);
}

void PermissionSetupModel::perform(PermissionSetupAction action)
{
    switch (action) {
    case PermissionSetupAction::requestScreenRecording: {
        // There is no system prompt here: asking means checking the sound server and the screen again.
        lockRequests();
        m_doors.settings.setScreenRecordingPromptShown(true);
        PermissionSetupInput next = m_input;
        next.screenRequestShown = true;
        // With the flag set, the resolver offers the settings or the help on the next press
        // instead of another request. The flag lives on in m_input, from which takeDiagnostics()
        // copies it at each refresh.
        publish(next);
        refresh();
        // A second look after 1000 ms, which also happens when the poll is not running.
        m_doors.clock.schedule(requestLockMs, this, [this] { refresh(); });
        break;
    }
    case PermissionSetupAction::openScreenRecordingSettings:
        m_doors.actions.openSoundSettings(reporter());
        break;
    case PermissionSetupAction::openScreenCaptureHelp:
        m_doors.actions.openScreenCaptureHelp(reporter());
        break;
    case PermissionSetupAction::revealInFinder:
        m_doors.actions.revealApplication();
        break;
    case PermissionSetupAction::requestAccessibility: {
        lockRequests();
        // The outcome is not read here: the card turns to granted only through the diagnostics
        // that the refresh below brings.
        if (m_doors.restartShortcutObserver) m_doors.restartShortcutObserver();
        m_doors.settings.setAccessibilityPromptShown(true);
        PermissionSetupInput next = m_input;
        next.accessibilityRequestShown = true;
        publish(next);
        refresh();
        m_doors.clock.schedule(requestLockMs, this, [this] { refresh(); });
        break;
    }
    case PermissionSetupAction::openAccessibilitySettings:
        m_doors.actions.openShortcutSettings(reporter());
        break;
    case PermissionSetupAction::finish:
        // The button may have been drawn from older facts, so completeness is tested again before
        // the window is told to finish.
        refresh();
        if (resolution().isComplete && m_doors.finish) m_doors.finish(PermissionSetupExitReason::completed);
        break;
    }
}

void PermissionSetupModel::leave()
{
    refresh();
    // canLeave also holds for a complete setup, so both ways out report the same reason,
    // completed.
    if (resolution().canLeave && m_doors.finish) m_doors.finish(PermissionSetupExitReason::completed);
}

PermissionActionDone PermissionSetupModel::reporter()
{
    // An action may answer after the window has closed; the QPointer is null by then and the
    // result is dropped.
    return [self = QPointer(this)](const PermissionActionResult &result) {
        if (self) self->report(result);
    };
}

void PermissionSetupModel::report(const PermissionActionResult &result)
{
    // A success yields an empty text and so clears the problem left by an earlier action.
    const QString problem = result ? QString() : result.error().description();
    if (problem == m_actionProblem) return;
    m_actionProblem = problem;
    emit actionProblemChanged();
}

void PermissionSetupModel::lockRequests()
{
    // Keeps a double click from asking twice while the check runs.
    setRequesting(true);
    m_doors.clock.schedule(requestLockMs, this, [this] { setRequesting(false); });
}

void PermissionSetupModel::setRequesting(bool requesting)
{
    if (m_isRequesting == requesting) return;
    m_isRequesting = requesting;
    emit isRequestingChanged();
}
