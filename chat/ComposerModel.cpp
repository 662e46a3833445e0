/*
 * Keeps the composer's three outputs in step with its bound inputs. Each input property announces
 * itself through inputsChanged, which runs update(); that asks ComposerRules for fresh values and
 * emits changed() once if at least one differs.
 */
#include "chat/ComposerModel.h"

#include "chat/ComposerRules.h"

ComposerModel::ComposerModel(QObject *parent)
    : QObject(parent)
{
    connect(this, &ComposerModel::inputsChanged, this, &ComposerModel::update);
    // Fills the outputs before a binding writes an input: with the defaults the placeholder is
    // already "Ask anything".
    update();
}

namespace {

ComposerRules::CapturePhase composerPhase(CaptureSolveState::CaptureSolvePhase phase)
{
    using Phase = CaptureSolveState::CaptureSolvePhase;
    using Composer = ComposerRules::CapturePhase;
    switch (phase) {
    case Phase::Idle:
        return Composer::idle;
    case Phase::Capturing:
        return Composer::capturing;
    case Phase::Reading:
        return Composer::reading;
    case Phase::Detected:
        return Composer::detected;
    case Phase::Empty:
        return Composer::empty;
    case Phase::Solving:
        return Composer::solving;
    }
    return Composer::idle;
}

} // namespace

void ComposerModel::update()
{
    const auto phase = composerPhase(m_capturePhase);
    // An empty error must become nullopt, or the rule would show a blank placeholder instead of
    // its own "No question found" text.
    const std::optional<QString> error = m_captureError.isEmpty() ? std::nullopt : std::optional(m_captureError);
    QString placeholder = ComposerRules::placeholder(phase, error, m_hasMessages, m_overlayCollapsed);
    const bool sendEnabled = ComposerRules::sendEnabled(phase, m_isLoading, m_input);
    const bool submitAllowed = ComposerRules::submitAllowed(phase, m_isLoading, m_isCapturingScreen, m_input);
    // Typing on from "wh" to "why" alters no output, so the view is not notified.
    if (placeholder == m_placeholder && sendEnabled == m_sendEnabled && submitAllowed == m_submitAllowed) return;
    m_placeholder = std::move(placeholder);
    m_sendEnabled = sendEnabled;
    m_submitAllowed = submitAllowed;
    emit changed();
}
