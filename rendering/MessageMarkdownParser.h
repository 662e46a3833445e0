#pragma once

#include "rendering/MessageSegment.h"

#include <QSet>
#include <QStringList>

#include <optional>
#include <utility>

// Cuts answer text into prose and fenced code segments. Written for exactly the text the answer service
// sends, including text that is still streaming (an unclosed fence, a fence line holding only part of
// its tag), a fence that closes one block and opens the next, and a tag with short code on the fence
// line. Pure functions; safe on any thread.
namespace MessageMarkdownParser {

const QSet<QString> &knownLanguageTags();

// The segments in document order; never empty.
MessageSegments orderedSegments(const QString &text);
MessageSegments segments(const QString &text);

// The segments of a text that grows at its end, as a streamed answer does. The first `settledSegments`
// come from the first `settledLength` characters, which no appended text can change: the next parse of
// a longer text with the same start resumes there instead of reading the whole answer again. When the
// text ends in prose (no fence open), or in a code block whose fence is still open past its first
// line, appended text without a fence only lengthens that last segment, and the next parse reads only
// the appended text.
struct GrowingSegments {
    // A code block still open at the end whose language line is complete: its body is `head` and the
    // text from `bodyStart` to `bodyEnd` (the end of the text, less its trailing blanks).
    struct OpenCode {
        qsizetype afterFence = 0;
        qsizetype languageLineEnd = 0; // its line feed
        QString head;
        qsizetype bodyStart = 0;
        qsizetype bodyEnd = 0;
    };

    MessageSegments segments;
    qsizetype settledLength = 0;
    qsizetype settledSegments = 0;
    qsizetype parsedLength = 0;       // of the text these segments are of
    bool endsInProse = false;         // the last segment is prose running to the end, after the last fence
    std::optional<OpenCode> openCode; // the last segment is that block's code
};
// The caller vouches that `text` begins with the whole text `previous` was parsed from.
GrowingSegments segmentsAfter(const QString &text, GrowingSegments previous);
// The distinct code blocks first, then at most one prose segment cleaned of what repeats the code.
MessageSegments segmentsCodeFirst(const QString &text);
// Prose that accompanies code, without fenced regions, stray tag lines and paragraphs that only
// repeat one of `codeBodies`; trimmed.
QString sanitizeProseAfterCode(const QString &prose, const QStringList &codeBodies);

QString stripFencedRegions(const QString &text);
// (language, body) of the text between two fences.
std::pair<QString, QString> splitLanguage(const QString &raw);
QString cleanCodeBody(const QString &body);
// Whether the closing fence at `closingFenceStart` in `text` also opens a new block.
bool fenceIsReopener(const QString &text, qsizetype closingFenceStart);
QString codeKey(const QString &body);
MessageSegments dedupeCodeSegments(const MessageSegments &segments);
bool isLanguageTag(const QString &word);
QString normalizeForCompare(const QString &text);

} // namespace MessageMarkdownParser
