/*
 * Decides from plain values, without state, what the composer invites the user to type and when it
 * may be sent. The checks build on each other: assistBlocked feeds sendEnabled, which feeds
 * submitAllowed, so whatever disables the button also blocks submission.
 */
#include "chat/ComposerRules.h"

#include "app/CaptureSolveState.h"
#include "support/Text.h"

namespace ComposerRules {

bool assistBlocked(CapturePhase phase)
{
    return phase == CapturePhase::capturing || phase == CapturePhase::reading;
}

QString placeholder(CapturePhase phase, const std::optional<QString> &captureError, bool hasMessages,
                    bool overlayCollapsed)
{
    // The picker asks for a drag; only a chosen region is being read.
    if (phase == CapturePhase::capturing) return CaptureSolveState::pickingStatus;
    if (phase == CapturePhase::reading) return CaptureSolveState::readingStatus;
    if (phase == CapturePhase::empty)
        return captureError ? *captureError : QStringLiteral("No question found — type here or capture again");
    // Reached in the idle, detected and solving phases; a collapsed overlay gets the general
    // invitation even when messages exist.
    if (hasMessages && !overlayCollapsed) return QStringLiteral("Ask follow-up");
    return QStringLiteral("Ask anything");
}

bool sendEnabled(CapturePhase phase, bool isLoading, const QString &input)
{
    return !assistBlocked(phase) && !isLoading && !Text::isBlank(input);
}

bool submitAllowed(CapturePhase phase, bool isLoading, bool isCapturingScreen, const QString &input)
{
    // For an idle phase, input "why?" and a screen capture under way, sendEnabled is true but this
    // is false.
    return sendEnabled(phase, isLoading, input) && !isCapturingScreen;
}

bool showsQuickActions(bool showQuestionDetected, const QString &detectedQuestionLine)
{
    return showQuestionDetected && !detectedQuestionLine.isEmpty();
}

} // namespace ComposerRules
