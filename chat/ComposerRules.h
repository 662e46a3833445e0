#pragma once

#include <QString>

#include <optional>

// The typed-question composer: its placeholder and when a question may be sent.
namespace ComposerRules {

enum class CapturePhase { idle, capturing, reading, detected, empty, solving };

// The screen is being captured or read for Capture & Solve: nothing typed may be sent meanwhile.
bool assistBlocked(CapturePhase phase);

QString placeholder(CapturePhase phase, const std::optional<QString> &captureError, bool hasMessages,
                    bool overlayCollapsed);

bool sendEnabled(CapturePhase phase, bool isLoading, const QString &input);
// A screen capture in progress blocks the submission, not the button.
bool submitAllowed(CapturePhase phase, bool isLoading, bool isCapturingScreen, const QString &input);

bool showsQuickActions(bool showQuestionDetected, const QString &detectedQuestionLine);

} // namespace ComposerRules
