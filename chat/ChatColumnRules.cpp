/*
 * Works out the chat column's scroll limits, spacer, listed rows and loading signs from plain
 * numbers. The functions keep no state and do not call each other: the caller measures the view,
 * passes the values in and applies the result. Several of them clamp at 0, so a view larger than
 * its content gives no negative scroll range or spacer.
 */
#include "chat/ChatColumnRules.h"

#include "support/Text.h"

#include <algorithm>

namespace ChatColumnRules {

qreal bottomSpacerHeight(qreal viewportHeight, qreal endMarkerBottom, qreal latestQuestionTop, bool hasLatestQuestion)
{
    if (viewportHeight <= 0 || !hasLatestQuestion) return 0;
    const qreal used = std::max<qreal>(0, endMarkerBottom - latestQuestionTop);
    // With a view of 600, a question at 100 and the end at 300, 200 is used and the spacer is 400.
    // It reaches 0 once question and answer fill the view.
    return std::max<qreal>(0, viewportHeight - used);
}

qreal maxContentY(qreal contentHeight, qreal viewportHeight, std::optional<qreal> latestQuestionY)
{
    return std::max<qreal>({0, contentHeight - viewportHeight, latestQuestionY.value_or(0)});
}

qreal scrollToKeepEndInSight(qreal endMarkerBottom, qreal oldViewportHeight, qreal newViewportHeight,
                             std::optional<qreal> latestQuestionTop)
{
    // Nothing to do when the end was already below the old view or still fits in the new one.
    if (endMarkerBottom > oldViewportHeight || endMarkerBottom <= newViewportHeight) return 0;
    const qreal scroll = endMarkerBottom - newViewportHeight;
    // End at 580 and a new height of 500 ask for 80, but a question at 50 limits that to 50. A
    // question already above the top (negative) sets no limit.
    if (latestQuestionTop && *latestQuestionTop >= 0) return std::min(scroll, *latestQuestionTop);
    return scroll;
}

std::optional<bool> showsScrollToLatest(qreal viewportHeight, qreal endMarkerBottom)
{
    if (viewportHeight <= 0) return std::nullopt;
    return viewportHeight + scrollToLatestMargin < endMarkerBottom;
}

int firstVisibleIndex(int messageCount, int latestQuestionRow, bool meetingFocusMode, bool showFullChat)
{
    if (!meetingFocusMode || showFullChat || messageCount <= meetingFocusVisibleMessages) return 0;
    const int lastTwo = messageCount - meetingFocusVisibleMessages;
    // Of 10 messages, a latest question in row 5 gives min(8, 5) = 5; one in row 9 gives 8, so two
    // messages stay listed.
    return latestQuestionRow >= 0 ? std::min(lastTwo, latestQuestionRow) : lastTwo;
}

QString showEarlierLabel(int hiddenCount)
{
    return hiddenCount == 1 ? QStringLiteral("Show 1 earlier message")
                            : QStringLiteral("Show %1 earlier messages").arg(hiddenCount);
}

bool makesBubble(qreal rowTop, qreal rowHeight, qreal viewTop, qreal viewHeight)
{
    return rowTop + rowHeight >= viewTop - bubbleOverscan && rowTop <= viewTop + viewHeight + bubbleOverscan;
}

qreal estimatedBubbleHeight(bool isUser, qsizetype textLength, qreal width)
{
    // About 7 points a character at the chat's 12 and 13 point text, 17 points a line; an answer has its
    // action row under it, a question its pill's padding.
    constexpr qreal characterWidth = 7;
    constexpr qreal lineHeight = 17;
    // The minimum of 20 also keeps the division below valid while the width is still 0.
    const qsizetype perLine = std::max<qsizetype>(20, qsizetype(width / characterWidth));
    // Rounds up: at width 350 a line holds 50 characters, so 120 characters take 3 lines, and an
    // answer gets 3 * 17 + 30 = 81. Empty text still counts as one line.
    const qsizetype lines = std::max<qsizetype>(1, (textLength + perLine - 1) / perLine);
    return qreal(lines) * lineHeight + (isUser ? 12 : 30);
}

int loadingDotsPhase(qint64 msecsSinceEpoch)
{
    return int((msecsSinceEpoch / loadingDotsStepMs) % 3);
}

bool showsStandaloneLoadingRow(bool isLoading, bool hasStreamingAnswer, bool hasMessages, bool lastIsAssistant,
                               bool lastHasText)
{
    if (!isLoading || hasStreamingAnswer) return false;
    // A last answer that is still blank suppresses the row; a question, or an answer that already
    // has text, does not.
    return !hasMessages || !lastIsAssistant || lastHasText;
}

} // namespace ChatColumnRules
