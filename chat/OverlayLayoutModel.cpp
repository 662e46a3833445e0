/*
 * Gathers the view's inputs and the interview coordinator's state, runs them through the layout
 * rules and keeps the results in m_out. An input change or one of four coordinator signals leads
 * to update(), which recomputes everything and then notifies per group of outputs. The output
 * getters only read m_out, so they are current only once update() has run.
 */
#include "chat/OverlayLayoutModel.h"

#include "chat/ChatColumnRules.h"

#include <utility>

OverlayLayoutModel::OverlayLayoutModel(QObject *parent)
    : QObject(parent)
{
    connect(this, &OverlayLayoutModel::inputsChanged, this, &OverlayLayoutModel::update);
    // The first run fills the labels, which default to empty strings, before the view can read
    // them.
    update();
}

void OverlayLayoutModel::setInterview(InterviewCoordinator *interview)
{
    if (m_interview == interview) return;
    if (m_interview) disconnect(m_interview, nullptr, this, nullptr);
    m_interview = interview;
    if (interview) {
        // One loop can connect all four because the signals share one member function type, which
        // the braced list needs.
        for (const auto signal : {&InterviewCoordinator::currentChanged, &InterviewCoordinator::pausedChanged,
                                  &InterviewCoordinator::transitioningChanged, &InterviewCoordinator::recordsChanged})
            connect(interview, signal, this, &OverlayLayoutModel::update);
        // Queued so that update() runs after the destruction, when the QPointer reads null and the
        // outputs fall back to the no-meeting state.
        connect(interview, &QObject::destroyed, this, &OverlayLayoutModel::update, Qt::QueuedConnection);
    }
    // Sent before update(), so a handler of this signal still reads outputs computed for the
    // previous coordinator.
    emit interviewChanged();
    update();
}

void OverlayLayoutModel::update()
{
    using namespace OverlayLayoutRules;
    Outputs out;
    // No coordinator gives no value rather than false, which the label rules would take as audio
    // switched off.
    const std::optional<bool> audioEnabled =
        m_interview ? std::optional<bool>(m_interview->liveAudioEnabled()) : std::nullopt;
    out.meetingLive = m_interview && m_interview->isActive();
    out.presentsDashboard = !m_interview || m_interview->isDashboard();
    out.paused = out.meetingLive && m_interview->paused(); // with no meeting the audio counts as paused
    out.transitioning = m_interview && m_interview->transitioning();
    out.hasStoppedInterview = m_interview && !m_interview->stoppedInterviewId().isEmpty();
    out.meetingFocusMode = OverlayLayoutRules::meetingFocusMode(m_meetingMode, m_meetingListening);
    out.showsStandaloneLoadingRow = ChatColumnRules::showsStandaloneLoadingRow(
        m_isLoading, !m_streamingAssistantID.isEmpty(), m_messageCount > 0, m_lastIsAssistant, m_lastHasText);
    out.wantsHomeCompact =
        OverlayLayoutRules::wantsHomeCompact({m_messageCount > 0, out.presentsDashboard, m_meetingMode, out.meetingLive,
                                              out.paused, m_showNotesPanel, out.showsStandaloneLoadingRow});
    // The toolbar and the header follow the meeting: it is not paused while its recording consent is asked.
    out.listenActionLabel = OverlayLayoutRules::listenActionLabel(out.paused, out.meetingLive, audioEnabled);
    out.listenActionSymbol = OverlayLayoutRules::listenActionSymbol(out.paused);
    out.meetingState = OverlayLayoutRules::meetingStateLabel(out.meetingLive, audioEnabled, out.paused);
    out.rows = OverlayLayoutRules::columnRows(
        {out.meetingLive, out.presentsDashboard, m_meetingHomeAvailable, m_overlayCollapsed, m_hasStatusBanner});
    // m_out is complete before the first signal goes out, so a handler may read outputs of any
    // group.
    const Outputs before = std::exchange(m_out, std::move(out));
    const Outputs &now = m_out;
    if (before.meetingLive != now.meetingLive || before.presentsDashboard != now.presentsDashboard ||
        before.paused != now.paused || before.transitioning != now.transitioning ||
        before.hasStoppedInterview != now.hasStoppedInterview || before.listenActionLabel != now.listenActionLabel ||
        before.listenActionSymbol != now.listenActionSymbol || before.meetingState != now.meetingState)
        emit meetingChanged();
    if (before.meetingFocusMode != now.meetingFocusMode ||
        before.showsStandaloneLoadingRow != now.showsStandaloneLoadingRow)
        emit flagsChanged();
    if (before.wantsHomeCompact != now.wantsHomeCompact) emit wantsHomeCompactChanged();
    if (before.rows != now.rows) emit rowsChanged();
}
