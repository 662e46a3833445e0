/*
 * Sorts a chat row into one content kind and decides, from that kind or from plain flags, which
 * extras go with it.
 */
#include "chat/MessageBubbleRules.h"

namespace MessageBubbleRules {

Content content(const Facts &f)
{
    if (f.isUser) return Content::questionPill;
    const bool empty = f.responseText.isEmpty();
    if (empty && f.isLoading && !f.isStreaming) return Content::loadingRow;
    if (f.isStreaming) {
        // Until the payload has segments, a coding answer streams like a plain one: the loading
        // row while its text is empty, then streaming text.
        if (f.hasCodingPayload && f.payloadHasSegments) return Content::structuredStreaming;
        return empty ? Content::loadingRow : Content::streamingText;
    }
    return f.hasCodingPayload ? Content::structured : Content::markdown;
}

bool showsActionRow(Content content, const QString &responseText)
{
    return content == Content::markdown && !responseText.startsWith(QLatin1String("Error:"));
}

Recovery recovery(Content content, bool incomplete, const QString &failedRevision, bool repairAvailable,
                  bool repairDismissed, bool supportsRevision)
{
    if (content != Content::structured && content != Content::markdown) return {};
    QString retry = failedRevision;
    // A failed revision wins over the cut-off: only with failedRevision empty and incomplete true
    // does retry become "regenerate".
    if (retry.isEmpty() && incomplete) retry = QStringLiteral("regenerate");
    return {incomplete, retry, repairAvailable && !repairDismissed && supportsRevision};
}

bool showsViewedScreen(bool isUser, bool usesScreen, bool lastAssistViewedScreen, bool isLatestAnswer)
{
    return !isUser && usesScreen && lastAssistViewedScreen && isLatestAnswer;
}

} // namespace MessageBubbleRules
