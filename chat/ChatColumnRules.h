#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// The geometry and visibility rules of the scrolling chat column.
namespace ChatColumnRules {

// "Scroll to latest" shows once the end of the conversation lies more than this far below the view.
constexpr qreal scrollToLatestMargin = 24;
// In meeting focus mode only the newest messages are listed until the user asks for the rest.
constexpr int meetingFocusVisibleMessages = 2;
constexpr qint64 loadingDotsStepMs = 350;

// The spacer after the end marker that lets the latest question sit at the top of the view while its
// answer is shorter than the view. Positions are in the view's coordinates; their difference is not.
qreal bottomSpacerHeight(qreal viewportHeight, qreal endMarkerBottom, qreal latestQuestionTop, bool hasLatestQuestion);

// The furthest the view may be scrolled down: to the end of the content, or on to the latest question's top
// (`latestQuestionY`, in the content's coordinates) while that question is pinned and the spacer after it
// has not grown yet. Content that shrinks under the view (messages hidden, an answer replaced) brings the
// view back to this point, so it never shows an empty stretch past the end.
qreal maxContentY(qreal contentHeight, qreal viewportHeight, std::optional<qreal> latestQuestionY);

// How far to scroll down when the view gets shorter, so that an end of the conversation that was in
// sight stays in sight (`endMarkerBottom` in the view's coordinates); 0 when it was out of sight already.
// The latest question (its top `latestQuestionTop` in the view's coordinates, while it is listed) is
// never scrolled past the top for it: a question pinned there stays whole, as while its answer streams.
qreal scrollToKeepEndInSight(qreal endMarkerBottom, qreal oldViewportHeight, qreal newViewportHeight,
                             std::optional<qreal> latestQuestionTop);

// Whether "Scroll to latest" is due; nothing while the view has not been measured yet (keep the old value).
std::optional<bool> showsScrollToLatest(qreal viewportHeight, qreal endMarkerBottom);

// The index of the first listed message: in meeting focus mode the last two, unless the user asked to
// see them all. The latest question (`latestQuestionRow`, -1 for none) stays listed with what follows it:
// an error said under its answer, after a revision that failed, does not fold the question away.
int firstVisibleIndex(int messageCount, int latestQuestionRow, bool meetingFocusMode, bool showFullChat);
QString showEarlierLabel(int hiddenCount);

// Rows this far above and below the view are made too, so scrolling finds them ready.
constexpr qreal bubbleOverscan = 200;
// Whether a listed message is made (has its bubble): while it lies in or within the overscan of the view.
// `rowTop` and `viewTop` are in the content's coordinates.
bool makesBubble(qreal rowTop, qreal rowHeight, qreal viewTop, qreal viewHeight);
// The room a message takes before its bubble is first made: its text in lines of the column's width.
qreal estimatedBubbleHeight(bool isUser, qsizetype textLength, qreal width);

// Which of the three loading dots is bright at a time: one step every 0.35 s, wrapping after three.
int loadingDotsPhase(qint64 msecsSinceEpoch);

// An answer is being prepared and has no bubble of its own yet. `lastIsAssistant`/`lastHasText` (its text
// is not blank) describe the last message when there is one.
bool showsStandaloneLoadingRow(bool isLoading, bool hasStreamingAnswer, bool hasMessages, bool lastIsAssistant,
                               bool lastHasText);

} // namespace ChatColumnRules
