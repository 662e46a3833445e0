#include "chat/ChatColumnRules.h"

#include "support/Text.h"

#include <algorithm>

namespace ChatColumnRules {

qreal bottomSpacerHeight(qreal viewportHeight, qreal endMarkerBottom, qreal latestQuestionTop, bool hasLatestQuestion)
{
    if (viewportHeight <= 0 || !hasLatestQuestion) return 0;
    const qreal used = std::max<qreal>(0, endMarkerBottom - latestQuestionTop);
    return std::max<qreal>(0, viewportHeight - used);
}

qreal maxContentY(qreal contentHeight, qreal viewportHeight, std::optional<qreal> latestQuestionY)
{
    return std::max<qreal>({0, contentHeight - viewportHeight, latestQuestionY.value_or(0)});
}

qreal scrollToKeepEndInSight(qreal endMarkerBottom, qreal oldViewportHeight, qreal newViewportHeight,
                             std::optional<qreal> latestQuestionTop)
{
    if (endMarkerBottom > oldViewportHeight || endMarkerBottom <= newViewportHeight) return 0;
    const qreal scroll = endMarkerBottom - newViewportHeight;
    if (latestQuestionTop && *latestQuestionTop >= 0) return std::min(scroll, *latestQuestionTop);
    return scroll;
}

std::optional<bool> showsScrollToLatest(qreal viewportHeight, qreal endMarkerBottom)
{
    if (viewportHeight <= 0) return std::nullopt;
    return viewportHeight + scrollToLatestMargin < endMarkerBottom;
}

int firstVisibleIndex(int messageCount, bool meetingFocusMode, bool showFullChat)
{
    if (meetingFocusMode && !showFullChat && messageCount > meetingFocusVisibleMessages)
        return messageCount - meetingFocusVisibleMessages;
    return 0;
}

QString showEarlierLabel(int hiddenCount)
{
    return QStringLiteral("Show %1 earlier messages").arg(hiddenCount);
}

int loadingDotsPhase(qint64 msecsSinceEpoch)
{
    return int((msecsSinceEpoch / loadingDotsStepMs) % 3);
}

bool showsStandaloneLoadingRow(bool isLoading, bool hasStreamingAnswer, bool hasMessages, bool lastIsAssistant,
                               bool lastHasText)
{
    if (!isLoading || hasStreamingAnswer) return false;
    return !hasMessages || !lastIsAssistant || lastHasText;
}

} // namespace ChatColumnRules
