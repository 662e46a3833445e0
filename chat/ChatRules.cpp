/*
 * Answers the QML views' layout, text and colour questions by passing most calls to a rule
 * namespace and translating between the types the two sides can hold. Going in, a flag with a
 * number, or a QVariant, becomes a std::optional; coming out, an absent result becomes an empty
 * string or the value the caller already shows. Nothing is kept between calls, so a view must pass
 * its current facts each time. The mode menu also reads the shared ModeStore.
 */
#include "chat/ChatRules.h"

#include "chat/ChatColumnRules.h"
#include "chat/ComposerRules.h"
#include "chat/StatusBanner.h"
#include "chat/ToolbarMenus.h"
#include "chat/TranscriptPaneRules.h"
#include "overlay/OverlayNavigation.h"
#include "overlay/OverlayTheme.h"
#include "settings/ModeStore.h"

namespace {

// Keeps "no text" apart from "empty text": undefined and null from QML both give nullopt, while ""
// gives an optional that holds an empty string.
std::optional<QString> optionalText(const QVariant &value)
{
    if (!value.isValid() || value.isNull()) return std::nullopt;
    return value.toString();
}

// Wraps each item in a QVariant, in the same order, because QML can walk a QVariantList as an
// array but not a QList of an arbitrary C++ type.
QVariantList variantList(const QList<ActionMenuItem> &items)
{
    QVariantList list;
    for (const ActionMenuItem &item : items)
        list.append(QVariant::fromValue(item));
    return list;
}

} // namespace

qreal ChatRules::bottomSpacerHeight(qreal viewportHeight, qreal endMarkerBottom, qreal latestQuestionTop,
                                    bool hasLatestQuestion)
{
    return ChatColumnRules::bottomSpacerHeight(viewportHeight, endMarkerBottom, latestQuestionTop, hasLatestQuestion);
}

qreal ChatRules::maxContentY(qreal contentHeight, qreal viewportHeight, bool hasLatestQuestion, qreal latestQuestionY)
{
    // With the flag false the number is dropped, so a view may pass a leftover position when there
    // is no latest question.
    return ChatColumnRules::maxContentY(contentHeight, viewportHeight,
                                        hasLatestQuestion ? std::optional(latestQuestionY) : std::nullopt);
}

qreal ChatRules::scrollToKeepEndInSight(qreal endMarkerBottom, qreal oldViewportHeight, qreal newViewportHeight,
                                        bool hasLatestQuestion, qreal latestQuestionTop)
{
    return ChatColumnRules::scrollToKeepEndInSight(endMarkerBottom, oldViewportHeight, newViewportHeight,
                                                   hasLatestQuestion ? std::optional(latestQuestionTop) : std::nullopt);
}

bool ChatRules::showsScrollToLatest(qreal viewportHeight, qreal endMarkerBottom, bool current)
{
    // The rule may give no verdict, and then the answer is `current`. The caller must therefore
    // pass whether the button shows now, or it would change state without cause.
    return ChatColumnRules::showsScrollToLatest(viewportHeight, endMarkerBottom).value_or(current);
}

int ChatRules::firstVisibleIndex(int messageCount, int latestQuestionRow, bool meetingFocusMode, bool showFullChat)
{
    return ChatColumnRules::firstVisibleIndex(messageCount, latestQuestionRow, meetingFocusMode, showFullChat);
}

QString ChatRules::showEarlierLabel(int hiddenCount)
{
    return ChatColumnRules::showEarlierLabel(hiddenCount);
}

bool ChatRules::makesBubble(qreal rowTop, qreal rowHeight, qreal viewTop, qreal viewHeight)
{
    return ChatColumnRules::makesBubble(rowTop, rowHeight, viewTop, viewHeight);
}

qreal ChatRules::estimatedBubbleHeight(bool isUser, int textLength, qreal width)
{
    return ChatColumnRules::estimatedBubbleHeight(isUser, textLength, width);
}

int ChatRules::loadingDotsPhase(double msecsSinceEpoch)
{
    // JavaScript numbers are doubles, which hold whole milliseconds since the epoch exactly; the
    // cast only drops a fraction.
    return ChatColumnRules::loadingDotsPhase(qint64(msecsSinceEpoch));
}

bool ChatRules::showsQuickActions(bool showQuestionDetected, const QString &detectedQuestionLine)
{
    return ComposerRules::showsQuickActions(showQuestionDetected, detectedQuestionLine);
}

bool ChatRules::showsStatusFooter(const QString &status, bool isLoading, bool showsStandaloneLoadingRow,
                                  bool hasInterruptedQuestion, const QVariant &lastMessageText,
                                  const QStringList &bannerSaid, const QString &noticeLine)
{
    QStringList saidElsewhere = bannerSaid;
    // An empty notice is left out so that it does not count as a line already said.
    if (!noticeLine.isEmpty()) saidElsewhere.append(noticeLine);
    return StatusBannerRules::showsStatusFooter({status, isLoading, showsStandaloneLoadingRow, hasInterruptedQuestion,
                                                 optionalText(lastMessageText), saidElsewhere});
}

bool ChatRules::showsWorkspaceStatus(int destination, const QString &status)
{
    // QML hands the destination over as an int, so it is compared with the enumerator's number.
    // Only the status is filled in; the other fields keep their defaults.
    return destination == int(OverlayNavigation::Destination::Meetings) &&
           StatusBannerRules::showsStatusFooter({.status = status});
}

QString ChatRules::transcriptSubtitle(bool paused)
{
    return TranscriptPaneRules::pageSubtitle(paused);
}

QString ChatRules::transcriptEmptyText(int committedLineCount, const QString &latestLine, bool paused)
{
    // An absent text reaches the view as "", which is how it can tell that there is nothing to
    // show.
    return TranscriptPaneRules::pageEmptyText(committedLineCount, latestLine, paused).value_or(QString());
}

QString ChatRules::transcriptPendingLine(bool meetingListening, const QString &latestLine,
                                         const QVariant &lastCommitted)
{
    return TranscriptPaneRules::pagePendingLine(meetingListening, latestLine, optionalText(lastCommitted))
        .value_or(QString());
}

QVariantList ChatRules::modeMenuItems(const QString &activeModeId)
{
    const ModeStore *store = ModeStore::shared();
    // Without a store the menu is still built, from an empty list of modes.
    return variantList(ToolbarMenus::modeItems(store ? store->allModes() : QList<AssistMode>(), activeModeId));
}

QColor ChatRules::accentColor(const QString &accent)
{
    // The platform's warning and error hues beside the palette's accents.
    if (accent == QLatin1String("orange")) return QColor(0xFF, 0x9F, 0x0A);
    if (accent == QLatin1String("red")) return QColor(0xFF, 0x45, 0x3A);
    if (accent == QLatin1String("brandMist")) return OverlayTheme::brandMist();
    // Reached by "accentBlue" and by every string not matched above, including an empty or
    // misspelled one. The tests are case-sensitive, so "Red" ends here too, and a new accent needs
    // its own test.
    return OverlayTheme::accentBlue();
}
