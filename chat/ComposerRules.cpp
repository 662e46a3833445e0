#include "chat/ComposerRules.h"

#include "support/Text.h"

namespace ComposerRules {

CapturePhase capturePhase(const QVariant &value)
{
    static const QStringList names{"idle", "capturing", "reading", "detected", "empty", "solving"};
    if (value.typeId() == QMetaType::QString) {
        const qsizetype index = names.indexOf(value.toString());
        return index < 0 ? CapturePhase::idle : CapturePhase(index);
    }
    bool ok = false;
    const int index = value.toInt(&ok);
    return ok && index >= 0 && index < names.size() ? CapturePhase(index) : CapturePhase::idle;
}

bool assistBlocked(CapturePhase phase)
{
    return phase == CapturePhase::capturing || phase == CapturePhase::reading;
}

QString placeholder(CapturePhase phase, const std::optional<QString> &captureError, bool hasMessages,
                    bool overlayCollapsed)
{
    if (assistBlocked(phase)) return QStringLiteral("Reading your screen…");
    if (phase == CapturePhase::empty)
        return captureError ? *captureError : QStringLiteral("No question found — type here or capture again");
    if (hasMessages && !overlayCollapsed) return QStringLiteral("Ask follow-up");
    return QStringLiteral("Ask anything");
}

bool sendEnabled(CapturePhase phase, bool isLoading, const QString &input)
{
    return !assistBlocked(phase) && !isLoading && !Text::isBlank(input);
}

bool submitAllowed(CapturePhase phase, bool isLoading, bool isCapturingScreen, const QString &input)
{
    return sendEnabled(phase, isLoading, input) && !isCapturingScreen;
}

bool showsQuickActions(bool showQuestionDetected, const QString &detectedQuestionLine)
{
    return showQuestionDetected && !detectedQuestionLine.isEmpty();
}

} // namespace ComposerRules
