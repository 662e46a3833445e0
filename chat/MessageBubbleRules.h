#pragma once

#include <QString>

// What a chat row shows for a message and which answer actions go with it.
namespace MessageBubbleRules {

enum class Content {
    questionPill,        // the user's question
    loadingRow,          // an answer that has no text yet
    structuredStreaming, // a coding answer arriving
    streamingText,       // a plain answer arriving
    structured,          // a finished coding answer
    markdown             // a finished plain answer
};

struct Facts {
    bool isUser = false;
    QString responseText; // the text without its context note
    bool isLoading = false;
    bool isStreaming = false; // this answer is the one being streamed
    bool hasCodingPayload = false;
    bool payloadHasSegments = false;
};

Content content(const Facts &facts);

// Copy under a finished plain answer, but not under an error reported as an answer.
bool showsActionRow(Content content, const QString &responseText);

struct Recovery {
    bool cutOff = false;  // "This answer was cut off."
    QString retry;        // Retry, asking this revision of the answer ("" for no Retry)
    bool fixCode = false; // "Fix code" with its dismiss button
    bool shown() const { return !retry.isEmpty() || fixCode; }
    bool operator==(const Recovery &) const = default;
};
// The recovery row under any finished answer, the newest or an older one; streaming answers and questions
// have none. Retry regenerates a cut-off answer; an answer whose revision failed (`failedRevision`, its wire
// value, or empty) is asked that revision again.
Recovery recovery(Content content, bool incomplete, const QString &failedRevision, bool repairAvailable,
                  bool repairDismissed, bool supportsRevision);

// Only the newest answer carries "Viewed selected region", and only while answers may use the screen.
bool showsViewedScreen(bool isUser, bool usesScreen, bool lastAssistViewedScreen, bool isLatestAnswer);

} // namespace MessageBubbleRules
